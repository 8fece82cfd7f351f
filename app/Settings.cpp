/*
 * Keeps the settings in a private working copy that a QSettings edits, and carries them to and
 * from the real file at m_path. Setters change the QSettings and restart a timer; when it runs
 * out, sync() first takes in what another program wrote, then merges and writes the result back.
 * m_fileBytes holds the file's content as last read or written here, which is how a foreign change
 * is noticed. Getters check or limit many of the stored values, as the file can hold anything.
 * Problems go through setProblem(), which keeps the last one and signals it.
 */
#include "app/Settings.h"

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>

#include "app/SettingsFile.h"
#include "core/BaseFolder.h"
#include "core/LocalPath.h"
#include "playback/RepetitionLoop.h"

namespace {

// Each change starts the wait again, so several changes in quick succession end in a single write.
constexpr int writeDelayMs = 1000;

// These strings are the names in the file. Renaming one makes the choice already stored under it
// unreadable, and the option falls back to its default.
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
    case Settings::Option::DraftMarkEverySegment:
        return QStringLiteral("options/draftMarkEverySegment");
    case Settings::Option::PlaySegmentsInTurn:
        return QStringLiteral("options/playSegmentsInTurn");
    }
    return {};
}

// Where QSettings keeps its copy: the session's own runtime folder (0700, in memory), else the temporary one.
QString copyFolderTemplate()
{
    // An unset variable gives an empty string, which is not an absolute path, so it leads to the
    // temporary folder as well.
    QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!QDir::isAbsolutePath(base) || !QFileInfo(base).isDir())
        base = QDir::tempPath();
    // The X's are replaced by random characters when the folder is created, so two running
    // programs never share a working copy.
    return base + QStringLiteral("/hearback-einstellungen-XXXXXX");
}

} // namespace

QString Settings::defaultPath()
{
    return baseFolder("XDG_CONFIG_HOME", QStringLiteral(".config")) + QStringLiteral("/hearback/hearback.conf");
}

Settings::Settings(const QString &path, QObject *parent) : QObject(parent), m_path(path), m_copyFolder(copyFolderTemplate())
{
    m_writeTimer.setSingleShot(true);
    m_writeTimer.setInterval(writeDelayMs);
    connect(&m_writeTimer, &QTimer::timeout, this, &Settings::sync);
    // Nobody can be connected to problemChanged yet, so a problem found here reaches a window only
    // if it asks for the stored one.
    readFile();
}

Settings::~Settings()
{
    // An active timer means changes not yet written. Without any, the file is left untouched at
    // exit.
    if (m_writeTimer.isActive())
        sync();
}

// Reads the real file, puts its bytes into the working copy and opens a QSettings on that.
// Whatever goes wrong, m_settings exists afterwards, so the getters need no null check; at worst
// they give their defaults.
void Settings::readFile()
{
    const QString copy = m_copyFolder.filePath(QStringLiteral("hearback.conf"));
    SettingsFileContent content = readSettingsFile(m_path);
    // With no content there is nothing to copy, and QSettings starts on a file that does not exist
    // yet.
    if (content.unusableBecause.isEmpty() && !content.bytes.isEmpty()) {
        QFile file(copy);
        // A short write or a failed flush, as on a full disk, counts as unusable too, since half a
        // copy would pass for the settings.
        if (!file.open(QIODevice::WriteOnly) || file.write(content.bytes) != content.bytes.size() || !file.flush())
            content.unusableBecause = file.errorString();
    }
    // Set even if the content turns out to be damaged: takeChangesOfOthers() then sees the same
    // bytes again and does not bring them back into the copy.
    m_fileBytes = content.bytes;
    m_settings = std::make_unique<QSettings>(copy, QSettings::IniFormat);
    // QSettings writes its changes into the copy by itself once the event loop runs; they must stay
    // pending until sync(), which first takes in what another running program wrote meanwhile.
    m_settings->installEventFilter(this);
    m_settings->sync(); // reads the copy now, so that its status tells
    if (content.unusableBecause.isEmpty() && m_settings->status() == QSettings::FormatError) {
        content.unusableBecause = QStringLiteral("beschädigt");
        // Nothing of it is read; the next change replaces it.
        m_settings.reset();
        // Only after the old object is gone, as a QSettings may still write pending changes when
        // it is destroyed.
        QFile::remove(copy);
        m_settings = std::make_unique<QSettings>(copy, QSettings::IniFormat);
    }
    // Tested last so that it replaces the reason given above: without the folder, opening the copy
    // fails as well, and that message would only name the consequence.
    if (!m_copyFolder.isValid())
        content.unusableBecause = QStringLiteral("Kein Ordner für die Arbeitskopie: %1").arg(m_copyFolder.errorString());
    if (!content.unusableBecause.isEmpty())
        setProblem(QStringLiteral("Einstellungen in „%1“ werden nicht verwendet: %2").arg(m_path, content.unusableBecause));
}

