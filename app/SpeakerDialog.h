#pragma once

#include <QDialog>
#include <QList>

#include <functional>
#include <optional>

#include "transcript/Speakers.h"

class QDialogButtonBox;
class QLineEdit;

// "Text → Sprecher…": one row for each of up to nine speaker labels; empty rows are left out. OK keeps the
// dialog open while a label is not valid, and says why.
class SpeakerDialog : public QDialog {
    Q_OBJECT
public:
    explicit SpeakerDialog(const SpeakerList &current, QWidget *parent = nullptr);

    // The labels as the user left them, or nothing when cancelled. With `drive`, the dialog is shown without
    // blocking and handed to it, so that a test can fill in the rows and press a button.
    static std::optional<SpeakerList> edit(QWidget *parent, const SpeakerList &current,
                                           const std::function<void(SpeakerDialog &)> &drive = {});

    QLineEdit *row(int index) const { return m_rows.at(index); }
    QDialogButtonBox *buttons() const { return m_buttons; }
    // The list accepted with OK.
    std::optional<SpeakerList> speakers() const { return m_accepted; }

    void accept() override;

    // Tests read the refusal in place of the message box.
    std::function<void(const QString &message)> refused;

private:
    QList<QLineEdit *> m_rows;
    QDialogButtonBox *m_buttons = nullptr;
    std::optional<SpeakerList> m_accepted;
};
