#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

// "Wiedergabe → Gehe zu…": asks for a time in the recording, offering the current position. A time
// that is no time or lies beyond the recording is refused in the dialog, which stays open.
class GoToDialog : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The chosen position in ms, or nothing when cancelled. lengthMs: the recording's, 0 when not known.
    std::optional<qint64> ask(QWidget *parent, qint64 positionMs, qint64 lengthMs) const;

    // Tests answer in place of the user: given the preset text, the text typed, or nothing to cancel.
    // A text that is refused throws its Failure from ask().
    std::function<std::optional<QString>(const QString &preset)> answer;
};
