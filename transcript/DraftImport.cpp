#include "transcript/DraftImport.h"

#include <QFileInfo>

#include "core/Failure.h"
#include "core/FileToolkit.h"
#include "core/LocalPath.h"
#include "transcript/DraftFormats.h"
#include "transcript/LineLength.h"
#include "transcript/TimeMarks.h"
#include "transcript/TimingLayer.h"
#include "transcript/TranscriptCodec.h"
#include "transcript/TranscriptFile.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTextCursor>
#include <QTextDocument>

#include <fcntl.h>
#include <unistd.h>

namespace {
const QLatin1StringView lineBreak("\r\n");

qsizetype lineOf(QByteArrayView bytes, qsizetype index)
{
    return bytes.first(index).count('\n');
}

QString withoutByteOrderMark(QString text)
{
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

[[noreturn]] void refuseSize(const QString &fileName, qint64 size)
{
    const qint64 megabytes = (size + 1024 * 1024 - 1) / (1024 * 1024);
    refuseDraft(fileName, QStringLiteral("mit %1 MB zu groß, gelesen werden höchstens %2 MB")
                              .arg(megabytes)
                              .arg(draftSizeLimit / (1024 * 1024)));
}

// The UTF-16 encoding of a draft's bytes (as some Windows programs save subtitles): by its byte-order mark,
// or, without one, by a NUL in every other byte.
std::optional<TranscriptEncoding> utf16Encoding(QByteArrayView bytes, bool *withMark)
{
    *withMark = true;
    if (const std::optional<TranscriptEncoding> marked = utf16ByteOrderMark(bytes))
        return marked;
    *withMark = false;
    const QByteArrayView start = bytes.first(qMin<qsizetype>(bytes.size(), 1024));
    if (!looksLikeUtf16(start))
        return std::nullopt;
    return start[1] == '\0' ? TranscriptEncoding::Utf16LittleEndian : TranscriptEncoding::Utf16BigEndian;
}

// The text of a draft's bytes: UTF-8, as every recogniser writes it, or UTF-16 with its byte-order mark.
// Anything else is refused.
DraftSource decodeDraft(QByteArrayView bytes, const QString &fileName)
{
    if (bytes.size() > draftSizeLimit)
        refuseSize(fileName, bytes.size());
    bool withMark = false;
    if (const std::optional<TranscriptEncoding> utf16 = utf16Encoding(bytes, &withMark)) {
        if (!withMark)
            refuseDraft(fileName, QStringLiteral("offenbar in UTF-16 ohne Byte-Order-Mark gespeichert; bitte in "
                                                 "UTF-8 oder mit Byte-Order-Mark speichern"));
        return DraftSource(decodeUtf16Transcript(bytes.sliced(2), *utf16), fileName);
    }
    if (const qsizetype nul = bytes.indexOf('\0'); nul >= 0)
        refuseDraft(fileName, lineOf(bytes, nul), QStringLiteral("ein Nullbyte, das ist keine Textdatei"));
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        // The decoder puts U+FFFD where a sequence fails; the first one marks the line.
        const qsizetype bad = text.indexOf(QChar::ReplacementCharacter);
        refuseDraft(fileName, QStringView(text).first(qMax<qsizetype>(bad, 0)).count(u'\n'),
                    QStringLiteral("kein gültiger UTF-8-Text"));
    }
    return DraftSource(withoutByteOrderMark(std::move(text)), fileName);
}

QList<DraftSegment> parseDraft(const DraftSource &source)
{
    QList<DraftSegment> segments = draftFormatOf(source).parse(source);
    for (DraftSegment &segment : segments) {
        segment.text = segment.text.simplified();
        segment.speaker = segment.speaker.simplified(); // JSON may put a line break into a name
        if (segment.speaker.isEmpty())
            takeSpeakerFromText(segment);
    }
    segments.removeIf([](const DraftSegment &segment) { return segment.text.isEmpty(); });
    return segments;
}

// A recogniser's numbered speaker ("SPEAKER_00", "S01", "Speaker 2") rather than a name.
bool isGenericSpeaker(const QString &speaker)
{
    static const QRegularExpression generic(QStringLiteral("^(?:speaker|sprecher|s)[ _-]?\\d+$"),
                                            QRegularExpression::CaseInsensitiveOption);
    return generic.match(speaker).hasMatch();
}

// Speakers as the transcript names them: generic ones numbered in order of first appearance, names as
// they are.
class SpeakerLabels {
public:
    QString labelFor(const QString &speaker)
    {
        if (speaker.isEmpty() || !isGenericSpeaker(speaker))
            return speaker;
        auto found = m_numbered.constFind(speaker);
        if (found == m_numbered.cend())
            found = m_numbered.insert(speaker, QStringLiteral("S%1").arg(m_numbered.size() + 1));
        return *found;
    }

private:
    QHash<QString, QString> m_numbered;
};

// The text being written and the positions its pieces will have in the text area, where a line break is
// one character.
class DraftWriter {
public:
    void write(const QString &piece)
    {
        m_result.text += piece;
        m_length += int(piece.size());
    }
    void breakLine()
    {
        m_result.text += lineBreak;
        ++m_length;
    }
    // The segment's text, with its times underneath.
    void writeSegment(const DraftSegment &segment)
    {
        if (segment.startMs >= 0) {
            m_result.timings.append({m_length, int(segment.text.size()),
                                     TimedSegment{segment.startMs, std::max(segment.endMs, segment.startMs), segment.text,
                                                  segment.speaker.isEmpty() ? std::nullopt
                                                                            : std::optional<QString>(segment.speaker),
                                                  segment.words}});
        }
        write(segment.text);
    }
    DraftText take() { return std::move(m_result); }

private:
    DraftText m_result;
    int m_length = 0;
};

bool hasSpeakers(const QList<DraftSegment> &segments)
{
    return std::any_of(segments.begin(), segments.end(),
                       [](const DraftSegment &segment) { return !segment.speaker.isEmpty(); });
}

// A segment without an end ends where the next begins.
void fillEnds(QList<DraftSegment> &segments)
{
    for (qsizetype i = 0; i < segments.size(); ++i) {
        DraftSegment &segment = segments[i];
        if (segment.endMs < 0 && segment.startMs >= 0)
            segment.endMs = i + 1 < segments.size() && segments[i + 1].startMs >= segment.startMs
                                ? segments[i + 1].startMs
                                : segment.startMs;
    }
}

// Every segment's start as a time mark before its text, as subtitle work wants it.
DraftText markedSegmentsOf(const QList<DraftSegment> &segments)
{
    const bool withSpeakers = hasSpeakers(segments);
    SpeakerLabels labels;
    DraftWriter writer;
    QString turn; // the label of the paragraph being written
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const DraftSegment &segment = segments[i];
        const QString label = labels.labelFor(segment.speaker);
        const bool newParagraph = i == 0 || !withSpeakers || label != turn;
        if (i > 0 && !newParagraph)
            writer.write(QStringLiteral(" "));
        else if (i > 0) {
            writer.breakLine();
            if (withSpeakers)
                writer.breakLine();
        }
        if (withSpeakers && newParagraph && !label.isEmpty())
            writer.write(label + QLatin1StringView(": "));
        turn = label;
        if (segment.startMs >= 0)
            writer.write(formatTimeMark(segment.startMs) + u' ');
        writer.writeSegment(segment);
    }
    return writer.take();
}

