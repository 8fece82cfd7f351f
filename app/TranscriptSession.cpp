#include "app/TranscriptSession.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QTextDocument>
#include <QWidget>

#include "app/FailureDisplay.h"
#include "app/FileChooser.h"
#include "app/SaveQuestions.h"
#include "app/Settings.h"
#include "core/LocalPath.h"
#include "playback/Recording.h"
#include "transcript/DraftImport.h"
#include "transcript/SaveTarget.h"
#include "transcript/SubtitleExport.h"
#include "transcript/TranscriptCommands.h"
#include "transcript/TranscriptFile.h"

namespace {
FileChooser *chooser(FileChooser::Kind kind, const QString &filter, const QString &suffix, const char *name,
                     QObject *parent)
{
    auto *result = new FileChooser(kind, filter, suffix, parent);
    result->setObjectName(QString::fromLatin1(name));
    return result;
}

// "Entwürfe (*.srt, *.vtt, …)|*.srt;*.vtt;…|Alle Dateien (*.*)|*"
QString draftFilter()
{
    const QStringList patterns = draftFilePatterns();
    return QStringLiteral("Entwürfe (%1)|%2|Alle Dateien (*.*)|*")
        .arg(patterns.join(QStringLiteral(", ")), patterns.join(u';'));
}

QString displayName(const QString &path)
{
    return QStringLiteral("„%1“").arg(displayLocalPath(QFileInfo(path).fileName()));
}
} // namespace

TranscriptSession::TranscriptSession(QTextDocument &document, const Recording &recording, Settings &settings,
                                     QWidget *window)
    : QObject(window), m_document(document), m_loading(new GradualLoad(document, this)), m_recording(recording),
      m_settings(settings), m_window(window),
      m_openChooser(chooser(FileChooser::Kind::Open, QStringLiteral("Textdateien (txt)|*.txt"), QString(),
                            "transcriptOpenChooser", this)),
      m_saveChooser(chooser(FileChooser::Kind::Save, QStringLiteral("Textdatei (txt)|*.txt"), QStringLiteral("txt"),
                            "transcriptSaveChooser", this)),
      m_draftChooser(chooser(FileChooser::Kind::Open, draftFilter(), QString(), "draftChooser", this)),
      m_subtitleChooser(chooser(FileChooser::Kind::Save,
                                QStringLiteral("SubRip-Untertitel (*.srt)|*.srt|WebVTT-Untertitel (*.vtt)|*.vtt"),
                                QStringLiteral("srt"), "subtitleChooser", this)),
      m_questions(new SaveQuestions(this))
{
    m_questions->setObjectName(QStringLiteral("saveQuestions"));
    m_draftChooser->setOption(QStringLiteral("Zeitmarke vor jedem Segment (für Untertitel)"));
    m_loading->setObjectName(QStringLiteral("transcriptLoading"));
    connect(m_loading, &GradualLoad::progressed, this,
            [this](int percent) { emit loadingProgressed(loadingDescription(percent)); });
    // A draft's times go under its text once all of it is in, before what was typed meanwhile.
    connect(m_loading, &GradualLoad::finished, this, [this] {
        if (m_incoming == Incoming::Draft && m_draftTimings && !m_draftTimings->isEmpty())
            attachDraftTimings(m_document, *m_draftTimings);
        m_draftTimings.reset();
    });
    connect(m_loading, &GradualLoad::finished, this, &TranscriptSession::loadingEnded);
}

std::optional<QString> TranscriptSession::chooseIn(FileChooser *chooser)
{
    const QString dialog = chooser->objectName();
    std::optional<QString> path = chooser->choose(m_window);
    if (path) {
        *path = QFileInfo(*path).absoluteFilePath();
        m_settings.setLastFolder(dialog, QFileInfo(*path).absolutePath());
    }
    return path;
}

void TranscriptSession::load()
{
    m_openChooser->propose(m_settings.lastFolder(m_openChooser->objectName()));
    if (const std::optional<QString> path = chooseIn(m_openChooser))
        loadFile(*path);
}

namespace {
// Read and decoded at once up to this size: a few milliseconds.
constexpr qint64 readAtOnceBytes = 4 * 1024 * 1024;
} // namespace

void TranscriptSession::loadFile(const QString &chosenPath)
{
    const QString path = QFileInfo(chosenPath).absoluteFilePath();
    startReading(Incoming::Transcript, path, [path] {
        // Stamped first: a change while it is read is then a change the next save asks about.
        TranscriptStamp stamp = stampTranscriptFile(path);
        return ReadTranscript{path, readTranscript(path), std::move(stamp)};
    });
}

