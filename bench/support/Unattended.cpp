#include "support/Unattended.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

// A thread of its own, since a GUI thread that hangs would never run a timer.
void endPastLimit(const char *programName, int limitMinutes)
{
    std::thread([programName, limitMinutes] {
        std::this_thread::sleep_for(std::chrono::minutes(limitMinutes));
        std::fprintf(stderr, "%s: still running after its limit of %d minutes, ended\n", programName, limitMinutes);
        std::fflush(stderr);
        std::_Exit(3);
    }).detach();
}

QuestionAnswerer::QuestionAnswerer()
{
    // A modal dialog runs an event loop of its own, in which this timer fires too.
    m_questions.setInterval(500);
    connect(&m_questions, &QTimer::timeout, this, &QuestionAnswerer::answerModalQuestion);
    m_questions.start();
}

void QuestionAnswerer::answerModalQuestion()
{
    auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
    if (!dialog)
        return;
    auto *box = qobject_cast<QMessageBox *>(dialog);
    std::fprintf(stderr, "an unexpected question was answered with its default: %s\n",
                 qPrintable(box ? box->text() : dialog->windowTitle()));
    if (box && box->defaultButton()) {
        box->defaultButton()->click();
        return;
    }
    dialog->reject();
}
