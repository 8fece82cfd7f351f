#pragma once

#include <QList>
#include <QString>
#include <QStringView>
#include <optional>
#include <span>

#include "transcript/TimedSegments.h"

// The parts of the draft import: the decoded lines of a draft file and a parser per format.

struct DraftSegment {
    int startMs = -1; // -1: text before the first time, which keeps no mark
    QString speaker;  // as the file names it; empty when it names none
    QString text;
    // "Name: " when the speaker was read from the start of the text itself, which may also be words of the
    // text ("Zum Schluss: …"); empty when it came from a voice tag, a field or brackets.
    QString labelInText = {};
    int endMs = -1;              // -1 where the draft gives none
    QList<TimedWord> words = {}; // where the draft has word times (the JSON of recognition tools)
    bool opensParagraph = false; // the draft's own paragraph begins here (a blank line before it in text)
};

// A draft file's text, split into lines, and its name for the messages.
class DraftSource {
public:
    DraftSource(QString text, QString fileName);

    const QList<QStringView> &lines() const { return m_lines; }
    QStringView text() const { return m_text; }
    // refuseDraft() for this file.
    [[noreturn]] void refuse(qsizetype line, const QString &why) const;
    [[noreturn]] void refuse(const QString &why) const;

private:
    QString m_text;
    QString m_fileName;
    QList<QStringView> m_lines;
};

// Throws Failure: "Entwurf „name“, Zeile n: why" (lines counted from 0 here, from 1 in the message), or
// without a line "Entwurf „name“: why".
[[noreturn]] void refuseDraft(const QString &fileName, qsizetype line, const QString &why);
[[noreturn]] void refuseDraft(const QString &fileName, const QString &why);

// "hh:mm:ss.mmm", "h:mm:ss,mmm", "mm:ss.mmm" or "hh:mm:ss": the time in milliseconds.
std::optional<int> parseClockTime(QStringView text);
// "„x“ ist keine Zeitangabe"
QString notATime(QStringView text);

// A label at the start of a segment's text ("SPEAKER_00: ", "[SPEAKER_00]: ", "Frau K.: ") moves into
// the segment's speaker.
void takeSpeakerFromText(DraftSegment &segment);

bool isWebVtt(const DraftSource &source);
bool isJson(const DraftSource &source);
bool isTabSeparated(const DraftSource &source);
bool isSubRip(const DraftSource &source);

// SubRip and WebVTT share the cue layout; WebVTT adds its header, blocks and voice tags.
QList<DraftSegment> parseCues(const DraftSource &source, bool webVtt);
QList<DraftSegment> parseTabSeparated(const DraftSource &source);
QList<DraftSegment> parseJson(const DraftSource &source);
QList<DraftSegment> parseTimestampedText(const DraftSource &source);
// Whether a line begins with a bracketed time, as timestamped text does.
bool startsWithBracketedTime(QStringView line);

// One draft format: the ending its files have, how its content is known and how it is read. Detection,
// reading and the open dialog's filter all go by draftFormats().
struct DraftFormat {
    QLatin1StringView suffix; // without the dot
    bool suffixMeansDraft;    // false for "txt", which transcripts end in too
    int listedAt;             // its place in the open dialog's filter
    bool (*holds)(const DraftSource &source);
    // Whether a file's first bytes that this format holds are a draft; null where holding them is enough.
    bool (*headIsDraft)(const DraftSource &head);
    QList<DraftSegment> (*parse)(const DraftSource &source);
};

// In the order a content is tried: a SubRip timing line also stands in the others; the last, timestamped
// text, holds whatever no other does.
std::span<const DraftFormat> draftFormats();
const DraftFormat &draftFormatOf(const DraftSource &source);