void TranscriptSession::startReading(Incoming what, const QString &path, std::function<ReadTranscript()> reading)
{
    finishLoading();
    m_incoming = what;
    m_incomingPath = path;
    if (QFileInfo(path).size() <= readAtOnceBytes) {
        takeRead(reading());
        return;
    }
    m_reading = std::async(std::launch::async, [this, reading = std::move(reading)] {
        const auto notify = qScopeGuard(
            [this] { QMetaObject::invokeMethod(this, &TranscriptSession::takeBackgroundRead, Qt::QueuedConnection); });
        return reading();
    });
    emit loadingProgressed(loadingDescription(0));
}

void TranscriptSession::takeBackgroundRead()
{
    if (m_reading.valid()) // unless finishLoading() took it
        FailureDisplay::run([this] { takeReadFile(); });
}

void TranscriptSession::finishLoading()
{
    if (m_reading.valid())
        takeReadFile();
    m_loading->finish();
}

void TranscriptSession::takeReadFile()
{
    try {
        takeRead(m_reading.get());
    } catch (...) {
        emit loadingEnded();
        throw;
    }
}

void TranscriptSession::takeRead(ReadTranscript read)
{
    m_encoding = read.transcript.encoding;
    m_stamp = std::move(read.stamp);
    if (m_incoming == Incoming::Draft) {
        // The draft's text is in no transcript file yet: closing asks about it, and it is saved as UTF-8.
        setPath(QString());
        m_loading->start(std::move(read.transcript.text), GradualLoad::Outcome::Unsaved);
        return;
    }
    setPath(read.path); // already the transcript's while its text goes in
    m_loading->start(std::move(read.transcript.text));
    emit fileUsed(read.path);
}

QString TranscriptSession::loadingDescription(int percent) const
{
    switch (m_incoming) {
    case Incoming::Transcript:
        return QStringLiteral("%1 wird geladen: %2 %.").arg(displayName(m_incomingPath)).arg(percent);
    case Incoming::Draft:
        return QStringLiteral("Der Entwurf %1 wird importiert: %2 %.").arg(displayName(m_incomingPath)).arg(percent);
    case Incoming::Rescued:
        return QStringLiteral("Der gerettete Text wird wiederhergestellt: %1 %.").arg(percent);
    case Incoming::Nothing:
        break;
    }
    return QStringLiteral("Das Textfeld wird geleert.");
}

std::optional<QString> TranscriptSession::chooseSavePath()
{
    const SaveProposal proposal =
        proposeSavePath(m_path, m_recording.path(), m_settings.lastFolder(m_saveChooser->objectName()));
    m_saveChooser->propose(proposal.folder, proposal.fileName);
    const std::optional<QString> path = chooseIn(m_saveChooser);
    if (!path || *path != m_path || !changedOnDisk(m_stamp, *path))
        return path;
    // Another program wrote to the transcript since it was loaded or saved: its text would be lost.
    switch (askAboutChangedFile(*path)) {
    case ChangedFileAnswer::SaveAnyway:
        return path;
    case ChangedFileAnswer::Reload:
        loadFile(*path);
        break;
    case ChangedFileAnswer::Cancel:
        break;
    }
    return std::nullopt;
}

bool TranscriptSession::save()
{
    finishLoading();
    QString path = m_path;
    const SaveConsent consent{
        [this](const QString &target, const SaveTarget &what) { return m_questions->mayReplace(m_window, target, what); },
        [this](const UnencodableCharacter &character) { return m_questions->maySaveAsUtf8(m_window, character); }};
    if (!saveTranscript(m_document, m_encoding, path, [this] { return chooseSavePath(); }, consent))
        return false;
    m_stamp = stampTranscriptFile(path);
    m_changeReported = false;
    setPath(path);
    emit fileUsed(path);
    emit saved(path);
    return true;
}

void TranscriptSession::clear()
{
    finishLoading();
    m_incoming = Incoming::Nothing;
    m_encoding = TranscriptEncoding::Windows1252;
    m_stamp = {};
    setPath(QString());
    // Emptied as an empty file is loaded: counting as saved, a long text taken out between the events.
    m_loading->start(QString());
}

