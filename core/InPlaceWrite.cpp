/*
 * Reserves disk space for new content and then overwrites an open file with it. reserveRoom()
 * belongs before overwrite(), since it can still refuse with the content intact, whereas a failure
 * after the first written byte leaves the file Damaged.
 */
#include "core/InPlaceWrite.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

bool isOutOfRoom(int errorNumber)
{
    return errorNumber == ENOSPC || errorNumber == EDQUOT;
}

void report(const ReplacementFile::StepObserver &stepDone, const char *step)
{
    if (stepDone)
        stepDone(step);
}

} // namespace

void giveBackReserved(int fd, const struct stat &info)
{
    if (::ftruncate(fd, info.st_size) == 0) {
        // UTIME_OMIT leaves the access time alone.
        const struct timespec times[2] = {{0, UTIME_OMIT}, info.st_mtim};
        ::futimens(fd, times);
    }
}

int reserveRoom(int fd, const struct stat &info, qsizetype size)
{
    struct rlimit limit;
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && rlim_t(size) > limit.rlim_cur)
        return EFBIG;
    // The reservation does not move the file's end, so info.st_size stays the right length to cut
    // back to.
    if (size > info.st_size && ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, off_t(size)) != 0 && isOutOfRoom(errno)) {
        // Saved first, since giving the blocks back may change errno.
        const int errorNumber = errno;
        giveBackReserved(fd, info);
        return errorNumber;
    }
    return 0;
}

OverwriteOutcome overwrite(FileDescriptor &file, QByteArrayView bytes, const ReplacementFile::StepObserver &stepDone)
{
    qsizetype written = 0;
    if (!writeAll(file.get(), bytes, &written))
        return {written > 0 ? OverwriteOutcome::Damaged : OverwriteOutcome::Untouched, errno};
    report(stepDone, "written");
    if (::ftruncate(file.get(), off_t(bytes.size())) != 0)
        return {OverwriteOutcome::Damaged, errno};
    report(stepDone, "truncated");
    if (::fsync(file.get()) != 0 || !file.close())
        return {OverwriteOutcome::Damaged, errno};
    report(stepDone, "synced");
    return {};
}
