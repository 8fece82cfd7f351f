#pragma once

#include <QObject>
#include <QTimer>
#include <optional>

#include "transcript/UnsureWords.h"

class QPlainTextEdit;

// Shows the words the recogniser was unsure of with a dotted underline, for the part of the text on
// screen only (extra selections of their own, beside the others'), so that typing in a three-hour text
// costs a look at a few paragraphs. Also the step to the next such word.
class UnsureMarks : public QObject {
    Q_OBJECT
public:
    explicit UnsureMarks(QPlainTextEdit *edit);

    // Puts the caret at the start of the next unsure word after it; its time, where the text has one.
    // Nothing when there is none.
    std::optional<int> moveCaretToNext();
    QList<UnsureSpan> shown() const { return m_shown; }

private:
    void refresh();

    QPlainTextEdit *m_edit;
    QTimer m_refresh;
    QList<UnsureSpan> m_shown;
};
