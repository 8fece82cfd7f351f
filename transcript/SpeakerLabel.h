#pragma once

#include <QString>
#include <QStringView>
#include <optional>

// A speaker label opens a paragraph: "I:", "B1:", "Frau K.:", "SPEAKER_00:". It is one to three words
// of letters, digits, ".", "_" or "-", the first beginning with a capital letter, at most 30 characters,
// then a colon followed by a space or the end of the paragraph.
struct SpeakerLabel {
    QString name;     // without the colon
    qsizetype end = 0; // index just after the colon
};

// The label that begins at index `from` of a paragraph, if any.
std::optional<SpeakerLabel> speakerLabelAt(QStringView paragraph, qsizetype from = 0);
