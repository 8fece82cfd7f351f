#include "app/RecognisedDraft.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>

#include <cmath>

#include "transcript/TimeMarks.h"

RecognisedDraft::RecognisedDraft(QPlainTextEdit *edit, SpeakerList speakers)
    : m_edit(edit), m_speakers(std::move(speakers)), m_end(edit->document())
{
}

void RecognisedDraft::begin(Placement placement)
{
    m_end.movePosition(QTextCursor::End);
    m_begun = false;
    m_replacing = placement == Placement::Replace && !m_edit->document()->isEmpty();
}

QString RecognisedDraft::label(std::optional<int> speaker) const
{
    if (!speaker)
        return QString();
    if (*speaker < m_speakers.count())
        return m_speakers.label(*speaker) + QLatin1Char(' ');
    return QStringLiteral("S%1: ").arg(*speaker + 1);
}

bool RecognisedDraft::beginsTurn(const RecognisedSegment &segment) const
{
    if (!m_turnOpen)
        return true;
    if (segment.speaker || m_turnSpeaker)
        return segment.speaker != m_turnSpeaker;
    return segment.start - m_turnEnd >= pauseBetweenParagraphs;
}

std::optional<RecognisedDraft::Placed> RecognisedDraft::add(const RecognisedSegment &segment)
{
    return add(QList<RecognisedSegment>{segment}).constFirst();
}

QList<std::optional<RecognisedDraft::Placed>> RecognisedDraft::add(const QList<RecognisedSegment> &segments)
{
    QString piece;
    QList<std::optional<Placed>> placed; // first relative to the piece
    for (const RecognisedSegment &segment : segments) {
        const QString text = segment.text.trimmed();
        if (text.isEmpty()) {
            placed.append(std::nullopt);
            continue;
        }
        piece += lead(segment);
        placed.append(Placed{int(piece.size()), int(text.size())});
        piece += text;
        m_turnEnd = segment.speechEnd();
    }
    if (piece.isEmpty())
        return placed;
    insert(piece);
    const int begin = m_end.position() - int(piece.size());
    for (std::optional<Placed> &one : placed) {
        if (one)
            one->position += begin;
    }
    return placed;
}

// What goes before the segment's text: a space, or the end of the turn before and the next one's label.
QString RecognisedDraft::lead(const RecognisedSegment &segment)
{
    if (!beginsTurn(segment))
        return QStringLiteral(" ");
    QString piece;
    if (m_turnOpen)
        piece += QLatin1Char(' ') + formatTimeMark(int(std::lround(m_turnEnd * 1000)));
    // An empty line after whatever comes before the turn, unless it is empty already.
    // (Nothing stays before a draft that replaces the text.)
    const QTextBlock block = m_end.block();
    const bool textBefore = !m_replacing && !block.text().left(m_end.positionInBlock()).trimmed().isEmpty();
    const bool lineBefore = !m_replacing && block.previous().isValid() && !block.previous().text().trimmed().isEmpty();
    if (m_turnOpen || textBefore)
        piece += QStringLiteral("\n\n");
    else if (lineBefore)
        piece += QLatin1Char('\n');
    piece += label(segment.speaker);
    m_turnOpen = true;
    m_turnSpeaker = segment.speaker;
    return piece;
}

void RecognisedDraft::finish()
{
    if (m_turnOpen)
        insert(QLatin1Char(' ') + formatTimeMark(int(std::lround(m_turnEnd * 1000))));
    m_turnOpen = false;
}

void RecognisedDraft::insert(const QString &text)
{
    // A caret (or a selection's end) right where the draft goes would be carried along: it stays. Kept as
    // numbers: a copy of the caret shares its position, which the insertion moves.
    const int anchor = m_replacing ? 0 : m_edit->textCursor().anchor();
    const int position = m_replacing ? 0 : m_edit->textCursor().position();
    const bool carried = m_replacing || std::max(anchor, position) == m_end.position();
    QScrollBar *scrollBar = m_edit->verticalScrollBar();
    const int scrolled = scrollBar->value();
    openEditBlock();
    if (m_replacing) { // the old text goes with the first segment, so that a recording without speech keeps it
        m_end.select(QTextCursor::Document);
        m_end.removeSelectedText();
        m_replacing = false;
    }
    // Plain, so that the times of the text before are not carried into it (its own are put on after).
    m_end.insertText(text, QTextCharFormat());
    m_end.endEditBlock();
    m_undoStepsAfter = m_edit->document()->availableUndoSteps();
    if (carried) {
        QTextCursor kept(m_edit->document());
        kept.setPosition(anchor);
        kept.setPosition(position, QTextCursor::KeepAnchor);
        m_edit->setTextCursor(kept);
        scrollBar->setValue(scrolled); // the view stays where the user reads
    }
}

void RecognisedDraft::joinedLastStep()
{
    m_undoStepsAfter = m_edit->document()->availableUndoSteps();
}

// One undo step with the text recognised before, unless an edit came between.
void RecognisedDraft::openEditBlock()
{
    if (m_begun && m_edit->document()->availableUndoSteps() == m_undoStepsAfter) {
        m_end.joinPreviousEditBlock();
        return;
    }
    m_begun = true;
    m_end.beginEditBlock();
}
