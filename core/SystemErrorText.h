#pragma once

#include <QString>

// The operating system's text for an error number (strerror), in the language of the C locale that
// QCoreApplication takes from the environment, trimmed for the end of a message.
QString systemErrorText(int errorNumber);

// A system text without its trailing spaces, control characters (line breaks) and full stops, so that
// it can end a sentence of our own.
QString trimmedSystemText(QString text);
