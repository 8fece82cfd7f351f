/*
 * Moves the times that a document's character formats carry into plain lists, and those lists into
 * bytes and back. Blocks are walked fragment by fragment, and neighbouring fragments with equal
 * times grow into one segment or one word. A snapshot then gets its segment texts and hashes
 * without the document, before Writer lays everything out in sequence. Reader takes the bytes
 * apart in exactly that sequence, so a field added on one side needs its twin on the other and a
 * new kVersion.
 */
#include "transcript/KeptTimings.h"

#include "transcript/TimingProperties.h"

#include <QCryptographicHash>
#include <QTextBlock>
#include <QTextDocument>
#include <QtEndian>

namespace {

using namespace TimingProperty;

// The bytes begin with these, then the version of their layout.
constexpr QByteArrayView kMagic("HBZEITEN");
// Decoding compares this for equality, so a new number makes bytes of the former layout come back
// as nothing instead of being misread.
constexpr qint32 kVersion = 1;

// Equal times alone are not enough: 10+5 is continued by a run at 15, but not by one at 16, where
// a character without times lies between.
bool continues(const TimedSpan &last, const TimedSpan &next)
{
    return last.position + last.length == next.position && last.startMs == next.startMs && last.endMs == next.endMs;
}

// Adds a run of characters to the spans, joined to the last one if it goes on with the same times.
void addRun(QList<TimedSpan> &spans, const TimedSpan &run)
{
    if (!spans.isEmpty() && continues(spans.last(), run))
        spans.last().length += run.length;
    else
        spans.append(run);
}

// One paragraph's segments with their words, appended; the unsure words go to the segment that holds them.
void takeParagraph(const QTextBlock &block, QList<KeptSegment> &segments)
{
    // Segments from here on belong to this paragraph. The bound also keeps segments.last() from
    // being asked of an empty list.
    const qsizetype firstOfBlock = segments.size();
    bool anyUnsure = false;
    // A paragraph's fragments follow each other: their positions are counted on, not each looked up.
    int next = block.position();
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const int position = next, length = fragment.length();
        next += length;
        const QTextCharFormat format = fragment.charFormat();
        // The position has already moved on, so a fragment without times leaves a gap, and the
        // same times after it open a new segment.
        if (!format.hasProperty(SegmentStart))
            continue;
        const TimedSpan run{position, length, format.intProperty(SegmentStart), format.intProperty(SegmentEnd)};
        // A segment is split into fragments wherever a format changes, for instance at its words:
        // 0+4 and 4+6 with the same segment times become one span 0+10.
        if (segments.size() > firstOfBlock && continues(segments.last().span, run))
            segments.last().span.length += length;
        else
            segments.append({run, {}, {}, {}});
        if (format.hasProperty(WordStart))
            addRun(segments.last().words,
                   {position, length, format.intProperty(WordStart), format.intProperty(WordEnd)});
        anyUnsure = anyUnsure || format.hasProperty(RecognisedAs);
    }
    // Spares paragraphs without a recognised-as mark the second look through unsureWordsOf().
    if (!anyUnsure)
        return;
    for (const UnsureSpan &word : unsureWordsOf(block)) {
        for (qsizetype s = firstOfBlock; s < segments.size(); ++s) {
            const TimedSpan &span = segments[s].span;
            // The word has to lie wholly inside the segment; one that reaches across a border is
            // taken into neither side.
            if (word.position >= span.position && word.position + word.length <= span.position + span.length)
                segments[s].unsure.append(word);
        }
    }
}

// Little-endian numbers and UTF-8 strings with their length.
class Writer {
public:
    void number(qint32 value)
    {
        const qsizetype at = m_bytes.size();
        m_bytes.resize(at + 4);
        qToLittleEndian(value, m_bytes.data() + at);
    }
    void text(const QString &value)
    {
        // The length written is that of the UTF-8 bytes, not of the characters: "ü" counts as 2.
        // Reader::text() relies on this.
        const QByteArray utf8 = value.toUtf8();
        number(qint32(utf8.size()));
        m_bytes.append(utf8);
    }
    void raw(QByteArrayView bytes) { m_bytes.append(bytes); }
    QByteArray take() { return std::move(m_bytes); }

private:
    QByteArray m_bytes;
};

// A failure sticks: after the first read past the end, numbers come back as 0 and texts empty, and
// the place no longer moves. Callers can therefore read several fields and ask ok() once. The
// bytes are only viewed and must outlive the reader.
class Reader {
public:
    explicit Reader(QByteArrayView bytes) : m_bytes(bytes) {}
    bool ok() const { return m_ok; }
    qint32 number()
    {
        if (!require(4))
            return 0;
        const qint32 value = qFromLittleEndian<qint32>(m_bytes.data() + m_at);
        m_at += 4;
        return value;
    }
    // A count of items of at least `itemBytes` each: never more than the bytes left could hold.
    qint32 count(qsizetype itemBytes)
    {
        // With 40 bytes left and items of 16, a count of 2 passes and 3 fails. This keeps a
        // damaged number from making the callers reserve gigabytes.
        const qint32 value = number();
        if (value < 0 || value > (m_bytes.size() - m_at) / itemBytes)
            m_ok = false;
        return m_ok ? value : 0;
    }
    QByteArrayView raw(qsizetype size)
    {
        if (size < 0 || !require(size))
            return {};
        const QByteArrayView part = m_bytes.sliced(m_at, size);
        m_at += size;
        return part;
    }
    QString text() { return QString::fromUtf8(raw(count(1))); }

private:
    bool require(qsizetype size)
    {
        // Compares with what is left instead of adding to m_at, which cannot overflow, as m_at
        // never passes the size.
        m_ok = m_ok && m_bytes.size() - m_at >= size;
        return m_ok;
    }
    QByteArrayView m_bytes;
    qsizetype m_at = 0;
    bool m_ok = true;
};

