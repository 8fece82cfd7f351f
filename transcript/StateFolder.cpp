#include "transcript/StateFolder.h"

#include "core/FileToolkit.h"
#include "core/SystemErrorText.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

QString stateFolder()
{
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    if (!QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/state");
    return QDir::cleanPath(base + QStringLiteral("/hearback"));
}

// Creates every missing folder of an absolute path with 0700: the state folder holds personal data,
// and a base folder that the program creates is the user's alone.
bool makeStateFolders(const QString &folder)
{
    const QByteArray path = QFile::encodeName(QDir::cleanPath(folder));
    for (qsizetype slash = path.indexOf('/', 1);; slash = path.indexOf('/', slash + 1)) {
        const QByteArray part = slash < 0 ? path : path.left(slash);
        if (::mkdir(part.constData(), 0700) == 0) {
            // A narrow umask could have left the owner without the right to write in it.
            if (::chmod(part.constData(), 0700) != 0)
                return false;
        } else if (errno != EEXIST) {
            return false;
        }
        if (slash < 0)
            return true;
    }
}

// The folder, if it can be trusted with personal data: the user's own and not a symbolic link,
// which another user could have put in a shared state folder. A wider folder of the user's own is
// narrowed to 0700 when asked to. Returns -1 with the reason otherwise.
int openOwnStateFolder(const QString &folder, bool narrow, QString *why)
{
    const QByteArray path = QFile::encodeName(folder);
    FileDescriptor opened(::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info;
    if (!opened.isOpen()) {
        const int errorNumber = errno;
        const bool isLink = ::lstat(path.constData(), &info) == 0 && S_ISLNK(info.st_mode);
        *why = isLink ? QStringLiteral("Der Ordner ist ein symbolischer Verweis") : systemErrorText(errorNumber);
        return -1;
    }
    if (::fstat(opened.get(), &info) != 0) {
        *why = systemErrorText(errno);
        return -1;
    }
    if (info.st_uid != ::geteuid()) {
        *why = QStringLiteral("Der Ordner gehört einem anderen Benutzer");
        return -1;
    }
    if (narrow && (info.st_mode & 07777) != 0700 && ::fchmod(opened.get(), 0700) != 0) {
        *why = systemErrorText(errno);
        return -1;
    }
    return opened.release();
}

QStringList filesInOwnStateFolder(const QString &folder, const QString &prefix, const QString &suffix,
                                  FileDescriptor &folderFd)
{
    QString why;
    folderFd.reset(openOwnStateFolder(folder, false, &why));
    if (!folderFd.isOpen())
        return {};
    const QDir listed(folder);
    QStringList paths;
    for (const QString &name : listed.entryList({prefix + QLatin1Char('*') + suffix}, QDir::Files))
        paths.append(listed.filePath(name));
    return paths;
}
