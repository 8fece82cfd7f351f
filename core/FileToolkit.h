#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <fcntl.h>
#include <functional>
#include <limits>
#include <sys/types.h>

// The few file operations that every safe write needs: a descriptor that closes itself, writing every
// byte, making data and names durable, and a new file that takes a name only once it is complete.

// A file descriptor that is closed on every way out.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : m_fd(fd) {}
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    ~FileDescriptor() { close(); }

    bool isOpen() const { return m_fd >= 0; }
    int get() const { return m_fd; }
    void reset(int fd = -1);
    int release();
    // Returns false with errno set when closing reports an error, such as a write that failed late.
    bool close();

private:
    int m_fd;
};

// Writes every byte at the descriptor's position, going on after signals and short writes. Returns
// false with errno set on failure, and with the number of bytes that did get written.
bool writeAll(int fd, QByteArrayView bytes, qsizetype *written = nullptr);

// Reads from the descriptor's position on, in pieces of `pieceSize`, going on after signals, and hands each
// piece to `take`, which returns false to stop. What ended the reading: the file's end, `take`, or an error
// (errno set).
enum class ReadEnd { FileEnd, Stopped, Failed };
ReadEnd readPieces(int fd, qsizetype pieceSize, const std::function<bool(QByteArrayView piece)> &take);

// Appends everything up to the file's end to `bytes`; false with errno set on an error. Reading stops once
// `bytes` holds more than `limit` bytes, which the caller sees by its size.
bool readAll(int fd, QByteArray &bytes, qsizetype limit = std::numeric_limits<qsizetype>::max());

// The folder part of a path: "." for a bare name, "/" for a name right under the root.
QByteArray folderOf(const QByteArray &path);

// fsync of a folder, the durability of a name created, renamed or removed in it. A failure cannot be
// undone and the name is in place either way, so it is not reported.
void syncFolder(int folderFd);
void syncFolder(int baseFd, const QByteArray &folder);

// A new file that replaces (or creates) a target only once every byte is on disk. It starts without a
// name (O_TMPFILE), so that nothing is left behind if the program ends before it is complete; where
// the file system cannot do that, it gets the temporary name from the start and is removed on
// failure. Names are relative to baseFd (AT_FDCWD for paths).
class ReplacementFile {
public:
    using StepObserver = std::function<void(const char *step)>;

    ReplacementFile(int baseFd, QByteArray target, QByteArray temporaryName, StepObserver stepDone = {});
    ReplacementFile(const ReplacementFile &) = delete;
    ReplacementFile &operator=(const ReplacementFile &) = delete;
    ~ReplacementFile();

    int fd() const { return m_file.get(); }

    // False with errno set when no file can be created in the folder. The mode goes through the umask
    // and default ACLs as for any new file.
    bool create(mode_t mode);
    // Gives the complete file the target's name and syncs the folder; the caller has synced the file.
    // False with errno set on failure; the target is then as it was. Reports "linked" (only for a
    // file that started without a name and goes by the temporary name first), "renamed" and
    // "folder synced".
    bool replaceTarget(bool targetExists);

private:
    bool link(const QByteArray &name);
    bool removeLeftover();
    bool finish();
    void stepDone(const char *step) const;

    int m_baseFd;
    QByteArray m_target;
    QByteArray m_temporaryName;
    StepObserver m_stepDone;
    FileDescriptor m_file;
    bool m_named = false;
};