void writeSpan(Writer &out, const TimedSpan &span)
{
    for (const qint32 value : {span.position, span.length, span.startMs, span.endMs})
        out.number(value);
}

TimedSpan readSpan(Reader &in)
{
    TimedSpan span;
    span.position = in.number();
    span.length = in.number();
    span.startMs = in.number();
    span.endMs = in.number();
    return span;
}

// Returns a half-filled segment when the bytes run out, so the caller must ask ok() before using
// it.
KeptSegment readSegment(Reader &in)
{
    KeptSegment segment;
    segment.span = readSpan(in);
    segment.text = in.text();
    // Four numbers of 4 bytes make a word's span; an unsure word below has two, hence 8.
    const qint32 words = in.count(16);
    segment.words.reserve(words);
    for (qint32 w = 0; w < words; ++w)
        segment.words.append(readSpan(in));
    const qint32 unsure = in.count(8);
    segment.unsure.reserve(unsure);
    for (qint32 u = 0; u < unsure; ++u) {
        const int position = in.number();
        segment.unsure.append({position, in.number()});
    }
    return segment;
}

// The characters of the beginning that go into a text's key.
constexpr qsizetype kKeyHead = 16 * 1024;

// The colon ends the length, so that its digits cannot run into a text that begins with digits.
// Texts of equal length with the same beginning share a key; only textHash() tells them apart. The
// characters go in as they lie in memory, two bytes each.
QByteArray keyOf(qsizetype length, QStringView head)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(QByteArray::number(length) + ':');
    hash.addData(QByteArrayView(reinterpret_cast<const char *>(head.utf16()), head.size() * 2));
    return hash.result().toHex();
}

} // namespace

QByteArray textHash(const QString &text)
{
    return QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex();
}

QByteArray textKey(const QString &text)
{
    return keyOf(text.size(), QStringView(text).left(kKeyHead));
}

// The plain text has one character for each document position, paragraph ends included, which is
// why the spans can later index it directly.
TimingSnapshot takeTimings(const QTextDocument &document)
{
    TimingSnapshot snapshot{document.toPlainText(), {}};
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        takeParagraph(block, snapshot.segments);
    return snapshot;
}

// The segments are copied and the snapshot stays as it was; a segment's text is cut out by its
// span, so both must come from the same takeTimings().
KeptTimings completeTimings(const TimingSnapshot &snapshot, const QString &transcriptPath)
{
    KeptTimings kept{transcriptPath, textHash(snapshot.text), textKey(snapshot.text), snapshot.segments};
    for (KeptSegment &segment : kept.segments)
        segment.text = snapshot.text.mid(segment.span.position, segment.span.length);
    return kept;
}

// Path, hash and key stand before the segments, so that the first bytes alone tell what the
// timings belong to.
QByteArray encodeTimings(const KeptTimings &kept)
{
    Writer out;
    out.raw(kMagic);
    out.number(kVersion);
    out.text(kept.transcriptPath);
    out.text(QString::fromLatin1(kept.textHash));
    out.text(QString::fromLatin1(kept.textKey));
    out.number(qint32(kept.segments.size()));
    for (const KeptSegment &segment : kept.segments) {
        writeSpan(out, segment.span);
        out.text(segment.text);
        out.number(qint32(segment.words.size()));
        for (const TimedSpan &word : segment.words)
            writeSpan(out, word);
        out.number(qint32(segment.unsure.size()));
        for (const UnsureSpan &word : segment.unsure) {
            out.number(word.position);
            out.number(word.length);
        }
    }
    return out.take();
}

std::optional<QString> keptTranscriptPath(QByteArrayView head)
{
    Reader in(head);
    // Input shorter than the magic yields an empty view, which compares unequal. The version is
    // read only after the magic has matched, as reading moves the place on.
    if (in.raw(kMagic.size()) != kMagic || in.number() != kVersion)
        return std::nullopt;
    QString path = in.text();
    return in.ok() ? std::optional(path) : std::nullopt;
}

namespace {

// The whole of them, or with `partly` those segments that the bytes hold whole.
std::optional<KeptTimings> decode(QByteArrayView bytes, bool partly)
{
    Reader in(bytes);
    if (in.raw(kMagic.size()) != kMagic || in.number() != kVersion)
        return std::nullopt;
    KeptTimings kept;
    kept.transcriptPath = in.text();
    kept.textHash = in.text().toLatin1();
    kept.textKey = in.text().toLatin1();
    // The span's 16 bytes and three counts of 4 make 28. A head holds fewer segments than it
    // announces, so there the number is taken unchecked, and no memory is reserved for it below.
    const qint32 segments = partly ? in.number() : in.count(28); // a segment takes at least its span and three counts
    if (!in.ok())
        return std::nullopt;
    kept.segments.reserve(partly ? 0 : segments);
    for (qint32 s = 0; s < segments; ++s) {
        KeptSegment segment = readSegment(in);
        // A segment cut off in the middle is dropped. If three are announced and the bytes end
        // within the second, a head gives one segment, while the full decoding gives nothing.
        if (!in.ok())
            break;
        kept.segments.append(std::move(segment));
    }
    if (!in.ok() && !partly)
        return std::nullopt;
    return kept;
}

} // namespace

std::optional<KeptTimings> decodeTimings(QByteArrayView bytes)
{
    return decode(bytes, false);
}

std::optional<KeptTimings> decodeTimingsHead(QByteArrayView head)
{
    return decode(head, true);
}
