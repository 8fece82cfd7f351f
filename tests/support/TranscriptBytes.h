#pragma once

#include <QByteArray>

// Every byte value but CR and LF, in order: one line that a transcript file must carry unchanged.
inline QByteArray allBytesExceptBreaks()
{
    QByteArray bytes;
    for (int value = 0; value < 256; ++value) {
        if (value != '\r' && value != '\n')
            bytes.append(char(value));
    }
    return bytes;
}
