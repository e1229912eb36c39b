// The host's view of the knobs: index-based parameters and the state chunk.
#include "PluginProcessor.h"

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wdeprecated-declarations")

int OndravexProcessor::getNumParameters()
{
    return 9;
}

const juce::String OndravexProcessor::getParameterName(int index)
{
    if (index < 0 || index > 13)
        return {};
    return juce::String(productDescription->knobNames[index]);
}

float OndravexProcessor::getParameter(int)
{
    return 0.0f;
}

const juce::String OndravexProcessor::getParameterText(int)
{
    return {};
}

void OndravexProcessor::setParameter(int, float) {}

JUCE_END_IGNORE_WARNINGS_GCC_LIKE

void OndravexProcessor::getStateInformation(juce::MemoryBlock&) {}

void OndravexProcessor::setStateInformation(const void*, int) {}
