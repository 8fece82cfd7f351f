#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <cstdio>
#include <memory>

#include "app/AppIcon.h"
#include "app/CommandLine.h"
#include "app/DraftRecognition.h"
#include "app/FailureDisplay.h"
#include "app/MainWindow.h"
#include "app/TerminationSignals.h"
#include "app/VideoWindow.h"
#include "core/LargeBlocks.h"
#include "core/LocalPath.h"
#include "playback/MediaEngine.h"
#include "playback/MediaEngineFactory.h"
#include "playback/Recording.h"
#include "transcript/BrokenPipe.h"

int main(int argc, char *argv[])
{
    takeLargeBlocksFromSystem(); // first: it governs every large block from here on
    ignoreBrokenPipeSignal(); // before Qt or libmpv start threads

    // Before the application object, so that --help and --version work without a display.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(decodeLocalPath(argv[i])); // not QFile::decodeName, which loses bytes that are not UTF-8
    const CommandLine commandLine = parseCommandLine(arguments);
    if (commandLine.exitCode) {
        std::FILE *stream = *commandLine.exitCode == 0 ? stdout : stderr;
        std::fputs((commandLine.message + u'\n').toLocal8Bit().constData(), stream);
        return *commandLine.exitCode;
    }

    QApplication app(argc, argv);
    app.setWindowIcon(appIcon()); // both windows, the message boxes and the dialogs
    app.setDesktopFileName(QStringLiteral("io.github.hearback.Hearback"));

    // Qt's own buttons, dialogs and context menus speak the window's German, whatever the system's locale.
    QTranslator qtTranslator;
    if (qtTranslator.load(QLocale(QLocale::German), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(&qtTranslator);

    FailureDisplay::install();
    std::unique_ptr<MediaEngine> engine;
    FailureDisplay::run([&] { engine = makeMediaEngine(); });
    if (!engine)
        return 1;

    MainWindow window(std::move(engine));
    // Ended from outside (kill, the terminal closing, Ctrl+C): keep unsaved text, then end without asking.
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::received, &window, &MainWindow::endWithoutAsking);
    window.show();
    // Declared after the main window, which owns the engine: the video's renderer goes before the engine.
    VideoWindow videoWindow(window.recording().videoFrameSource(), &window);
    FailureDisplay::run([&] { window.offerRecoveredText(); });
    // A signal during the question ends the program before its loop would start afresh.
    if (window.isEnding())
        return 0;
    // Once the window is up, as if chosen from the menu: a failure shows its message, the window stays.
    QMetaObject::invokeMethod(
        &window,
        [&window, &commandLine] {
            window.openFiles(commandLine.recording, commandLine.transcript);
            if (commandLine.recognise)
                FailureDisplay::run([&] { window.draftRecognition().startRemembered(*commandLine.recording); });
        },
        Qt::QueuedConnection);
    return app.exec();
}
