#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QMessageBox;
class QWidget;

// Asks what should become of a transcript that has not been saved, before it goes: because the program
// ends, or because another text takes its place.
class UnsavedTextQuestion : public QObject {
    Q_OBJECT
public:
    enum class Answer { Save, Discard, Cancel };
    enum class Occasion { Quitting, LoadingAnother };

    using QObject::QObject;

    Answer ask(QWidget *parent, Occasion occasion = Occasion::Quitting) const;

    // The box as it is shown, its buttons "&Speichern", "&Verwerfen" and "Abbrechen".
    static std::unique_ptr<QMessageBox> makeBox(QWidget *parent, Occasion occasion);

    // Tests answer in place of the user, and see what was asked.
    std::function<Answer()> answer;
    mutable Occasion lastOccasion = Occasion::Quitting;
};
