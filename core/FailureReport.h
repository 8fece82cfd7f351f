#pragma once

#include <QString>
#include <exception>
#include <functional>

#include "core/Failure.h"

// Where a failing step is reported. Every handler, timer tick and command runs through guard(), so no
// exception crosses the event loop: the failure's message goes to the reporter that the application
// installed (the message box), and the program carries on.
namespace FailureReport {

using Reporter = std::function<void(const QString &message)>;

// Replaces the reporter; an empty one sends messages to the log instead.
void setReporter(Reporter reporter);
void report(const QString &message);

template <typename Handler>
void guard(Handler &&handler) noexcept
{
    try {
        handler();
    } catch (const Failure &failure) {
        report(failure.message());
    } catch (const std::exception &error) {
        report(QString::fromUtf8(error.what()));
    } catch (...) {
        report(QStringLiteral("Unbekannter Fehler"));
    }
}

} // namespace FailureReport
