// The video window on the real engine under an X server (CTest runs it under xvfb-run, once with OpenGL and
// once without). Videos, sound alone and a closed video window in the order that once broke the program's
// X11 connection: every file plays and shows its picture, the typist's caret never leaves the main window,
// and mpv opens no window of its own. The recordings are made at test time.

#include "app/VideoWindow.h"
#include "playback/MpvEngine.h"
#include "support/Recordings.h"

#include <QApplication>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>
#include <QVBoxLayout>

#include <clocale>
#include <memory>

namespace {

constexpr double videoSeconds = 8;

// Stands in for the main window: a text area that holds the keyboard focus.
struct TypistWindow : QWidget {
    TypistWindow()
    {
        auto *layout = new QVBoxLayout(this);
        text = new QPlainTextEdit(this);
        layout->addWidget(text);
        resize(700, 500);
    }
    QPlainTextEdit *text;
};

// Whether the picture shows something other than black around its middle, as the X server has it.
bool showsColour(VideoWindow &window)
{
    const QImage picture = window.screen()->grabWindow(window.winId()).toImage();
    if (picture.isNull())
        return false;
    for (int x = picture.width() / 4; x < picture.width() * 3 / 4; x += 8) {
        const QRgb pixel = picture.pixel(x, picture.height() / 2);
        if (qRed(pixel) + qGreen(pixel) + qBlue(pixel) > 60)
            return true;
    }
    return false;
}

// The output of an X tool from x11-utils or xdotool, or nothing when it is not installed.
QString runXTool(const QString &tool, const QStringList &arguments)
{
    const QString program = QStandardPaths::findExecutable(tool);
    if (program.isEmpty())
        return {};
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000))
        return {};
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

} // namespace

class TestVideoWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void videosAndSoundInTurnKeepPlayingAndTheFocus();
    void closedWindowLetsPlaybackGoOn();
    void engineGoingFirstTakesTheRendererAlong();
    void windowNeverAsksForTheKeyboard();
    void frameFollowsTheWindowsSize_data();
    void frameFollowsTheWindowsSize();
    void anotherVideoOpensWhileFramesAreDrawn();
    void windowGoingWhileFramesAreDrawnLeavesPlaybackGoingOn();

private:
    QString video(const QString &format);
    void openAndPlay(const QString &path, bool isVideo);
    void verifyPlaysAndLoops();
    void verifyPlaysBeyond(int ms);
    void verifyFocusStaysWithText();

    Recordings m_recordings;
    std::unique_ptr<TypistWindow> m_typist;
    std::unique_ptr<MpvEngine> m_engine;
    std::unique_ptr<VideoWindow> m_video;
};

void TestVideoWindow::initTestCase()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X server: CTest runs this test under xvfb-run with QT_QPA_PLATFORM=xcb");
    // libmpv refuses to start unless numbers are formatted the C way; QApplication set the user's locale.
    std::setlocale(LC_NUMERIC, "C");
    // The second CTest entry takes OpenGL away from Qt, as a remote display without it would: the picture
    // shows all the same.
}

void TestVideoWindow::init()
{
    m_typist = std::make_unique<TypistWindow>();
    m_typist->move(0, 0);
    m_typist->show();
    m_typist->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_typist.get(), 30000));
    m_typist->text->setFocus();
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), m_typist->text, 30000);

    // The program's own video output, not the tests' usual vo=null.
    m_engine = std::make_unique<MpvEngine>(nullptr, MpvEngine::Options{{"ao", "null"}});
    m_video = std::make_unique<VideoWindow>(m_engine->videoFrameSource(), m_typist.get());
}

void TestVideoWindow::cleanup()
{
    // As in the program: the window, holding the renderer, goes before the engine.
    m_video.reset();
    m_engine.reset();
    m_typist.reset();
}

QString TestVideoWindow::video(const QString &format)
{
    const QString path = m_recordings.video(format, videoSeconds);
    if (path.isEmpty())
        qWarning("%s", qPrintable(m_recordings.error()));
    return path;
}

void TestVideoWindow::verifyFocusStaysWithText()
{
    QCOMPARE(QApplication::activeWindow(), m_typist.get());
    QCOMPARE(QApplication::focusWidget(), m_typist->text);
    QVERIFY(!m_video->isActiveWindow());
}

