#pragma once

#include <QString>

class QTextDocument;

// Appends "I: [1000-2500|Hallo.] #00:00:02-5#" to a document: each bracket a timed segment of its text,
// the rest plain text; "\n" breaks paragraphs.
void appendTimed(QTextDocument &document, const QString &fixture);
// The timed segments of a document as "text start-end", joined by " | ".
QString describeTimings(const QTextDocument &document);
