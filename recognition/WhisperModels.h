#pragma once

#include <QList>
#include <QString>

// The three accuracies the user chooses from, each a Whisper model of its own size.
struct WhisperModel {
    QString key;        // remembered in the settings
    QString label;      // "schnell"
    QString name;       // the worker's name for it: "tiny"
    int downloadMb = 0; // what is fetched the first time, roughly
};

const QList<WhisperModel> &whisperModels();
const WhisperModel &defaultWhisperModel();
// The model of key, or the default one for a key not (or no longer) known.
const WhisperModel &whisperModel(const QString &key);

// Whether the model is on this machine already: converted in our cache, or a ready conversion in the
// hub's cache (HF_HUB_CACHE, HF_HOME).
bool isModelPresent(const WhisperModel &model);
