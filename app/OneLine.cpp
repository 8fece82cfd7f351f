/*
 * Turns line breaks of several kinds into one visible sign.
 */
#include "app/OneLine.h"

QString oneLine(QString text)
{
    static const QString lineBreakSign = QStringLiteral("\u23CE");
    // Pairs go first, or the loop below would turn each into two signs.
    text.replace(QStringLiteral("\r\n"), lineBreakSign);
    for (const QChar lineBreak : {QChar(u'\n'), QChar(u'\r'), QChar(u'\v'), QChar(u'\f'), QChar(0x0085), QChar(0x2028),
                                  QChar(0x2029)})
        text.replace(lineBreak, lineBreakSign);
    return text;
}
