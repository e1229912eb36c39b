// Opens a web address in the user's browser or a folder in the file manager. The target is
// handed over as one argument, never through a shell, so no character in it can run a command.
#pragma once

#include <string>

namespace ExternalOpener
{
// True when the opener could be started; says nothing about what the user sees.
bool open(const std::string& target);
} // namespace ExternalOpener