// Plays on, then jumps back and plays again, as the repetition loop does.
void TestVideoWindow::verifyPlaysAndLoops()
{
    const int from = m_engine->position();
    m_engine->play();
    verifyPlaysBeyond(from + 500);
    m_engine->seek(from);
    QCOMPARE(m_engine->position(), from);
    m_engine->play();
    verifyPlaysBeyond(from + 300);
    m_engine->stop();
}

// Waits long enough for a machine busy with other tests; a failure tells where playback stood.
void TestVideoWindow::verifyPlaysBeyond(int ms)
{
    const bool reached = QTest::qWaitFor([&] { return m_engine->position() > ms; }, 30000);
    QVERIFY2(reached, qPrintable(QStringLiteral("stands at %1 ms (mode %2, %3 frames drawn), expected beyond %4 ms")
                                     .arg(m_engine->position())
                                     .arg(int(m_engine->mode()))
                                     .arg(m_video->framesDrawn())
                                     .arg(ms)));
}

void TestVideoWindow::openAndPlay(const QString &path, bool isVideo)
{
    QVERIFY(!path.isEmpty());
    const int framesBefore = m_video->framesDrawn();
    m_engine->open(path);
    QCOMPARE(m_engine->videoFrameSource()->hasVideo(), isVideo);
    QTRY_COMPARE_WITH_TIMEOUT(m_video->isVisible(), isVideo, 30000);
    verifyFocusStaysWithText();
    verifyPlaysAndLoops();
    verifyFocusStaysWithText();
    if (!isVideo)
        return;

    QCOMPARE(m_video->windowTitle(), QFileInfo(path).fileName());
    // The picture is drawn without OpenGL: it shows also on a display that has none.
    QVERIFY(m_video->showsPicture());
    QCOMPARE(m_engine->videoOutput(), QStringLiteral("libmpv"));
    QVERIFY(m_video->framesDrawn() > framesBefore);
    QTRY_VERIFY_WITH_TIMEOUT(showsColour(*m_video), 30000);
    // The picture keeps its aspect: the window was fitted to it.
    const QSize picture = m_engine->videoFrameSource()->videoSize();
    QVERIFY(!picture.isEmpty());
    QVERIFY2(qAbs(m_video->width() * picture.height() - m_video->height() * picture.width()) <= picture.width() * 2,
             qPrintable(QStringLiteral("window %1x%2 for a picture of %3x%4")
                            .arg(m_video->width())
                            .arg(m_video->height())
                            .arg(picture.width())
                            .arg(picture.height())));
    // Beside the main window, not over its text.
    QVERIFY(!m_video->frameGeometry().intersects(m_typist->frameGeometry()));
}

void TestVideoWindow::videosAndSoundInTurnKeepPlayingAndTheFocus()
{
    openAndPlay(video("mp4"), true);
    m_video->close();
    QVERIFY(!m_video->isVisible());
    verifyPlaysAndLoops();
    verifyFocusStaysWithText();

    openAndPlay(video("avi"), true);
    openAndPlay(m_recordings.mp3WithCover(videoSeconds), false);
    openAndPlay(video("wmv"), true);
    openAndPlay(m_recordings.generate(QStringLiteral("mp3"), videoSeconds), false);
    openAndPlay(video("mpg"), true);

    // mpv drew into no window of its own.
    const QString windows = runXTool(QStringLiteral("xwininfo"), {"-root", "-tree"});
    if (!windows.isEmpty())
        QVERIFY2(!windows.contains(QLatin1String("mpv")), qPrintable(windows));

    m_engine->close();
    QTRY_VERIFY_WITH_TIMEOUT(!m_video->isVisible(), 30000);
}

void TestVideoWindow::closedWindowLetsPlaybackGoOn()
{
    openAndPlay(video("mp4"), true);
    m_video->close();
    // Hidden frames are still taken off mpv's hands, so the picture never holds playback up.
    const int from = m_engine->position();
    m_engine->play();
    QTRY_VERIFY_WITH_TIMEOUT(m_engine->position() > from + 2000, 30000);
    QVERIFY(m_engine->mode() == MediaEngine::Mode::Playing);
    QVERIFY(!m_video->isVisible());
    // The next video shows the window again, where it was.
    const QRect place = m_video->frameGeometry();
    openAndPlay(video("mpg"), true);
    QCOMPARE(m_video->frameGeometry().topLeft(), place.topLeft());
}