// One paragraph per turn, as a transcript is written: its label first, a mark of where its last segment
// ends at its end; without speakers a paragraph ends where the draft pauses for longer than a breath, or
// where the draft's own paragraph ends.
DraftText turnsOf(const QList<DraftSegment> &segments)
{
    constexpr int paragraphPauseMs = 2000;
    const bool withSpeakers = hasSpeakers(segments);
    SpeakerLabels labels;
    DraftWriter writer;
    QString turn;
    int lastEnd = -1;
    const auto closeParagraph = [&] {
        if (lastEnd >= 0)
            writer.write(u' ' + formatTimeMark(lastEnd));
    };
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const DraftSegment &segment = segments[i];
        const QString label = labels.labelFor(segment.speaker);
        const bool newParagraph =
            i == 0 || (withSpeakers ? label != turn
                                    : segment.opensParagraph
                                          || (lastEnd >= 0 && segment.startMs - lastEnd >= paragraphPauseMs));
        if (i > 0 && newParagraph) {
            closeParagraph();
            writer.breakLine();
            writer.breakLine();
        } else if (i > 0) {
            writer.write(QStringLiteral(" "));
        }
        if (withSpeakers && newParagraph && !label.isEmpty())
            writer.write(label + QLatin1StringView(": "));
        turn = label;
        writer.writeSegment(segment);
        if (segment.endMs >= 0)
            lastEnd = segment.endMs;
    }
    closeParagraph();
    return writer.take();
}

