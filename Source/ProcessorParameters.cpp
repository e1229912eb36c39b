// The host's view of the knobs: index-based parameters and the state chunk.
#include "PluginProcessor.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <optional>
#include <string>

#include "../Modules/GlobalData/OutsideXml.h"
#include "../Modules/GlobalData/TextConversions.h"

namespace
{
constexpr int parameterCount = 9;
constexpr int lastNamedParameter = 13;
// Knob values up to this are taken as sound; anything outside 0..12 keeps a
// restored state from being pushed to the unit.
constexpr float highestSoundKnobValue = 12.0f;
// With the zero-preset setting on, a state with this many knobs at zero or below is ignored.
constexpr int zeroPresetKnobCount = 6;

// Reads a knob text as strtof does in the "C" locale: leading blanks skipped,
// trailing characters ignored. Empty when there is no number at the start or
// it lies outside the float range.
std::optional<float> readKnobText(const juce::String& text)
{
    const std::string chars = text.toStdString();
    auto begin = chars.find_first_not_of(" \t\n\v\f\r");
    if (begin == std::string::npos)
        return std::nullopt;
    if (chars[begin] == '+' && begin + 1 < chars.size() && chars[begin + 1] != '-')
        ++begin;
    float value = 0.0f;
    const auto result = std::from_chars(chars.data() + begin, chars.data() + chars.size(), value);
    if (result.ec != std::errc())
        return std::nullopt;
    return value;
}

// The knob that a child named "Knob0", "Knob1", ... stands for, or -1.
int knobIndexOf(const juce::String& name, int knobCount)
{
    for (int i = 0; i < knobCount; ++i)
        if (name == "Knob" + juce::String(i))
            return i;
    return -1;
}

int countZeroKnobs(const juce::XmlElement& root, int knobCount)
{
    int count = 0;
    for (const auto* child : root.getChildIterator())
    {
        if (knobIndexOf(child->getTagName(), knobCount) < 0)
            continue;
        const auto value = readKnobText(child->getAllSubText());
        if (value.has_value() && *value <= 0.0f)
            ++count;
    }
    return count;
}

// The switch whose state element has that name, or null.
const ControlMap::Switch* switchNamed(const juce::String& name)
{
    for (const auto& sw : ControlMap::switches)
        if (name == sw.stateName)
            return &sw;
    return nullptr;
}
} // namespace

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wdeprecated-declarations")

int OndravexProcessor::getNumParameters()
{
    return parameterCount;
}

const juce::String OndravexProcessor::getParameterName(int index)
{
    if (index < 0 || index > lastNamedParameter)
        return {};
    return juce::String(productDescription->knobNames[index]);
}

float OndravexProcessor::getParameter(int index)
{
    return index < 0 || index >= ControlMap::knobCount ? 0.0f : knobValueForHost(index);
}

float OndravexProcessor::knobValueForHost(int index) const
{
    // A value the host set counts from the moment it was set, before a tick has moved the knob.
    const auto slot = static_cast<size_t>(index);
    if (globalData->knobChanged[slot])
        return juce::jlimit(0.0f, 1.0f, globalData->knobValues[slot].load());
    return GetKnobValue(index);
}

const juce::String OndravexProcessor::getParameterText(int index)
{
    if (index < 0 || index >= ControlMap::knobCount)
        return {};
    return juce::String(floatToString(getParameter(index)));
}

void OndravexProcessor::setParameter(int index, float value)
{
    if (index < 0 || index >= GlobalData::valueSlots || std::isnan(value))
        return;
    // Negative values are meaningful only in these two slots.
    if (value < 0.0f && index != 8 && index != 9)
        return;
    const auto slot = static_cast<size_t>(index);
    globalData->knobValues[slot] = value;
    globalData->knobChanged[slot] = true;
}

void OndravexProcessor::applyKnobValue(int index, float value)
{
    beginParameterChangeGesture(index);
    setParameterNotifyingHost(index, value);
    endParameterChangeGesture(index);
    storeKnobValue(index, value);
}

JUCE_END_IGNORE_WARNINGS_GCC_LIKE

std::unique_ptr<juce::XmlElement> OndravexProcessor::createValuesElement(bool wholeState)
{
    auto root = std::make_unique<juce::XmlElement>("Root");
    for (int i = 0; i < productDescription->knobCount; ++i)
    {
        auto text = floatToString(knobValueForHost(i));
        if (text == "nan")
            text = "0";
        root->createNewChildElement("Knob" + juce::String(i))->addTextElement(text);
    }
    ControlMap::forEachSwitchInStateOrder(
        [this, &root, wholeState](const ControlMap::Switch& sw)
        {
            if (wholeState || sw.storing == ControlMap::Storing::presetsAndState)
                root->createNewChildElement(sw.stateName)->addTextElement(intToString(sw.read(*globalData)));
        });
    return root;
}

int OndravexProcessor::applyValuesElement(const juce::XmlElement& root, bool wholeState, bool& pushState)
{
    int errors = 0;
    for (const auto* child : root.getChildIterator())
    {
        const auto name = child->getTagName();
        const auto text = child->getAllSubText();
        if (const auto* sw = switchNamed(name))
        {
            if (sw->storing == ControlMap::Storing::presetsAndState)
            {
                if (!text.isEmpty())
                    sw->choose(*globalData, text == "1" ? 1 : 0);
            }
            // Only an explicit "1" counts: a restore never wakes a deactivated plug-in.
            else if (wholeState && text == "1")
                sw->store(*globalData, 1);
            continue;
        }
        const int knob = knobIndexOf(name, productDescription->knobCount);
        if (knob < 0)
            continue;
        if (text.isEmpty())
        {
            pushState = false;
            continue;
        }
        const auto read = readKnobText(text);
        if (!read.has_value())
        {
            ++errors;
            continue;
        }
        const float value = std::isnan(*read) ? 0.0f : *read;
        if (value < 0.0f || value > highestSoundKnobValue)
            ++errors;
        applyKnobValue(knob, juce::jlimit(0.0f, 1.0f, value));
    }
    return errors;
}

void OndravexProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    copyXmlToBinary(*createValuesElement(true), destData);
}

void OndravexProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    const auto root = OutsideXml::ReadValuesChunk(data, sizeInBytes);
    if (root == nullptr)
    {
        // Unreadable: the current values are pushed to the unit instead.
        stateArrived = true;
        return;
    }
    restoreState(*root);
}

void OndravexProcessor::restoreState(const juce::XmlElement& root)
{
    if (globalData->zeroPreset && countZeroKnobs(root, productDescription->knobCount) >= zeroPresetKnobCount)
    {
        stateArrived = false;
        return;
    }
    // Raised only once every value is in place, so no tick pushes half a state.
    bool pushState = true;
    if (applyValuesElement(root, true, pushState) > 0)
        pushState = false;
    stateArrived = pushState;
}
