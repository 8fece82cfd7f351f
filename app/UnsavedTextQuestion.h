#pragma once

#include <QObject>
#include <functional>

class QWidget;

// Asks what should become of a transcript that has not been saved, before the program ends.
class UnsavedTextQuestion : public QObject {
    Q_OBJECT
public:
    enum class Answer { Save, Discard, Cancel };

    using QObject::QObject;

    Answer ask(QWidget *parent) const;

    // Tests answer in place of the user.
    std::function<Answer()> answer;
};
