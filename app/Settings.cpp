#include "app/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringDecoder>

#include "core/LocalPath.h"

namespace {

constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions ownerOnlyFolder = ownerOnly | QFileDevice::ExeOwner;
// Far beyond what the program writes (200 paths); a larger file is not ours.
constexpr qint64 largestFile = 1024 * 1024;
constexpr int writeDelayMs = 1000;

QString optionKey(Settings::Option option)
{
    switch (option) {
    case Settings::Option::AlignToPauses:
        return QStringLiteral("options/alignToPauses");
    case Settings::Option::FollowPlayback:
        return QStringLiteral("options/followPlayback");
    case Settings::Option::GrowWithWindow:
        return QStringLiteral("options/growWithWindow");
    case Settings::Option::SpellChecking:
        return QStringLiteral("options/spellChecking");
    case Settings::Option::MarkEveryParagraph:
        return QStringLiteral("options/markEveryParagraph");
    case Settings::Option::FitLoopToSegment:
        return QStringLiteral("options/fitLoopToSegment");
    }
    return {};
}

// Why the file cannot be used, or nothing when it can (or does not exist yet).
std::optional<QString> unusableBecause(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return std::nullopt;
    if (!info.isFile())
        return QStringLiteral("keine gewöhnliche Datei");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return file.errorString();
    const QByteArray bytes = file.read(largestFile + 1);
    if (bytes.size() > largestFile)
        return QStringLiteral("zu groß");
    if (bytes.contains('\0'))
        return QStringLiteral("beschädigt");
    QStringDecoder utf8(QStringDecoder::Utf8);
    // Decoding happens where the result becomes a string.
    const QString text = utf8.decode(bytes);
    if (utf8.hasError())
        return QStringLiteral("beschädigt");
    return std::nullopt;
}

} // namespace

QString Settings::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/hearback/hearback.conf");
}

Settings::Settings(const QString &path, QObject *parent)
    : QObject(parent), m_path(path), m_settings(path, QSettings::IniFormat)
{
    m_writeTimer.setSingleShot(true);
    m_writeTimer.setInterval(writeDelayMs);
    connect(&m_writeTimer, &QTimer::timeout, this, &Settings::sync);
    ignoreDamagedFile();
}

Settings::~Settings()
{
    if (m_writeTimer.isActive())
        sync();
}

void Settings::ignoreDamagedFile()
{
    std::optional<QString> reason = unusableBecause(m_path);
    if (!reason && m_settings.status() == QSettings::FormatError)
        reason = QStringLiteral("beschädigt");
    if (!reason)
        return;
    warnOnce(QStringLiteral("Einstellungen in %1 werden nicht verwendet: %2").arg(m_path, *reason));
    // Nothing of it is read; the next change replaces it.
    m_settings.clear();
}

void Settings::warnOnce(const QString &message)
{
    if (m_warned)
        return;
    m_warned = true;
    qWarning("Hearback: %s", qUtf8Printable(message));
}

void Settings::store(const QString &key, const QVariant &value)
{
    m_settings.setValue(key, value);
    changed();
}

void Settings::changed()
{
    m_writeTimer.start();
}

void Settings::sync()
{
    m_writeTimer.stop();
    // The file and its folder are the user's alone from the start: the atomic write keeps the
    // permissions of the file it replaces.
    const QFileInfo info(m_path);
    if (!info.dir().exists() && QDir().mkpath(info.absolutePath()))
        QFile::setPermissions(info.absolutePath(), ownerOnlyFolder);
    if (!info.exists()) {
        QFile file(m_path);
        if (file.open(QIODevice::WriteOnly, ownerOnly))
            file.close();
    }
    m_settings.sync();
    if (m_settings.status() != QSettings::NoError || !QFileInfo(m_path).isFile()
        || !QFile::setPermissions(m_path, ownerOnly))
        warnOnce(QStringLiteral("Einstellungen können nicht in %1 gespeichert werden").arg(m_path));
}

int Settings::tempoPercent() const
{
    const int percent = m_settings.value(QStringLiteral("playback/tempoPercent"), 100).toInt();
    return percent >= 50 && percent <= 200 ? percent : 100;
}

void Settings::setTempoPercent(int percent)
{
    store(QStringLiteral("playback/tempoPercent"), percent);
}

bool Settings::isOn(Option option) const
{
    return m_settings.value(optionKey(option), option == Option::SpellChecking).toBool();
}

void Settings::setOn(Option option, bool on)
{
    store(optionKey(option), on);
}

int Settings::resumeBackSeconds() const
{
    return qBound(0, m_settings.value(QStringLiteral("options/resumeBackSeconds"), 0).toInt(), 60);
}