// A name read from the start of a segment's own text that no other segment repeats is more likely words of
// the text ("Zum Schluss: …") than a speaker; a speaker of an interview speaks more than once. Generic
// labels of diarising recognisers ("SPEAKER_00:") always count.
void keepLoneLabelsAsText(QList<DraftSegment> &segments)
{
    QHash<QString, int> starts;
    for (const DraftSegment &segment : segments) {
        if (!segment.labelInText.isEmpty())
            ++starts[segment.speaker];
    }
    for (DraftSegment &segment : segments) {
        if (segment.labelInText.isEmpty() || starts.value(segment.speaker) > 1 || isGenericSpeaker(segment.speaker))
            continue;
        segment.text = segment.labelInText + segment.text;
        segment.speaker.clear();
        segment.labelInText.clear();
    }
}
} // namespace

DraftText importDraftAs(QByteArrayView bytes, const QString &fileName, DraftShape shape)
{
    const DraftSource source = decodeDraft(bytes, fileName);
    QList<DraftSegment> segments = parseDraft(source);
    keepLoneLabelsAsText(segments);
    if (std::none_of(segments.begin(), segments.end(), [](const DraftSegment &segment) { return segment.startMs >= 0; }))
        source.refuse(QStringLiteral("kein Abschnitt mit Zeitangabe gefunden"));
    fillEnds(segments);
    return shape == DraftShape::Turns ? turnsOf(segments) : markedSegmentsOf(segments);
}

QString importDraft(QByteArrayView bytes, const QString &fileName)
{
    return importDraftAs(bytes, fileName, DraftShape::MarkEverySegment).text;
}

DraftText importDraftFileAs(const QString &path, DraftShape shape)
{
    const std::optional<QByteArray> bytes = readSmallFile(path, draftSizeLimit);
    if (!bytes)
        refuseSize(path, qMax(QFileInfo(path).size(), qint64(draftSizeLimit) + 1));
    DraftText draft = importDraftAs(*bytes, path, shape);
    requireLayableLines(draft.text, path);
    return draft;
}

QString importDraftFile(const QString &path)
{
    return importDraftFileAs(path, DraftShape::MarkEverySegment).text;
}

bool looksLikeDraft(QByteArrayView head, const QString &fileName)
{
    bool withMark = false;
    const std::optional<TranscriptEncoding> utf16 = utf16Encoding(head, &withMark);
    if (!utf16 && head.contains('\0'))
        return false; // a recording
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    const std::span<const DraftFormat> formats = draftFormats();
    if (std::any_of(formats.begin(), formats.end(),
                    [&](const DraftFormat &format) { return format.suffixMeansDraft && format.suffix == suffix; }))
        return true;
    // The head may end inside a character; the decoder just replaces it.
    const DraftSource source(utf16 ? decodeUtf16Transcript(head.sliced(withMark ? 2 : 0), *utf16)
                                   : withoutByteOrderMark(QString::fromUtf8(head)),
                             fileName);
    const DraftFormat &format = draftFormatOf(source);
    return !format.headIsDraft || format.headIsDraft(source);
}

QStringList draftFilePatterns()
{
    QList<DraftFormat> listed(draftFormats().begin(), draftFormats().end());
    std::sort(listed.begin(), listed.end(),
              [](const DraftFormat &a, const DraftFormat &b) { return a.listedAt < b.listedAt; });
    QStringList patterns;
    for (const DraftFormat &format : listed)
        patterns += QStringLiteral("*.") + format.suffix;
    return patterns;
}

bool isDraftFile(const QString &path)
{
    // By the name's bytes: a draft whose name is not UTF-8 goes where drafts go, to be refused there by name.
    if (!LocalFileInfo(path).isFile())
        return false;
    const FileDescriptor file(::open(encodeLocalPath(path).constData(), O_RDONLY | O_CLOEXEC));
    if (!file.isOpen())
        return false;
    QByteArray head(4096, Qt::Uninitialized);
    const ssize_t count = ::read(file.get(), head.data(), size_t(head.size()));
    if (count < 0)
        return false;
    head.truncate(count);
    return looksLikeDraft(head, path);
}

void attachDraftTimings(QTextDocument &document, const QList<PlacedTiming> &timings)
{
    const int length = document.characterCount() - 1;
    QTextCursor range(&document);
    range.joinPreviousEditBlock();
    for (const PlacedTiming &placed : timings) {
        if (placed.position < 0 || placed.position + placed.length > length)
            continue; // text the user took out meanwhile
        range.setPosition(placed.position);
        range.setPosition(placed.position + placed.length, QTextCursor::KeepAnchor);
        attachTimings(range, placed.segment);
    }
    range.endEditBlock();
}

void loadDraft(QTextDocument &document, const DraftText &draft)
{
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    cursor.insertText(QString(draft.text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    cursor.endEditBlock();
    attachDraftTimings(document, draft.timings);
}
