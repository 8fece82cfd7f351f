#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// What the program was started with: hearback [AUFNAHME] [TRANSKRIPT.txt], or hearback --erkennen AUFNAHME. A file ending in ".txt" (in
// any case) is the transcript, any other the recording; whether they exist is for opening them to tell.
// A file URL of this machine stands for its path; a web address is not opened. --help and --version end
// the program with a German text on standard output; an unknown option, a web address or a second
// recording or transcript ends it with a one-line German error and code 2.
struct CommandLine {
    std::optional<QString> recording;
    std::optional<QString> transcript;
    // --erkennen AUFNAHME: the recording's draft recognised at once, with the choices remembered.
    bool recognise = false;

    // Set when the program ends before its window: the code, and the text to print (on standard output
    // for 0, on standard error otherwise).
    std::optional<int> exitCode;
    QString message;
};

// The arguments without the program's name, as the system passed them, decoded with decodeLocalPath()
// (core/LocalPath.h) so that names that are not UTF-8 keep their bytes. Qt's own options (-platform,
// -style, ...) are left for the application object.
CommandLine parseCommandLine(const QStringList &arguments);
