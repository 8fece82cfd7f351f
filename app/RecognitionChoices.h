#pragma once

#include <QString>

#include "recognition/WhisperModels.h"

// What "Entwurf erkennen…" asks, remembered between runs.
struct RecognitionChoices {
    QString accuracy = defaultWhisperModel().key; // a WhisperModel's key
    QString modelFolder;                          // a folder chosen instead, when not empty
    QString language = QStringLiteral("de");      // a language code, or "auto"
    bool speakers = true;
    int speakerCount = 0;                         // 0: automatically
    bool operator==(const RecognitionChoices &) const = default;
};