void Settings::setResumeBackSeconds(int seconds)
{
    store(QStringLiteral("options/resumeBackSeconds"), seconds);
}

QStringList Settings::speakers() const
{
    return m_settings.value(QStringLiteral("transcript/speakers")).toStringList();
}

void Settings::setSpeakers(const QStringList &speakers)
{
    store(QStringLiteral("transcript/speakers"), speakers);
}

QSize Settings::grownWindowSize() const
{
    const QSize size = m_settings.value(QStringLiteral("window/grownSize")).toSize();
    return size.isValid() && !size.isEmpty() ? size : QSize();
}

void Settings::setGrownWindowSize(QSize size)
{
    store(QStringLiteral("window/grownSize"), size);
}

QString Settings::lastFolder(const QString &dialog) const
{
    return m_settings.value(QStringLiteral("lastFolders/") + dialog).toString();
}

void Settings::setLastFolder(const QString &dialog, const QString &folder)
{
    store(QStringLiteral("lastFolders/") + dialog, folder);
}

QList<RecentFile> Settings::recentFiles() const
{
    QList<RecentFile> files;
    const int size = m_settings.beginReadArray(QStringLiteral("recentFiles"));
    for (int i = 0; i < size; ++i) {
        m_settings.setArrayIndex(i);
        const QString path = m_settings.value(QStringLiteral("path")).toString();
        const QString kind = m_settings.value(QStringLiteral("kind")).toString();
        if (path.isEmpty() || (kind != QLatin1String("recording") && kind != QLatin1String("transcript")))
            continue;
        files.append({path,
                      kind == QLatin1String("recording") ? RecentFile::Kind::Recording : RecentFile::Kind::Transcript,
                      m_settings.value(QStringLiteral("partner")).toString()});
    }
    m_settings.endArray();
    return files;
}

void Settings::setRecentFiles(const QList<RecentFile> &given)
{
    QList<RecentFile> files = given;
    files.removeIf([](const RecentFile &file) { return holdsUndecodableBytes(file.path); });
    // A shorter list would leave the longer one's last entries behind.
    m_settings.remove(QStringLiteral("recentFiles"));
    m_settings.beginWriteArray(QStringLiteral("recentFiles"), int(files.size()));
    for (int i = 0; i < files.size(); ++i) {
        m_settings.setArrayIndex(i);
        m_settings.setValue(QStringLiteral("path"), files[i].path);
        m_settings.setValue(QStringLiteral("kind"), files[i].kind == RecentFile::Kind::Recording
                                                        ? QStringLiteral("recording")
                                                        : QStringLiteral("transcript"));
        if (!files[i].partner.isEmpty() && !holdsUndecodableBytes(files[i].partner))
            m_settings.setValue(QStringLiteral("partner"), files[i].partner);
    }
    m_settings.endArray();
    changed();
}

QList<Settings::LoopStart> Settings::loopStarts() const
{
    QList<LoopStart> starts;
    const int size = m_settings.beginReadArray(QStringLiteral("loopStarts"));
    for (int i = 0; i < size; ++i) {
        m_settings.setArrayIndex(i);
        bool valid = false;
        const int ms = m_settings.value(QStringLiteral("ms")).toInt(&valid);
        const QString path = m_settings.value(QStringLiteral("path")).toString();
        if (valid && ms >= 0 && !path.isEmpty())
            starts.append({path, ms});
    }
    m_settings.endArray();
    return starts;
}

std::optional<int> Settings::loopStart(const QString &recordingPath) const
{
    for (const LoopStart &start : loopStarts()) {
        if (start.path == recordingPath)
            return start.ms;
    }
    return std::nullopt;
}

void Settings::setLoopStart(const QString &recordingPath, int ms)
{
    if (holdsUndecodableBytes(recordingPath))
        return;
    // Most recent first, so that the oldest go when there are too many.
    QList<LoopStart> starts = loopStarts();
    starts.removeIf([&](const LoopStart &start) { return start.path == recordingPath; });
    starts.prepend({recordingPath, qMax(0, ms)});
    starts.resize(qMin<qsizetype>(starts.size(), rememberedRecordings));
    m_settings.remove(QStringLiteral("loopStarts"));
    m_settings.beginWriteArray(QStringLiteral("loopStarts"), int(starts.size()));
    for (int i = 0; i < starts.size(); ++i) {
        m_settings.setArrayIndex(i);
        m_settings.setValue(QStringLiteral("path"), starts[i].path);
        m_settings.setValue(QStringLiteral("ms"), starts[i].ms);
    }
    m_settings.endArray();
    changed();
}
