#pragma once

#include <QDialog>

#include <functional>
#include <optional>

#include "app/RecognitionChoices.h"

class QCheckBox;
class QComboBox;
class QLabel;

// "Entwurf erkennen…": Genauigkeit (three models, each with its download size and whether it is on this
// machine, or a folder the user chooses), Sprache (Deutsch first), Sprecher erkennen with their number.
class RecognitionDialog : public QDialog {
    Q_OBJECT
public:
    explicit RecognitionDialog(const RecognitionChoices &choices, QWidget *parent = nullptr);

    RecognitionChoices choices() const;

    // The choices made, or nothing when the dialog was cancelled. Tests answer in place of the user.
    static std::optional<RecognitionChoices> ask(const RecognitionChoices &choices, QWidget *parent);
    static inline std::function<std::optional<RecognitionChoices>(const RecognitionChoices &)> answer;

    // The entry of a model in the list: "ausgewogen: Whisper base, 290 MB, schon auf diesem Rechner".
    static QString modelEntry(const WhisperModel &model, bool present);

private:
    void chooseFolder();

    QComboBox *m_accuracy;
    QComboBox *m_language;
    QCheckBox *m_speakers;
    QComboBox *m_speakerCount;
    QString m_folder;
};
