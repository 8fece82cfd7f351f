/*
 * Finds out in which format a draft transcript is written and turns it into segments with times in
 * milliseconds. DraftSource splits the text into lines once; draftFormatOf then asks the table's
 * formats in order, and the first that accepts the source supplies the parser. The parsers share
 * the helpers for clock times, cue text and JSON numbers. What they cannot read they refuse
 * through refuseDraft, which throws a Failure naming the file and, where known, the line, so a
 * refused draft yields no partial list.
 */
#include "transcript/DraftFormats.h"

#include "core/Failure.h"
#include "transcript/TimeMarks.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

namespace {
const QLatin1StringView arrow("-->");

struct DraftLabel {
    QString name;      // without the colon
    qsizetype end = 0; // just after the colon
};

// A speaker label at the start of a recogniser's text: "SPEAKER_00:", "S01:", "Frau K.:". Stricter than a
// transcript's label, since most segments begin without one: one to three words of letters, digits,
// ".", "_" or "-", the first with a capital, at most 30 characters, then a colon and a space or the end.
// "Um 10:30 Uhr" stays text.
std::optional<DraftLabel> draftLabelOf(QStringView text)
{
    constexpr qsizetype longestName = 30;
    constexpr int mostWords = 3;
    if (text.isEmpty() || !text[0].isUpper())
        return std::nullopt;
    int words = 1;
    // The bound lets the colon stand at index 30 at the latest, which is a name of 30 characters.
    // A text without a colon by then has no label.
    for (qsizetype i = 1; i < qMin(text.size(), longestName + 1); ++i) {
        const QChar c = text[i];
        if (c == u':') {
            // In "Um 10:30 Uhr" the colon at index 5 is followed by "3", so this is a time and no
            // label. A space before the colon rules a label out too.
            if (text[i - 1] == u' ' || (i + 1 < text.size() && !text[i + 1].isSpace()))
                return std::nullopt;
            return DraftLabel{text.first(i).toString(), i + 1};
        }
        if (c == u' ') {
            // Two spaces in a row, or a space that would begin a fourth word, mean ordinary text.
            if (text[i - 1] == u' ' || ++words > mostWords)
                return std::nullopt;
        } else if (!c.isLetterOrNumber() && c != u'.' && c != u'_' && c != u'-') {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

bool isAllDigits(QStringView text)
{
    // The test for empty is needed because all_of is true for an empty range.
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); });
}

bool isBlank(QStringView line)
{
    return line.trimmed().isEmpty();
}

qsizetype firstNonBlankLine(const DraftSource &source)
{
    const QList<QStringView> &lines = source.lines();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!isBlank(lines[i]))
            return i;
    }
    // Text of blank lines alone has no such line; callers must check for -1 before they use the
    // index.
    return -1;
}

// WebVTT escapes "<", ">" and "&" in cue text; these are the ones recognisers write.
QString decodeVttEntities(QString text)
{
    if (!text.contains(u'&'))
        return text;
    text.replace(QLatin1StringView("&lt;"), QLatin1StringView("<"));
    text.replace(QLatin1StringView("&gt;"), QLatin1StringView(">"));
    text.replace(QLatin1StringView("&nbsp;"), QLatin1StringView(" "));
    text.replace(QLatin1StringView("&lrm;"), QString());
    text.replace(QLatin1StringView("&rlm;"), QString());
    // The ampersand comes last: "&amp;lt;" must become the text "&lt;". Decoded first, it would
    // turn into "<" in a later step.
    return text.replace(QLatin1StringView("&amp;"), QLatin1StringView("&"));
}

