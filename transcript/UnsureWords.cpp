/*
 * Stores the recognised text of a doubtful word as a property of its characters' format and finds
 * such words again. markUnsure writes the property; the queries pass paragraphs to collectUnsure,
 * which joins fragments into runs and reports those whose text still equals the stored word. The
 * marks live only in the document, so edits need no bookkeeping here.
 */
#include "transcript/UnsureWords.h"

#include "transcript/TimingProperties.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <limits>

namespace {

constexpr int recognisedAs = TimingProperty::RecognisedAs;

// One paragraph's runs of the property, each with the word it was recognised as.
void collectUnsure(const QTextBlock &block, int from, int to, QList<UnsureSpan> &spans)
{
    const QString text = block.text();
    QString word;
    UnsureSpan run;
    // A letter typed just before the word is no part of the run (it takes the format before it), but
    // changes the word all the same.
    const auto joined = [&](qsizetype at) { return at >= 0 && at < text.size() && text[at].isLetterOrNumber(); };
    // Closes the open run; with none open, length 0 reports nothing. Touching counts: a run at 10
    // of length 4 passes for from = 14, not for 15.
    const auto finish = [&] {
        const qsizetype at = run.position - block.position();
        if (run.length > 0 && text.mid(at, run.length) == word && !joined(at - 1) && !joined(at + run.length)
            && run.position + run.length >= from && run.position <= to)
            spans.append(run);
        run = {};
    };
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const QTextCharFormat format = fragment.charFormat();
        if (!format.hasProperty(recognisedAs)) {
            finish();
            continue;
        }
        const QString said = format.stringProperty(recognisedAs);
        // A format change inside a word splits it into several fragments, which are joined again
        // while they carry the same word and adjoin.
        if (run.length > 0 && (said != word || run.position + run.length != fragment.position()))
            finish();
        if (run.length == 0) {
            run.position = fragment.position();
            word = said;
        }
        run.length += fragment.length();
    }
    // A run that reaches the paragraph's end has no later fragment to close it.
    finish();
}

} // namespace

bool isUnsure(const TimedWord &word)
{
    // A word without a probability is not unsure, nor is one at exactly the limit.
    return word.probability && *word.probability < unsureBelow;
}

void markUnsure(QTextDocument &document, int from, int to)
{
    if (to <= from)
        return;
    QTextCursor edit(&document);
    edit.setPosition(from);
    edit.setPosition(to, QTextCursor::KeepAnchor);
    QTextCharFormat unsure;
    unsure.setProperty(recognisedAs, edit.selectedText());
    // Merging keeps the characters' other format properties, such as their timing.
    edit.mergeCharFormat(unsure);
}

QList<UnsureSpan> unsureWords(const QTextDocument &document, int from, int to)
{
    QList<UnsureSpan> spans;
    for (QTextBlock block = document.findBlock(from); block.isValid() && block.position() <= to; block = block.next())
        collectUnsure(block, from, to, spans);
    return spans;
}

QList<UnsureSpan> unsureWordsOf(const QTextBlock &block)
{
    QList<UnsureSpan> spans;
    collectUnsure(block, 0, std::numeric_limits<int>::max(), spans);
    return spans;
}

std::optional<UnsureSpan> nextUnsureWord(const QTextDocument &document, int after)
{
    QList<UnsureSpan> spans;
    for (QTextBlock block = document.findBlock(after); block.isValid(); block = block.next()) {
        spans.clear();
        collectUnsure(block, after + 1, std::numeric_limits<int>::max(), spans);
        for (const UnsureSpan &span : spans) {
            // With after = 10, a word at 8 of length 5 passes collectUnsure's range test but
            // starts too early.
            if (span.position > after)
                return span;
        }
    }
    return std::nullopt;
}
