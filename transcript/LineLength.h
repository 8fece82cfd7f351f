#pragma once

#include <QString>
#include <QStringView>

// The longest line (paragraph) that the text area takes. It lays out a paragraph as a whole, and again
// on every key typed into it, at about half a microsecond a character on the development machine:
// 100,000 characters in 50 ms, 200,000 in 140 ms, one of 60 million not within minutes and gigabytes.
// This limit keeps a paragraph's layout within half of the 100 ms a key may wait.
constexpr qsizetype longestLine = 100'000;

// Throws Failure for the first line of text longer than longestLine, naming the file it came from:
// "„x.txt“ kann nicht geladen werden: Zeile 1 hat 600.000 Zeichen; eine Zeile darf höchstens 100.000
// Zeichen lang sein." Lines end where the text area starts a paragraph: CR LF, a lone CR or LF, U+2029.
// Every way a text enters the text area goes through this, so that the refusal is the same everywhere.
void requireLayableLines(QStringView text, const QString &path);
