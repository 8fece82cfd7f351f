#pragma once

#include <QTextFormat>

// The properties of the character format that hold the timing layer and the unsure words: shared by the
// layer, the unsure words and the keeping of both, which reads and writes them in one pass. Far from Qt's
// own user properties of other programs' documents.
namespace TimingProperty {
enum : int {
    SegmentStart = QTextFormat::UserProperty + 0x5401,
    SegmentEnd,
    WordStart,
    WordEnd,
    // The word as it was recognised, on the characters of an unsure word.
    RecognisedAs = QTextFormat::UserProperty + 0x5410,
};
} // namespace TimingProperty