// The text of a cue's lines on one line, without markup: tags such as <i>, <font ...>, WebVTT's <c.x>
// and <00:01.000>, and the {\an8} positions some SubRip writers add. The first voice tag <v Name> or
// <v.class Name> names the speaker.
QString cueText(const QList<QStringView> &lines, bool webVtt, QString *voice = nullptr)
{
    QString text;
    for (QStringView line : lines) {
        if (!text.isEmpty())
            text += u' ';
        qsizetype i = 0;
        while (i < line.size()) {
            const QChar c = line[i];
            const QChar closing = c == u'<' ? u'>' : u'}';
            // A tag begins with a name, "/" or a time; "3 < 4 > 2" is text.
            const bool opensTag = c == u'<' && i + 1 < line.size()
                                  && (line[i + 1].isLetterOrNumber() || line[i + 1] == u'/');
            const bool opensPosition = c == u'{' && line.sliced(i).startsWith(u"{\\");
            // The search stays within the line, and -1 stands both for no tag and for a tag that
            // is not closed. Either way the character is kept as text, so an unclosed "<i" loses
            // nothing.
            const qsizetype close = opensTag || opensPosition ? line.indexOf(closing, i + 1) : -1;
            if (close < 0) {
                text += c;
                ++i;
                continue;
            }
            const QStringView tag = line.sliced(i + 1, close - i - 1);
            // The first name found wins, as the test for an empty voice shows. From the tag
            // "v.loud Anna" the part after the first space is taken, which gives "Anna"; the class
            // is dropped.
            if (voice && voice->isEmpty() && tag.size() > 2 && tag[0] == u'v' && (tag[1] == u' ' || tag[1] == u'.')) {
                const qsizetype space = tag.indexOf(u' ');
                if (space > 0)
                    *voice = tag.sliced(space + 1).trimmed().toString();
            }
            // Only the tag itself is skipped. The text between an opening and a closing tag is
            // copied by the following passes.
            i = close + 1;
        }
    }
    // Entities are decoded after the markup is gone. The other way round, an escaped "&lt;i&gt;"
    // would become a tag and vanish from the text.
    return webVtt ? decodeVttEntities(text.simplified()) : text.simplified();
}

// A voice tag further inside a line does not count here, so it starts no segment of its own.
bool opensVoice(QStringView line)
{
    line = line.trimmed();
    return line.startsWith(QLatin1StringView("<v ")) || line.startsWith(QLatin1StringView("<v."));
}

struct CueTimes {
    int start = 0;
    int end = 0;
};

// Appends the segments of a cue's text; whether it had any text. A line that opens another voice
// ("<v A>Ja.</v>" then "<v B>Nein.</v>") starts a segment of its own at the same time.
bool appendCue(QList<DraftSegment> &segments, CueTimes times, const QList<QStringView> &textLines, bool webVtt)
{
    bool withText = false;
    qsizetype runStart = 0;
    for (qsizetype k = 1; k <= textLines.size(); ++k) {
        if (k < textLines.size() && !opensVoice(textLines[k]))
            continue;
        DraftSegment segment{times.start, QString(), QString()};
        segment.endMs = times.end;
        // cueText fills the speaker through the pointer; it stays empty when the run has no voice
        // tag.
        segment.text = cueText(textLines.sliced(runStart, k - runStart), webVtt, &segment.speaker);
        if (!segment.text.isEmpty()) {
            segments.append(segment);
            withText = true;
        }
        runStart = k;
    }
    return withText;
}

bool isVttMetadataBlock(QStringView firstLine)
{
    for (const char *keyword : {"NOTE", "STYLE", "REGION"}) {
        const QLatin1StringView word(keyword);
        // The keyword must be the whole line or be followed by a space or tab, so "NOTES" does not
        // begin a metadata block.
        if (firstLine.startsWith(word)
            && (firstLine.size() == word.size() || firstLine[word.size()] == u' ' || firstLine[word.size()] == u'\t'))
            return true;
    }
    return false;
}

