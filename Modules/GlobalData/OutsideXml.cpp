#include "OutsideXml.h"

#include <cstdint>
#include <string>

#include <pugixml.hpp>

#include "OutsideText.h"

namespace
{
// The framing's magic number, "VC2!" little-endian.
constexpr std::uint32_t chunkMagic = 0x21324356;
constexpr int chunkHeaderBytes = 8;

// Collects every text and CDATA node below an element in document order, as
// juce::XmlElement::getAllSubText does; pugixml walks the tree without recursion.
class SubText : public pugi::xml_tree_walker
{
public:
    std::string text;
    bool valid = true;

    bool for_each(pugi::xml_node& node) override
    {
        if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata)
        {
            text += node.value();
            // A character reference can name a surrogate or a code point past U+10FFFF.
            valid = OutsideText::IsValid(node.value());
        }
        return valid;
    }
};

std::uint32_t readLittleEndian(const unsigned char* bytes)
{
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

juce::String toJuce(const std::string& valid)
{
    return juce::String::fromUTF8(valid.data(), static_cast<int>(valid.size()));
}
} // namespace

namespace OutsideXml
{
std::unique_ptr<juce::XmlElement> ReadValues(std::string_view text)
{
    if (!OutsideText::IsValid(text))
        return nullptr;
    pugi::xml_document document;
    // No end-of-line or attribute rewriting: texts arrive as they stand in the file.
    const auto parsed = document.load_buffer(text.data(), text.size(),
                                             pugi::parse_cdata | pugi::parse_escapes, pugi::encoding_utf8);
    const pugi::xml_node root = document.document_element();
    if (!parsed || root.empty() || !OutsideText::IsValid(root.name()))
        return nullptr;

    auto element = std::make_unique<juce::XmlElement>(toJuce(root.name()));
    // Built from the last child backwards: juce::XmlElement appends by walking its whole list,
    // which would make a file of many small children quadratic.
    for (pugi::xml_node child = root.last_child(); child; child = child.previous_sibling())
    {
        if (child.type() != pugi::node_element)
            continue;
        SubText subText;
        child.traverse(subText);
        if (!subText.valid || !OutsideText::IsValid(child.name()))
            return nullptr;
        auto value = std::make_unique<juce::XmlElement>(toJuce(child.name()));
        if (!subText.text.empty())
            value->addTextElement(toJuce(subText.text));
        element->prependChildElement(value.release());
    }
    return element;
}

std::unique_ptr<juce::XmlElement> ReadPreset(std::string_view fileBytes)
{
    // The whole file is its text, also the part before the element.
    if (!OutsideText::IsValid(fileBytes))
        return nullptr;
    const auto start = fileBytes.find("<Root>");
    if (start == std::string_view::npos)
        return nullptr;
    return ReadValues(fileBytes.substr(start));
}

std::unique_ptr<juce::XmlElement> ReadValuesChunk(const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= chunkHeaderBytes)
        return nullptr;
    const auto* bytes = static_cast<const unsigned char*>(data);
    if (readLittleEndian(bytes) != chunkMagic)
        return nullptr;
    const std::uint32_t length = readLittleEndian(bytes + 4);
    if (length == 0 || length > 0x7fffffff)
        return nullptr;
    const auto available = static_cast<std::uint32_t>(sizeInBytes - chunkHeaderBytes);
    std::string_view text(reinterpret_cast<const char*>(bytes + chunkHeaderBytes),
                          std::min(length, available));
    // The writer ends the text with a zero byte; what follows it is not part of the XML.
    text = text.substr(0, text.find('\0'));
    return ReadValues(text);
}
} // namespace OutsideXml