// QSettings posts itself an UpdateRequest when a value changes. Returning true drops it; all other
// events pass.
bool Settings::eventFilter(QObject *watched, QEvent *event)
{
    return watched == m_settings.get() && event->type() == QEvent::UpdateRequest;
}

// Another running program may have written the file since it was read or written here: its values go
// into the copy, under the changes still pending here, as QSettings merges a file changed on disk.
void Settings::takeChangesOfOthers()
{
    const SettingsFileContent content = readSettingsFile(m_path);
    // An unusable file is not taken over, and equal bytes mean that nobody else has written.
    if (!content.unusableBecause.isEmpty() || content.bytes == m_fileBytes)
        return;
    // Overwriting the copy loses no pending change: those are in the memory of m_settings until
    // its own sync() lays them over what the copy holds.
    QFile copy(m_settings->fileName());
    if (copy.open(QIODevice::WriteOnly))
        copy.write(content.bytes);
    m_fileBytes = content.bytes;
}

// An empty text means the problem is over, and that is signalled too. Problem A, then B, then none
// gives three signals but one line on stderr; the same text twice in a row gives nothing new.
void Settings::setProblem(const QString &problem)
{
    if (problem == m_problem)
        return;
    // On stderr once per run of problems, for a start from a terminal.
    if (m_problem.isEmpty())
        qWarning("Hearback: %s", qUtf8Printable(problem));
    m_problem = problem;
    emit problemChanged(problem);
}

// For setters that write one plain value. Code that uses m_settings directly has to call changed()
// itself, or the change waits for the next one to be written.
void Settings::store(const QString &key, const QVariant &value)
{
    m_settings->setValue(key, value);
    changed();
}

void Settings::changed()
{
    m_writeTimer.start();
}

// The order matters: foreign bytes into the copy, then the merge by QSettings, then the merged
// copy into the real file. Merging first would let the foreign bytes overwrite the changes made
// here.
void Settings::sync()
{
    // Also for a call from the destructor, so that no second write is left waiting.
    m_writeTimer.stop();
    takeChangesOfOthers();
    m_settings->sync();
    QFile copy(m_settings->fileName());
    std::optional<QString> failure;
    // The copy is opened inside this condition, and the branch below relies on it. A copy that
    // does not exist is no failure; it counts as empty content.
    if (m_settings->status() != QSettings::NoError || (copy.exists() && !copy.open(QIODevice::ReadOnly))) {
        failure = QStringLiteral("Die Arbeitskopie ist nicht lesbar");
    } else {
        const QByteArray bytes = copy.isOpen() ? copy.readAll() : QByteArray();
        // m_fileBytes follows only a successful write. After a failure it still describes what was
        // last known to be in the file, so the next comparison stays right.
        failure = writeSettingsFile(m_path, bytes);
        if (!failure)
            m_fileBytes = bytes;
    }
    // What failed stays in the copy and goes with the next change.
    setProblem(failure ? QStringLiteral("Einstellungen können nicht in „%1“ gespeichert werden: %2").arg(m_path, *failure)
                       : QString());
}

// A value outside the range gives the normal tempo, not the nearest limit.
int Settings::tempoPercent() const
{
    const int percent = m_settings->value(QStringLiteral("playback/tempoPercent"), RepetitionLoop::normalTempo).toInt();
    return percent >= RepetitionLoop::slowestTempo && percent <= RepetitionLoop::fastestTempo ? percent
                                                                                               : RepetitionLoop::normalTempo;
}

void Settings::setTempoPercent(int percent)
{
    store(QStringLiteral("playback/tempoPercent"), percent);
}

// Spell checking is the one option that is on while nothing is stored.
bool Settings::isOn(Option option) const
{
    return m_settings->value(optionKey(option), option == Option::SpellChecking).toBool();
}

void Settings::setOn(Option option, bool on)
{
    store(optionKey(option), on);
}

