#include "transcript/LineLength.h"

#include "core/Failure.h"

#include <QFileInfo>
#include <QLocale>

namespace {

bool endsParagraph(char16_t c)
{
    return c == u'\n' || c == u'\r' || c == u'\u2029';
}

[[noreturn]] void refuseLine(const QString &path, qsizetype line, qsizetype characters)
{
    const QLocale german(QLocale::German, QLocale::Germany);
    throw Failure(QStringLiteral("„%1“ kann nicht geladen werden: Zeile %2 hat %3 Zeichen; eine Zeile darf höchstens "
                                 "%4 Zeichen lang sein.")
                      .arg(QFileInfo(path).fileName(), german.toString(line), german.toString(characters),
                           german.toString(longestLine)));
}

} // namespace

void requireLayableLines(QStringView text, const QString &path)
{
    const char16_t *const begin = text.utf16();
    const char16_t *const end = begin + text.size();
    qsizetype line = 1;
    const char16_t *lineStart = begin;
    for (const char16_t *p = begin; p != end; ++p) {
        if (!endsParagraph(*p))
            continue;
        if (p - lineStart > longestLine)
            refuseLine(path, line, p - lineStart);
        if (*p == u'\r' && p + 1 != end && p[1] == u'\n')
            ++p;
        ++line;
        lineStart = p + 1;
    }
    if (end - lineStart > longestLine)
        refuseLine(path, line, end - lineStart);
}
