#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <memory>

#include "core/FileToolkit.h"

class QTextDocument;

// Keeps a copy of unsaved text on disk so that a crash, a kill or a power cut loses at most the last
// second of typing. One copy per running program, named "hearback-<pid>-<random>.txt" in the folder; a
// lock file beside it ("….lock", flock held while the program runs) tells a copy of a running program
// from one that was left behind. The copy is the text's UTF-8, nothing else, so it can also be opened
// in any editor; its modification time is the time of the last change it contains.
//
// Changes only note that the text changed (no copy of the text is made per key press). At most
// delay() after the first unwritten change the text is taken (on this thread, a shallow copy) and
// handed to a worker thread that encodes and writes it: temporary file, fsync, rename, fsync of the
// folder. A newer text replaces one that is still waiting, so a slow disk never queues up writes.
// The folder is 0700, the copy 0600. A folder that cannot be written costs one warning on stderr
// (and one failed() signal) per run of failures; typing goes on undisturbed.
class RecoveryStore : public QObject {
    Q_OBJECT
public:
    // A copy left by a program that is no longer running.
    struct Leftover {
        QString path;        // the copy
        qsizetype characters = 0; // in Unicode code points, as the user counts them
        QDateTime changedAt; // local time of the last change the copy contains
        // Larger than the text area takes (transcriptCapacity bytes): not read, characters unknown.
        bool tooLarge = false;
        // A lock on the copy that keeps a second program from offering it too, held while this lives.
        std::shared_ptr<FileDescriptor> claim = nullptr;
        // The text's start and end on one line, to tell near-identical copies apart; empty when too large.
        QString preview = QString();
        // False when bytes in it are not UTF-8: restore() shows them as U+FFFD, and takeOver() keeps the copy.
        bool exactUtf8 = true;
    };

    // $XDG_STATE_HOME/hearback when XDG_STATE_HOME is an absolute path, else ~/.local/state/hearback.
    static QString defaultFolder();

    // Creates the folder (0700, also narrowing a wider existing one of the user's own) and this
    // program's lock file. A folder that is a symbolic link or belongs to another user is never used
    // (failed() says so once the event loop runs). Nothing is written before the first change.
    explicit RecoveryStore(const QString &folder = defaultFolder(), QObject *parent = nullptr);
    // Writes a change that is still waiting and leaves the copy in place: without markClean(), ending
    // the program counts as ending with unsaved text. Releases the lock.
    ~RecoveryStore() override;

    // Follows a document: each contentsChanged() of a modified document counts as a change (an unmodified
    // one holds what was loaded or saved), and so does its turning modified. The text taken for the copy
    // is the document's raw text with its paragraph separators as '\n' (no-break spaces and line
    // separators kept), which setPlainText() turns back into the same document. Replaces an earlier
    // document or text.
    void watch(QTextDocument *document);
    // The unsaved text is now this (instead of watch()). Cheap: QString shares its data.
    void setUnsavedText(const QString &text);
    // The text is saved, discarded or unchanged from what was loaded: drops a waiting write and removes
    // the copy (in the background). The next change starts a new copy.
    void markClean();
    // Writes the current unsaved text now, on this thread, and returns when it is on disk; for an end
    // by signal (SIGTERM through the event loop) or the session manager. Does nothing when clean.
    // Returns false when the copy could not be written.
    bool writeNow();

    // Takes over a leftover as this program's unsaved text: reads it, writes it as this program's copy
    // (on this thread, so it is never lost in between), removes the leftover unless it was not exactly
    // UTF-8 and returns the text for setPlainText(). Throws Failure when the leftover cannot be read;
    // then nothing is removed.
    QString takeOver(const Leftover &leftover);
    // While the text of a copy just taken over goes into the document piece by piece, the copy holds all
    // of it: held, it stays as it is. The document's changes are no news then, its counting as unmodified
    // is no save, and writeNow() writes nothing. Released, a modified document counts as changed.
    void holdCopy(bool held);

    bool isDirty() const { return m_dirty; }
    QString folder() const { return m_folder; }
    // This program's copy; it exists only while there is unsaved text.
    QString copyPath() const;
    // Time from the first unwritten change to handing the text to the writer; 1000 ms by default,
    // longer only for documents so large that taking their text costs more than 20 ms.
    int delay() const { return m_delay; }
    void setDelay(int ms) { m_delay = ms; }

    // Copies in the folder whose programs are no longer running, newest first, each claimed for this
    // program while the list lives. Only the user's own regular files in the user's own folder count:
    // in a folder shared with others nothing is offered.
    static QList<Leftover> leftovers(const QString &folder = defaultFolder());
    // The text of a copy, byte-exact as it was written; bytes that are not UTF-8 become U+FFFD and
    // exact is then false. Throws Failure (German message) when it cannot be read or is too large, or
    // holds a line too long for the text area (requireLayableLines()); takeOver() then changes nothing.
    static QString restore(const Leftover &leftover, bool *exact = nullptr);
    // Removes a leftover; false when it cannot be removed or its program runs again (never for ours).
    static bool discard(const Leftover &leftover);

signals:
    // A copy with the changes up to this count (setUnsavedText()/contentsChanged() calls since start) is
    // on disk. Emitted on this object's thread.
    void copyWritten(quint64 changes);
    // The copy was removed after markClean().
    void copyRemoved();
    // The copy could not be written (German text); once per run of failures.
    void failed(const QString &message);

private:
    enum class JobKind { Write, Remove };
    struct Job;
    class Writer;

    void noteChange();
    void handOver();
    Job newJob(JobKind kind);
    // The current unsaved text, as a job for the writer.
    Job snapshotJob();
    // Writes the copy now and reports the outcome as the worker does.
    bool writeOnThisThread(const Job &job);
    void reportFailure(const QString &message);

    QString m_folder;
    QPointer<QTextDocument> m_document;
    QString m_text;
    QTimer m_timer;
    bool m_dirty = false;
    bool m_held = false;
    quint64 m_changes = 0;
    int m_delay = 1000;
    qint64 m_snapshotNs = 0;
    qint64 m_lastChangeMs = 0;
    bool m_warned = false;
    std::unique_ptr<Writer> m_writer;
};