// The start of the cue whose timing line this is; the end must be a time too. Cue settings after the
// end (WebVTT's "align:start", SubRip's "X1:40") are ignored.
CueTimes cueTimes(const DraftSource &source, qsizetype lineIndex)
{
    const QStringView line = source.lines()[lineIndex];
    // The line must contain the arrow, which parseCues checks before it calls this. Without it the
    // index would be -1 and the slices below invalid.
    const qsizetype at = line.indexOf(arrow);
    const QStringView startText = line.first(at).trimmed();
    const std::optional<int> start = parseClockTime(startText);
    // refuse throws, so start and end hold a value when they are read at the return.
    if (!start)
        source.refuse(lineIndex, notATime(startText));
    const QStringView rest = line.sliced(at + arrow.size()).trimmed();
    const auto space = std::find_if(rest.begin(), rest.end(), [](QChar c) { return c.isSpace(); });
    // From "00:04.000 align:start" this keeps "00:04.000"; without settings, find_if returns the
    // end and the whole rest is the time.
    const QStringView endText = rest.first(space - rest.begin());
    const std::optional<int> end = parseClockTime(endText);
    if (!end)
        source.refuse(lineIndex, notATime(endText));
    return {*start, *end};
}

// The file's name without its folder, which the user knows.
QString shownName(const QString &fileName)
{
    const QString name = QFileInfo(fileName).fileName();
    // A path that ends in a slash has no file name, so the path is shown as given.
    return name.isEmpty() ? fileName : name;
}

// Counts from zero, as refuse expects. The offset is in bytes, so the newlines are counted in the
// same UTF-8 text that was parsed; the bound keeps first() within its range.
int jsonLine(const QByteArray &utf8, int offset)
{
    return int(utf8.first(qBound(0, offset, int(utf8.size()))).count('\n'));
}
} // namespace

