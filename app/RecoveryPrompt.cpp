#include "app/RecoveryPrompt.h"

#include <QCoreApplication>
#include <QMessageBox>

#include "app/FailureDisplay.h"

namespace {
QString title()
{
    return FailureDisplay::applicationTitle(QCoreApplication::applicationFilePath());
}
} // namespace

bool RecoveryPrompt::ask(QWidget *parent, const QString &question) const
{
    if (answer)
        return answer(question);
    QMessageBox box(QMessageBox::Question, title(), question, QMessageBox::Yes | QMessageBox::No, parent);
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

void RecoveryPrompt::note(QWidget *parent, const QString &text) const
{
    if (noted) {
        noted(text);
        return;
    }
    QMessageBox box(QMessageBox::Information, title(), text, QMessageBox::Ok, parent);
    box.exec();
}
