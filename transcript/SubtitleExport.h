#pragma once

#include <QList>
#include <QString>
#include <QStringView>

class QTextDocument;

// Subtitles from a transcript with time marks: the text between two marks is shown from the first
// mark's time to the second's.

struct SubtitleLine {
    QString speaker; // the label of the paragraph the text belongs to, without ":"; empty: none
    QString text;
};

struct SubtitleCue {
    int startMs = 0;
    int endMs = 0;
    QList<SubtitleLine> lines; // one per speaker change within the cue
};

enum class SubtitleFormat { SubRip, WebVtt };

// How long the text after the last mark is shown at most.
constexpr int lastCueMs = 7000;

// The cues of a transcript (its text as the text area holds it, any line breaks). Text before the first
// mark starts at 0; the text after the last lasts lastCueMs, never past the recording's length
// (recordingMs; 0: unknown), and a cue that would start at or after the end is left out. Marks are
// removed and whitespace collapsed; cues without text are dropped. A paragraph's leading speaker label
// as turnLabelOf() reads it ("I:", "B1:", "Frau K.:", also after the paragraph's first marks), followed
// by a space, becomes the speaker of its text.
QList<SubtitleCue> subtitleCues(QStringView transcript, int recordingMs = 0);

// The cues of a text with timings under it (see TimingLayer): one per timed segment, from its start to its
// end, its text without the paragraph's label and without marks; neighbouring parts with the same times
// (a segment broken into paragraphs) are one cue. Text outside every segment, typed later, is shown with
// the segment before it (before the first: with the first), with no time of its own. A text without
// timings gives its marks' cues, as above. The same limits by the recording's length apply.
QList<SubtitleCue> subtitleCues(const QTextDocument &document, int recordingMs = 0);

// WebVTT for a name ending in ".vtt" (in any case), SubRip otherwise.
SubtitleFormat subtitleFormatFor(const QString &fileName);

// The subtitle file's text, line breaks as CR LF: SubRip keeps a speaker as "B1: " at the start of each
// of its lines, WebVTT makes it a voice tag "<v B1>".
QString subtitleText(const QList<SubtitleCue> &cues, SubtitleFormat format);

// Both steps, for the file the user chose; saved with writeTranscript(path, text, TranscriptEncoding::Utf8).
QString exportSubtitles(QStringView transcript, const QString &fileName, int recordingMs = 0);
QString exportSubtitles(const QTextDocument &document, const QString &fileName, int recordingMs = 0);
