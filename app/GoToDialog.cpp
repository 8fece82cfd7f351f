/*
 * Asks for a time and turns the typed text into milliseconds. The preset is the current position
 * as text; whatever comes back goes through parseTimeInput() with the recording's length, which
 * throws a Failure for a text it refuses. Only an accepted text closes the dialog with OK.
 */
#include "app/GoToDialog.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "app/FailureDisplay.h"
#include "core/Failure.h"
#include "playback/TimeInput.h"

std::optional<qint64> GoToDialog::ask(QWidget *parent, qint64 positionMs, qint64 lengthMs) const
{
    const QString preset = formatClockTime(positionMs);
    if (answer) {
        const std::optional<QString> typed = answer(preset);
        return typed ? std::optional(parseTimeInput(*typed, lengthMs)) : std::nullopt;
    }

    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Gehe zu"));
    auto *label = new QLabel(QStringLiteral("&Zeit in der Aufnahme (Stunden:Minuten:Sekunden):"), &dialog);
    auto *field = new QLineEdit(preset, &dialog);
    field->setObjectName(QStringLiteral("timeField"));
    // With the whole preset selected, typing replaces it at once.
    field->selectAll();
    label->setBuddy(field);
    auto *refusal = new QLabel(&dialog);
    refusal->setObjectName(QStringLiteral("timeRefusal"));
    refusal->setWordWrap(true);
    refusal->hide();
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(label);
    layout->addWidget(field);
    layout->addWidget(refusal);
    layout->addWidget(buttons);

    std::optional<qint64> chosen;
    // Capturing the locals by reference works because exec() below returns before they go out of
    // scope.
    connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        try {
            // A refusal throws before accept() is reached, so an accepted dialog has chosen set.
            chosen = parseTimeInput(field->text(), lengthMs);
            dialog.accept();
        } catch (const Failure &failure) {
            // Said in the dialog, which stays open for a better time.
            refusal->setText(FailureDisplay::messageText(failure.message()));
            refusal->show();
            field->setFocus();
            field->selectAll();
        }
    });
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return chosen;
}
