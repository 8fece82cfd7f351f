#pragma once

#include <optional>

#include "transcript/Speakers.h"
#include "transcript/TimingLayer.h"

class QTextCursor;
class QTextDocument;

// Speaker turns over a draft's timings (TimingLayer.h).

// F2 where the text has times: the turn is closed with the mark of where its words before the caret end
// (the end of the last word, else of the segment), and a segment the caret lies inside is split there, its
// second part the new speaker's. Elsewhere the mark of fallbackMarkMs, as changeSpeaker() does. One step.
void changeSpeakerAtTimings(QTextCursor &caret, const SpeakerList &speakers, std::optional<int> speakerIndex,
                            std::optional<int> fallbackMarkMs, const PauseNear &pauseNear = {});

// Where the timed words (else the segments) before the position in its paragraph end: the mark of a turn
// or paragraph closed there. Nothing where the paragraph has no times before it.
std::optional<int> timedEndBefore(const QTextDocument &document, int position);

// The start of the first segment that begins after ms, or of the last one that begins before it: the
// segment steps. Nothing when the text has no timings.
std::optional<int> segmentStartAfter(const QTextDocument &document, int ms);
std::optional<int> segmentStartBefore(const QTextDocument &document, int ms);

// "Loop an Segment anpassen": the stretch that covers the first segment that begins after fromMs (or the last
// before it), from its start less the overlap, at least 2 s and at most 15 s long. Stepping goes on from the
// segment the loop was fitted to; going forward, the segments that begin after fromMs and lie before
// heardEndMs, heard with it (its parts, once F2 split it), are passed over.
struct SegmentStretch {
    int startMs = 0;
    int lengthMs = 0;
    int segmentStartMs = 0; // where the next step goes on from
    int heardEndMs = 0;     // the segment's end, or the stretch's where that comes first
};
std::optional<SegmentStretch> segmentStretch(const QTextDocument &document, int fromMs, bool forward, int overlapMs,
                                             int heardEndMs = -1);
