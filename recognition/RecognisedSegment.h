#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

#include <optional>

// What the recogniser found in a stretch of the recording: its text, each word with its times and how
// sure the recogniser was of it, and the speaker where speakers were told apart. Times in seconds from
// the recording's start.
struct RecognisedWord {
    QString text;
    double start = 0;
    double end = 0;
    double probability = 0; // 0 … 1
};

struct RecognisedSegment {
    double start = 0;
    double end = 0;
    QString text;
    QList<RecognisedWord> words;
    std::optional<int> speaker; // 0 the first speaker heard, 1 the second, …

    // Where the segment's speech ends: its last word's end, or the segment's own without words.
    double speechEnd() const { return words.isEmpty() ? end : words.last().end; }
};
Q_DECLARE_METATYPE(RecognisedSegment)
