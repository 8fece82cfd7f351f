#pragma once

#include <QString>

// A base folder of the XDG rules: the environment variable's path when it is absolute, else the default
// under the home folder. A relative path is ignored, as the rules say: it would depend on the folder the
// program happened to be started in.
QString baseFolder(const char *variable, const QString &underHome);
