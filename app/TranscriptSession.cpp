/*
 * Runs the file commands of the transcript and keeps its path, encoding and stamp in step with the
 * text. Loading, importing and clearing replace the text through the intake; saving and exporting
 * first get the whole text from it, then write. The stamp records how the file looked when it was
 * last loaded or saved, and comparing it with the disk is what both the question before a save and
 * the one-time notice rest on. Path changes go through setPath, which tells listeners.
 */
#include "app/TranscriptSession.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTextDocument>
#include <QWidget>
#include <memory>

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
    // The parent deletes the chooser. Its object name is also the key its last folder is stored
    // under, so each chooser needs a name of its own, and a changed name forgets the folder.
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

TranscriptSession::TranscriptSession(TextIntake &intake, const Recording &recording, Settings &settings,
                                     QWidget *window)
    : QObject(window), m_intake(intake), m_recording(recording), m_settings(settings), m_window(window),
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
    // Signal to signal: listeners hear of the end of a load from the session and need not know the
    // intake.
    connect(&m_intake, &TextIntake::ended, this, &TranscriptSession::loadingEnded);
}

std::optional<QString> TranscriptSession::chooseIn(FileChooser *chooser)
{
    const QString dialog = chooser->objectName();
    std::optional<QString> path = chooser->choose(m_window);
    // A cancelled dialog leaves the remembered folder alone. The path is made absolute because
    // chooseSavePath and setPath compare paths as plain strings.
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

void TranscriptSession::loadFile(const QString &chosenPath)
{
    const QString path = QFileInfo(chosenPath).absoluteFilePath();
    // The first function may run on another thread, so it captures only a copy of the path and
    // touches no member. Path, encoding and stamp change in takeRead alone, once there is a text
    // to go with them.
    m_intake.read(
        {TextIntake::Kind::Transcript, path},
        [path] {
            // Stamped first: a change while it is read is then a change the next save asks about.
            TranscriptStamp stamp = stampTranscriptFile(path);
            return TextIntake::FileRead{path, readTranscript(path), std::move(stamp)};
        },
        [this](TextIntake::FileRead read, WholeText whole) { takeRead(std::move(read), std::move(whole)); });
}

void TranscriptSession::takeRead(TextIntake::FileRead read, WholeText whole)
{
    // Encoding and stamp are set before setPath, whose signal lets listeners ask the session about
    // the new file at once.
    m_encoding = read.transcript.encoding;
    m_stamp = std::move(read.stamp);
    setPath(read.path); // already the transcript's while its text goes in
    // Only the text is moved out of read, so read.path stays usable for the signal below. A long
    // text may still be going in when fileUsed is sent; loadingEnded marks its end.
    std::move(whole).replace({TextIntake::Kind::Transcript, read.path}, std::move(read.transcript.text));
    emit fileUsed(read.path);
}

std::optional<QString> TranscriptSession::chooseSavePath()
{
    const SaveProposal proposal =
        proposeSavePath(m_path, m_recording.path(), m_settings.lastFolder(m_saveChooser->objectName()));
    m_saveChooser->propose(proposal.folder, proposal.fileName);
    const std::optional<QString> path = chooseIn(m_saveChooser);
    // Asked only when the chosen file is the transcript's own and differs from its stamp.
    // Replacing some other file is a matter for the consent that save hands over.
    if (!path || *path != m_path || !changedOnDisk(m_stamp, *path))
        return path;
    // Another program wrote to the transcript since it was loaded or saved: its text would be lost.
    switch (askAboutChangedFile(*path)) {
    case ChangedFileAnswer::SaveAnyway:
        return path;
    case ChangedFileAnswer::Reload:
        // The load starts here and the save gets no path, so the text about to be replaced is not
        // written over the other program's change.
        loadFile(*path);
        break;
    case ChangedFileAnswer::Cancel:
        break;
    }
    return std::nullopt;
}

bool TranscriptSession::save()
{
    // Finishes a load still going in; otherwise only the part already in the area would be saved.
    const WholeText whole = m_intake.wholeText();
    // Goes in as the transcript's current file and is read below as the file that was written,
    // which may be another one chosen in the dialog.
    QString path = m_path;
    const SaveConsent consent{
        [this](const QString &target, const SaveTarget &what) { return m_questions->mayReplace(m_window, target, what); },
        [this](const UnencodableCharacter &character) { return m_questions->maySaveAsUtf8(m_window, character); }};
    if (!saveTranscript(whole.document(), m_encoding, path, [this] { return chooseSavePath(); }, consent))
        return false;
    // Stamped after the write, or the session would take its own save for a change by another
    // program.
    m_stamp = stampTranscriptFile(path);
    // Reset here as well, because setPath leaves the flag alone when the text is saved to the same
    // file.
    m_changeReported = false;
    setPath(path);
    emit fileUsed(path);
    emit saved(path);
    return true;
}

void TranscriptSession::clear()
{
    // Taken first, so that a load still under way is finished before the path, encoding and stamp
    // are reset.
    WholeText whole = m_intake.wholeText();
    m_encoding = TranscriptEncoding::Windows1252;
    m_stamp = {};
    setPath(QString());
    // Emptied as an empty file is loaded: counting as saved, a long text taken out between the events.
    std::move(whole).replace({TextIntake::Kind::Nothing, {}}, QString());
}

void TranscriptSession::importDraft()
{
    m_draftChooser->propose(m_settings.lastFolder(m_draftChooser->objectName()));
    // The earlier form, a mark before every segment, is the dialog's choice for subtitle work, remembered.
    m_draftChooser->setOptionOn(m_settings.isOn(Settings::Option::DraftMarkEverySegment));
    // The option is stored only once a file is chosen: ticking it and then cancelling changes
    // nothing.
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
    m_intake.read(
        {TextIntake::Kind::Draft, path},
        [path, shape, timings] {
            // The reader fills the shared list and the function run after the replacement reads
            // it. Each holds a reference, so the list outlives this call however long the text
            // takes to go in.
            DraftText draft = importDraftFileAs(path, shape);
            *timings = std::move(draft.timings);
            return TextIntake::FileRead{QString(), {std::move(draft.text), TranscriptEncoding::Utf8}, {}};
        },
        [this, path, timings](TextIntake::FileRead read, WholeText whole) {
            // The draft's text is in no transcript file yet: closing asks about it, and it is saved as UTF-8.
            m_encoding = read.transcript.encoding;
            m_stamp = {};
            // The draft's own path only labels the intake's work. With the transcript's path
            // empty, a save cannot propose the draft as its target and write plain text over it.
            setPath(QString());
            // Fetched before whole is moved from, for use once the text is in.
            QTextDocument *document = &whole.document();
            std::move(whole).replace({TextIntake::Kind::Draft, path}, std::move(read.transcript.text),
                                     GradualLoad::Outcome::Unsaved, [document, timings] {
                                         if (!timings->isEmpty())
                                             attachDraftTimings(*document, *timings);
                                     });
        });
}

void TranscriptSession::exportSubtitles()
{
    // Beside the transcript, or the recording, under its name.
    if (const QFileInfo base(displayLocalPath(!m_path.isEmpty() ? m_path : m_recording.path()));
        !base.filePath().isEmpty())
        m_subtitleChooser->propose(base.absolutePath(), base.completeBaseName() + QStringLiteral(".srt"));
    else
        m_subtitleChooser->propose(m_settings.lastFolder(m_subtitleChooser->objectName()));
    // The base name keeps inner dots: "interview.final.txt" is proposed as "interview.final.srt".
    const std::optional<QString> path = chooseIn(m_subtitleChooser);
    if (!path)
        return;
    const WholeText whole = m_intake.wholeText();
    const SaveTarget target = inspectSaveTarget(*path, m_path);
    // The transcript's own file gets a question of its own, another existing file the usual one,
    // and a new file none.
    if (target.sameAsCurrentTranscript ? !m_questions->maySubtitlesReplaceTranscript(m_window, *path)
                                       : target.exists && !m_questions->mayReplace(m_window, *path, target))
        return;
    // 0 stands for no open recording, whose length is then unknown.
    const int lengthMs = m_recording.player().isOpen() ? m_recording.player().length() : 0;
    // The leading :: picks the free function, which this method's name would hide. Path, stamp and
    // encoding stay as they are: an export does not make the subtitle file the transcript.
    writeTranscript(*path, ::exportSubtitles(whole.document(), *path, lengthMs), TranscriptEncoding::Utf8);
}

std::optional<QString> TranscriptSession::changeOnDiskToReport()
{
    if (m_path.isEmpty() || m_changeReported || !changedOnDisk(m_stamp, m_path))
        return std::nullopt;
    // Only the flag changes, not the stamp. A second call stays silent, yet the next save to this
    // file still finds the difference and asks.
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
    // Enter pressed without reading must neither overwrite the file nor replace the text.
    box.setDefaultButton(cancel);
    box.exec();
    if (box.clickedButton() == reload)
        return ChangedFileAnswer::Reload;
    if (box.clickedButton() == overwrite)
        return ChangedFileAnswer::SaveAnyway;
    // Closing the box without a button ends here too, as a cancel.
    return ChangedFileAnswer::Cancel;
}

void TranscriptSession::setPath(const QString &path)
{
    if (path != m_path)
        m_changeReported = false;
    if (path == m_path)
        return;
    // Stored before the signal, so that a listener calling path() gets the new one. Setting the
    // same path again, such as clearing a text that has no file, sends nothing.
    m_path = path;
    emit pathChanged(path);
}
