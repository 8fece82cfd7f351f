#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

class QTextCursor;
class QTextDocument;

// Puts a loaded text into the document in pieces, a few milliseconds of work between two events, so that
// the window goes on answering while a transcript of many megabytes goes in. A text that fits into the
// first piece goes in at once; a long old text first goes out in pieces too. The pieces replace the old
// text as one step of the undo history, and the document counts as unmodified all along: the text is the
// file's, and a copy of half of it must never be taken for unsaved text. A text that is in no file yet (an
// imported draft) counts as modified once all of it is in. An edit between two pieces of the new text is
// kept as a change of its own: the rest then goes in as a further undo step, and the document stays
// modified.
class GradualLoad : public QObject {
    Q_OBJECT
public:
    // Whether the text, once in, is what its file holds or still has to be saved.
    enum class Outcome { Saved, Unsaved };

    explicit GradualLoad(QTextDocument &document, QObject *parent = nullptr);

    // Replaces the document's text with this one; a load still running is finished first.
    void start(QString text, Outcome outcome = Outcome::Saved);
    // Puts the rest in at once: for whatever needs the whole text, such as saving it.
    void finish();
    bool isRunning() const { return m_oldLeft > 0 || m_next < m_text.size(); }
    // How much of the text is in, from 0 to 100.
    int percent() const;
    // A piece of a fixed number of characters (where the next line begins) instead of one sized to take
    // a few milliseconds.
    void setFixedPieceSize(qsizetype characters) { m_fixedPieceSize = characters; }

signals:
    // A piece went in and more follow.
    void progressed(int percent);
    // The whole text is in.
    void finished();

private:
    void step();
    void openEditBlock(QTextCursor &cursor);
    qsizetype removeOldPiece(QTextCursor &cursor);
    qsizetype insertPiece(QTextCursor &cursor);
    bool isRemoving() const;
    qsizetype pieceSize() const;
    qsizetype nextPieceEnd() const;
    void adaptPieceSize(qsizetype done, qint64 elapsedNs);
    void complete();

    QTextDocument &m_document;
    QString m_text;
    qsizetype m_next = 0;
    qsizetype m_oldLeft = 0; // characters of the old text still in the document
    bool m_begun = false;    // the load's undo step is open
    qsizetype m_pieceSize;
    qsizetype m_fixedPieceSize = 0;
    int m_undoStepsAfterPiece = -1;
    bool m_editedBetween = false;
    Outcome m_outcome = Outcome::Saved;
    QTimer m_nextPiece;
};
