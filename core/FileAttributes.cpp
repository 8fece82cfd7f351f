#include "core/FileAttributes.h"

#include "core/FileToolkit.h"
#include "core/NonBlockingOpen.h"

#include <acl/libacl.h>
#include <attr/libattr.h>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

bool isSameFile(const struct stat &a, const struct stat &b)
{
    return a.st_ino == b.st_ino && a.st_dev == b.st_dev;
}

bool hasTheMetadataOf(int fd, const struct stat &oldInfo)
{
    struct stat info;
    return ::fstat(fd, &info) == 0 && info.st_uid == oldInfo.st_uid && info.st_gid == oldInfo.st_gid
        && (info.st_mode & 07777) == (oldInfo.st_mode & 07777);
}

// Reading a file's attributes needs an open file, not the right to read it: one the saver may only
// write is opened for writing, and nothing is written.
int openOld(int folderFd, const QByteArray &name)
{
    const int fd = openWithoutWaiting(folderFd, name, O_RDONLY | O_NOFOLLOW);
    if (fd >= 0 || errno != EACCES)
        return fd;
    return openWithoutWaiting(folderFd, name, O_WRONLY | O_NOFOLLOW);
}

} // namespace

bool takeOverAttributes(int fd, int folderFd, const QByteArray &oldName, const struct stat &oldInfo)
{
    FileDescriptor old(openOld(folderFd, oldName));
    struct stat info;
    if (!old.isOpen() || ::fstat(old.get(), &info) != 0 || !isSameFile(info, oldInfo) || ::fstat(fd, &info) != 0)
        return false;
    if (info.st_gid != oldInfo.st_gid && ::fchown(fd, uid_t(-1), oldInfo.st_gid) != 0)
        return false;
    // The extended attributes but the ACLs (the system's list, /etc/xattr.conf, says which are
    // permissions and which are never copied), then the permissions with the ACL, which replaces one
    // taken from the folder, and without an ACL removes it.
    const char *oldPath = oldName.constData();
    if (::attr_copy_fd(oldPath, old.get(), oldPath, fd, nullptr, nullptr) != 0
        || ::perm_copy_fd(oldPath, old.get(), oldPath, fd, nullptr) != 0)
        return false;
    // The mode last, whole: an ACL sets only the permission bits, and a group change may clear the
    // set-group-ID bit. With an ACL the group bits are its mask, which the ACL has just set as it was.
    const mode_t mode = oldInfo.st_mode & 07777;
    if (::fstat(fd, &info) != 0 || ((info.st_mode & 07777) != mode && ::fchmod(fd, mode) != 0))
        return false;
    return hasTheMetadataOf(fd, oldInfo);
}
