/*
 * Asks in a modal box whether unsaved text is to be saved, discarded or kept as it is, and turns
 * the button pressed into an Answer. The wording depends on the occasion. When a function is set
 * in answer, its result is returned instead and no box is built. Nothing is saved or thrown away
 * here; acting on the answer is left to the caller.
 */
#include "app/UnsavedTextQuestion.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>

#include "app/FailureDisplay.h"

namespace {

QString questionText(UnsavedTextQuestion::Occasion occasion)
{
    switch (occasion) {
    case UnsavedTextQuestion::Occasion::LoadingAnother:
        return QStringLiteral("Der Text wurde noch nicht gespeichert. Möchten Sie ihn speichern, bevor ein "
                              "anderer Text ihn im Textfeld ersetzt?");
    case UnsavedTextQuestion::Occasion::Quitting:
        // Leaves the switch for the return below it, which also gives the function a result on
        // every path.
        break;
    }
    return QStringLiteral("Der Text wurde noch nicht gespeichert. Möchten Sie ihn speichern, bevor "
                          "Hearback beendet wird?");
}

} // namespace

std::unique_ptr<QMessageBox> UnsavedTextQuestion::makeBox(QWidget *parent, Occasion occasion)
{
    auto box = std::make_unique<QMessageBox>(QMessageBox::Question,
                                             FailureDisplay::applicationTitle(QCoreApplication::applicationFilePath()),
                                             questionText(occasion),
                                             QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, parent);
    // German whatever the system's language, with keys for the two that act.
    box->button(QMessageBox::Save)->setText(QStringLiteral("&Speichern"));
    box->button(QMessageBox::Discard)->setText(QStringLiteral("&Verwerfen"));
    box->button(QMessageBox::Cancel)->setText(QStringLiteral("Abbrechen"));
    // Enter saves, while Escape cancels, so neither key pressed in haste loses the text.
    box->setDefaultButton(QMessageBox::Save);
    box->setEscapeButton(QMessageBox::Cancel);
    return box;
}

UnsavedTextQuestion::Answer UnsavedTextQuestion::ask(QWidget *parent, Occasion occasion) const
{
    // Recorded before the branch, so it is up to date whether the answer comes from the function
    // or from the box.
    lastOccasion = occasion;
    if (answer)
        return answer();
    // The box has a parent but is owned here: destroyed on return, it takes itself off the
    // parent's children and is not deleted twice.
    const std::unique_ptr<QMessageBox> box = makeBox(parent, occasion);
    switch (box->exec()) {
    case QMessageBox::Save:
        return Answer::Save;
    case QMessageBox::Discard:
        return Answer::Discard;
    // Cancel and any other result end here, so only an explicit Discard can give up the text.
    default:
        return Answer::Cancel;
    }
}
