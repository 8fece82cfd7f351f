#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include "app/TextIntake.h"
#include "transcript/DraftImport.h"
#include "transcript/TranscriptCodec.h"
#include "transcript/TranscriptStamp.h"

class FileChooser;
class QWidget;
class Recording;
class SaveQuestions;
class Settings;

// The transcript's file: which file the text was loaded from or last saved to, the encoding it is saved in,
// and how the file looked then; the commands of the Text menu that read and write files. The text itself is
// the text area's document, which the commands reach through the intake's WholeText only. The commands
// throw Failure with the message for the user.
class TranscriptSession : public QObject {
    Q_OBJECT
public:
    // What to do with a transcript whose file another program changed since it was loaded or saved.
    enum class ChangedFileAnswer { Reload, SaveAnyway, Cancel };

    TranscriptSession(TextIntake &intake, const Recording &recording, Settings &settings, QWidget *window);

    // Laden: a file chosen in the dialog; nothing when the user cancels.
    void load();
    // Replaces the text with the file's, as one undo step; the text then counts as saved to that file.
    // A large file is read on a thread of its own and its text goes in piece by piece between events
    // (until loadingEnded); the commands below finish that first. A file that fails leaves the text as
    // it was.
    void loadFile(const QString &path);
    bool isLoading() const { return m_intake.isRunning(); }
    // Speichern: whether the text was written; false when the user cancelled. The dialog proposes the
    // transcript's own file, or the recording's name with .txt for a new text. Replacing another file, a
    // file that is no text, a file changed on disk meanwhile, or turning the text into UTF-8 is asked first.
    bool save();
    // Textfeld leeren: a new, empty text with no file.
    void clear();
    // "Entwurf importieren…": a draft of speech recognition replaces the text as one undo step; it is a new
    // text (unsaved, no file) that is saved as UTF-8. A large one is read and goes in as a large file does.
    // In the shape of turns, or with a mark before every segment where the dialog's option says so.
    void importDraft();
    void importDraftFile(const QString &path, DraftShape shape = DraftShape::Turns);
    // "Als Untertitel speichern…": SubRip or WebVTT by the chosen ending, replacing files as a save does.
    void exportSubtitles();

    // The file the text was loaded from or last saved to; empty for a new text.
    QString path() const { return m_path; }
    TranscriptEncoding encoding() const { return m_encoding; }
    // Whether another program changed the file since it was loaded or saved; said once per change.
    std::optional<QString> changeOnDiskToReport();

    // The question about a file changed on disk, which says that undo brings back what "Neu laden" replaces.
    static QString changedFileQuestion(const QString &path);
    // Tests answer in place of the user.
    std::function<ChangedFileAnswer(const QString &path)> answerChangedFile;

signals:
    // What was going in is all in, or it failed and the text is as it was.
    void loadingEnded();
    void pathChanged(const QString &path);
    // A file was loaded, saved or imported (for "Zuletzt geöffnet").
    void fileUsed(const QString &path);
    // The text was saved to the file.
    void saved(const QString &path);

private:
    // A file read, in place of the whole text.
    void takeRead(TextIntake::FileRead read, WholeText whole);
    void setPath(const QString &path);
    std::optional<QString> chooseSavePath();
    ChangedFileAnswer askAboutChangedFile(const QString &path) const;
    // The chooser's answer, made absolute; its folder is remembered for the next time.
    std::optional<QString> chooseIn(FileChooser *chooser);

    TextIntake &m_intake;
    const Recording &m_recording;
    Settings &m_settings;
    QWidget *m_window;
    FileChooser *m_openChooser;
    FileChooser *m_saveChooser;
    FileChooser *m_draftChooser;
    FileChooser *m_subtitleChooser;
    SaveQuestions *m_questions;
    QString m_path;
    TranscriptStamp m_stamp;
    bool m_changeReported = false;
    // What it is saved as: what it was loaded as, else Windows-1252.
    TranscriptEncoding m_encoding = TranscriptEncoding::Windows1252;
};
