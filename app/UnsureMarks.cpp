/*
 * Underlines the unsure words in the visible paragraphs of a text area and moves the caret from
 * one such word to the next. Edits and scrolling only start a timer; when it fires, the visible
 * range is searched again and the underlines are replaced if the spans found differ from those
 * last shown. The text area holds a single list of extra selections for all its users, so a
 * property in the format marks the ones that belong here.
 */
#include "app/UnsureMarks.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

#include "transcript/TimingLayer.h"

namespace {

// Tells these selections from the other users' of the text area.
constexpr int unsureProperty = QTextFormat::UserProperty + 0x5411;

QTextCharFormat unsureFormat()
{
    // Dotted and blue: unlike the spelling's red wave, and not taken for it.
    QTextCharFormat format;
    format.setUnderlineStyle(QTextCharFormat::DotLine);
    format.setUnderlineColor(QColor(0x1f, 0x5f, 0xd0));
    format.setProperty(unsureProperty, true);
    return format;
}

} // namespace

UnsureMarks::UnsureMarks(QPlainTextEdit *edit) : QObject(edit), m_edit(edit)
{
    // Once per turn of the event loop, however many changes came.
    m_refresh.setSingleShot(true);
    m_refresh.setInterval(0);
    // The timer fires only after control is back in the event loop, so the refresh does not run in
    // the middle of the document's change signal.
    connect(&m_refresh, &QTimer::timeout, this, &UnsureMarks::refresh);
    const auto later = [this] { m_refresh.start(); };
    connect(edit->document(), &QTextDocument::contentsChange, this, later);
    connect(edit->verticalScrollBar(), &QScrollBar::valueChanged, this, later);
    connect(edit->horizontalScrollBar(), &QScrollBar::valueChanged, this, later);
    connect(edit, &QPlainTextEdit::blockCountChanged, this, later);
    connect(edit->verticalScrollBar(), &QScrollBar::rangeChanged, this, later);
}

std::optional<int> UnsureMarks::moveCaretToNext()
{
    QTextCursor caret = m_edit->textCursor();
    const std::optional<UnsureSpan> next = nextUnsureWord(*m_edit->document(), caret.position());
    if (!next)
        return std::nullopt;
    // Without KeepAnchor this also drops any selection. The caret moves even when the word has no
    // time, so an empty result does not by itself mean that it stayed put.
    caret.setPosition(next->position);
    m_edit->setTextCursor(caret);
    m_edit->ensureCursorVisible();
    return timeAt(*m_edit->document(), next->position);
}

void UnsureMarks::refresh()
{
    const QRect area = m_edit->viewport()->rect();
    // Whole paragraphs are taken, so one that is partly scrolled out of view is still searched
    // from its start.
    const int from = m_edit->cursorForPosition(area.topLeft()).block().position();
    const QTextBlock last = m_edit->cursorForPosition(area.bottomRight()).block();
    // The length of a block counts its paragraph separator: a last block at 120 with length 31
    // gives 151, the start of the block after it.
    const int to = last.position() + last.length();
    const QList<UnsureSpan> shown = unsureWords(*m_edit->document(), from, to);
    // Spans carry positions, so text inserted above a word makes the lists differ even if the same
    // words are in view.
    if (shown == m_shown)
        return;
    m_shown = shown;
    QList<QTextEdit::ExtraSelection> selections = m_edit->extraSelections();
    selections.removeIf([](const QTextEdit::ExtraSelection &selection) {
        return selection.format.hasProperty(unsureProperty);
    });
    const QTextCharFormat format = unsureFormat();
    for (const UnsureSpan &span : shown) {
        QTextEdit::ExtraSelection selection;
        selection.cursor = QTextCursor(m_edit->document());
        selection.cursor.setPosition(span.position);
        // Keeping the anchor makes the selection: a span at 40 of length 6 covers 40 up to, but
        // not including, 46.
        selection.cursor.setPosition(span.position + span.length, QTextCursor::KeepAnchor);
        selection.format = format;
        selections.append(selection);
    }
    // This call replaces the whole list, which is why it was read first and only the marked
    // entries were taken out.
    m_edit->setExtraSelections(selections);
}
