#include "transcript/SpeakerTurns.h"

#include <QAbstractUndoItem>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "transcript/TimeMarks.h"

#include <limits>

namespace {

// Typing goes on right after the label, and the document would join it to the change's undo step (it merges
// adjacent insertions); a step that does nothing, as the change's last, keeps the two apart.
class UndoBoundary : public QAbstractUndoItem {
public:
    void undo() override {}
    void redo() override {}
};

// Whether the text holds more than a label: what a speaker said.
bool hasWords(QStringView text)
{
    const std::optional<TurnLabel> label = turnLabelOf(text);
    return !text.mid(label ? label->end : 0).trimmed().isEmpty();
}

bool endsWithMark(QStringView text)
{
    const QStringView trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return false;
    const std::optional<TimeMark> last = timeMarkAt(trimmed, trimmed.size() - 1);
    return last && last->start + last->length == trimmed.size();
}

QString textBeforeCaret(const QTextCursor &caret)
{
    return caret.block().text().left(caret.positionInBlock());
}

// Puts the mark at the caret, after a space unless whitespace is there already; nothing right after a mark.
// Whether it put it.
bool markAtCaret(QTextCursor &caret, int markMs)
{
    const QString head = textBeforeCaret(caret);
    if (endsWithMark(head))
        return false;
    const bool spaced = !head.isEmpty() && head.back().isSpace();
    caret.insertText((spaced ? QString() : QStringLiteral(" ")) + formatTimeMark(markMs));
    return true;
}

bool isBlank(const QTextBlock &block)
{
    return block.text().trimmed().isEmpty();
}

constexpr qsizetype wholeBlock = std::numeric_limits<qsizetype>::max();

// The labels of the last two speakers among the turns whose label ends by `limit` in `block` and those of
// the paragraphs above it: the latest, and the latest other than that.
struct RecentSpeakers {
    QString latest;
    QString other;
};

RecentSpeakers recentSpeakers(QTextBlock block, qsizetype limit)
{
    RecentSpeakers recent;
    for (; block.isValid() && recent.other.isEmpty(); block = block.previous()) {
        const std::optional<TurnLabel> found = turnLabelOf(block.text());
        if (found && found->end <= limit) {
            if (recent.latest.isEmpty())
                recent.latest = found->label;
            else if (found->label != recent.latest)
                recent.other = found->label;
        }
        limit = wholeBlock;
    }
    return recent;
}

// The label after `label` in the list, round to the first; the first for a label not in the list.
QString labelAfter(const QString &label, const SpeakerList &speakers)
{
    const qsizetype index = speakers.labels().indexOf(label);
    return speakers.label(index < 0 ? 0 : int((index + 1) % speakers.count()));
}

QString nextAfter(const RecentSpeakers &recent, const SpeakerList &speakers)
{
    if (!recent.other.isEmpty())
        return recent.other;
    if (recent.latest.isEmpty())
        return speakers.label(0);
    return labelAfter(recent.latest, speakers);
}

// Where the caret's word break ends: its position after the whitespace that follows it.
int afterFollowingSpace(const QTextCursor &caret)
{
    const QString text = caret.block().text();
    qsizetype end = caret.positionInBlock();
    while (end < text.size() && text.at(end).isSpace())
        ++end;
    return caret.block().position() + int(end);
}

// The caret's paragraph holds no words before the caret: its label, if any, gives way to the new one, and
// the words after the caret become the new speaker's.
void relabel(QTextCursor &caret, const SpeakerList &speakers, std::optional<int> speakerIndex)
{
    const QTextBlock block = caret.block();
    QString label;
    if (speakerIndex) {
        label = speakers.label(*speakerIndex);
    } else {
        label = nextAfter(recentSpeakers(block.previous(), wholeBlock), speakers);
        const std::optional<TurnLabel> current = turnLabelOf(block.text());
        if (current && current->end <= caret.positionInBlock() && current->label == label)
            label = labelAfter(label, speakers); // pressed again on a new turn: another speaker
    }
    const int replacedLength = afterFollowingSpace(caret) - block.position();
    caret.setPosition(block.position());
    if (block.previous().isValid() && !isBlank(block.previous()))
        caret.insertBlock(); // one empty line after the turn above
    caret.setPosition(caret.block().position() + replacedLength, QTextCursor::KeepAnchor);
    caret.insertText(label + QLatin1Char(' '));
}

// The caret follows what the speaker said: the turn ends there and the next begins.
void endTurn(QTextCursor &caret, const QString &label, std::optional<int> markMs)
{
    if (markMs)
        markAtCaret(caret, *markMs);
    caret.setPosition(afterFollowingSpace(caret), QTextCursor::KeepAnchor);
    caret.removeSelectedText();
    caret.insertBlock();
    caret.insertBlock();
    caret.insertText(label + QLatin1Char(' '));
}

} // namespace

