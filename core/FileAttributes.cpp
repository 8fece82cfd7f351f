#include "core/FileAttributes.h"

#include "core/FileToolkit.h"
#include "core/NonBlockingOpen.h"

#include <acl/libacl.h>
#include <attr/error_context.h>
#include <attr/libattr.h>
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/xattr.h>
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

// What the choice of attributes to copy needs beside the name: libattr hands it the context, which
// carries both files.
struct CopyContext {
    struct error_context base = {}; // first: the choice finds the rest from it
    int oldFd = -1;
    int newFd = -1;
};

std::optional<QByteArray> valueOf(int fd, const char *name)
{
    for (int attempt = 0; attempt < 8; ++attempt) {
        const ssize_t size = ::fgetxattr(fd, name, nullptr, 0);
        if (size < 0)
            return std::nullopt;
        QByteArray value(size, Qt::Uninitialized);
        const ssize_t got = ::fgetxattr(fd, name, value.data(), size_t(value.size()));
        if (got >= 0) {
            value.truncate(got);
            return value;
        }
        if (errno != ERANGE) // else it grew meanwhile
            return std::nullopt;
    }
    return std::nullopt;
}

// The POSIX ACLs go with the permissions, and a value the new file has already (a security label it
// got anyway) is not set again. Every other attribute is copied, also those the system's list
// (/etc/xattr.conf) leaves out, such as an NFSv4 ACL, which libacl cannot copy, or a desktop search's
// index data: a replaced file keeps all it had. One that cannot be set (security.evm, which only the
// kernel writes) makes the save write in place instead.
int isToBeCopied(const char *name, struct error_context *context)
{
    if (QByteArrayView(name).startsWith("system.posix_acl_"))
        return 0;
    const auto *files = reinterpret_cast<const CopyContext *>(context);
    const std::optional<QByteArray> value = valueOf(files->oldFd, name);
    return value && value == valueOf(files->newFd, name) ? 0 : 1;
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
    // The permissions with the POSIX ACL, which replaces one taken from the folder, and without an ACL
    // removes it; then every other extended attribute.
    const char *oldPath = oldName.constData();
    CopyContext files;
    files.oldFd = old.get();
    files.newFd = fd;
    if (::perm_copy_fd(oldPath, old.get(), oldPath, fd, nullptr) != 0
        || ::attr_copy_fd(oldPath, old.get(), oldPath, fd, isToBeCopied, &files.base) != 0)
        return false;
    // The mode last, whole: an ACL sets only the permission bits, and a group change may clear the
    // set-group-ID bit. With an ACL the group bits are its mask, which the ACL has just set as it was.
    const mode_t mode = oldInfo.st_mode & 07777;
    if (::fstat(fd, &info) != 0 || ((info.st_mode & 07777) != mode && ::fchmod(fd, mode) != 0))
        return false;
    return hasTheMetadataOf(fd, oldInfo);
}
