#pragma once

#include <QList>
#include <QString>

// What bench/trial/interview_drafts.py wrote about its interview: the turns as spoken, where each turn begins
// in the draft's cues, and the words the draft has wrong.
struct Turn {
    int startMs = 0;
    int endMs = 0;
    int speaker = 0;
    QString text;
};
struct TurnChange {
    int turn = 0; // the turn that begins
    int cue = 0;  // in the cue of this index ...
    int word = 0; // ... before its word of this index (0: the cue begins with it)
};
struct WrongWord {
    QString heard;
    QString right;
    int cue = 0; // in the cue of this index, its word of this index
    int at = 0;
};
struct Trial {
    QString folder;
    QList<Turn> turns;
    QList<TurnChange> changes;
    QList<WrongWord> wrong;
    int cues = 0;
};

Trial readTrial(const QString &folder);
// F2's marks against the true turn ends: the table, and the share within 0.5 s. False when the recording's
// loudness profile cannot be made.
bool markRows(const Trial &trial);
// The whole correction job in the real window, once with each draft: the presses, by where they go, per minute
// of audio, and how far the text is from the truth afterwards.
void actionRows(const Trial &trial);
