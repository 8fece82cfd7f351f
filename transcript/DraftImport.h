#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

class QTextDocument;

#include "transcript/TimedSegments.h"

// Machine drafts from speech recognition, turned into transcript text that a person corrects while
// listening. Read by content, whatever the file is called: SubRip (.srt), WebVTT (.vtt), the
// tab-separated "start end text" table in milliseconds (.tsv), JSON segments in seconds (.json, an
// object with "segments" or a bare array), and plain text whose lines begin with "[hh:mm:ss.mmm]",
// "[mm:ss.mmm --> mm:ss.mmm]" or a time mark "#hh:mm:ss-z#".

// The largest draft that is read: far beyond any recognised interview.
constexpr qsizetype draftSizeLimit = qsizetype(50) * 1024 * 1024;

// The transcript text of a draft, line breaks as CR LF (as readTranscript() gives them): each segment's
// start as a time mark right before its text; consecutive segments of one speaker form one paragraph
// that begins with the speaker's label ("S1: #00:00:01-0# Hallo. #00:00:03-5# Wie geht's?"), paragraphs
// separated by an empty line; without any speaker each segment is a line of its own. Generic labels
// ("SPEAKER_00", "S01", "Speaker 2") become "S1", "S2", ... in order of first appearance; names stay.
// Throws Failure naming the file (and the line, where there is one) for a time that does not parse,
// binary or oversized input, or a file without any timed segment. No side effects.
QString importDraft(QByteArrayView bytes, const QString &fileName);

// The two forms a draft comes in as. Turns, as a transcript is written: with speakers, one paragraph per turn
// beginning with its label; without, a paragraph wherever the draft pauses for 2 s or more or has one of its
// own (a blank line before a timed line of a text draft); each closed by
// the mark of where its last segment ends, the segments' times kept under the text rather than as marks.
// MarkEverySegment: every segment's start as a mark before it, as importDraft() writes it, for subtitles.
enum class DraftShape { Turns, MarkEverySegment };

// A segment's times and where its text stands in the text area once the draft's text fills it.
struct PlacedTiming {
    int position = 0;
    int length = 0;
    TimedSegment segment;
};
struct DraftText {
    QString text; // line breaks as CR LF
    QList<PlacedTiming> timings;
};
DraftText importDraftAs(QByteArrayView bytes, const QString &fileName, DraftShape shape);
DraftText importDraftFileAs(const QString &path, DraftShape shape);
// Puts the times under the text that the draft's text has become, part of its last edit block (the load),
// so that one undo takes both.
void attachDraftTimings(QTextDocument &document, const QList<PlacedTiming> &timings);
// The draft's text (its line breaks as the text area has them) and its times put at the start of a
// document in one edit block, so that one undo takes both. The window loads a draft gradually instead.
void loadDraft(QTextDocument &document, const DraftText &draft);

// importDraft() for a file, read with readSmallFile(): a larger file is refused before it is read whole, a
// text with a line too long for the text area as requireLayableLines() (LineLength.h) says.
QString importDraftFile(const QString &path);

// Whether a file arriving without a dialog (dropped, on the command line) is a draft rather than a
// recording or a transcript, from its first bytes: a draft's ending (.srt, .vtt, .tsv, .json) on text,
// or text in one of the draft forms. A transcript with our own time marks is no draft.
bool looksLikeDraft(QByteArrayView head, const QString &fileName);

// looksLikeDraft() for a file given without a dialog (command line, drop): reads its first bytes; never
// a pipe or a device, whose reading could wait forever. False for a file that cannot be read.
bool isDraftFile(const QString &path);

// The names a draft's file has, "*.srt" and so on, for the open dialog's filter.
QStringList draftFilePatterns();

