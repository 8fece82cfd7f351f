#pragma once

#include <QObject>
#include <QTimer>

// Lets a bench program run with nobody at the screen.

// Ends the program with its name on stderr and exit status 3 once it has run for limitMinutes, so that a
// step that hangs fails the bench by name instead of keeping it waiting for ever.
void endPastLimit(const char *programName, int limitMinutes);

// Answers a modal question that a step asks unexpectedly with its default answer and names it on stderr,
// so that the step goes on and the row can be mended. Needs a QApplication.
class QuestionAnswerer : public QObject {
public:
    QuestionAnswerer();

private:
    void answerModalQuestion();

    QTimer m_questions;
};
