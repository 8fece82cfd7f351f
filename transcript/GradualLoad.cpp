#include "transcript/GradualLoad.h"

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
    connect(&m_nextPiece, &QTimer::timeout, this, &GradualLoad::insertPiece);
}

void GradualLoad::start(QString text)
{
    finish();
    m_text = std::move(text);
    m_next = 0;
    m_pieceSize = firstPiece;
    insertPiece(); // also the empty text, which removes the old one
}

void GradualLoad::finish()
{
    while (isRunning()) {
        m_pieceSize = largestPiece;
        insertPiece();
    }
}

int GradualLoad::percent() const
{
    return m_text.isEmpty() ? 100 : int(m_next * 100 / m_text.size());
}

qsizetype GradualLoad::nextPieceEnd() const
{
    const qsizetype size = m_fixedPieceSize > 0 ? m_fixedPieceSize : m_pieceSize;
    const qsizetype wanted = m_next + size;
    // A short rest goes with this piece: the last one would be checked for spelling at once.
    if (wanted >= m_text.size() || (m_fixedPieceSize == 0 && m_text.size() - wanted < smallestPiece))
        return m_text.size();
    // Pieces end after a line break, never inside a line or a character of two code units.
    if (const qsizetype before = m_text.lastIndexOf(u'\n', wanted - 1); before >= m_next)
        return before + 1;
    const qsizetype after = m_text.indexOf(u'\n', wanted);
    return after < 0 ? m_text.size() : after + 1;
}

void GradualLoad::insertPiece()
{
    QElapsedTimer clock;
    clock.start();
    const qsizetype pieceEnd = nextPieceEnd();
    QTextCursor cursor(&m_document);
    if (m_next == 0) {
        m_editedBetween = false;
        cursor.beginEditBlock();
        cursor.select(QTextCursor::Document);
    } else {
        cursor.movePosition(QTextCursor::End);
        // One undo step with the pieces before, unless another edit came between.
        // An edit adds a step to the undo history; a highlighter's marks add none.
        const bool edited = m_document.availableUndoSteps() != m_undoStepsAfterPiece;
        m_editedBetween = m_editedBetween || edited;
        if (edited)
            cursor.beginEditBlock();
        else
            cursor.joinPreviousEditBlock();
    }
    if (pieceEnd == m_next)
        cursor.removeSelectedText();
    else
        cursor.insertText(m_text.mid(m_next, pieceEnd - m_next));
    cursor.endEditBlock();
    const qsizetype inserted = pieceEnd - m_next;
    m_next = pieceEnd;
    m_undoStepsAfterPiece = m_document.availableUndoSteps();
    if (!m_editedBetween)
        m_document.setModified(false);
    if (!isRunning()) {
        complete();
        return;
    }
    adaptPieceSize(inserted, clock.nsecsElapsed());
    m_nextPiece.start();
    emit progressed(percent());
}

void GradualLoad::adaptPieceSize(qsizetype inserted, qint64 elapsedNs)
{
    const double scale = double(pieceBudgetNs) / double(std::max<qint64>(elapsedNs, 1));
    m_pieceSize = std::clamp(qsizetype(double(inserted) * std::min(scale, 4.0)), smallestPiece, largestPiece);
}

void GradualLoad::complete()
{
    m_nextPiece.stop();
    m_text = QString();
    m_next = 0;
    emit finished();
}
