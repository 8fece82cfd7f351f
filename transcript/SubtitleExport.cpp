#include "transcript/SubtitleExport.h"

#include "core/TimeTexts.h"
#include "transcript/Speakers.h"
#include "transcript/TimeMarks.h"
#include "transcript/TimingLayer.h"

#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <utility>

namespace {
const QLatin1StringView lineBreak("\r\n");

// Collects the text between the marks into cues, as the marks come.
class CueBuilder {
public:
    explicit CueBuilder(int recordingMs) : m_recordingMs(recordingMs) {}

    void addText(const QString &speaker, QStringView text)
    {
        if (text.trimmed().isEmpty())
            return;
        if (m_cue.lines.isEmpty() || m_cue.lines.last().speaker != speaker)
            m_cue.lines.append({speaker, QString()});
        // The space keeps the words of two paragraphs apart when they share a line; finishCue()
        // collapses any surplus.
        QString &joined = m_cue.lines.last().text;
        joined += u' ';
        joined += text;
    }

    void addMark(int ms)
    {
        finishCue(ms);
        m_cue = SubtitleCue{ms, ms, {}};
    }

    // Call it once, after the last text: the open cue stays in m_cue, so a second call would
    // append it again.
    QList<SubtitleCue> finish()
    {
        finishCue(-1);
        return m_cues;
    }

private:
    // Ends the cue being built where the next mark begins (-1: there is none).
    void finishCue(int nextMs)
    {
        for (SubtitleLine &line : m_cue.lines)
            line.text = line.text.simplified();
        m_cue.lines.removeIf([](const SubtitleLine &line) { return line.text.isEmpty(); });
        if (m_cue.lines.isEmpty() || (m_recordingMs > 0 && m_cue.startMs >= m_recordingMs))
            return;
        // A mark out of order ends its cue like the last one.
        m_cue.endMs = nextMs > m_cue.startMs ? nextMs : m_cue.startMs + lastCueMs;
        // With a recording of 8000 ms, a last cue from 5000 would run to 12000 and is cut to 8000.
        // The end stays after the start, as later starts have returned above.
        if (m_recordingMs > 0)
            m_cue.endMs = qMin(m_cue.endMs, m_recordingMs);
        m_cues.append(m_cue);
    }

