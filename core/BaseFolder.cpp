/*
 * Cleans the chosen path; an unset variable reads as empty, hence not absolute.
 */
#include "core/BaseFolder.h"

#include <QDir>

QString baseFolder(const char *variable, const QString &underHome)
{
    const QString given = qEnvironmentVariable(variable);
    return QDir::cleanPath(QDir::isAbsolutePath(given) ? given : QDir::homePath() + QLatin1Char('/') + underHome);
}
