#pragma once

#include <QFont>

// The face both windows are laid out for: a sans-serif whose characters are 11 pixels high.
inline QFont windowFont()
{
    QFont font(QStringLiteral("Liberation Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    return font;
}
