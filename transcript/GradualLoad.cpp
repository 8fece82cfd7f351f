#include "transcript/GradualLoad.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

namespace {
// Work per piece: well below the 100 ms at which a key feels unanswered, as the document's own storage
// now and then takes a few times as long for a piece while it grows. Smaller pieces would make the
// whole load slower for little: 10 ms took 60 MB in 9.4 s, 15 ms in 5.9 s.
constexpr qint64 pieceBudgetNs = 15'000'000;
// Characters: a piece above the spell checker's limit for checking an edit at once, which leaves it to
// the checks between the events; and a first piece that goes in within milliseconds.
constexpr qsizetype smallestPiece = 128 * 1024;
constexpr qsizetype firstPiece = 256 * 1024;
constexpr qsizetype largestPiece = 8 * 1024 * 1024;
} // namespace

GradualLoad::GradualLoad(QTextDocument &document, QObject *parent)
    : QObject(parent), m_document(document), m_pieceSize(firstPiece)
{
    m_nextPiece.setInterval(0);
    connect(&m_nextPiece, &QTimer::timeout, this, &GradualLoad::step);
}

void GradualLoad::start(QString text, Outcome outcome)
{
    finish();
    m_text = std::move(text);
    m_outcome = outcome;
    m_next = 0;
    m_pieceSize = firstPiece;
    m_begun = false;
    m_oldLeft = m_document.characterCount() - 1;
    step(); // also the empty text, which removes the old one
}

void GradualLoad::finish()
{
    while (isRunning()) {
        m_pieceSize = largestPiece;
        step();
    }
}

int GradualLoad::percent() const
{
    if (isRemoving())
        return 0;
    return m_text.isEmpty() ? 100 : int(m_next * 100 / m_text.size());
}

qsizetype GradualLoad::pieceSize() const
{
    return m_fixedPieceSize > 0 ? m_fixedPieceSize : m_pieceSize;
}

// The rest of the old text goes with the first piece of the new one.
bool GradualLoad::isRemoving() const
{
    return m_oldLeft > firstPiece;
}

qsizetype GradualLoad::nextPieceEnd() const
{
    const qsizetype wanted = m_next + pieceSize();
    // A short rest goes with this piece: the last one would be checked for spelling at once.
    if (wanted >= m_text.size() || (m_fixedPieceSize == 0 && m_text.size() - wanted < smallestPiece))
        return m_text.size();
    // Pieces end after a line break, never inside a line or a character of two code units.
    if (const qsizetype before = m_text.lastIndexOf(u'\n', wanted - 1); before >= m_next)
        return before + 1;
    const qsizetype after = m_text.indexOf(u'\n', wanted);
    return after < 0 ? m_text.size() : after + 1;
}

void GradualLoad::step()
{
    QElapsedTimer clock;
    clock.start();
    QTextCursor cursor(&m_document);
    openEditBlock(cursor);
    const bool removing = isRemoving();
    const qsizetype done = removing ? removeOldPiece(cursor) : insertPiece(cursor);
    cursor.endEditBlock();
    m_undoStepsAfterPiece = m_document.availableUndoSteps();
    if (!m_editedBetween)
        m_document.setModified(false);
    if (!isRunning()) {
        complete();
        return;
    }
    if (removing && !isRemoving())
        m_pieceSize = firstPiece; // putting text in costs more than taking it out
    else
        adaptPieceSize(done, clock.nsecsElapsed());
    m_nextPiece.start();
    emit progressed(percent());
}

void GradualLoad::openEditBlock(QTextCursor &cursor)
{
    if (!m_begun) {
        m_begun = true;
        m_editedBetween = false;
        cursor.beginEditBlock();
        return;
    }
    // One undo step with the pieces before, unless another edit came between.
    // An edit adds a step to the undo history; a highlighter's marks add none.
    const bool edited = m_document.availableUndoSteps() != m_undoStepsAfterPiece;
    m_editedBetween = m_editedBetween || edited;
    if (edited)
        cursor.beginEditBlock();
    else
        cursor.joinPreviousEditBlock();
}

// A long old text goes in pieces too, whole lines from its end: taking out half a million lines at once
// stood still for a second. An edit in the old text meanwhile goes with it, as it would have at once.
qsizetype GradualLoad::removeOldPiece(QTextCursor &cursor)
{
    const int end = m_document.characterCount() - 1;
    const int from = m_document.findBlock(int(std::max<qsizetype>(0, end - pieceSize()))).position();
    cursor.setPosition(from);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    m_oldLeft = from;
    return end - from;
}

// The first piece replaces what is left of the old text.
qsizetype GradualLoad::insertPiece(QTextCursor &cursor)
{
    const qsizetype pieceEnd = nextPieceEnd();
    if (m_next == 0)
        cursor.select(QTextCursor::Document);
    else
        cursor.movePosition(QTextCursor::End);
    if (pieceEnd == m_next)
        cursor.removeSelectedText();
    else
        cursor.insertText(m_text.mid(m_next, pieceEnd - m_next));
    m_oldLeft = 0;
    const qsizetype inserted = pieceEnd - m_next;
    m_next = pieceEnd;
    return inserted;
}

void GradualLoad::adaptPieceSize(qsizetype done, qint64 elapsedNs)
{
    const double scale = double(pieceBudgetNs) / double(std::max<qint64>(elapsedNs, 1));
    m_pieceSize = std::clamp(qsizetype(double(done) * std::min(scale, 4.0)), smallestPiece, largestPiece);
}

void GradualLoad::complete()
{
    m_nextPiece.stop();
    m_text = QString();
    m_next = 0;
    if (m_outcome == Outcome::Unsaved)
        m_document.setModified(true);
    emit finished();
}