void TestVideoWindow::engineGoingFirstTakesTheRendererAlong()
{
    openAndPlay(video("mp4"), true);
    m_engine->play();
    // The renderer must be freed before mpv's core; the engine asks the window to do it.
    m_engine.reset();
    QVERIFY(!m_video->showsPicture());
    m_video->repaint();
}

void TestVideoWindow::windowNeverAsksForTheKeyboard()
{
    openAndPlay(video("mp4"), true);
    // What a window manager goes by: no keyboard input wanted, and no activation when shown.
    const QString id = QString::number(m_video->winId());
    const QString hints = runXTool(QStringLiteral("xprop"), {"-id", id, "WM_HINTS", "_NET_WM_USER_TIME"});
    if (!hints.isEmpty()) {
        QVERIFY2(hints.contains(QLatin1String("accepts input or input focus: False")), qPrintable(hints));
        QVERIFY2(hints.contains(QLatin1String("_NET_WM_USER_TIME(CARDINAL) = 0")), qPrintable(hints));
    }
    // A real click into the picture, through the X server.
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        QSKIP("xdotool is not installed: the click into the video window was not tried");
    const QPoint middle = m_video->mapToGlobal(m_video->rect().center());
    runXTool(QStringLiteral("xdotool"), {"mousemove", QString::number(middle.x()), QString::number(middle.y()),
                                         "click", "1"});
    // Nothing shows that the click was ignored, so give the fault half a second to show itself.
    QVERIFY(!QTest::qWaitFor([this] { return QApplication::activeWindow() != m_typist.get(); }, 500));
    verifyFocusStaysWithText();
}

void TestVideoWindow::frameFollowsTheWindowsSize_data()
{
    QTest::addColumn<QSize>("windowSize");
    QTest::addRow("smaller") << QSize(240, 135);
    QTest::addRow("larger") << QSize(800, 450);
    QTest::addRow("another shape: letterboxed") << QSize(400, 400);
}

// Frames are drawn on the video thread at the size of the picture's place: after a resize the next ones
// come at the new size, while playing and also while standing still.
void TestVideoWindow::frameFollowsTheWindowsSize()
{
    QFETCH(QSize, windowSize);
    openAndPlay(video("mp4"), true);
    m_video->resize(windowSize);
    QTRY_COMPARE_WITH_TIMEOUT(m_video->shownFrameSize(), m_video->picturePlace(), 30000);
    m_engine->play();
    const int drawn = m_video->framesDrawn();
    QTRY_VERIFY_WITH_TIMEOUT(m_video->framesDrawn() > drawn + 5, 30000);
    QCOMPARE(m_video->shownFrameSize(), m_video->picturePlace());
    QTRY_VERIFY_WITH_TIMEOUT(showsColour(*m_video), 30000);
    verifyFocusStaysWithText();
}

// Another video opened while the frames of the first are being drawn, without stopping first: the new
// one shows and plays, at its own aspect.
void TestVideoWindow::anotherVideoOpensWhileFramesAreDrawn()
{
    openAndPlay(video("mp4"), true);
    m_engine->play();
    const int drawn = m_video->framesDrawn();
    QTRY_VERIFY_WITH_TIMEOUT(m_video->framesDrawn() > drawn + 3, 30000);
    openAndPlay(video("avi"), true);
    m_engine->play();
    openAndPlay(video("mp4"), true);
}

// The window goes while frames come (the program's end): the rendering thread ends with the renderer
// freed, and the engine plays on without a picture.
void TestVideoWindow::windowGoingWhileFramesAreDrawnLeavesPlaybackGoingOn()
{
    openAndPlay(video("mp4"), true);
    m_engine->play();
    const int drawn = m_video->framesDrawn();
    QTRY_VERIFY_WITH_TIMEOUT(m_video->framesDrawn() > drawn + 3, 30000);
    m_video.reset();
    QVERIFY(!m_engine->videoFrameSource()->isAttached());
    const int from = m_engine->position();
    QTRY_VERIFY_WITH_TIMEOUT(m_engine->position() > from + 1000, 30000);
    QCOMPARE(m_engine->mode(), MediaEngine::Mode::Playing);
}

QTEST_MAIN(TestVideoWindow)
#include "test_video_window.moc"
