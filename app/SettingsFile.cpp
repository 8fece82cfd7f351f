#include "app/SettingsFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include "core/FileToolkit.h"
#include "core/SystemErrorText.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Why a file found under the settings' name is not one to read or replace, or nothing.
std::optional<QString> notOwnRegularFile(const struct stat &info)
{
    if (S_ISLNK(info.st_mode))
        return QStringLiteral("Die Datei ist ein symbolischer Verweis");
    if (!S_ISREG(info.st_mode))
        return QStringLiteral("keine gewöhnliche Datei");
    if (info.st_uid != ::geteuid())
        return QStringLiteral("Die Datei gehört einem anderen Benutzer");
    return std::nullopt;
}

bool isUtf8(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(bytes); // decoding happens where the result becomes a string
    return !utf8.hasError();
}

SettingsFileContent unusable(const QString &why)
{
    return {QByteArray(), why};
}

// The folder of the file, opened without following a link and only if it is the user's own; -1 with
// the reason otherwise. A missing one is made, for the user alone.
int openOwnFolder(const QString &folder, QString *why)
{
    if (!QFileInfo::exists(folder) && QDir().mkpath(folder))
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    FileDescriptor opened(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info;
    if (!opened.isOpen() || ::fstat(opened.get(), &info) != 0) {
        *why = systemErrorText(errno);
        return -1;
    }
    if (info.st_uid != ::geteuid()) {
        *why = QStringLiteral("Der Ordner gehört einem anderen Benutzer");
        return -1;
    }
    return opened.release();
}

} // namespace

SettingsFileContent readSettingsFile(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info;
    if (::lstat(name.constData(), &info) != 0)
        return errno == ENOENT || errno == ENOTDIR ? SettingsFileContent() : unusable(systemErrorText(errno));
    if (const std::optional<QString> why = notOwnRegularFile(info))
        return unusable(*why);
    // What was looked at may have been swapped meanwhile: the checks again on what was opened.
    FileDescriptor file(::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file.isOpen() || ::fstat(file.get(), &info) != 0)
        return unusable(systemErrorText(errno));
    if (const std::optional<QString> why = notOwnRegularFile(info))
        return unusable(*why);
    if (info.st_size > largestSettingsFile)
        return unusable(QStringLiteral("zu groß"));
    QByteArray bytes;
    if (!readAll(file.get(), bytes, largestSettingsFile))
        return unusable(systemErrorText(errno));
    if (bytes.size() > largestSettingsFile)
        return unusable(QStringLiteral("zu groß"));
    if (bytes.contains('\0') || !isUtf8(bytes))
        return unusable(QStringLiteral("beschädigt"));
    return {bytes, QString()};
}

std::optional<QString> writeSettingsFile(const QString &path, const QByteArray &bytes)
{
    const QFileInfo info(path);
    QString why;
    const FileDescriptor folder(openOwnFolder(info.absolutePath(), &why));
    if (!folder.isOpen())
        return why;
    const QByteArray name = QFile::encodeName(info.fileName());
    struct stat existing;
    const bool exists = ::fstatat(folder.get(), name.constData(), &existing, AT_SYMLINK_NOFOLLOW) == 0;
    if (!exists && errno != ENOENT)
        return systemErrorText(errno);
    if (exists) {
        if (const std::optional<QString> refused = notOwnRegularFile(existing))
            return refused;
    }
    const QByteArray temporaryName = '.' + name + '.' + QByteArray::number(QCoreApplication::applicationPid());
    ReplacementFile file(folder.get(), name, temporaryName);
    // The umask can only take rights away, but an unusual one could leave the owner unable to read.
    if (!file.create(0600) || ::fchmod(file.fd(), 0600) != 0 || !writeAll(file.fd(), bytes) || ::fsync(file.fd()) != 0
        || !file.replaceTarget(exists))
        return systemErrorText(errno);
    return std::nullopt;
}
