// libFuzzer target: a state chunk from a host's project and a preset file, read as the
// processor reads them, with the values walked as the processor walks them.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "Modules/GlobalData/OutsideText.h"
#include "Modules/GlobalData/OutsideXml.h"

namespace
{
void walk(const juce::XmlElement* root)
{
    if (root == nullptr)
        return;
    for (const auto* child : root->getChildIterator())
        if (!OutsideText::IsValid(child->getTagName().toStdString() + child->getAllSubText().toStdString()))
            std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    walk(OutsideXml::ReadValuesChunk(data, static_cast<int>(size)).get());
    walk(OutsideXml::ReadPreset(std::string_view(reinterpret_cast<const char*>(data), size)).get());
    return 0;
}