void TranscriptSession::importDraft()
{
    m_draftChooser->propose(m_settings.lastFolder(m_draftChooser->objectName()));
    // The earlier form, a mark before every segment, is the dialog's choice for subtitle work, remembered.
    m_draftChooser->setOptionOn(m_settings.isOn(Settings::Option::DraftMarkEverySegment));
    if (const std::optional<QString> path = chooseIn(m_draftChooser)) {
        const bool marked = m_draftChooser->isOptionOn();
        m_settings.setOn(Settings::Option::DraftMarkEverySegment, marked);
        importDraftFile(*path, marked ? DraftShape::MarkEverySegment : DraftShape::Turns);
    }
}

void TranscriptSession::importDraftFile(const QString &path, DraftShape shape)
{
    // A refused draft leaves the text as it was; its times wait until its text is in.
    auto timings = std::make_shared<QList<PlacedTiming>>();
    m_draftTimings = timings;
    startReading(Incoming::Draft, path, [path, shape, timings] {
        DraftText draft = importDraftFileAs(path, shape);
        *timings = std::move(draft.timings);
        return ReadTranscript{QString(), {std::move(draft.text), TranscriptEncoding::Utf8}, {}};
    });
}

void TranscriptSession::restoreRescuedText(QString text)
{
    finishLoading();
    m_incoming = Incoming::Rescued;
    m_loading->start(std::move(text), GradualLoad::Outcome::Unsaved);
}

void TranscriptSession::exportSubtitles()
{
    // Beside the transcript, or the recording, under its name.
    if (const QFileInfo base(displayLocalPath(!m_path.isEmpty() ? m_path : m_recording.path()));
        !base.filePath().isEmpty())
        m_subtitleChooser->propose(base.absolutePath(), base.completeBaseName() + QStringLiteral(".srt"));
    else
        m_subtitleChooser->propose(m_settings.lastFolder(m_subtitleChooser->objectName()));
    const std::optional<QString> path = chooseIn(m_subtitleChooser);
    if (!path)
        return;
    finishLoading();
    const SaveTarget target = inspectSaveTarget(*path, m_path);
    if (target.sameAsCurrentTranscript ? !m_questions->maySubtitlesReplaceTranscript(m_window, *path)
                                       : target.exists && !m_questions->mayReplace(m_window, *path, target))
        return;
    const int lengthMs = m_recording.player().isOpen() ? m_recording.player().length() : 0;
    writeTranscript(*path, ::exportSubtitles(m_document, *path, lengthMs), TranscriptEncoding::Utf8);
}

std::optional<QString> TranscriptSession::changeOnDiskToReport()
{
    if (m_path.isEmpty() || m_changeReported || !changedOnDisk(m_stamp, m_path))
        return std::nullopt;
    m_changeReported = true;
    return QStringLiteral("%1 wurde außerhalb von Hearback geändert; Speichern fragt, ob es die Änderung ersetzen soll.")
        .arg(displayName(m_path));
}

QString TranscriptSession::changedFileQuestion(const QString &path)
{
    return QStringLiteral("%1 wurde seit dem Laden oder Speichern von einem anderen Programm geändert. Speichern "
                          "ersetzt diese Änderung. „Neu laden“ ersetzt stattdessen den Text im Textfeld durch den "
                          "der Datei; Strg+Z (Rückgängig) im Textfeld holt den Text des Textfelds danach zurück.")
        .arg(displayName(path));
}

TranscriptSession::ChangedFileAnswer TranscriptSession::askAboutChangedFile(const QString &path) const
{
    if (answerChangedFile)
        return answerChangedFile(path);
    QMessageBox box(QMessageBox::Warning, FailureDisplay::applicationTitle(QCoreApplication::applicationFilePath()),
                    changedFileQuestion(path),
                    QMessageBox::NoButton, m_window);
    QPushButton *reload = box.addButton(QStringLiteral("Neu laden"), QMessageBox::DestructiveRole);
    QPushButton *overwrite = box.addButton(QStringLiteral("Trotzdem speichern"), QMessageBox::AcceptRole);
    QPushButton *cancel = box.addButton(QStringLiteral("Abbrechen"), QMessageBox::RejectRole);
    box.setDefaultButton(cancel);
    box.exec();
    if (box.clickedButton() == reload)
        return ChangedFileAnswer::Reload;
    if (box.clickedButton() == overwrite)
        return ChangedFileAnswer::SaveAnyway;
    return ChangedFileAnswer::Cancel;
}

void TranscriptSession::setPath(const QString &path)
{
    if (path != m_path)
        m_changeReported = false;
    if (path == m_path)
        return;
    m_path = path;
    emit pathChanged(path);
}
