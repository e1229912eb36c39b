#include "ExternalOpener.h"

#include <juce_core/juce_core.h>

namespace ExternalOpener
{
bool open(const std::string& target)
{
    if (target.empty())
        return false;
    // JUCE's own launch functions build a "/bin/sh -c" line; an argument list does not.
    juce::ChildProcess opener;
    return opener.start(juce::StringArray{"xdg-open", juce::String::fromUTF8(target.c_str())}, 0);
}
} // namespace ExternalOpener