// The lines are views into m_text and copy nothing, so they are valid only while that string's
// data stays unchanged.
DraftSource::DraftSource(QString text, QString fileName) : m_text(std::move(text)), m_fileName(std::move(fileName))
{
    // Lines end with CR LF, LF, or a lone CR (as old Mac programs and some subtitle tools write).
    const QStringView all(m_text);
    qsizetype start = 0;
    for (qsizetype i = 0; i < all.size(); ++i) {
        if (all[i] != u'\n' && all[i] != u'\r')
            continue;
        m_lines.append(all.sliced(start, i - start));
        // CR LF is one line end; without this step it would add an empty line and shift the line
        // numbers in messages.
        if (all[i] == u'\r' && i + 1 < all.size() && all[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    // Text after the last line end is a line too, but a final line end adds no empty one: "a\n"
    // has one line.
    if (start < all.size())
        m_lines.append(all.sliced(start));
}

void DraftSource::refuse(qsizetype line, const QString &why) const
{
    refuseDraft(m_fileName, line, why);
}

void DraftSource::refuse(const QString &why) const
{
    refuseDraft(m_fileName, why);
}

// Takes the line counted from zero and shows it counted from one. Both forms always throw, and the
// parsers rely on that: they go on without a check of their own after a refusal.
void refuseDraft(const QString &fileName, qsizetype line, const QString &why)
{
    throw Failure(QStringLiteral("Entwurf „%1“, Zeile %2: %3").arg(shownName(fileName)).arg(line + 1).arg(why));
}

void refuseDraft(const QString &fileName, const QString &why)
{
    throw Failure(QStringLiteral("Entwurf „%1“: %2").arg(shownName(fileName), why));
}

std::optional<int> parseClockTime(QStringView text)
{
    const qsizetype lastColon = text.lastIndexOf(u':');
    if (lastColon < 0)
        return std::nullopt;
    // The fraction is looked for after the last colon, with a point or, as SubRip writes it, a
    // comma.
    qsizetype separator = text.indexOf(u'.', lastColon);
    if (separator < 0)
        separator = text.indexOf(u',', lastColon);
    const QStringView clock = separator < 0 ? text : text.first(separator);
    const QStringView fraction = separator < 0 ? QStringView() : text.sliced(separator + 1);
    const QList<QStringView> fields = clock.split(u':');
    // A colon was found, so there are at least two fields and the indexing below is valid. A
    // separator needs one to three digits after it: "12:30." is no time.
    if (fields.size() > 3 || (separator >= 0 && (fraction.size() > 3 || !isAllDigits(fraction))))
        return std::nullopt;
    const bool withHours = fields.size() == 3;
    const QStringView hours = withHours ? fields[0] : QStringView(u"0");
    const QStringView minutes = fields[fields.size() - 2];
    const QStringView seconds = fields.last();
    // Hours take one digit or more (ten hours and beyond included); minutes and seconds two.
    if (!isAllDigits(hours) || hours.size() > 3 || !isAllDigits(minutes) || minutes.size() != 2
        || !isAllDigits(seconds) || seconds.size() != 2 || seconds.toInt() > 59
        || (withHours && minutes.toInt() > 59))
        return std::nullopt;
    int fractionMs = fraction.isEmpty() ? 0 : fraction.toInt();
    // Missing digits are filled up on the right: "5" becomes 500 ms and "05" becomes 50 ms.
    for (qsizetype digits = fraction.size(); digits > 0 && digits < 3; ++digits)
        fractionMs *= 10;
    // "1:02:03,5" gives 3723 seconds and 500 ms, so 3723500. The sum is made in 64 bits because
    // 999 hours, the most that three digits allow, exceed an int.
    const qint64 ms = ((hours.toLongLong() * 60 + minutes.toInt()) * 60 + seconds.toInt()) * 1000 + fractionMs;
    if (ms > std::numeric_limits<int>::max())
        return std::nullopt; // beyond any recording, some 596 hours
    return int(ms);
}

QString notATime(QStringView text)
{
    return QStringLiteral("„%1“ ist keine Zeitangabe").arg(text);
}

void takeSpeakerFromText(DraftSegment &segment)
{
    // A view into segment.text, so that field must be assigned last in both branches; afterwards
    // the view no longer refers to valid text.
    const QStringView text = segment.text;
    if (text.startsWith(u'[')) {
        // "[SPEAKER_00]: Text", as diarising recognisers write it into subtitles
        const qsizetype close = text.indexOf(u']');
        // The brackets must hold at least one character and the colon must follow at once. In
        // "[SPEAKER_00]: Text" the bracket closes at index 11, and the text is taken from index
        // 13. Anything else in brackets leaves the segment as it was.
        if (close > 1 && text.sliced(close + 1).startsWith(u':')) {
            segment.speaker = text.sliced(1, close - 1).trimmed().toString();
            segment.text = text.sliced(close + 2).trimmed().toString();
        }
        return;
    }
    if (const std::optional<DraftLabel> label = draftLabelOf(text)) {
        segment.speaker = label->name;
        // "Frau K.: Guten Tag" gives the speaker "Frau K.", the label "Frau K.: " and the text
        // "Guten Tag". The bracketed form above does not set labelInText.
        segment.labelInText = text.first(label->end).toString() + u' ';
        segment.text = text.sliced(label->end).trimmed().toString();
    }
}

bool isWebVtt(const DraftSource &source)
{
    // value(0) gives an empty view for a source without lines, where an index would be out of
    // range.
    const QStringView first = source.lines().value(0);
    return first.startsWith(QLatin1StringView("WEBVTT"))
           && (first.size() == 6 || first[6] == u' ' || first[6] == u'\t');
}

bool isJson(const DraftSource &source)
{
    const QStringView text = source.text().trimmed();
    if (text.startsWith(u'{'))
        return true;
    // A bare array of segments, not a line that begins with "[00:00:01]"
    return text.startsWith(u'[') && (text.sliced(1).trimmed().startsWith(u'{') || text.sliced(1).trimmed().startsWith(u']'));
}

bool isTabSeparated(const DraftSource &source)
{
    const qsizetype first = firstNonBlankLine(source);
    if (first < 0)
        return false;
    const QStringView line = source.lines()[first].trimmed();
    if (line.compare(QLatin1StringView("start\tend\ttext"), Qt::CaseInsensitive) == 0)
        return true;
    const QList<QStringView> fields = line.split(u'\t');
    // Without a header, two fields of digits before a third one are enough, as in
    // "0\t1500\tHallo".
    return fields.size() >= 3 && isAllDigits(fields[0]) && isAllDigits(fields[1]);
}

bool isSubRip(const DraftSource &source)
{
    // A timing line; an arrow in a sentence ("A --> B") is none.
    return std::any_of(source.lines().begin(), source.lines().end(), [](QStringView line) {
        // One such line anywhere is enough. A line such as "[00:01 --> 00:04]" begins with a
        // bracket and so does not count, which leaves it to the plain text format.
        line = line.trimmed();
        return !line.isEmpty() && line[0].isDigit() && line.contains(arrow);
    });
}

// Works on blocks of lines separated by blank ones. Each block is a cue, WebVTT metadata, the
// continuation of the cue before it, or something without a place, which is dropped.
QList<DraftSegment> parseCues(const DraftSource &source, bool webVtt)
{
    const QList<QStringView> &lines = source.lines();
    QList<DraftSegment> segments;
    qsizetype i = 0;
    if (webVtt) {
        while (i < lines.size() && !isBlank(lines[i]))
            ++i; // the header and the text after it
    }
    bool afterCue = false;
    while (i < lines.size()) {
        while (i < lines.size() && isBlank(lines[i]))
            ++i;
        const qsizetype blockStart = i;
        while (i < lines.size() && !isBlank(lines[i]))
            ++i;
        // Only blank lines were left, so the text is at its end.
        if (blockStart == i)
            break;
        if (webVtt && isVttMetadataBlock(lines[blockStart]))
            continue;
        // The timing line comes first, or after a cue's number or identifier.
        qsizetype timing = -1;
        // Only the first two lines of a block can hold the times; an arrow further down belongs to
        // the cue's text.
        if (lines[blockStart].contains(arrow))
            timing = blockStart;
        else if (blockStart + 1 < i && lines[blockStart + 1].contains(arrow))
            timing = blockStart + 1;
        if (timing < 0) {
            // An empty line inside a cue's text: the text goes on.
            if (afterCue)
                segments.last().text += u' ' + cueText(lines.sliced(blockStart, i - blockStart), webVtt);
            continue;
        }
        afterCue = appendCue(segments, cueTimes(source, timing), lines.sliced(timing + 1, i - timing - 1), webVtt);
    }
    return segments;
}

QList<DraftSegment> parseTabSeparated(const DraftSource &source)
{
    const QList<QStringView> &lines = source.lines();
    QList<DraftSegment> segments;
    const qsizetype first = firstNonBlankLine(source);
    // Without any text first is -1 and the loop does not start, so the result is an empty list.
    for (qsizetype i = first; i >= 0 && i < lines.size(); ++i) {
        const QStringView line = lines[i];
        if (isBlank(line))
            continue;
        if (i == first && line.trimmed().startsWith(QLatin1StringView("start"), Qt::CaseInsensitive))
            continue;
        const QList<QStringView> fields = line.split(u'\t');
        if (fields.size() < 3)
            source.refuse(i, QStringLiteral("Anfang, Ende und Text müssen durch Tabulatoren getrennt sein"));
        bool isNumber = false;
        const int start = fields[0].trimmed().toInt(&isNumber);
        if (!isNumber || start < 0)
            source.refuse(i, notATime(fields[0]));
        // Tabs beyond the second belong to the text and become spaces: "Ja\tNein" is read as "Ja
        // Nein".
        QStringList text;
        for (qsizetype field = 2; field < fields.size(); ++field)
            text.append(fields[field].toString());
        DraftSegment segment{start, QString(), text.join(u' ')};
        const int end = fields[1].trimmed().toInt(&isNumber);
        // A start that is no number refuses the draft, but an end that is unreadable or before the
        // start only leaves the segment without one, marked by -1.
        segment.endMs = isNumber && end >= start ? end : -1;
        segments.append(segment);
    }
    return segments;
}

namespace {

// Seconds in JSON as milliseconds; nothing for what is not a time.
std::optional<int> jsonMs(const QJsonValue &value)
{
    const double seconds = value.toDouble(-1);
    // The upper limit is checked before the conversion, because a double beyond the range of int
    // cannot be converted to it. Below the limit even the rounded value fits.
    if (!value.isDouble() || seconds < 0 || seconds >= std::numeric_limits<int>::max() / 1000.0)
        return std::nullopt;
    return int(std::lround(seconds * 1000));
}

// The words of a segment, as recognition tools write them: "word" or "text", "start", "end", and
// "probability" or "score"; a word without both times is left out.
QList<TimedWord> jsonWords(const QJsonArray &array)
{
    QList<TimedWord> words;
    for (const QJsonValue &value : array) {
        // An entry that is no object gives an empty one here; it has no times and is skipped
        // below.
        const QJsonObject object = value.toObject();
        const std::optional<int> start = jsonMs(object.value(QLatin1StringView("start")));
        const std::optional<int> end = jsonMs(object.value(QLatin1StringView("end")));
        QString text = object.value(QLatin1StringView("word")).toString();
        if (text.isEmpty())
            text = object.value(QLatin1StringView("text")).toString();
        if (!start || !end || text.trimmed().isEmpty())
            continue;
        TimedWord word{text.trimmed(), *start, *end, std::nullopt};
        // When both keys hold a number, "score" wins, since it is read last.
        for (const char *key : {"probability", "score"}) {
            if (const QJsonValue probability = object.value(QLatin1StringView(key)); probability.isDouble())
                word.probability = probability.toDouble();
        }
        words.append(word);
    }
    return words;
}

} // namespace

QList<DraftSegment> parseJson(const DraftSource &source)
{
    const QByteArray utf8 = source.text().toUtf8();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(utf8, &error);
    if (error.error != QJsonParseError::NoError)
        source.refuse(jsonLine(utf8, error.offset), QStringLiteral("ungültiges JSON"));
    // The list may be the whole document or stand under "segments". If that key is missing the
    // value is undefined, which the next test refuses.
    const QJsonValue segmentsValue = document.isArray() ? QJsonValue(document.array())
                                                        : document.object().value(QLatin1StringView("segments"));
    if (!segmentsValue.isArray())
        source.refuse(QStringLiteral("keine Liste „segments“ gefunden"));
    QList<DraftSegment> segments;
    const QJsonArray array = segmentsValue.toArray();
    for (qsizetype k = 0; k < array.size(); ++k) {
        const QJsonObject object = array[k].toObject();
        const QJsonValue start = object.value(QLatin1StringView("start"));
        const double seconds = start.toDouble(-1);
        // The parsed values no longer know their line, so the message names the segment, counted
        // from one.
        if (!start.isDouble() || seconds < 0 || seconds >= std::numeric_limits<int>::max() / 1000.0)
            source.refuse(QStringLiteral("Abschnitt %1 hat keine gültige Anfangszeit „start“").arg(k + 1));
        DraftSegment segment{int(std::lround(seconds * 1000)), object.value(QLatin1StringView("speaker")).toString(),
                             object.value(QLatin1StringView("text")).toString()};
        segment.endMs = jsonMs(object.value(QLatin1StringView("end"))).value_or(-1);
        segment.words = jsonWords(object.value(QLatin1StringView("words")).toArray());
        segments.append(segment);
    }
    return segments;
}

bool startsWithBracketedTime(QStringView line)
{
    // Tests the shape alone; parseTimestampedText still refuses "[1:xx]". In "[12] Ja: nein" the
    // bracket closes before the colon, so this is text.
    return line.size() > 2 && line[0] == u'[' && line[1].isDigit() && line.indexOf(u':') > 0
           && line.indexOf(u']') > line.indexOf(u':');
}

QList<DraftSegment> parseTimestampedText(const DraftSource &source)
{
    const QList<QStringView> &lines = source.lines();
    QList<DraftSegment> segments;
    bool blankBefore = false; // a timed line after it opens a paragraph; an untimed one goes on the last
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QStringView line = lines[i].trimmed();
        if (line.isEmpty()) {
            // Blank lines before the first segment do not count: there is nothing yet for a
            // paragraph to be separated from.
            blankBefore = !segments.isEmpty();
            continue;
        }
        std::optional<int> start;
        QStringView text = line;
        if (startsWithBracketedTime(line)) {
            const qsizetype close = line.indexOf(u']');
            const QStringView inner = line.sliced(1, close - 1);
            const qsizetype at = inner.indexOf(arrow);
            const QStringView startText = (at < 0 ? inner : inner.first(at)).trimmed();
            start = parseClockTime(startText);
            if (!start)
                source.refuse(i, notATime(startText));
            // The end is optional, but once there is an arrow a readable time must follow it.
            if (at >= 0 && !parseClockTime(inner.sliced(at + arrow.size()).trimmed()))
                source.refuse(i, notATime(inner.sliced(at + arrow.size()).trimmed()));
            text = line.sliced(close + 1);
        } else if (const std::optional<TimeMark> mark = timeMarkAt(line, 0)) {
            start = mark->ms;
            text = line.sliced(mark->length);
        }
        if (start) {
            segments.append({*start, QString(), text.trimmed().toString()});
            segments.last().opensParagraph = blankBefore;
            blankBefore = false;
        } else if (segments.isEmpty()) {
            // Text before the first time is kept in a segment whose start is -1, so readers of the
            // list must expect a start without a time.
            segments.append({-1, QString(), line.toString()});
        } else {
            segments.last().text += u' ' + line.toString();
            blankBefore = false;
        }
    }
    return segments;
}

namespace {
bool holdsAnything(const DraftSource &)
{
    return true;
}

bool namesStart(const DraftSource &head)
{
    // Searches the text without parsing it, so it also works on JSON that is cut off.
    return head.text().contains(QLatin1StringView("\"start\""));
}

bool hasBracketedTime(const DraftSource &head)
{
    return std::any_of(head.lines().begin(), head.lines().end(),
                       [](QStringView line) { return startsWithBracketedTime(line.trimmed()); });
}

// The order matters because the first match wins. WebVTT cues usually pass isSubRip as well, so
// "vtt" must stand before "srt". "txt" accepts everything and must stay last.
const DraftFormat formats[] = {
    {QLatin1StringView("vtt"), true, 1, isWebVtt, nullptr,
     [](const DraftSource &source) { return parseCues(source, true); }},
    {QLatin1StringView("json"), true, 3, isJson, namesStart, parseJson},
    {QLatin1StringView("tsv"), true, 2, isTabSeparated, nullptr, parseTabSeparated},
    {QLatin1StringView("srt"), true, 0, isSubRip, nullptr,
     [](const DraftSource &source) { return parseCues(source, false); }},
    {QLatin1StringView("txt"), false, 4, holdsAnything, hasBracketedTime, parseTimestampedText},
};
} // namespace

std::span<const DraftFormat> draftFormats()
{
    return formats;
}

const DraftFormat &draftFormatOf(const DraftSource &source)
{
    // The result can be dereferenced without a check because holdsAnything accepts every source.
    // The reference stays valid, as the table lasts as long as the program.
    return *std::find_if(std::begin(formats), std::end(formats),
                         [&](const DraftFormat &format) { return format.holds(source); });
}
