/*
 * Puts kept timings back onto a text in two stages. The first works on the plain string alone: it
 * finds where each kept segment stands now and lists the formats to lay there. The second applies
 * that list to the document in order, within one edit block. The document must still hold the text
 * that was prepared, since the formats carry bare positions.
 */
#include "transcript/TimingPutBack.h"

#include "transcript/TimingProperties.h"

#include <QTextCursor>
#include <QTextDocument>

namespace {

using namespace TimingProperty;

bool inside(int position, int length, int from, int to)
{
    // Whole containment: a span that sticks out at either end is refused, and so is an empty one.
    return length > 0 && position >= from && position + length <= to;
}

// The segment's times over all of it, then each word's over its characters: each format whole, so that
// Qt never merges, and no more edits than the segment and its words. `shift` moves the kept positions to
// where the segment stands now.
void prepareSegment(PreparedTimings &prepared, const KeptSegment &segment, int shift)
{
    const int from = segment.span.position + shift, to = from + segment.span.length;
    QTextCharFormat times;
    times.setProperty(SegmentStart, segment.span.startMs);
    times.setProperty(SegmentEnd, segment.span.endMs);
    prepared.formats.append({from, to, times, false});
    for (const TimedSpan &word : segment.words) {
        const int at = word.position + shift;
        if (!inside(at, word.length, from, to))
            continue;
        // Starts from the segment's times because this format replaces the one beneath; without
        // them the word's characters would drop out of the segment.
        QTextCharFormat wordTimes = times;
        wordTimes.setProperty(WordStart, word.startMs);
        wordTimes.setProperty(WordEnd, word.endMs);
        prepared.formats.append({at, at + word.length, wordTimes, false});
    }
    for (const UnsureSpan &word : segment.unsure) {
        const int at = word.position + shift;
        if (!inside(at, word.length, from, to))
            continue;
        QTextCharFormat unsure;
        unsure.setProperty(RecognisedAs, prepared.text.mid(at, word.length));
        // Merged, so that the times already there stay. It has to follow them in the list, as a
        // format set whole would wipe it.
        prepared.formats.append({at, at + word.length, unsure, true});
    }
}

} // namespace

QList<int> placeSegments(const QString &text, const QByteArray &hash, const KeptTimings &kept)
{
    // With an equal hash the kept positions hold as they are and nothing is searched.
    const bool sameText = kept.textHash == hash;
    QList<int> places;
    places.reserve(kept.segments.size());
    qsizetype searchFrom = 0;
    for (const KeptSegment &segment : kept.segments) {
        qsizetype position = segment.span.position;
        if (!sameText) {
            // Changed elsewhere: the segment's own text, after the one found before it.
            position = segment.text.size() != segment.span.length ? -1 : text.indexOf(segment.text, searchFrom);
            if (position >= 0)
                searchFrom = position + segment.text.size();
        }
        // Each kept segment gets an entry, -1 where it has no place, so that callers can pair the
        // two lists by index.
        places.append(position >= 0 && inside(int(position), segment.span.length, 0, int(text.size())) ? int(position)
                                                                                                      : -1);
    }
    return places;
}

bool holdsMostOf(const QString &text, const QByteArray &hash, const KeptTimings &kept, qsizetype *placed)
{
    const QList<int> places = placeSegments(text, hash, kept);
    qsizetype found = 0, all = 0;
    for (qsizetype s = 0; s < places.size(); ++s) {
        all += kept.segments[s].span.length;
        found += places[s] >= 0 ? kept.segments[s].span.length : 0;
    }
    if (placed)
        *placed = found;
    // Weighed by characters, not by segments: of lengths 30, 10 and 10, the first alone suffices
    // (60 against 50), the other two do not (40). Without kept text the answer is no.
    return all > 0 && found * 2 >= all;
}

PreparedTimings prepareTimings(QString text, const KeptTimings &kept)
{
    PreparedTimings prepared{std::move(text), {}, {int(kept.segments.size()), 0}};
    // `text` has been moved from by now, so the hash and the search must use prepared.text.
    const QList<int> places = placeSegments(prepared.text, textHash(prepared.text), kept);
    for (qsizetype s = 0; s < places.size(); ++s) {
        if (places[s] < 0)
            continue;
        const KeptSegment &segment = kept.segments[s];
        // The difference between the new and the kept position moves the segment's words along
        // with it.
        prepareSegment(prepared, segment, places[s] - segment.span.position);
        ++prepared.restored.found;
    }
    return prepared;
}

RestoredTimings applyTimings(QTextDocument &document, const PreparedTimings &prepared, UndoStep step)
{
    QTextCursor edit(&document);
    // Joining makes the formats part of the preceding undo step, so both are undone together.
    if (step == UndoStep::JoinLast)
        edit.joinPreviousEditBlock();
    else
        edit.beginEditBlock();
    for (const TimingFormat &format : prepared.formats) {
        edit.setPosition(format.from);
        edit.setPosition(format.to, QTextCursor::KeepAnchor);
        if (format.merged)
            edit.mergeCharFormat(format.format);
        else
            edit.setCharFormat(format.format);
    }
    edit.endEditBlock();
    return prepared.restored;
}

RestoredTimings putBackTimings(QTextDocument &document, const KeptTimings &kept)
{
    // Plain text has one character for each paragraph break, so its indexes serve as document
    // positions.
    return applyTimings(document, prepareTimings(document.toPlainText(), kept));
}