    int m_recordingMs;
    // Starts at 0 until the first mark replaces it, which gives the text before that mark its
    // time.
    SubtitleCue m_cue;
    QList<SubtitleCue> m_cues;
};

struct ParagraphLabel {
    QString speaker;        // without the colon
    qsizetype start = 0;
    qsizetype end = 0;      // just after the colon
};

// The paragraph's speaker label as analysis tools read it, also after the paragraph's first marks
// ("#00:00:04-0# I: Guten Tag"). A space must follow the colon, so that "Um 10:30 Uhr" stays text.
std::optional<ParagraphLabel> leadingLabel(QStringView paragraph, const QList<TimeMark> &marks)
{
    // Skips whitespace and marks in turn until something else comes. In "#00:00:04-0# I: Guten
    // Tag" the mark moves `at` to 12 and the space to 13, where the label "I:" is looked for. The
    // marks are in order, so only the next one needs comparing.
    qsizetype at = 0;
    auto mark = marks.cbegin();
    for (;;) {
        while (at < paragraph.size() && paragraph[at].isSpace())
            ++at;
        if (mark == marks.cend() || mark->start != at)
            break;
        at += mark->length;
        ++mark;
    }
    const std::optional<TurnLabel> label = turnLabelOf(paragraph.sliced(at));
    if (!label)
        return std::nullopt;
    // The label's end counts from the slice, so `at` turns it into an index of the paragraph.
    const qsizetype end = at + label->end;
    if (end < paragraph.size() && !paragraph[end].isSpace())
        return std::nullopt;
    return ParagraphLabel{label->label.chopped(1), at, end};
}

void addParagraph(QStringView paragraph, CueBuilder &builder)
{
    const QList<TimeMark> marks = timeMarksIn(paragraph);
    const std::optional<ParagraphLabel> label = leadingLabel(paragraph, marks);
    const QString speaker = label ? label->speaker : QString();
    qsizetype at = 0;
    // Adds the text from `at` to `end`, cutting the label out of the one stretch that holds it. In
    // the example above, the last stretch starts at 12: the blank before the label is dropped,
    // `at` jumps to 15 and " Guten Tag" remains.
    auto addTextUpTo = [&](qsizetype end) {
        if (label && at <= label->start && label->start < end) {
            builder.addText(speaker, paragraph.sliced(at, label->start - at));
            at = label->end;
        }
        builder.addText(speaker, paragraph.sliced(at, end - at));
    };
    for (const TimeMark &mark : marks) {
        addTextUpTo(mark.start);
        builder.addMark(mark.ms);
        at = mark.start + mark.length;
    }
    addTextUpTo(paragraph.size());
}

// The words of a paragraph between two document positions as a subtitle shows them: no label, no marks.
SubtitleLine lineOf(const QTextBlock &block, int fromPosition, int toPosition)
{
    const QString paragraph = block.text();
    const std::optional<ParagraphLabel> label = leadingLabel(paragraph, timeMarksIn(paragraph));
    qsizetype from = fromPosition - block.position();
    const qsizetype to = toPosition - block.position();
    if (label && from < label->end)
        from = qMin(to, qsizetype(label->end));
    QString text = paragraph.sliced(from, to - from);
    const QList<TimeMark> marks = timeMarksIn(text);
    for (auto mark = marks.crbegin(); mark != marks.crend(); ++mark)
        text.replace(mark->start, mark->length, u' ');
    return {label ? label->speaker : QString(), text.simplified()};
}

// Text typed outside every segment, paragraph by paragraph: it has no time of its own.
QList<SubtitleLine> untimedLines(const QTextDocument &document, int from, int to)
{
    QList<SubtitleLine> lines;
    for (QTextBlock block = document.findBlock(from); block.isValid() && block.position() < to; block = block.next()) {
        const int start = qMax(from, block.position()), end = qMin(to, block.position() + block.length() - 1);
        if (start >= end)
            continue;
        if (const SubtitleLine line = lineOf(block, start, end); !line.text.isEmpty())
            lines.append(line);
    }
    return lines;
}

void addLine(QList<SubtitleLine> &lines, const SubtitleLine &line)
{
    if (!lines.isEmpty() && lines.last().speaker == line.speaker)
        lines.last().text += u' ' + line.text;
    else
        lines.append(line);
}

// A cue per segment; text outside the segments is shown with the segment before it (before the first:
// with the first), so that nothing typed is lost and no time is made up.
QList<SubtitleCue> segmentCues(const QTextDocument &document, const QList<TimedSpan> &segments, int recordingMs)
{
    QList<SubtitleCue> cues;
    QList<SubtitleLine> pending; // before the first cue
    int placed = 0;              // the document's text up to here is in a cue
    const auto addUntimed = [&](int to) {
        for (const SubtitleLine &line : untimedLines(document, placed, to))
            addLine(cues.isEmpty() ? pending : cues.last().lines, line);
    };
    const TimedSpan *previous = nullptr;
    for (const TimedSpan &segment : segments) {
        addUntimed(segment.position);
        placed = segment.position + segment.length;
        const SubtitleLine line = lineOf(document.findBlock(segment.position), segment.position, placed);
        const bool continues = previous && previous->startMs == segment.startMs && previous->endMs == segment.endMs;
        previous = &segment;
        if (line.text.isEmpty() || (recordingMs > 0 && segment.startMs >= recordingMs))
            continue;
        if (continues && !cues.isEmpty() && cues.last().startMs == segment.startMs) {
            addLine(cues.last().lines, line); // a segment broken into paragraphs
            continue;
        }
        // Times out of order end their cue like the last one of a text with marks.
        int endMs = segment.endMs > segment.startMs ? segment.endMs : segment.startMs + lastCueMs;
        if (recordingMs > 0)
            endMs = qMin(endMs, recordingMs);
        cues.append({segment.startMs, endMs, std::exchange(pending, {})});
        addLine(cues.last().lines, line);
    }
    addUntimed(document.characterCount() - 1);
    return cues;
}

// "-->" ends a cue's timing line, so no cue text may hold it.
QString withoutArrows(QString text)
{
    return text.replace(QLatin1StringView("-->"), QLatin1StringView("->"));
}

QString vttEscaped(QString text)
{
    // The ampersand must go first, or the one in "&lt;" would be escaped again. Escaping ">" also
    // breaks up any "-->" in the text.
    return text.replace(u'&', QLatin1StringView("&amp;"))
        .replace(u'<', QLatin1StringView("&lt;"))
        .replace(u'>', QLatin1StringView("&gt;"));
}

QString cueLine(const SubtitleLine &line, SubtitleFormat format)
{
    if (format == SubtitleFormat::SubRip)
        return withoutArrows(line.speaker.isEmpty() ? line.text : line.speaker + QLatin1StringView(": ") + line.text);
    const QString text = vttEscaped(line.text);
    if (line.speaker.isEmpty())
        return text;
    // Both values go into one arg() call, so a "%2" within the speaker's name is not taken for a
    // placeholder.
    return QStringLiteral("<v %1>%2</v>").arg(vttEscaped(line.speaker), text);
}
} // namespace

