#include "transcript/TimingLayer.h"

#include "transcript/UnsureWords.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Properties of the character format; far from Qt's own user properties of other programs' documents.
enum Property : int {
    SegmentStart = QTextFormat::UserProperty + 0x5401,
    SegmentEnd,
    WordStart,
    WordEnd,
};

void setTimes(QTextDocument &document, int from, int to, Property startKey, int startMs, Property endKey, int endMs)
{
    QTextCursor edit(&document);
    edit.setPosition(from);
    edit.setPosition(to, QTextCursor::KeepAnchor);
    QTextCharFormat times;
    times.setProperty(startKey, startMs);
    times.setProperty(endKey, endMs);
    edit.mergeCharFormat(times);
}

// The runs of one paragraph with the given pair of properties, neighbours with the same times joined.
void collectSpans(const QTextBlock &block, Property startKey, Property endKey, int from, int to, QList<TimedSpan> &spans)
{
    const qsizetype firstOfBlock = spans.size();
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const int position = fragment.position(), length = fragment.length();
        if (position + length <= from || position >= to)
            continue;
        const QTextCharFormat format = fragment.charFormat();
        if (!format.hasProperty(startKey))
            continue;
        const TimedSpan span{position, length, format.intProperty(startKey), format.intProperty(endKey)};
        if (spans.size() > firstOfBlock) {
            TimedSpan &last = spans.last();
            if (last.position + last.length == position && last.startMs == span.startMs && last.endMs == span.endMs) {
                last.length += length;
                continue;
            }
        }
        spans.append(span);
    }
}

QByteArray textHash(const QString &text)
{
    return QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex();
}

QJsonObject spanObject(const TimedSpan &span, int relativeTo)
{
    return {{QStringLiteral("at"), span.position - relativeTo},
            {QStringLiteral("length"), span.length},
            {QStringLiteral("start"), span.startMs},
            {QStringLiteral("end"), span.endMs}};
}

TimedSpan spanOf(const QJsonObject &object, int offset)
{
    return {object.value(QStringLiteral("at")).toInt() + offset, object.value(QStringLiteral("length")).toInt(),
            object.value(QStringLiteral("start")).toInt(), object.value(QStringLiteral("end")).toInt()};
}

} // namespace

void attachTimings(QTextCursor &range, const TimedSegment &segment)
{
    QTextDocument &document = *range.document();
    const int from = range.selectionStart(), to = range.selectionEnd();
    setTimes(document, from, to, SegmentStart, segment.startMs, SegmentEnd, segment.endMs);
    const QString text = range.selectedText();
    qsizetype at = 0;
    for (const TimedWord &word : segment.words) {
        const QString said = word.text.trimmed();
        const qsizetype found = said.isEmpty() ? -1 : text.indexOf(said, at);
        if (found < 0)
            continue; // a word the text does not hold as such keeps only its segment's time
        setTimes(document, from + int(found), from + int(found + said.size()), WordStart, word.startMs, WordEnd,
                 word.endMs);
        if (isUnsure(word))
            markUnsure(document, from + int(found), from + int(found + said.size()));
        at = found + said.size();
    }
}

void detachTimings(QTextCursor &range)
{
    // The document holds no other character formats: plain text.
    range.setCharFormat(QTextCharFormat());
}

QList<TimedSpan> timedSegments(const QTextDocument &document)
{
    QList<TimedSpan> spans;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        collectSpans(block, SegmentStart, SegmentEnd, 0, std::numeric_limits<int>::max(), spans);
    return spans;
}

QList<TimedSpan> timedSegmentsOf(const QTextBlock &block)
{
    QList<TimedSpan> spans;
    collectSpans(block, SegmentStart, SegmentEnd, 0, std::numeric_limits<int>::max(), spans);
    return spans;
}

QList<TimedSpan> timedWords(const QTextDocument &document, int from, int to)
{
    QList<TimedSpan> spans;
    for (QTextBlock block = document.findBlock(from); block.isValid() && block.position() < to; block = block.next())
        collectSpans(block, WordStart, WordEnd, from, to, spans);
    return spans;
}

std::optional<TimedSpan> segmentAt(const QTextDocument &document, int position)
{
    QList<TimedSpan> spans;
    collectSpans(document.findBlock(position), SegmentStart, SegmentEnd, 0, std::numeric_limits<int>::max(), spans);
    for (const TimedSpan &span : spans) {
        if (span.position <= position && position < span.position + span.length)
            return span;
    }
    return std::nullopt;
}

std::optional<int> timeAt(const QTextDocument &document, int position)
{
    const QList<TimedSpan> words = timedWords(document, position, position + 1);
    if (!words.isEmpty() && words.first().position <= position)
        return words.first().startMs;
    if (const std::optional<TimedSpan> segment = segmentAt(document, position))
        return segment->startMs;
    return std::nullopt;
}

