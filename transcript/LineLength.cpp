/*
 * One pass over the text finds the first line beyond longestLine, and requireLayableLines() turns
 * that finding into the German refusal it throws; a text whose lines all fit passes without
 * effect.
 */
#include "transcript/LineLength.h"

#include "core/Failure.h"

#include <QFileInfo>
#include <QLocale>

namespace {

bool endsParagraph(char16_t c)
{
    return c == u'\n' || c == u'\r' || c == u'\u2029';
}

QString germanNumber(qsizetype number)
{
    // A fixed locale, so that 600000 reads "600.000" whatever the system's language.
    return QLocale(QLocale::German, QLocale::Germany).toString(number);
}

} // namespace

std::optional<OverlongLine> findOverlongLine(QStringView text)
{
    const char16_t *const begin = text.utf16();
    const char16_t *const end = begin + text.size();
    qsizetype line = 1;
    const char16_t *lineStart = begin;
    for (const char16_t *p = begin; p != end; ++p) {
        if (!endsParagraph(*p))
            continue;
        // The break itself is not counted, and a line of exactly longestLine characters still
        // passes.
        if (p - lineStart > longestLine)
            return OverlongLine{line, p - lineStart};
        if (*p == u'\r' && p + 1 != end && p[1] == u'\n')
            ++p;
        ++line;
        lineStart = p + 1;
    }
    // The last line has no break to trigger the check inside the loop.
    if (end - lineStart > longestLine)
        return OverlongLine{line, end - lineStart};
    return std::nullopt;
}

QString describeOverlongLine(const OverlongLine &line)
{
    return QStringLiteral("Zeile %1 hat %2 Zeichen; eine Zeile darf höchstens %3 Zeichen lang sein.")
        .arg(germanNumber(line.line), germanNumber(line.characters), germanNumber(longestLine));
}

void requireLayableLines(QStringView text, const QString &path)
{
    if (const std::optional<OverlongLine> line = findOverlongLine(text)) {
        throw Failure(QStringLiteral("„%1“ kann nicht geladen werden: %2")
                          .arg(QFileInfo(path).fileName(), describeOverlongLine(*line)));
    }
}
