// Reads the values XML of a state chunk or a preset file from outside the process. JUCE's own
// XML reader loops for ever or over-reads on some well-formed or cut input, so pugixml parses
// it; the result is the element the value readers walk: the document element with one child
// per element child, each holding all of that child's text.
#pragma once

#include <memory>
#include <string_view>

#include <juce_core/juce_core.h>

namespace OutsideXml
{
// Empty when the text is not strict UTF-8 or not XML.
std::unique_ptr<juce::XmlElement> ReadValues(std::string_view text);
// A preset file's bytes: the values element starts at the first "<Root>". Empty when the file is
// not strict UTF-8 as a whole.
std::unique_ptr<juce::XmlElement> ReadPreset(std::string_view fileBytes);
// The binary framing of juce::AudioProcessor::copyXmlToBinary, read the way
// getXmlFromBinary reads it; empty when it is not such a chunk.
std::unique_ptr<juce::XmlElement> ReadValuesChunk(const void* data, int sizeInBytes);
} // namespace OutsideXml
