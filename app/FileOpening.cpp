/*
 * Routes recordings, transcripts and drafts to the player or the text, whichever way they were
 * picked. Recent-file choices and drops come together in openFiles(), which sorts out drafts,
 * opens the recording first and asks the guard before the text is replaced; the recording dialog
 * goes straight to openRecordingFile(). watch() has to run before attachRecentFiles(), since it
 * creates the list that one uses. The two public callbacks must be set before the paths that call
 * them run, because an empty std::function throws when called.
 */
#include "app/FileOpening.h"

#include <QFileInfo>
#include <QMenu>
#include <utility>

#include "app/FailureDisplay.h"
#include "app/FileChooser.h"
#include "app/Named.h"
#include "app/RecentFiles.h"
#include "app/Settings.h"
#include "app/SittingGuard.h"
#include "app/TranscriptSession.h"
#include "core/LocalPath.h"
#include "playback/Recording.h"
#include "transcript/DraftImport.h"
#include "transcript/TranscriptFile.h"

FileOpening::FileOpening(QWidget &window, Recording &recording, Settings &settings, SittingGuard &guard)
    : QObject(&window), m_window(window), m_recording(recording), m_settings(settings), m_guard(guard),
      m_recordingChooser(named(new FileChooser(FileChooser::Kind::Open,
                                               QStringLiteral("Audiodateien (*.wav, *.mp3, *.wma)|*.wav;*.mp3;*.wma|"
                                                              "Videodateien (*.avi, *.mpg, *.wmv)|*.avi;*.wmv;*.mpg|"
                                                              "Alle Dateien (*.*)|*"),
                                               QString(), this),
                               QStringLiteral("recordingChooser")))
{
}

void FileOpening::watch(TranscriptSession *session)
{
    // The session is set before the signals are connected, as it is the sender of one of them.
    m_session = session;
    m_recentFiles = named(new RecentFiles(m_settings, this), QStringLiteral("recentFiles"));
    rememberRecentFiles();
}

void FileOpening::rememberRecentFiles()
{
    // Recording and transcript are paired from both sides, so the order of opening does not
    // matter. Opening a.wav while the session has no path only adds it; when b.txt is used later,
    // the second connection finds the player open and pairs the two.
    connect(&m_recording, &Recording::opened, m_recentFiles, [this] {
        m_recentFiles->add(m_recording.path(), RecentFile::Kind::Recording);
        if (!m_session->path().isEmpty())
            m_recentFiles->pair(m_recording.path(), m_session->path());
    });
    connect(m_session, &TranscriptSession::fileUsed, m_recentFiles, [this](const QString &path) {
        m_recentFiles->add(path, RecentFile::Kind::Transcript);
        if (m_recording.player().isOpen())
            m_recentFiles->pair(m_recording.path(), path);
    });
}

void FileOpening::attachRecentFiles(QMenu *menu)
{
    m_recentFiles->attach(menu);
    connect(m_recentFiles, &RecentFiles::chosen, this,
            FailureDisplay::guarded([this](const QString &path, RecentFile::Kind kind) {
                if (kind == RecentFile::Kind::Recording)
                    openFiles(path, std::nullopt);
                else
                    openFiles(std::nullopt, path);
            }));
    // openFiles() also returns normally after a load whose failure it has shown or a discard the
    // user declined, so the jump is called then too.
    connect(m_recentFiles, &RecentFiles::chosenTogether, this,
            FailureDisplay::guarded([this](const QString &recording, const QString &transcript) {
                openFiles(recording, transcript);
                goToLastPlace();
            }));
}

void FileOpening::openRecording()
{
    // The object name doubles as the settings key of the folder, so renaming the chooser loses the
    // remembered one.
    const QString dialog = m_recordingChooser->objectName();
    m_recordingChooser->propose(m_settings.lastFolder(dialog));
    if (const std::optional<QString> path = m_recordingChooser->choose(&m_window)) {
        // Stored before opening, so the folder is remembered even if the file is then refused.
        m_settings.setLastFolder(dialog, QFileInfo(*path).absolutePath());
        openRecordingFile(*path);
    }
}

void FileOpening::openRecordingFile(const QString &path)
{
    showChosenRecording(path);
    m_recording.open(path);
}

void FileOpening::openDroppedFiles(const QList<QUrl> &urls)
{
    // Several files: the first recording and the first transcript or draft among them.
    std::optional<QString> recording, transcript;
    for (const QUrl &url : urls) {
        if (!url.isLocalFile())
            continue;
        // From the URL's own bytes: QUrl would turn a name that is not UTF-8 into U+FFFD.
        const QString path = localPathOfFileUrl(QString::fromLatin1(url.toEncoded())).value_or(url.toLocalFile());
        // Whatever is neither transcript nor draft counts as a recording. Dropping a.wav, b.txt
        // and c.wav fills the slots with a.wav and b.txt; c.wav finds its slot taken and is
        // ignored.
        std::optional<QString> &slot = isTranscriptFileName(path) || isDraftFile(path) ? transcript : recording;
        if (!slot)
            slot = path;
    }
    openFiles(recording, transcript);
}

void FileOpening::openFiles(const std::optional<QString> &recording, const std::optional<QString> &transcript)
{
    // A draft may come in either place: its content tells it from a recording or a transcript.
    std::optional<QString> media = recording, text = transcript, draft;
    for (std::optional<QString> *given : {&media, &text}) {
        // The exchange empties the place the draft came in, so it is not opened as a recording or
        // loaded as a transcript below. Only the first draft is taken out.
        if (*given && isDraftFile(**given) && !draft)
            draft = std::exchange(*given, std::nullopt);
    }
    // Comes before the question about unsaved text: declining that keeps the text but leaves the
    // new recording open.
    if (media)
        FailureDisplay::run([&] { openRecordingFile(*media); });
    if (!text && !draft)
        return;
    // Text that is not saved anywhere (a rescued one, say) is never replaced unasked.
    if (!m_guard.mayDiscardTranscript(UnsavedTextQuestion::Occasion::LoadingAnother))
        return;
    // A transcript takes precedence: a draft given along with it is not imported.
    if (text)
        FailureDisplay::run([&] { m_session->loadFile(*text); });
    else
        FailureDisplay::run([&] { m_session->importDraftFile(*draft); });
}
