// A second program with a recovery store, for the recovery tests.
// Usage: recovery_child kill FOLDER TEXTFILE   types the text (UTF-8 file), waits until its copy is on
//                                              disk, prints the copy's path and kills itself with SIGKILL
//        recovery_child hold FOLDER TEXTFILE   writes its copy, prints its path, then answers lines on
//                                              standard input: "leftovers" prints the leftovers' paths
//                                              (one line, separated by '|'), "clean" ends with a clean
//                                              text, end of input ends with unsaved text
#include "transcript/RecoveryStore.h"

#include <QCoreApplication>
#include <QFile>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 4)
        return 2;
    QFile textFile(arguments[3]);
    if (!textFile.open(QIODevice::ReadOnly))
        return 2;
    const QString text = QString::fromUtf8(textFile.readAll());
    RecoveryStore store(arguments[2]);

    if (arguments[1] == QLatin1String("kill")) {
        store.setDelay(20);
        QObject::connect(&store, &RecoveryStore::copyWritten, [&store] {
            std::printf("%s\n", qPrintable(store.copyPath()));
            std::fflush(stdout);
            std::raise(SIGKILL);
        });
        store.setUnsavedText(text);
        return app.exec();
    }
    if (arguments[1] == QLatin1String("hold")) {
        store.setUnsavedText(text);
        if (!store.writeNow())
            return 1;
        std::printf("%s\n", qPrintable(store.copyPath()));
        std::fflush(stdout);
        for (std::string line; std::getline(std::cin, line);) {
            if (line == "leftovers") {
                QStringList paths;
                for (const RecoveryStore::Leftover &leftover : RecoveryStore::leftovers(arguments[2]))
                    paths.append(leftover.path);
                std::printf("%s\n", qPrintable(paths.join(QLatin1Char('|'))));
                std::fflush(stdout);
            } else if (line == "clean") {
                store.markClean();
                return 0;
            }
        }
        return 0;
    }
    return 2;
}