// Limited to a minute: a stored 90 gives 60, a stored -5 gives 0. The setter stores what it is
// given.
int Settings::resumeBackSeconds() const
{
    return qBound(0, m_settings->value(QStringLiteral("options/resumeBackSeconds"), 0).toInt(), 60);
}

void Settings::setResumeBackSeconds(int seconds)
{
    store(QStringLiteral("options/resumeBackSeconds"), seconds);
}

// Unlike the seconds above, a number out of range is not moved to the nearest limit but replaced
// by the starting value.
int Settings::segmentPasses() const
{
    const int passes = m_settings->value(QStringLiteral("options/segmentPasses"), firstSegmentPasses).toInt();
    return passes >= fewestSegmentPasses && passes <= mostSegmentPasses ? passes : firstSegmentPasses;
}

void Settings::setSegmentPasses(int passes)
{
    store(QStringLiteral("options/segmentPasses"), passes);
}

// A fresh RecognitionChoices supplies the defaults for accuracy, language and speakers, so they
// are defined in one place. The count is held between 0 and 9.
RecognitionChoices Settings::recognitionChoices() const
{
    RecognitionChoices choices;
    choices.accuracy = m_settings->value(QStringLiteral("recognition/accuracy"), choices.accuracy).toString();
    choices.modelFolder = m_settings->value(QStringLiteral("recognition/modelFolder")).toString();
    choices.language = m_settings->value(QStringLiteral("recognition/language"), choices.language).toString();
    choices.speakers = m_settings->value(QStringLiteral("recognition/speakers"), choices.speakers).toBool();
    choices.speakerCount = qBound(0, m_settings->value(QStringLiteral("recognition/speakerCount"), 0).toInt(), 9);
    return choices;
}

// Five changes, but each restarts the same timer, so they reach the file together.
void Settings::setRecognitionChoices(const RecognitionChoices &choices)
{
    store(QStringLiteral("recognition/accuracy"), choices.accuracy);
    store(QStringLiteral("recognition/modelFolder"), choices.modelFolder);
    store(QStringLiteral("recognition/language"), choices.language);
    store(QStringLiteral("recognition/speakers"), choices.speakers);
    store(QStringLiteral("recognition/speakerCount"), choices.speakerCount);
}

QStringList Settings::speakers() const
{
    return m_settings->value(QStringLiteral("transcript/speakers")).toStringList();
}

void Settings::setSpeakers(const QStringList &speakers)
{
    store(QStringLiteral("transcript/speakers"), speakers);
}

QString Settings::secondKey(const QString &command) const
{
    return m_settings->value(QStringLiteral("secondKeys/") + command).toString();
}

void Settings::setSecondKey(const QString &command, const QString &key)
{
    // An empty key removes the entry instead of storing an empty one, so reading it gives an empty
    // string either way.
    if (key.isEmpty())
        m_settings->remove(QStringLiteral("secondKeys/") + command);
    else
        m_settings->setValue(QStringLiteral("secondKeys/") + command, key);
    changed();
}

// No value means that nothing was ever stored for this pedal; an empty string is a stored choice.
// Callers can treat the two differently.
std::optional<QString> Settings::pedalCommand(const QString &pedal) const
{
    const QVariant value = m_settings->value(QStringLiteral("pedals/") + pedal);
    if (!value.isValid())
        return std::nullopt;
    return value.toString();
}

void Settings::setPedalCommand(const QString &pedal, const QString &command)
{
    store(QStringLiteral("pedals/") + pedal, command);
}

bool Settings::middlePedalToggles() const
{
    return m_settings->value(QStringLiteral("pedals/middleToggles"), false).toBool();
}

void Settings::setMiddlePedalToggles(bool toggles)
{
    store(QStringLiteral("pedals/middleToggles"), toggles);
}

QSize Settings::grownWindowSize() const
{
    const QSize size = m_settings->value(QStringLiteral("window/grownSize")).toSize();
    // A width or height of 0 counts as nothing stored, and the result is then the invalid QSize().
    return size.isValid() && !size.isEmpty() ? size : QSize();
}

void Settings::setGrownWindowSize(QSize size)
{
    store(QStringLiteral("window/grownSize"), size);
}

QString Settings::lastFolder(const QString &dialog) const
{
    return m_settings->value(QStringLiteral("lastFolders/") + dialog).toString();
}

void Settings::setLastFolder(const QString &dialog, const QString &folder)
{
    store(QStringLiteral("lastFolders/") + dialog, folder);
}

