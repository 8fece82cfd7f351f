#pragma once

#include <QList>
#include <QString>
#include <optional>

// What a draft or a recogniser knows of when its text was said: segments, and where it has them, words.
// The draft import and speech recognition both hand their results over in this form.
struct TimedWord {
    QString text;
    int startMs = 0;
    int endMs = 0;
    std::optional<double> probability;
};

struct TimedSegment {
    int startMs = 0;
    int endMs = 0;
    QString text;
    std::optional<QString> speaker;
    QList<TimedWord> words;
};
