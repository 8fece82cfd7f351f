#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// The longest line (paragraph) that the text area takes. It lays out a paragraph as a whole, and again
// on every key typed into it, at about half a microsecond a character on the development machine:
// 100,000 characters in 50 ms, 200,000 in 140 ms, one of 60 million not within minutes and gigabytes.
// This limit keeps a paragraph's layout within half of the 100 ms a key may wait.
constexpr qsizetype longestLine = 100'000;

// The first line of a text longer than longestLine: its number (from 1) and its length. Lines end where
// the text area starts a paragraph: CR LF, a lone CR or LF, U+2029.
struct OverlongLine {
    qsizetype line = 0;
    qsizetype characters = 0;
};
std::optional<OverlongLine> findOverlongLine(QStringView text);

// "Zeile 1 hat 600.000 Zeichen; eine Zeile darf höchstens 100.000 Zeichen lang sein."
QString describeOverlongLine(const OverlongLine &line);

// Throws Failure for the first line of text longer than longestLine, naming the file it came from:
// "„x.txt“ kann nicht geladen werden: Zeile 1 hat 600.000 Zeichen; eine Zeile darf höchstens 100.000
// Zeichen lang sein." Every file whose text goes into the text area (transcript, draft, recovery copy)
// passes this, so that the refusal is the same for each.
void requireLayableLines(QStringView text, const QString &path);
