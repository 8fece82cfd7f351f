/*
 * Reads one line of JSON into the matching alternative of Any. parse() checks that the line is an
 * object and hands it to ofType(), which picks the reader by the "type" field. The small readers
 * at the top check each field's kind and range and throw Failure, so a value that is returned has
 * passed these checks, and no half-read segment gets out.
 */
#include "recognition/WorkerLines.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include "core/Failure.h"

namespace WorkerLine {
namespace {

QJsonValue field(const QJsonObject &object, const char *name, QJsonValue::Type type)
{
    // An absent key gives a value of type Undefined, so one comparison refuses both an absent
    // field and one of the wrong kind, null included.
    const QJsonValue value = object.value(QLatin1String(name));
    if (value.type() != type)
        throw Failure(QStringLiteral("das Feld „%1“ fehlt oder hat die falsche Art").arg(QLatin1String(name)));
    return value;
}

double seconds(const QJsonObject &object, const char *name)
{
    const double value = field(object, name, QJsonValue::Double).toDouble();
    // Written as a negation so that NaN, for which every comparison is false, would be refused
    // along with negative numbers.
    if (!(value >= 0))
        throw Failure(QStringLiteral("das Feld „%1“ ist keine Zeit").arg(QLatin1String(name)));
    return value;
}

QString text(const QJsonObject &object, const char *name)
{
    return field(object, name, QJsonValue::String).toString();
}

RecognisedWord word(const QJsonValue &value)
{
    if (!value.isObject())
        throw Failure(QStringLiteral("ein Wort ist kein Objekt"));
    const QJsonObject object = value.toObject();
    RecognisedWord result{text(object, "w"), seconds(object, "start"), seconds(object, "end"),
                          field(object, "p", QJsonValue::Double).toDouble()};
    // A word may have no length (end equal to start), and 0 and 1 are both valid probabilities.
    // Its times are not compared with those of the segment.
    if (result.end < result.start || result.probability < 0 || result.probability > 1)
        throw Failure(QStringLiteral("das Wort „%1“ hat unmögliche Zeiten oder Wahrscheinlichkeit").arg(result.text));
    return result;
}

RecognisedSegment segment(const QJsonObject &object)
{
    RecognisedSegment result;
    result.start = seconds(object, "start");
    result.end = seconds(object, "end");
    result.text = text(object, "text");
    if (result.end < result.start)
        throw Failure(QStringLiteral("der Abschnitt endet vor seinem Anfang"));
    for (const QJsonValue &value : field(object, "words", QJsonValue::Array).toArray())
        result.words.append(word(value));
    // Absent or null means no speaker is known and leaves the optional empty. toInt(-1) gives -1
    // for a number that is not whole, so 1.5 is refused just as -1 is, while 0 is a valid speaker.
    const QJsonValue speaker = object.value(QLatin1String("speaker"));
    if (speaker.isDouble() && speaker.toInt(-1) >= 0)
        result.speaker = speaker.toInt();
    else if (!speaker.isNull() && !speaker.isUndefined())
        throw Failure(QStringLiteral("das Feld „speaker“ ist keine Nummer"));
    return result;
}

Any ofType(const QString &type, const QJsonObject &object)
{
    if (type == QLatin1String("segment"))
        return segment(object);
    if (type == QLatin1String("progress"))
        return Progress{seconds(object, "done"), seconds(object, "total")};
    // seconds() serves here only as the check for a number not below zero; the cast then drops any
    // fraction.
    if (type == QLatin1String("download"))
        return Download{text(object, "model"), qint64(seconds(object, "done")), qint64(seconds(object, "total"))};
    if (type == QLatin1String("status"))
        return Status{text(object, "text")};
    if (type == QLatin1String("notice"))
        return Notice{text(object, "message")};
    // The language may be absent: toString() then gives an empty string, where text() would throw.
    if (type == QLatin1String("done"))
        return Done{seconds(object, "duration"), object.value(QLatin1String("language")).toString()};
    if (type == QLatin1String("error"))
        return Error{text(object, "message")};
    // Unknown types do not throw, so a worker that prints additional kinds of line can still be
    // used.
    return Status{};
}

} // namespace

Any parse(QByteArrayView line)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw Failure(QStringLiteral("kein JSON-Objekt"));
    const QJsonObject object = document.object();
    return ofType(text(object, "type"), object);
}

} // namespace WorkerLine
