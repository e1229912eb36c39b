#include "ExternalOpener.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace
{
constexpr const char* openerName = "xdg-open";

// The opener's path from PATH, found before forking: a child of a threaded process may only
// make async-signal-safe calls, and execve is one where execvp is not.
std::string findOnPath(const std::string& name)
{
    const char* path = std::getenv("PATH");
    const std::string folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    for (size_t start = 0; start <= folders.size();)
    {
        const size_t end = std::min(folders.find(':', start), folders.size());
        const std::string folder = end > start ? folders.substr(start, end - start) : ".";
        const std::string candidate = folder + "/" + name;
        struct stat info = {};
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return {};
}

// True when the child ended with 0. A host that ignores SIGCHLD has its children reaped for
// it: the wait then finds none, and the start counts as made.
bool reaped(pid_t child)
{
    int status = 0;
    pid_t result = -1;
    do
        result = ::waitpid(child, &status, 0);
    while (result < 0 && errno == EINTR);
    if (result < 0)
        return errno == ECHILD;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
} // namespace

namespace ExternalOpener
{
bool open(const std::string& target)
{
    if (target.empty())
        return false;
    const std::string program = findOnPath(openerName);
    if (program.empty())
        return false;
    std::string name = openerName;
    std::string argument = target;
    char* const arguments[] = {name.data(), argument.data(), nullptr};
    // Two forks: the middle child ends at once and is reaped here, and the opener, its child,
    // goes to init. However long the opener runs, the host keeps no zombie and no waiting thread.
    const pid_t middle = ::fork();
    if (middle < 0)
        return false;
    if (middle == 0)
    {
        const pid_t opener = ::_Fork();
        if (opener == 0)
        {
            ::execve(program.c_str(), arguments, environ);
            ::_exit(127);
        }
        ::_exit(opener < 0 ? 1 : 0);
    }
    return reaped(middle);
}
} // namespace ExternalOpener