namespace {

// The first label after the block other than `label`, among the next few paragraphs: in a draft whose
// speakers are not those of the list, the other voice is named further on.
QString otherLabelFollowing(QTextBlock block, const QString &label)
{
    constexpr int lookedAt = 50;
    for (int i = 0; block.isValid() && i < lookedAt; block = block.next(), ++i) {
        const std::optional<TurnLabel> found = turnLabelOf(block.text());
        if (found && found->label != label)
            return found->label;
    }
    return {};
}

} // namespace

QString nextSpeaker(const QTextCursor &caret, const SpeakerList &speakers)
{
    RecentSpeakers recent = recentSpeakers(caret.block(), caret.positionInBlock());
    if (recent.other.isEmpty() && !recent.latest.isEmpty() && !speakers.labels().contains(recent.latest))
        recent.other = otherLabelFollowing(caret.block().next(), recent.latest);
    return nextAfter(recent, speakers);
}

void changeSpeaker(QTextCursor &caret, const SpeakerList &speakers, std::optional<int> speakerIndex,
                   std::optional<int> markMs)
{
    if (speakerIndex && (*speakerIndex < 0 || *speakerIndex >= speakers.count()))
        return;
    caret.beginEditBlock();
    if (caret.hasSelection())
        caret.removeSelectedText();
    if (hasWords(textBeforeCaret(caret)))
        endTurn(caret, speakerIndex ? speakers.label(*speakerIndex) : nextSpeaker(caret, speakers), markMs);
    else
        relabel(caret, speakers, speakerIndex);
    caret.document()->appendUndoItem(new UndoBoundary);
    caret.endEditBlock();
}

bool closeParagraphWithMark(QTextCursor &caret, int markMs)
{
    if (caret.hasSelection())
        return false;
    const QString head = textBeforeCaret(caret);
    if (!caret.block().text().mid(head.size()).trimmed().isEmpty() || !hasWords(head))
        return false;
    return markAtCaret(caret, markMs);
}

void breakParagraphWithMark(QTextCursor &caret, int markMs)
{
    caret.beginEditBlock();
    if (caret.hasSelection())
        caret.removeSelectedText();
    closeParagraphWithMark(caret, markMs);
    caret.insertBlock();
    caret.endEditBlock();
}

namespace {

// The length of a paragraph's text without its closing mark and the whitespace around it.
qsizetype lengthWithoutClosingMark(QStringView text)
{
    QStringView kept = text;
    while (!kept.isEmpty() && kept.back().isSpace())
        kept.chop(1);
    if (endsWithMark(kept))
        kept = kept.left(timeMarkAt(kept, kept.size() - 1)->start);
    while (!kept.isEmpty() && kept.back().isSpace())
        kept.chop(1);
    return kept.size();
}

// Where a paragraph's words begin: after its label and the whitespace that follows.
qsizetype startAfterLabel(QStringView text)
{
    const std::optional<TurnLabel> label = turnLabelOf(text);
    qsizetype start = label ? label->end : 0;
    while (start < text.size() && text.at(start).isSpace())
        ++start;
    return start;
}

} // namespace

bool joinWithNextParagraph(QTextCursor &caret)
{
    const QTextBlock block = caret.block();
    QTextBlock next = block.next();
    while (next.isValid() && isBlank(next))
        next = next.next();
    if (!next.isValid())
        return false;
    const qsizetype kept = lengthWithoutClosingMark(block.text());
    const qsizetype skipped = startAfterLabel(next.text());
    const bool spaced = kept > 0 && skipped < next.text().size();
    caret.beginEditBlock();
    caret.setPosition(block.position() + int(kept));
    caret.setPosition(next.position() + int(skipped), QTextCursor::KeepAnchor);
    caret.insertText(spaced ? QStringLiteral(" ") : QString());
    caret.endEditBlock();
    return true;
}
