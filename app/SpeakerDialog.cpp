/*
 * Lets the user edit the speaker labels in a fixed set of rows and hands back a checked
 * SpeakerList. The check is the construction of that list in accept(): if it throws, the dialog
 * stays open, otherwise the list is stored in m_accepted and the dialog closes. edit() wraps the
 * whole course and reads the stored list afterwards.
 */
#include "app/SpeakerDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/Failure.h"

SpeakerDialog::SpeakerDialog(const SpeakerList &current, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Sprecher"));
    auto *explanation = new QLabel(QStringLiteral("Jeder Sprecherbeitrag beginnt mit dem Kürzel seines Sprechers, "
                                                  "das mit einem Doppelpunkt endet, etwa \"I:\" oder \"B1:\". "
                                                  "Leere Zeilen bleiben unbenutzt."),
                                   this);
    explanation->setWordWrap(true);

    auto *form = new QFormLayout;
    for (int index = 0; index < SpeakerList::maxCount; ++index) {
        // value() gives an empty string past the end of the list, so the rows without a label
        // start empty.
        auto *row = new QLineEdit(current.labels().value(index), this);
        row->setObjectName(QStringLiteral("speakerLabel%1").arg(index + 1));
        row->setMinimumWidth(row->fontMetrics().averageCharWidth() * 24); // "Frau K.:" and longer names
        form->addRow(QStringLiteral("Sprecher %1 (Strg+%1):").arg(index + 1), row);
        m_rows.append(row);
    }

    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    m_buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Abbrechen"));
    connect(m_buttons, &QDialogButtonBox::accepted, this, &SpeakerDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &SpeakerDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(explanation);
    layout->addLayout(form);
    layout->addWidget(m_buttons);
}

std::optional<SpeakerList> SpeakerDialog::edit(QWidget *parent, const SpeakerList &current,
                                               const std::function<void(SpeakerDialog &)> &drive)
{
    SpeakerDialog dialog(current, parent);
    if (drive) {
        // open() returns at once and the result is read as soon as drive returns, so drive must
        // press OK before that; otherwise edit() returns nothing.
        dialog.open();
        drive(dialog);
    } else {
        dialog.exec();
    }
    return dialog.result() == Accepted ? dialog.speakers() : std::nullopt;
}

void SpeakerDialog::accept()
{
    QStringList labels;
    for (const QLineEdit *row : std::as_const(m_rows)) {
        // Trimming serves only this test; the label is passed on as typed. Empty rows close up:
        // "I:", an empty row and "B1:" give a list with "B1:" in second place.
        if (!row->text().trimmed().isEmpty())
            labels.append(row->text());
    }
    try {
        m_accepted = SpeakerList(labels);
    } catch (const Failure &failure) {
        if (refused)
            refused(failure.message());
        else
            QMessageBox::warning(this, windowTitle(), failure.message());
        // Returning without QDialog::accept() keeps the dialog and the typed rows for correction.
        return;
    }
    QDialog::accept();
}
