#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <future>
#include <memory>
#include <optional>

#include "transcript/KeptTimings.h"
#include "transcript/TimingPutBack.h"
#include "transcript/TimingStore.h"

class NoticeLine;
class QPlainTextEdit;
class QTextDocument;
class TranscriptSession;

// Keeps a draft's timings from one sitting to the next without touching the transcript's file. A save
// takes them from the text (the one step on the GUI thread) and a thread of their own writes them to the
// state folder, one write after the other in the order of the saves, so that the newest is the last
// written. Loading the transcript puts them back: those kept for its path, else those kept with the same
// text (the transcript was moved or renamed), else those of a transcript gone from where it was whose
// segments the text holds most of (moved and changed), at their places if the text is the same, else by
// the segments' text. Finding, reading and matching them runs on a thread of its own; the GUI thread only
// sets the formats. What cannot be found is said once in the notice line.
class TimingKeeper : public QObject {
    Q_OBJECT
public:
    TimingKeeper(QPlainTextEdit &text, TranscriptSession &session, NoticeLine &notices, QObject *parent = nullptr);
    // Waits for the writes still under way: a save's timings are never lost by quitting.
    ~TimingKeeper() override;

    // Waits until every kept timing is written (tests, quitting).
    void waitForWrites();
    // Waits for the look for the timings of the text just loaded, and puts them back now (tests).
    void waitForRestore() { finishRestoring(); }
    const TimingStore &store() const { return m_store; }

protected:
    // A key for the text area (typed, or a command's shortcut) or a drop while the timings are looked for
    // waits for them: what it changes comes after them in the undo history.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // What the look on the reader's thread found for a loaded text.
    struct Found {
        QString transcriptPath;
        std::optional<KeptTimings> kept;
        bool moved = false; // kept under another path
        PreparedTimings prepared;
    };
    static Found find(const TimingStore &store, const QString &transcriptPath, QString text,
                      const std::shared_ptr<const TimingSnapshot> &unwritten);

    void keep(const QString &transcriptPath);
    void restore(const QString &transcriptPath);
    void takeFound(int generation);
    // A look still under way is waited for and its timings put back: before a save takes the text's.
    void finishRestoring();
    void putBack(Found found);
    void tellRestored(const QString &transcriptPath, const RestoredTimings &restored);
    void written(const QString &transcriptPath, const std::shared_ptr<const TimingSnapshot> &snapshot,
                 const std::optional<QString> &failure);

    QTextDocument &m_document;
    TranscriptSession &m_session;
    NoticeLine &m_notices;
    TimingStore m_store;
    QThreadPool m_writer; // one thread: the writes in order
    // Taken at a save and not yet written, by path; an empty snapshot: none to keep.
    QHash<QString, std::shared_ptr<const TimingSnapshot>> m_unwritten;
    std::future<Found> m_restoring;
    int m_generation = 0; // of the latest look: an earlier one's report is past
};
