/*
 * Checks and normalises the speaker labels a user enters, and finds the label at the start of a
 * transcript paragraph. Both directions produce the same form, the trimmed name directly followed
 * by one colon, so labels from either side can be compared as plain strings. The limits on length,
 * colons and "#" must therefore stay in step between checking and finding, or a listed label would
 * no longer be recognised in the text.
 */
#include "transcript/Speakers.h"

#include "core/Failure.h"

#include <algorithm>

namespace {

constexpr QChar colon(u':');
constexpr QChar markSign(u'#');

bool breaksLine(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

} // namespace

SpeakerList::SpeakerList() : m_labels{QStringLiteral("I:"), QStringLiteral("B:")} {}

SpeakerList::SpeakerList(const QStringList &labels)
{
    // The code that picks the next speaker takes label 0 and computes a remainder by count(), so a
    // list must never be empty.
    if (labels.isEmpty())
        throw Failure(QStringLiteral("Es muss mindestens ein Sprecher eingetragen sein."));
    if (labels.size() > maxCount)
        throw Failure(QStringLiteral("Es können höchstens %1 Sprecher eingetragen werden, einer für jede der "
                                     "Tasten Strg+1 bis Strg+%1.")
                          .arg(maxCount));
    for (const QString &text : labels) {
        const QString label = checkedLabel(text);
        // Compared after normalising, so "B:" and "B :" are duplicates, while "b:" and "B:" are
        // two speakers.
        if (m_labels.contains(label))
            throw Failure(QStringLiteral("Das Sprecherkürzel \"%1\" ist doppelt eingetragen; jeder Sprecher "
                                         "braucht ein eigenes.")
                              .arg(label));
        m_labels.append(label);
    }
}

SpeakerList SpeakerList::fromStored(const QStringList &stored)
{
    try {
        return SpeakerList(stored);
    } catch (const Failure &) {
        // One invalid label discards the whole stored list, including its valid labels.
        return SpeakerList();
    }
}

QString SpeakerList::checkedLabel(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        throw Failure(QStringLiteral("Ein Sprecherkürzel darf nicht leer sein."));
    if (std::any_of(trimmed.begin(), trimmed.end(), breaksLine))
        throw Failure(QStringLiteral("Das Sprecherkürzel \"%1\" darf keinen Zeilenumbruch enthalten.")
                          .arg(QString(trimmed).replace(QLatin1Char('\n'), QLatin1Char(' '))));
    if (!trimmed.endsWith(colon))
        throw Failure(QStringLiteral("Das Sprecherkürzel \"%1\" muss mit einem Doppelpunkt enden, etwa \"B:\".")
                          .arg(trimmed));
    // Analysis tools take the text before the first colon as the name, and tolerate spaces before the colon.
    const QString name = trimmed.chopped(1).trimmed();
    if (name.isEmpty())
        throw Failure(QStringLiteral("Das Sprecherkürzel \"%1\" braucht vor dem Doppelpunkt einen Namen, etwa "
                                     "\"B:\".")
                          .arg(trimmed));
    // turnLabelOf() cuts at the first colon, so "A:B:" would be found in a paragraph as "A:" and
    // never match its entry.
    if (name.contains(colon))
        throw Failure(QStringLiteral("Das Sprecherkürzel \"%1\" darf nur einen Doppelpunkt enthalten, den am "
                                     "Ende.")
                          .arg(trimmed));
    if (name.contains(markSign))
        throw Failure(QStringLiteral("Das Sprecherkürzel \"%1\" darf kein \"#\" enthalten, denn damit beginnen "
                                     "Zeitmarken.")
                          .arg(trimmed));
    if (name.size() > maxNameLength)
        throw Failure(QStringLiteral("Das Sprecherkürzel \"%1\" ist zu lang: Vor dem Doppelpunkt sind höchstens "
                                     "%2 Zeichen möglich.")
                          .arg(trimmed)
                          .arg(maxNameLength));
    return name + colon;
}

std::optional<TurnLabel> turnLabelOf(QStringView paragraph)
{
    // For "  B : ja" the colon is at 4, giving the label "B:" and end 5, counted in the untrimmed
    // paragraph. A short sentence such as "Er sagte: nein" yields a label too.
    const qsizetype at = paragraph.indexOf(colon);
    if (at < 0)
        return std::nullopt;
    const QStringView name = paragraph.first(at).trimmed();
    // In "#00:01" the text before the first colon is "#00", which the "#" test rejects.
    if (name.isEmpty() || name.size() > SpeakerList::maxNameLength || name.contains(markSign))
        return std::nullopt;
    return TurnLabel{name.toString() + colon, at + 1};
}

TurnStart turnStart(QStringView paragraph, const SpeakerList &speakers)
{
    const std::optional<TurnLabel> found = turnLabelOf(paragraph);
    if (!found)
        return TurnStart::None;
    return speakers.labels().contains(found->label) ? TurnStart::Listed : TurnStart::TypedByHand;
}
