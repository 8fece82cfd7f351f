/*
 * Builds shell commands and protocol lines with which tests play the recogniser.
 */
#include "support/FakeWorker.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

WorkerCommand fakeWorker(const QString &script)
{
    // After "-c" and the script, sh takes the next argument as $0; the request's arguments follow
    // as $1 onwards.
    return {QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script, QStringLiteral("fake-worker")}};
}

QString segmentLine(double start, const QString &text, int speaker)
{
    QJsonArray words;
    double at = start;
    for (const QString &word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        words.append(QJsonObject{{"w", word}, {"start", at}, {"end", at + 0.8}, {"p", 0.9}});
        at += 1;
    }
    // Words last 0.8 s: "a b" from 2 gives 2 to 2.8 and 3 to 3.8, at ends at 4, and the segment
    // ends at 3.8.
    QJsonObject segment{{"type", "segment"}, {"start", start}, {"end", at - 0.2}, {"text", text}, {"words", words}};
    segment.insert("speaker", speaker >= 0 ? QJsonValue(speaker) : QJsonValue(QJsonValue::Null));
    return QString::fromUtf8(QJsonDocument(segment).toJson(QJsonDocument::Compact));
}

QString echoLine(const QString &line)
{
    QString quoted = line;
    // A quote becomes '\'' (close, escaped quote, reopen).
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QStringLiteral("echo '%1'\n").arg(quoted);
}
