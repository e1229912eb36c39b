#include "FileRename.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__linux__)
#include <sys/syscall.h>
#endif

namespace
{
bool exists(const std::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

#if defined(__linux__) && defined(SYS_renameat2)
// The kernel refuses atomically when the name is taken; -1 with ENOSYS or EINVAL where the
// kernel or the file system does not know the flag.
int renameNoReplace(const std::string& from, const std::string& to)
{
    constexpr unsigned int noReplace = 1; // RENAME_NOREPLACE
    return static_cast<int>(syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), noReplace));
}
#else
int renameNoReplace(const std::string&, const std::string&)
{
    errno = ENOSYS;
    return -1;
}
#endif
} // namespace

namespace FileRename
{
bool renameWithoutReplacing(const std::string& from, const std::string& to)
{
    if (from.empty() || to.empty())
        return false;
    if (renameNoReplace(from, to) == 0)
        return true;
    if (errno != ENOSYS && errno != EINVAL)
        return false;
    // Without the flag a check comes first; the gap to the rename is small and local.
    return !exists(to) && std::rename(from.c_str(), to.c_str()) == 0;
}
} // namespace FileRename
