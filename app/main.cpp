#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <clocale>
#include <memory>

#include "app/AppIcon.h"
#include "app/FailureDisplay.h"
#include "app/TForm1.h"
#include "app/VideoWindow.h"
#include "app/info/TForm2.h"
#include "playback/MpvEngine.h"

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    app.setWindowIcon(appIcon()); // both windows, the message boxes and the dialogs
    app.setDesktopFileName(QStringLiteral("io.github.hearback.Hearback"));
    // libmpv needs the C convention for numbers; QApplication has just set the locale from the system.
    std::setlocale(LC_NUMERIC, "C");

    // Qt's own dialogs and context menus speak the user's language.
    QTranslator qtTranslator;
    if (qtTranslator.load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(&qtTranslator);

    std::unique_ptr<MpvEngine> engine;
    FailureDisplay::run([&] { engine = std::make_unique<MpvEngine>(); });
    if (!engine)
        return 1;

    MpvEngine *mpvEngine = engine.get();
    TForm1 Form1(std::move(engine));
    // The information window stays hidden until asked for; it lives as long as the main window.
    Form1.Form2 = new TForm2(&Form1);
    Form1.show();
    // Declared after the main window, which owns the engine: the video's renderer goes before the engine.
    VideoWindow videoWindow(mpvEngine, &Form1);
    return app.exec();
}
