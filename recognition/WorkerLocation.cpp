/*
 * Works out which program starts the recogniser and with which leading arguments. An override from
 * the environment is taken first and unchecked; otherwise both the script and the Python
 * interpreter must exist, or findWorker() throws.
 */
#include "recognition/WorkerLocation.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "core/Failure.h"

namespace {

// The recogniser's scripts: installed with the program, else those of the source tree it was built from.
QString recognizerFolder()
{
    // QStringLiteral needs a literal, so the build must define both macros as quoted strings.
    const QString installed = QStringLiteral(HEARBACK_RECOGNIZER_INSTALLED);
    if (QFileInfo::exists(installed + QStringLiteral("/worker.py")))
        return installed;
    // Returned without a check; findWorker() tests for worker.py itself.
    return QStringLiteral(HEARBACK_RECOGNIZER_SOURCE);
}

QString setupCommand(const QString &folder)
{
    // cleanPath() resolves the ".." in the text alone: "/src/recognizer" gives
    // "/src/scripts/setup-recognizer".
    return QDir::cleanPath(folder + QStringLiteral("/../scripts/setup-recognizer"));
}

} // namespace

QString recognizerEnvironment()
{
    const QString chosen = qEnvironmentVariable("HEARBACK_RECOGNIZER_ENV");
    // A variable set to nothing counts as not set.
    if (!chosen.isEmpty())
        return chosen;
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/hearback/recognizer");
}

WorkerCommand findWorker()
{
    const QString instead = qEnvironmentVariable("HEARBACK_RECOGNIZER_WORKER");
    if (!instead.isEmpty())
        return {instead, {}};
    const QString folder = recognizerFolder();
    const QString worker = folder + QStringLiteral("/worker.py");
    if (!QFileInfo::exists(worker))
        throw Failure(QStringLiteral("Die Spracherkennung ist nicht installiert: %1 fehlt.").arg(worker));
    const QString python = recognizerEnvironment() + QStringLiteral("/bin/python");
    if (!QFileInfo(python).isExecutable())
        throw Failure(QStringLiteral("Die Spracherkennung ist noch nicht eingerichtet: ihre Python-Umgebung "
                                     "%1 fehlt. Einrichten mit %2 (oder scripts/start).")
                          .arg(recognizerEnvironment(), setupCommand(folder)));
    // "-u" turns off Python's output buffering; through a pipe, lines would otherwise arrive in
    // blocks rather than as they are printed.
    return {python, {QStringLiteral("-u"), worker}};
}