std::optional<SegmentSplit> splitSegment(QTextDocument &document, int position, const PauseNear &pauseNear)
{
    const std::optional<TimedSpan> segment = segmentAt(document, position);
    if (!segment || position <= segment->position)
        return std::nullopt;
    const int end = segment->position + segment->length;
    SegmentSplit split;
    const QList<TimedSpan> words = timedWords(document, segment->position, end);
    if (!words.isEmpty()) {
        // A word the position cuts into goes with the second part.
        split.firstEndMs = segment->startMs;
        split.secondStartMs = segment->endMs;
        for (const TimedSpan &word : words) {
            if (word.position + word.length <= position)
                split.firstEndMs = word.endMs;
            else if (split.secondStartMs == segment->endMs)
                split.secondStartMs = word.startMs;
        }
    } else {
        const double share = double(position - segment->position) / segment->length;
        int atMs = segment->startMs + int(std::lround((segment->endMs - segment->startMs) * share));
        if (const std::optional<int> pause = pauseNear ? pauseNear(atMs) : std::nullopt;
            pause && *pause > segment->startMs && *pause < segment->endMs)
            atMs = *pause;
        split.firstEndMs = split.secondStartMs = atMs;
    }
    QTextCursor step(&document);
    step.beginEditBlock();
    setTimes(document, segment->position, position, SegmentStart, segment->startMs, SegmentEnd, split.firstEndMs);
    setTimes(document, position, end, SegmentStart, split.secondStartMs, SegmentEnd, segment->endMs);
    step.endEditBlock();
    return split;
}

void uniteSegments(QTextDocument &document, int from, int to)
{
    QList<TimedSpan> touched;
    for (const TimedSpan &span : timedSegments(document)) {
        if (span.position + span.length > from && span.position <= to)
            touched.append(span);
    }
    if (touched.size() < 2)
        return;
    int startMs = touched.first().startMs, endMs = touched.first().endMs;
    for (const TimedSpan &span : touched) {
        startMs = std::min(startMs, span.startMs);
        endMs = std::max(endMs, span.endMs);
    }
    QTextCursor step(&document);
    step.beginEditBlock();
    for (const TimedSpan &span : touched)
        setTimes(document, span.position, span.position + span.length, SegmentStart, startMs, SegmentEnd, endMs);
    step.endEditBlock();
}

QByteArray timingsToJson(const QTextDocument &document)
{
    const QString text = document.toPlainText();
    QJsonArray segments;
    for (const TimedSpan &segment : timedSegments(document)) {
        QJsonObject object = spanObject(segment, 0);
        object.insert(QStringLiteral("text"), text.mid(segment.position, segment.length));
        // Words as a flat list of numbers, four each (at, length, start, end): a 3-hour draft has tens of thousands.
        QJsonArray words;
        for (const TimedSpan &word : timedWords(document, segment.position, segment.position + segment.length))
            for (const int value : {word.position - segment.position, word.length, word.startMs, word.endMs})
                words.append(value);
        if (!words.isEmpty())
            object.insert(QStringLiteral("words"), words);
        // The unsure words still as recognised, two numbers each (at, length).
        QJsonArray unsure;
        for (const UnsureSpan &word : unsureWords(document, segment.position, segment.position + segment.length - 1))
            for (const int value : {word.position - segment.position, word.length})
                unsure.append(value);
        if (!unsure.isEmpty())
            object.insert(QStringLiteral("unsure"), unsure);
        segments.append(object);
    }
    const QJsonObject root{{QStringLiteral("text"), QString::fromLatin1(textHash(text))},
                           {QStringLiteral("segments"), segments}};
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

RestoredTimings restoreTimings(QTextDocument &document, const QByteArray &json)
{
    const QJsonObject root = QJsonDocument::fromJson(json).object();
    const QJsonArray segments = root.value(QStringLiteral("segments")).toArray();
    const QString text = document.toPlainText();
    const bool sameText = root.value(QStringLiteral("text")).toString().toLatin1() == textHash(text);
    RestoredTimings result;
    result.segments = int(segments.size());
    QTextCursor edit(&document);
    edit.joinPreviousEditBlock();
    qsizetype searchFrom = 0;
    for (const QJsonValue &value : segments) {
        const QJsonObject object = value.toObject();
        TimedSpan segment = spanOf(object, 0);
        if (!sameText) {
            // Changed elsewhere: the segment's own text, after the one found before it.
            const QString said = object.value(QStringLiteral("text")).toString();
            const qsizetype found = said.isEmpty() ? -1 : text.indexOf(said, searchFrom);
            if (found < 0)
                continue;
            segment.position = int(found);
            searchFrom = found + said.size();
        }
        if (segment.position < 0 || segment.length <= 0 || segment.position + segment.length > text.size())
            continue;
        setTimes(document, segment.position, segment.position + segment.length, SegmentStart, segment.startMs,
                 SegmentEnd, segment.endMs);
        const QJsonArray words = object.value(QStringLiteral("words")).toArray();
        for (qsizetype w = 0; w + 3 < words.size(); w += 4) {
            const TimedSpan word{words[w].toInt() + segment.position, words[w + 1].toInt(), words[w + 2].toInt(),
                                 words[w + 3].toInt()};
            if (word.position >= segment.position && word.position + word.length <= segment.position + segment.length)
                setTimes(document, word.position, word.position + word.length, WordStart, word.startMs, WordEnd,
                         word.endMs);
        }
        const QJsonArray unsure = object.value(QStringLiteral("unsure")).toArray();
        for (qsizetype u = 0; u + 1 < unsure.size(); u += 2) {
            const int at = unsure[u].toInt() + segment.position, length = unsure[u + 1].toInt();
            if (at >= segment.position && length > 0 && at + length <= segment.position + segment.length)
                markUnsure(document, at, at + length);
        }
        ++result.found;
    }
    edit.endEditBlock();
    return result;
}