QList<RecentFile> Settings::recentFiles() const
{
    QList<RecentFile> files;
    const int size = m_settings->beginReadArray(QStringLiteral("recentFiles"));
    for (int i = 0; i < size; ++i) {
        m_settings->setArrayIndex(i);
        const QString path = m_settings->value(QStringLiteral("path")).toString();
        const QString kind = m_settings->value(QStringLiteral("kind")).toString();
        // An entry without a path or with an unknown kind is skipped, and the rest of the list
        // still counts.
        if (path.isEmpty() || (kind != QLatin1String("recording") && kind != QLatin1String("transcript")))
            continue;
        files.append({path,
                      kind == QLatin1String("recording") ? RecentFile::Kind::Recording : RecentFile::Kind::Transcript,
                      m_settings->value(QStringLiteral("partner")).toString()});
    }
    // Until this call, every key would be looked up inside the array, so no return may come before
    // it.
    m_settings->endArray();
    return files;
}

void Settings::setRecentFiles(const QList<RecentFile> &given)
{
    QList<RecentFile> files = given;
    // Such paths are left out of the stored list altogether, while the caller's own list stays as
    // it is.
    files.removeIf([](const RecentFile &file) { return holdsUndecodableBytes(file.path); });
    // A shorter list would leave the longer one's last entries behind.
    m_settings->remove(QStringLiteral("recentFiles"));
    m_settings->beginWriteArray(QStringLiteral("recentFiles"), int(files.size()));
    for (int i = 0; i < files.size(); ++i) {
        m_settings->setArrayIndex(i);
        m_settings->setValue(QStringLiteral("path"), files[i].path);
        m_settings->setValue(QStringLiteral("kind"), files[i].kind == RecentFile::Kind::Recording
                                                        ? QStringLiteral("recording")
                                                        : QStringLiteral("transcript"));
        // Here only the partner is dropped; the entry itself stays, and recentFiles() gives it an
        // empty partner.
        if (!files[i].partner.isEmpty() && !holdsUndecodableBytes(files[i].partner))
            m_settings->setValue(QStringLiteral("partner"), files[i].partner);
    }
    m_settings->endArray();
    changed();
}

QList<Settings::LoopStart> Settings::loopStarts() const
{
    QList<LoopStart> starts;
    const int size = m_settings->beginReadArray(QStringLiteral("loopStarts"));
    for (int i = 0; i < size; ++i) {
        m_settings->setArrayIndex(i);
        bool valid = false;
        const int ms = m_settings->value(QStringLiteral("ms")).toInt(&valid);
        const QString path = m_settings->value(QStringLiteral("path")).toString();
        // Text that is no number leaves `valid` false, so it is not mistaken for a start at 0.
        if (valid && ms >= 0 && !path.isEmpty())
            starts.append({path, ms});
    }
    m_settings->endArray();
    return starts;
}

// Compares the path as plain text, so the same recording reached by another spelling of its path
// is not found.
std::optional<int> Settings::loopStart(const QString &recordingPath) const
{
    for (const LoopStart &start : loopStarts()) {
        if (start.path == recordingPath)
            return start.ms;
    }
    return std::nullopt;
}

// Rewrites the whole list with this recording at its head. From A, B, C, a new start for B gives
// B, A, C.
void Settings::setLoopStart(const QString &recordingPath, int ms)
{
    if (holdsUndecodableBytes(recordingPath))
        return;
    // Most recent first, so that the oldest go when there are too many.
    QList<LoopStart> starts = loopStarts();
    // Keeps one entry for each recording; loopStart() takes the first match, and older ones would
    // only use up places.
    starts.removeIf([&](const LoopStart &start) { return start.path == recordingPath; });
    starts.prepend({recordingPath, qMax(0, ms)});
    // qMin keeps a short list at its length, as resize() would otherwise fill it up with blank
    // entries.
    starts.resize(qMin<qsizetype>(starts.size(), rememberedRecordings));
    // Needed for the same reason as in setRecentFiles(): entries past the new end would stay in
    // the file.
    m_settings->remove(QStringLiteral("loopStarts"));
    m_settings->beginWriteArray(QStringLiteral("loopStarts"), int(starts.size()));
    for (int i = 0; i < starts.size(); ++i) {
        m_settings->setArrayIndex(i);
        m_settings->setValue(QStringLiteral("path"), starts[i].path);
        m_settings->setValue(QStringLiteral("ms"), starts[i].ms);
    }
    m_settings->endArray();
    changed();
}
