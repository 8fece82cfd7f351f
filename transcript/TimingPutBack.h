#pragma once

#include <QList>
#include <QString>
#include <QTextCharFormat>

#include "transcript/KeptTimings.h"

class QTextDocument;

// Kept timings put back onto a text in two steps: matched to the text and turned into whole formats on any
// thread (`prepareTimings`), then set on the document on its own thread (`applyTimings`), which is all the
// work that has to touch the document: the GUI thread does no lookup, decoding, hashing or building of
// formats.

struct RestoredTimings {
    int segments = 0; // kept
    int found = 0;    // of these, put back
};

// Where each kept segment stands in the text: at its kept place if the text is the one they were kept
// with (its hash, textHash(), is theirs), else found by its own text, after the one found before it; -1
// where it is not found.
QList<int> placeSegments(const QString &text, const QByteArray &hash, const KeptTimings &kept);
// Whether the text holds at least half of the characters of the kept segments, placed as above: a text
// that is theirs, changed since, and not a stranger sharing a few short sentences with them. Nothing kept
// is nobody's.
bool holdsMostOf(const QString &text, const QByteArray &hash, const KeptTimings &kept, qsizetype *placed = nullptr);

struct TimingFormat {
    int from = 0;
    int to = 0;
    QTextCharFormat format;
    bool merged = false; // merged into what is there (an unsure word's mark), else set whole
};

struct PreparedTimings {
    QString text;                // the text they were matched to
    QList<TimingFormat> formats; // in the order they are set: a segment, then each of its words
    RestoredTimings restored;
};

PreparedTimings prepareTimings(QString text, const KeptTimings &kept);

// Whether the formats go into the last step of the undo history (the load they belong to) or form a step
// of their own (the text was edited after the load).
enum class UndoStep { JoinLast, OwnStep };
RestoredTimings applyTimings(QTextDocument &document, const PreparedTimings &prepared,
                             UndoStep step = UndoStep::JoinLast);

// Both steps at once on the document's thread, part of its last edit block (the load).
RestoredTimings putBackTimings(QTextDocument &document, const KeptTimings &kept);
