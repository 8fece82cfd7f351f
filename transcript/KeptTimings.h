#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <optional>

#include "transcript/TimingLayer.h"
#include "transcript/UnsureWords.h"

class QTextDocument;

// A text's timing layer taken out of its document, to be kept beside the transcript elsewhere, and put
// back at the next open (TimingPutBack.h). Taking touches the document and runs on its thread, in one pass;
// completing, encoding and decoding run on any thread.

struct KeptSegment {
    TimedSpan span;           // where it stands in the text
    QList<TimedSpan> words;   // positions in the text
    QList<UnsureSpan> unsure; // the unsure words still as recognised
    QString text;             // its own text, by which it is found in a text changed elsewhere
};

struct KeptTimings {
    QString transcriptPath; // the file they were kept for
    QByteArray textHash;    // of the text they lie under
    QByteArray textKey;     // textKey() of that text
    QList<KeptSegment> segments;
};

// The hash of a text that tells whether timings were kept with it (SHA-256, hex).
QByteArray textHash(const QString &text);
// A short key of a text, from its length and its beginning: what names the timings kept with it, cheap to
// draw however long the text, so that a text without any costs no hash of all of it.
QByteArray textKey(const QString &text);

// The layer as it stands, with the text: what must be read from the document, and no more.
struct TimingSnapshot {
    QString text;
    QList<KeptSegment> segments; // without their text
};
TimingSnapshot takeTimings(const QTextDocument &document);
// The snapshot with each segment's text and the text's hash, for keeping.
KeptTimings completeTimings(const TimingSnapshot &snapshot, const QString &transcriptPath);

QByteArray encodeTimings(const KeptTimings &kept);
// Nothing for bytes that are not kept timings of this program, or damaged ones.
std::optional<KeptTimings> decodeTimings(QByteArrayView bytes);
// From the first bytes of kept timings: the transcript and the text they were kept for (kTimingsHeadBytes
// are enough), and the segments that these bytes hold whole.
std::optional<KeptTimings> decodeTimingsHead(QByteArrayView head);
// The transcript they were kept for, from the first bytes alone (kTimingsHeadBytes are enough).
std::optional<QString> keptTranscriptPath(QByteArrayView head);
constexpr qsizetype kTimingsHeadBytes = 20 * 1024;
