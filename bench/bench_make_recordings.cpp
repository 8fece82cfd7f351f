// Makes the benchmark recordings into the folder given as the only argument; --labels lists them.
#include "support/Unattended.h"
#include "support/Corpus.h"
#include "support/Measure.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    endPastLimit("bench_make_recordings", 30);
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_make_recordings FOLDER | --labels\n");
        return 2;
    }
    // Tested before the argument is used as a path, since makeCorpus would otherwise be handed
    // --labels as its folder.
    if (qstrcmp(argv[1], "--labels") == 0) {
        for (const Recording &recording : corpus())
            std::printf("%s\n", recording.label.toUtf8().constData());
        return 0;
    }
    const qint64 start = nowNs();
    // An empty result means success; other text is printed as the reason and the exit code is 1.
    const QString error = makeCorpus(QString::fromLocal8Bit(argv[1]));
    if (!error.isEmpty()) {
        std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
        return 1;
    }
    // Rounded to whole seconds, so 12400 ms prints as 12 s; main itself writes only labels to
    // stdout.
    std::fprintf(stderr, "recordings ready in %.0f s\n", msSince(start) / 1000);
    return 0;
}
