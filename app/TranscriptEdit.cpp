/*
 * Puts rules of its own in front of QPlainTextEdit's handling of keys, clicks, drags and pasted
 * text; what none of them takes goes on to the base class. While input is held, key presses and
 * input method events are copied into one queue, and ending the hold sends them through the same
 * handlers again. A click on a time and a drop of files change no text here: they leave as signals
 * for others to act on.
 */
#include "app/TranscriptEdit.h"

#include "app/FailureDisplay.h"
#include "app/SpellMenu.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QTextBlock>
#include <memory>

#include "transcript/LineLength.h"
#include "transcript/SpeakerTurns.h"
#include "transcript/TimeMarks.h"
#include "transcript/TimingLayer.h"

TranscriptEdit::TranscriptEdit(QWidget *parent) : QPlainTextEdit(parent)
{
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Shown even for a short text, so the width the lines wrap at does not jump once the text
    // outgrows the view.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setTabChangesFocus(true);
}

void TranscriptEdit::holdInput(bool hold)
{
    // Cleared before the replay, or the handlers would put the events straight back into the
    // queue.
    m_holdingInput = hold;
    if (hold)
        return;
    // The queue is emptied before anything is sent: should an event lead to a new hold, those
    // after it queue up afresh, still in order, without disturbing the list being walked.
    // sendEvent delivers at once and takes no ownership, so the copies stay ours.
    std::vector<std::unique_ptr<QEvent>> held = std::exchange(m_heldInput, {});
    for (const std::unique_ptr<QEvent> &event : held)
        QCoreApplication::sendEvent(this, event.get());
}

void TranscriptEdit::inputMethodEvent(QInputMethodEvent *event)
{
    if (m_holdingInput) {
        m_heldInput.emplace_back(event->clone());
        event->accept();
        return;
    }
    QPlainTextEdit::inputMethodEvent(event);
}

void TranscriptEdit::keyPressEvent(QKeyEvent *event)
{
    if (m_holdingInput) {
        // A clone, since the event itself is gone once its delivery ends. Keys share the queue
        // with input method events, which keeps the two in the order they were typed.
        m_heldInput.emplace_back(event->clone());
        event->accept();
        return;
    }
    // The keypad flag is dropped so that Enter on the number pad counts as a plain Enter below.
    const Qt::KeyboardModifiers held = event->modifiers() & ~Qt::KeypadModifier;
    if (event->key() == Qt::Key_Space && !isReadOnly()
        && (held == Qt::ControlModifier || held == (Qt::ControlModifier | Qt::ShiftModifier))) {
        // Qt drops text typed with Ctrl held; the step keys type their space all the same.
        insertPlainText(QStringLiteral(" "));
        event->accept();
        return;
    }
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && held == Qt::NoModifier && !isReadOnly() && m_paragraphMark) {
        if (const std::optional<int> markMs = m_paragraphMark()) {
            // textCursor() returns a copy: the break edits the document through it, and only
            // setTextCursor moves the visible caret along.
            QTextCursor caret = textCursor();
            breakParagraphWithMark(caret, *markMs);
            setTextCursor(caret);
            event->accept();
            return;
        }
    }
    QPlainTextEdit::keyPressEvent(event);
}

void TranscriptEdit::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && event->modifiers() == Qt::ControlModifier) {
        const QTextCursor at = cursorForPosition(event->position().toPoint());
        // A click on the right half of the closing "#" puts the cursor just after the mark.
        const QString line = at.block().text();
        auto mark = timeMarkAt(line, at.positionInBlock());
        // With the cursor at position 12, just after a mark, the second look is at 11; at position
        // 0 there is nothing before to look at.
        if (!mark && at.positionInBlock() > 0)
            mark = timeMarkAt(line, at.positionInBlock() - 1);
        if (mark) {
            event->accept();
            emit timeMarkClicked(mark->ms);
            return;
        }
        // A word of a draft with times: the loop starts where it (or its segment) was said.
        if (const std::optional<int> ms = timeAt(*document(), at.position())) {
            event->accept();
            emit timeMarkClicked(*ms);
            return;
        }
    }
    QPlainTextEdit::mousePressEvent(event);
}

bool TranscriptEdit::carriesLocalFiles(const QMimeData *data)
{
    if (!data || !data->hasUrls())
        return false;
    const QList<QUrl> urls = data->urls();
    // One local file among several addresses is enough.
    return std::any_of(urls.cbegin(), urls.cend(), [](const QUrl &url) { return url.isLocalFile(); });
}

bool TranscriptEdit::acceptFileDrop(QDropEvent *event)
{
    // Taken as a copy whatever the user holds: a move would let the file manager delete the file.
    if (!carriesLocalFiles(event->mimeData()) || !(event->possibleActions() & Qt::CopyAction))
        return false;
    event->setDropAction(Qt::CopyAction);
    event->accept();
    return true;
}

void TranscriptEdit::dragEnterEvent(QDragEnterEvent *event)
{
    if (!acceptFileDrop(event))
        QPlainTextEdit::dragEnterEvent(event);
}

void TranscriptEdit::dragMoveEvent(QDragMoveEvent *event)
{
    if (!acceptFileDrop(event))
        QPlainTextEdit::dragMoveEvent(event);
}

void TranscriptEdit::dropEvent(QDropEvent *event)
{
    if (acceptFileDrop(event))
        emit filesDropped(event->mimeData()->urls());
    else
        QPlainTextEdit::dropEvent(event);
}

void TranscriptEdit::insertFromMimeData(const QMimeData *source)
{
    if (source->hasText()) {
        // The text joins the paragraphs where the selection starts and ends.
        const QTextCursor cursor = textCursor();
        const QTextBlock first = document()->findBlock(cursor.selectionStart());
        const QTextBlock last = document()->findBlock(cursor.selectionEnd());
        // With "cd" selected in the paragraph "abcdef", pasting "X" is checked as "ab" + "X" +
        // "ef"; the selected text does not count, as the paste replaces it.
        const QString joined = first.text().left(cursor.selectionStart() - first.position()) + source->text()
                               + last.text().mid(cursor.selectionEnd() - last.position());
        if (const std::optional<OverlongLine> line = findOverlongLine(joined)) {
            FailureDisplay::show(QStringLiteral("Der Text kann nicht eingefügt werden: ")
                                 + describeOverlongLine(*line));
            return;
        }
    }
    QPlainTextEdit::insertFromMimeData(source);
}

void TranscriptEdit::contextMenuEvent(QContextMenuEvent *event)
{
    // The caller owns either menu. m_spellMenu turns null when its object is destroyed, and the
    // standard menu then takes over.
    const std::unique_ptr<QMenu> menu(m_spellMenu ? m_spellMenu->createContextMenu(event->pos())
                                                  : createStandardContextMenu(event->pos()));
    menu->exec(event->globalPos());
}
