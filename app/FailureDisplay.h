#pragma once

#include <QString>
#include <exception>
#include <functional>

#include "core/Failure.h"

// The one place where a failing handler is reported: a modal message box with an error icon, captioned
// with the application title. Every handler runs through run(), so no exception crosses the event loop.
namespace FailureDisplay {

// The executable's file name up to its first ".", with every letter after the first in lower case.
QString applicationTitle(const QString &executablePath);
// The message as shown: "." is appended when the last character's code is greater than that of ".".
QString messageText(const QString &message);

void show(const QString &message);

// Tests replace the message box; pass an empty function to restore it.
using Presenter = std::function<void(const QString &title, const QString &text)>;
void setPresenter(Presenter presenter);

template <typename Handler>
void run(Handler &&handler) noexcept
{
    try {
        handler();
    } catch (const Failure &failure) {
        show(failure.message());
    } catch (const std::exception &error) {
        show(QString::fromUtf8(error.what()));
    } catch (...) {
        show(QStringLiteral("Unbekannter Fehler"));
    }
}

} // namespace FailureDisplay
