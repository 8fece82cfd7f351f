#include "core/SystemErrorText.h"

#include <cstring>

namespace {

// strerror_r comes in a GNU and an XSI flavour; whichever the C library declares picks its overload.
[[maybe_unused]] const char *errorTextFrom(const char *result, const char *)
{
    return result;
}

[[maybe_unused]] const char *errorTextFrom(int result, const char *buffer)
{
    return result == 0 ? buffer : nullptr;
}

} // namespace

QString systemErrorText(int errorNumber)
{
    char buffer[256] = {};
    const char *text = errorTextFrom(strerror_r(errorNumber, buffer, sizeof buffer), buffer);
    if (!text)
        return QStringLiteral("Systemfehler %1").arg(errorNumber);
    return trimmedSystemText(QString::fromLocal8Bit(text));
}

QString trimmedSystemText(QString text)
{
    qsizetype length = text.size();
    while (length > 0 && (text[length - 1] <= u' ' || text[length - 1] == u'.'))
        --length;
    text.truncate(length);
    return text;
}