QList<SubtitleCue> subtitleCues(QStringView transcript, int recordingMs)
{
    static const QRegularExpression paragraphBreak(QStringLiteral("\\r\\n|[\\r\\n\\x{2028}\\x{2029}]"));
    CueBuilder builder(recordingMs);
    for (QStringView paragraph : transcript.split(paragraphBreak))
        addParagraph(paragraph, builder);
    return builder.finish();
}

QList<SubtitleCue> subtitleCues(const QTextDocument &document, int recordingMs)
{
    const QList<TimedSpan> segments = timedSegments(document);
    if (segments.isEmpty())
        return subtitleCues(document.toRawText(), recordingMs);
    return segmentCues(document, segments, recordingMs);
}

SubtitleFormat subtitleFormatFor(const QString &fileName)
{
    return fileName.endsWith(QLatin1StringView(".vtt"), Qt::CaseInsensitive) ? SubtitleFormat::WebVtt
                                                                                 : SubtitleFormat::SubRip;
}

QString subtitleText(const QList<SubtitleCue> &cues, SubtitleFormat format)
{
    const bool subRip = format == SubtitleFormat::SubRip;
    const QChar decimal = subRip ? u',' : u'.';
    QString text = subRip ? QString() : QStringLiteral("WEBVTT") + lineBreak;
    for (qsizetype i = 0; i < cues.size(); ++i) {
        const SubtitleCue &cue = cues[i];
        if (i > 0 || !subRip)
            text += lineBreak;
        if (subRip)
            text += QString::number(i + 1) + lineBreak;
        text += formatSubtitleTime(cue.startMs, decimal) + QLatin1StringView(" --> ") + formatSubtitleTime(cue.endMs, decimal)
                + lineBreak;
        for (const SubtitleLine &line : cue.lines)
            text += cueLine(line, format) + lineBreak;
    }
    return text;
}

QString exportSubtitles(QStringView transcript, const QString &fileName, int recordingMs)
{
    return subtitleText(subtitleCues(transcript, recordingMs), subtitleFormatFor(fileName));
}

QString exportSubtitles(const QTextDocument &document, const QString &fileName, int recordingMs)
{
    return subtitleText(subtitleCues(document, recordingMs), subtitleFormatFor(fileName));
}
