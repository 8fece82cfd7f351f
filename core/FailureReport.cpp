/*
 * Keeps one process-wide reporter, created on first use, and hands messages to it, or to the log
 * while it is empty.
 */
#include "core/FailureReport.h"

#include <QtDebug>

namespace FailureReport {
namespace {
Reporter &installed()
{
    static Reporter instance;
    return instance;
}
} // namespace

void setReporter(Reporter reporter)
{
    installed() = std::move(reporter);
}

void report(const QString &message)
{
    if (installed())
        installed()(message);
    else
        qWarning().noquote() << message;
}

} // namespace FailureReport
