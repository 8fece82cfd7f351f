#pragma once

#include <QString>
#include <concepts>
#include <functional>

#include "core/FailureReport.h"

// The one place where a failing step is shown: a modal message box with an error icon, captioned with
// the application title. install() makes it the reporter of every guarded handler, timer and command.
namespace FailureDisplay {

// The executable's file name up to its first ".", with every letter after the first in lower case.
QString applicationTitle(const QString &executablePath);
// The message as shown: "." is appended when the last character's code is greater than that of ".".
QString messageText(const QString &message);

void install();
void show(const QString &message);

// Tests replace the message box (and install the display); pass an empty function to restore it.
using Presenter = std::function<void(const QString &title, const QString &text)>;
void setPresenter(Presenter presenter);

template <typename Handler>
void run(Handler &&handler) noexcept
{
    FailureReport::guard(std::forward<Handler>(handler));
}

// The handler as a slot that runs through the display, with as many of the signal's arguments as it takes.
template <typename Handler>
auto guarded(Handler handler)
{
    return [handler]<typename... Arguments>(Arguments &&...arguments)
        requires std::invocable<const Handler &, Arguments...>
    { run([&] { handler(std::forward<Arguments>(arguments)...); }); };
}

} // namespace FailureDisplay
