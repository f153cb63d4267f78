/*
 * Sums the sizes of the regular files below a folder. It walks depth-first over open directory
 * handles, opening each folder relative to its parent without following links.
 */
#include "providers/DirectorySize.h"

#include <QFile>

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace {

DIR *OpenFolder(int parent, const char *name)
{
    // With O_DIRECTORY and O_NOFOLLOW, a link or a non-folder fails to open. O_NONBLOCK keeps a
    // special file from blocking the open.
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return nullptr;
    DIR *dir = ::fdopendir(fd);
    // fdopendir takes over the descriptor only on success, so it is closed here when that fails.
    if (!dir)
        ::close(fd);
    return dir;
}

} // namespace

qint64 DirectorySize(const QString &folder, int *skipped)
{
    int unread = 0;
    qint64 total = 0;
    // Depth-first with an explicit stack of open folders: the walk's depth costs descriptors,
    // not stack frames; a folder that cannot be opened (descriptors used up included) is skipped.
    std::vector<DIR *> stack;
    if (DIR *top = OpenFolder(AT_FDCWD, QFile::encodeName(folder).constData()))
        stack.push_back(top);
    else
        ++unread;
    while (!stack.empty()) {
        DIR *dir = stack.back();
        // errno is cleared before each read. An end of entries and a read error both end the
        // folder alike, since errno is not checked.
        errno = 0;
        const dirent *e = ::readdir(dir);
        if (!e) {
            ::closedir(dir);
            stack.pop_back();
            continue;
        }
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        struct stat st;
        // An entry that vanished or cannot be examined adds nothing.
        if (::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISREG(st.st_mode)) {
            // This is the file's apparent size. Devices, pipes, sockets and links add nothing.
            total += qint64(st.st_size);
        } else if (S_ISDIR(st.st_mode)) {
            if (DIR *sub = OpenFolder(::dirfd(dir), e->d_name))
                stack.push_back(sub);
            else
                ++unread;
        }
    }
    if (skipped)
        *skipped = unread;
    return total;
}
