#include "recognition/WhisperModels.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

const QList<WhisperModel> &whisperModels()
{
    // Sizes of OpenAI's checkpoints, which are fetched where the ready conversions (half as large) are not.
    static const QList<WhisperModel> models{
        {QStringLiteral("schnell"), QStringLiteral("schnell"), QStringLiteral("tiny"), 151},
        {QStringLiteral("ausgewogen"), QStringLiteral("ausgewogen"), QStringLiteral("base"), 290},
        {QStringLiteral("genau"), QStringLiteral("genau"), QStringLiteral("small"), 967},
    };
    return models;
}

// small: on two cores it still recognises 2.5 times faster than real time, so the draft keeps ahead of
// the correction, with a sixth of base's word errors (docs/performance.md).
const WhisperModel &defaultWhisperModel()
{
    return whisperModels().at(2);
}

const WhisperModel &whisperModel(const QString &key)
{
    for (const WhisperModel &model : whisperModels())
        if (model.key == key)
            return model;
    return defaultWhisperModel();
}

namespace {

QString hubCache()
{
    const QString hubCache = qEnvironmentVariable("HF_HUB_CACHE");
    if (!hubCache.isEmpty())
        return hubCache;
    QString home = qEnvironmentVariable("HF_HOME");
    if (home.isEmpty())
        home = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/huggingface");
    return home + QStringLiteral("/hub");
}

bool holdsModel(const QString &folder)
{
    return QFileInfo::exists(folder + QStringLiteral("/model.bin"))
        && QFileInfo::exists(folder + QStringLiteral("/config.json"))
        && QFileInfo::exists(folder + QStringLiteral("/tokenizer.json"));
}

} // namespace

bool isModelPresent(const WhisperModel &model)
{
    const QString converted = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
                            + QStringLiteral("/hearback/models/whisper-") + model.name;
    if (holdsModel(converted))
        return true;
    const QDir snapshots(hubCache() + QStringLiteral("/models--Systran--faster-whisper-") + model.name
                         + QStringLiteral("/snapshots"));
    for (const QString &snapshot : snapshots.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (holdsModel(snapshots.filePath(snapshot)))
            return true;
    return false;
}
