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

// Every byte value in order, as a file may hold them ...
inline QByteArray everyByte()
{
    QByteArray bytes;
    for (int value = 0; value < 256; ++value)
        bytes.append(char(value));
    return bytes;
}

// ... and as it is saved back: LF and CR are both lone breaks there, each written as CR LF.
inline QByteArray everyByteNormalised()
{
    QByteArray bytes;
    for (int value = 0; value < 256; ++value)
        bytes.append(value == '\r' || value == '\n' ? QByteArray("\r\n") : QByteArray(1, char(value)));
    return bytes;
}
