// Preset files: the knob and switch values as an XML file that the preset page names.
#include "PluginProcessor.h"

#include <cstddef>
#include <string_view>

#include "../Modules/GlobalData/OutsideText.h"
#include "../Modules/GlobalData/OutsideXml.h"
#include "../Modules/PresetPage/ReplacePresetDialog.h"

namespace
{
// Presets are a few hundred bytes; anything this large is not one.
constexpr std::size_t largestPresetFile = 1024 * 1024;

void writePreset(const juce::XmlElement& root, const juce::File& file)
{
    juce::XmlElement::TextFormat format;
    format.lineWrapLength = 5000;
    root.writeTo(file, format);
}

std::unique_ptr<juce::XmlElement> readPresetElement(const std::string& path)
{
    if (!OutsideText::IsValid(path))
        return nullptr;
    const auto name = juce::String::fromUTF8(path.data(), static_cast<int>(path.size()));
    if (!juce::File::isAbsolutePath(name))
        return nullptr;
    const juce::File file(name);
    if (!file.existsAsFile())
        return nullptr;
    // One byte past the limit tells a file that is too large, also one that grew since it was listed.
    juce::FileInputStream in(file);
    juce::MemoryBlock bytes;
    if (!in.openedOk() ||
        in.readIntoMemoryBlock(bytes, static_cast<ssize_t>(largestPresetFile + 1)) > largestPresetFile ||
        !in.getStatus().wasOk())
        return nullptr;
    return OutsideXml::ReadPreset(
        std::string_view(static_cast<const char*>(bytes.getData()), bytes.getSize()));
}
} // namespace

void OndravexProcessor::savePresetFile()
{
    const std::shared_ptr<const juce::XmlElement> root = createValuesElement(false);
    const auto path = globalData->GetPresetSavePath();
    const juce::File file = juce::File::isAbsolutePath(path) ? juce::File(path) : juce::File();
    // The answer may come after this processor is gone: it keeps what it needs.
    auto finish = [root, file, data = globalData](int result)
    {
        // Writing over a folder would replace an empty one with the file.
        if (result == 1 && file != juce::File() && !file.isDirectory())
            writePreset(*root, file);
        data->presetSaved = true;
    };
    if (!file.existsAsFile())
    {
        finish(1);
        return;
    }
    if (replaceQuestion)
        replaceQuestion(editor, finish);
    else
        ReplacePresetDialog::Ask(editor, finish);
}

void OndravexProcessor::loadPresetFile(const std::string& path)
{
    const auto root = readPresetElement(path);
    if (root == nullptr)
        return;
    bool pushState = true;
    if (applyValuesElement(*root, false, pushState) > 0 || !pushState)
        stateArrived = false;
}
