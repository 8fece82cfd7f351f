#pragma once

#include <QObject>
#include <QString>
#include <QTextCursor>
#include <functional>
#include <future>

#include "transcript/GradualLoad.h"
#include "transcript/TranscriptCodec.h"
#include "transcript/TranscriptStamp.h"

class NoticeLine;
class QTextDocument;
class RecoveryStore;
class TranscriptEdit;
class WholeText;

// A text going into the text area, in one place: a large file read on the reader thread, its text put in
// piece by piece between events (GradualLoad), what is typed meanwhile held (and the notice line says so),
// and the recovery copy held while a rescued text goes in. Once it is in, the held keys are typed and the
// copy is free again.
//
// A command that reads or changes the whole text takes a WholeText first; only this object makes one, and
// it puts in what is still going in before it does. The commands reach the document through it.
class TextIntake : public QObject {
    Q_OBJECT
public:
    // What goes in, for the notice: a transcript's file, a draft, a rescued text, or nothing (emptied).
    enum class Kind { Transcript, Draft, Rescued, Nothing };
    struct Arrival {
        Kind kind = Kind::Transcript;
        QString path; // the file's, for the notice; empty for a rescued text or nothing
    };
    // A file as it was read, with how it looked then.
    struct FileRead {
        QString path;
        DecodedTranscript transcript;
        TranscriptStamp stamp;
    };
    // Runs on the reader thread for a large file; throws Failure.
    using Reading = std::function<FileRead()>;
    // Runs on the GUI thread with what was read and the whole text it may replace.
    using Taking = std::function<void(FileRead read, WholeText whole)>;

    TextIntake(TranscriptEdit &text, RecoveryStore &recovery, NoticeLine &notices, QObject *parent);
    // Waits for the reader.
    ~TextIntake() override;

    // The whole text, for a command: what is still being read or going in is put in at once, and what was
    // typed meanwhile typed. A file that fails to load throws its Failure, and the text stays as it was.
    WholeText wholeText();
    // Reads a file, at once up to a few megabytes, else on the reader thread, and hands it to `taking`;
    // what was going in before is put in first.
    void read(Arrival arrival, Reading reading, Taking taking);

    bool isRunning() const { return m_reading.valid() || m_load->isRunning(); }
    // Whether the text area holds unsaved text of the user's; what is still going in of such text, or
    // typed meanwhile, is put in first. A transcript's file still going in counts as saved and waits.
    bool holdsUnsavedText();
    // For an end that cannot wait: what was typed meanwhile is typed now, so that the copy keeps it.
    void typeHeldKeys();

signals:
    // It is all in, or it failed and the text is as it was; before the held keys are typed.
    void ended();

private:
    friend class WholeText;
    // Whether what is going in is unsaved text (a draft or a rescued text), which counts as such before
    // all of it is in.
    bool isTakingUnsavedText() const
    {
        return isRunning() && (m_arrival.kind == Kind::Draft || m_arrival.kind == Kind::Rescued);
    }
    // Replaces the whole text, as one undo step; `once` runs when all of it is in.
    void replace(Arrival arrival, QString text, GradualLoad::Outcome outcome, std::function<void()> once);
    void finish();
    // The file read on the reader thread; a failure ends the load and is thrown.
    void takeRead();
    void takeBackgroundRead();
    void progressed(int percent);
    void complete();
    QString description(int percent) const;

    TranscriptEdit &m_text;
    RecoveryStore &m_recovery;
    NoticeLine &m_notices;
    GradualLoad *m_load;
    Arrival m_arrival;
    Taking m_taking;
    std::function<void()> m_once;
    std::future<FileRead> m_reading;
};

// The document's whole text, for a command that reads or changes all of it: made only by TextIntake,
// once nothing is going in any more. A command that replaces the text uses it up.
class WholeText {
public:
    WholeText(WholeText &&) = default;
    WholeText(const WholeText &) = delete;
    WholeText &operator=(const WholeText &) = delete;

    QTextDocument &document() const;
    // The caret in the text area, and putting it back there, shown.
    QTextCursor caret() const;
    void setCaret(const QTextCursor &caret) const;

    // Replaces the whole text: a long one goes in piece by piece between events, as one undo step; the
    // document counts as unmodified until it is in, then as `outcome` says. `once` runs then, before the
    // held keys are typed.
    void replace(TextIntake::Arrival arrival, QString text, GradualLoad::Outcome outcome = GradualLoad::Outcome::Saved,
                 std::function<void()> once = {}) &&;

private:
    friend class TextIntake;
    explicit WholeText(TextIntake &owner) : m_owner(&owner) {}

    TextIntake *m_owner;
};
