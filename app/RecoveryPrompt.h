#pragma once

#include <QObject>
#include <functional>

class QWidget;

// The questions and the note about a recovered transcript, as message boxes with Ja and Nein.
class RecoveryPrompt : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    bool ask(QWidget *parent, const QString &question) const;
    void note(QWidget *parent, const QString &text) const;

    // Tests answer in place of the user, and read the notes.
    std::function<bool(const QString &question)> answer;
    std::function<void(const QString &text)> noted;
};
