/*
 * Asks in a modal box whether to save, discard or cancel and turns the button pressed into an
 * Answer; a function set in answer replaces the box.
 */
#include "app/UnsavedTextQuestion.h"

#include <QCoreApplication>
#include <QMessageBox>

#include "app/FailureDisplay.h"

UnsavedTextQuestion::Answer UnsavedTextQuestion::ask(QWidget *parent) const
{
    if (answer)
        return answer();
    QMessageBox box(QMessageBox::Question, FailureDisplay::applicationTitle(QCoreApplication::applicationFilePath()),
                    QStringLiteral("Der Text wurde noch nicht gespeichert. Möchten Sie ihn speichern, bevor "
                                   "Hearback beendet wird?"),
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, parent);
    box.setDefaultButton(QMessageBox::Save);
    box.setEscapeButton(QMessageBox::Cancel);
    switch (box.exec()) {
    case QMessageBox::Save:
        return Answer::Save;
    case QMessageBox::Discard:
        return Answer::Discard;
    // Escape or closing the box counts as Cancel, so dismissing the question never discards the
    // text.
    default:
        return Answer::Cancel;
    }
}
