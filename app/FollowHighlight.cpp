#include "app/FollowHighlight.h"

#include "transcript/TimedSegmentIndex.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

namespace {
// Tells our extra selection from those of others.
constexpr int followProperty = QTextFormat::UserProperty + 0x466f;
// Lines kept in view above the heard text, so that what came before is read with it.
constexpr int contextLines = 2;

// The base colour moved by fifths towards the accent.
QColor softBackground(const QPalette &palette, int fifths = 1)
{
    const QColor base = palette.color(QPalette::Base);
    const QColor accent = palette.color(QPalette::Highlight);
    const auto mix = [fifths](int from, int to) { return from + (to - from) * fifths / 5; };
    return QColor(mix(base.red(), accent.red()), mix(base.green(), accent.green()), mix(base.blue(), accent.blue()));
}

// The visual line of the document a position lies on, as the vertical scroll bar counts them.
int lineNumberOf(const QTextDocument *document, int position)
{
    const QTextBlock block = document->findBlock(position);
    const QTextLayout *layout = block.layout();
    const int lineInBlock = layout ? qMax(0, layout->lineForTextPosition(position - block.position()).lineNumber()) : 0;
    return block.firstLineNumber() + lineInBlock;
}
} // namespace

FollowHighlight::FollowHighlight(QPlainTextEdit *edit, MarkIndex *marks)
    : QObject(edit), m_edit(edit), m_marks(marks), m_segments(new TimedSegmentIndex(edit->document(), this))
{
    // A typed key moves the caret too, so this hears both.
    connect(edit, &QPlainTextEdit::cursorPositionChanged, this, [this] { m_sinceUserActivity.start(); });
    // So does scrolling to read elsewhere, which the follow must not undo at its next step.
    connect(edit->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (!m_scrolling)
            m_sinceUserActivity.start();
    });
    // The selection's cursor moves with an edit, the remembered range does not.
    connect(edit->document(), &QTextDocument::contentsChange, this, [this] { m_shownMoved = true; });
}

void FollowHighlight::follow(int ms)
{
    std::optional<TextRange> range, word;
    if (!m_segments->segments().isEmpty()) {
        if (const std::optional<TimedSpan> segment = m_segments->segmentAt(ms)) {
            range = TextRange{segment->position, segment->position + segment->length};
            word = wordAt(*segment, ms);
        }
    } else if (m_marks) {
        range = m_marks->segmentAt(ms);
    }
    if (range)
        show(*range, word);
    else
        clear();
}

std::optional<TextRange> FollowHighlight::wordAt(const TimedSpan &segment, int ms) const
{
    if (!m_edit)
        return std::nullopt;
    // Only the heard segment's words: a few fragments, whatever the length of the text.
    for (const TimedSpan &word : timedWords(*m_edit->document(), segment.position, segment.position + segment.length)) {
        if (word.startMs <= ms && ms < word.endMs)
            return TextRange{word.position, word.position + word.length};
    }
    return std::nullopt;
}

void FollowHighlight::show(TextRange range, std::optional<TextRange> word)
{
    if (m_shown != range || m_shownWord != word || m_shownMoved) {
        m_shown = range;
        m_shownWord = word;
        m_shownMoved = false;
        applySelection();
    }
    // Also when the range stays: the view comes back to it once the user has paused.
    if (!userIsBusy())
        scrollToShown();
}

void FollowHighlight::clear()
{
    if (!m_shown)
        return;
    m_shown.reset();
    m_shownWord.reset();
    applySelection();
}

bool FollowHighlight::userIsBusy() const
{
    return m_sinceUserActivity.isValid() && m_sinceUserActivity.elapsed() < m_userPauseMs;
}

void FollowHighlight::applySelection()
{
    if (!m_edit)
        return;
    QList<QTextEdit::ExtraSelection> selections = m_edit->extraSelections();
    selections.removeIf([](const QTextEdit::ExtraSelection &selection) {
        return selection.format.hasProperty(followProperty);
    });
    const auto shade = [&](TextRange range, int fifths) {
        QTextEdit::ExtraSelection selection;
        selection.cursor = QTextCursor(m_edit->document());
        selection.cursor.setPosition(range.from);
        selection.cursor.setPosition(range.to, QTextCursor::KeepAnchor);
        selection.format.setBackground(softBackground(m_edit->palette(), fifths));
        selection.format.setProperty(followProperty, true);
        selections.append(selection);
    };
    if (m_shown)
        shade(*m_shown, 1);
    if (m_shown && m_shownWord)
        shade(*m_shownWord, 2);
    m_edit->setExtraSelections(selections);
}

void FollowHighlight::scrollToShown()
{
    if (!m_edit || !m_shown)
        return;
    const QTextDocument *document = m_edit->document();
    const int first = lineNumberOf(document, m_shown->from);
    const int last = lineNumberOf(document, m_shown->to);
    QScrollBar *bar = m_edit->verticalScrollBar();
    const int visibleLines = bar->pageStep();
    if (first >= bar->value() && last < bar->value() + visibleLines)
        return; // already in sight
    m_scrolling = true;
    bar->setValue(qMax(0, first - contextLines));
    m_scrolling = false;
}
