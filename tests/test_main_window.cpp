// The main window as a user meets it: layout, focus, key preview, accelerators, resizing, and the
// failure display.
#include <QCheckBox>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QToolButton>
#include <QMimeData>
#include <QTemporaryDir>
#include <QtTest>

#include "app/AppIcon.h"
#include "app/FailureDisplay.h"
#include "app/TranscriptEdit.h"
#include "app/PanelStatusBar.h"
#include "app/ReportingSlider.h"
#include "app/TransportBar.h"
#include "core/LocalPath.h"
#include "playback/Player.h"
#include "support/Harness.h"

// Drives a main window with synthetic keys, clicks, drops and resizes, then checks widget
// geometry, status panels, the engine's recorded calls and the collected messages. Qt Test calls
// init() before and cleanup() after each test function, and once more for each data row, so no
// state carries over from one to the next. Functions ending in _data fill the table that QFETCH
// reads in their namesake. Tests that need a recording open a medium first; the others check what
// the window does without one. The last two tests exercise only static functions of
// FailureDisplay.
class MainWindowTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void startsAsDesigned();
    void initialFocusIsOnTheLoopCheckBox();
    void stepKeysTypedInTheTextStepAndStillType_data();
    void stepKeysTypedInTheTextStepAndStillType();
    void autoRepeatStepsOnEveryKeyDown();
    void stepKeysBeforeAnyFileShowTheFailure();
    void acceleratorsClickOnlyEnabledButtons();
    void transportKeepsTheFocusOffTheSlider();
    void repetitionControlsReachTheLoop();
    void resizingMovesOnlyTheStatusBar();
    void growsWithTheWindowWhenAsked();
    void droppedFilesOpen_data();
    void droppedFilesOpen();
    void openingShowsTheFileAndResets();
    void nameNotUtf8IsShownWithReplacement();
    void failedOpenKeepsWhatItChanged();
    void applicationTitle_data();
    void applicationTitle();
    void messageText_data();
    void messageText();

private:
    // Holds a value only between init() and cleanup(); the references the tests take from it must
    // not outlive the test function.
    std::unique_ptr<Harness> m_h;
};

void MainWindowTest::init()
{
    m_h = std::make_unique<Harness>();
    m_h->window->show();
    // Key and focus tests depend on this: QApplication::focusWidget() is null while no window of
    // the program is active. If the check fails, Qt Test does not run the test function.
    QVERIFY(QTest::qWaitForWindowActive(m_h->window.get(), 30000));
}

void MainWindowTest::cleanup()
{
    // Without this, the assignment in init() would build the next harness while the old window
    // still exists.
    m_h.reset();
}

void MainWindowTest::startsAsDesigned()
{
    Harness &h = *m_h;
    QCOMPARE(h.window->windowTitle(), QStringLiteral("Hearback - Ver 3.0"));
    QCOMPARE(h.window->centralWidget()->size(), QSize(801, 566));
    QCOMPARE(h.transcript()->geometry(), QRect(16, 16, 761, 329));
    QCOMPARE(h.slider("positionSlider")->geometry(), QRect(8, 352, 577, 25));
    QCOMPARE(h.button("stepForwardButton")->geometry(), QRect(702, 354, 75, 25));
    // The bar closes the client area exactly: 547 + 19 = 566, the height checked above.
    QCOMPARE(h.statusPanels()->geometry(), QRect(0, 547, 801, 19));
    // QRect::right() is left + width - 1, so 1 is added to get the true edge.
    QCOMPARE(h.caption("positionCaption")->geometry().right() + 1, 577);
    QCOMPARE(h.caption("positionCaption")->text(), QStringLiteral("0 Sekunden"));
    QCOMPARE(m_h->panel(0), QStringLiteral("keine Datei geladen!"));
    QCOMPARE(m_h->panel(1), QStringLiteral("0 Loop"));
    QVERIFY(!h.slider("positionSlider")->isEnabled() && !h.button("stepForwardButton")->isEnabled() && !h.button("stepBackButton")->isEnabled());
    QCOMPARE(h.slider("durationSlider")->value(), 6);
    QCOMPARE(h.slider("overlapSlider")->value(), 2);
    QVERIFY(h.loopCheck()->isChecked());
    QVERIFY(h.repeatTimer()->isActive() && h.followTimer()->isActive());
    // The 6 of the duration slider in milliseconds: 6 * 1000.
    QCOMPARE(h.repeatTimer()->interval(), 6000);
    QCOMPARE(h.action("openRecordingAction")->shortcut(), QKeySequence(QStringLiteral("Ctrl+O")));
    QCOMPARE(h.action("saveTranscriptAction")->shortcut(), QKeySequence(QStringLiteral("Ctrl+S")));
    // Info is a command on the menu bar itself.
    QCOMPARE(h.action("infoAction")->menu(), nullptr);
    QVERIFY(h.window->menuBar()->actions().contains(h.action("infoAction")));

    // The program carries its icon: the picture draws something.
    QVERIFY(!appIcon().isNull());
    const QImage picture = h.find<QWidget>("logo")->grab().toImage();
    QCOMPARE(picture.size(), QSize(57, 40));
    // Pixel (28, 20) is about the middle of the 57 x 40 picture. A colour other than the button
    // background there shows that something was painted.
    QVERIFY(picture.pixelColor(28, 20) != h.window->centralWidget()->palette().color(QPalette::Button));

    // The seconds label grows with its text and keeps its right edge.
    h.engine->mediumLength = 99'999'000;
    h.player()->open(QStringLiteral("/a/lang.wav"));
    h.engine->seek(12'345'000);
    h.engine->play();
    // Called by hand, so the label is up to date at once and the test need not wait for the follow
    // timer.
    h.follower()->tick();
    QCOMPARE(h.caption("positionCaption")->text(), QStringLiteral("12345 Sekunden"));
    QCOMPARE(h.caption("positionCaption")->geometry().right() + 1, 577);
}

void MainWindowTest::initialFocusIsOnTheLoopCheckBox()
{
    Harness &h = *m_h;
    QCOMPARE(QApplication::focusWidget(), h.loopCheck());
    // Tab walks the designed order.
    const QList<QWidget *> order{h.transcript(), h.slider("durationSlider"), h.slider("overlapSlider")};
    // Each Tab goes to whatever has the focus at that moment. The second one therefore also shows
    // that the text area passes Tab on as a focus move instead of typing it.
    for (QWidget *next : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), next);
    }
}

void MainWindowTest::stepKeysTypedInTheTextStepAndStillType_data()
{
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<int>("loopStart");
    // 4000 equals the initial duration of 6 s less the overlap of 2 s, in milliseconds.
    QTest::addRow("Ctrl+Space steps forward") << int(Qt::ControlModifier) << QStringList{"seek 4000", "play"} << 4000;
    // From loop start 0 there is nothing to go back to, so the back step stays at 0 but still
    // seeks and plays.
    QTest::addRow("Shift+Space steps back") << int(Qt::ShiftModifier) << QStringList{"seek 0", "play"} << 0;
    QTest::addRow("Shift+Ctrl+Space steps back, then forward")
        << int(Qt::ShiftModifier | Qt::ControlModifier) << QStringList{"seek 0", "play", "seek 4000", "play"}
        << 4000;
    QTest::addRow("Space alone does not step") << int(Qt::NoModifier) << QStringList{} << 0;
}

void MainWindowTest::stepKeysTypedInTheTextStepAndStillType()
{
    QFETCH(int, modifiers);
    QFETCH(QStringList, calls);
    QFETCH(int, loopStart);
    // The expected calls contain nothing of the opening, so openMedium() has to leave the engine's
    // call list empty.
    m_h->openMedium(QStringLiteral("/a/b.wav"), 60000);
    Harness &h = *m_h;
    h.transcript()->setFocus();
    QTest::keyClicks(h.transcript(), QStringLiteral("ab"));
    QTest::keyClick(h.transcript(), Qt::Key_Space, Qt::KeyboardModifiers(modifiers));
    // Compares the whole list in order, so an extra, missing or swapped call fails as well.
    QCOMPARE(m_h->engine->calls, calls);
    QCOMPARE(h.loop()->loopStart(), loopStart);
    QCOMPARE(h.transcript()->toPlainText(), QStringLiteral("ab ")); // the key was not consumed
}

void MainWindowTest::autoRepeatStepsOnEveryKeyDown()
{
    m_h->openMedium(QStringLiteral("/a/b.wav"), 60000);
    Harness &h = *m_h;
    h.transcript()->setFocus();
    for (int i = 0; i < 3; ++i) {
        // The last argument marks auto-repeat: the first press is a fresh one, the next two are
        // repeats, and no release comes between them. The events are built by hand because
        // QTest::keyClick() would send a release after each press.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::ControlModifier, QStringLiteral(" "), i > 0);
        QApplication::sendEvent(h.transcript(), &press);
    }
    // Three steps of 4000 ms each. sendEvent() returns only after the event is handled, so no
    // waiting is needed.
    QCOMPARE(h.loop()->loopStart(), 12000);
    QCOMPARE(m_h->panel(1), QStringLiteral("12 Loop"));
}

void MainWindowTest::stepKeysBeforeAnyFileShowTheFailure()
{
    Harness &h = *m_h;
    h.transcript()->setFocus();
    QTest::keyClick(h.transcript(), Qt::Key_Space, Qt::ShiftModifier | Qt::ControlModifier);
    // The back step fails at the seek and so ends the key's handling: one message, not two.
    QCOMPARE(m_h->messages, QStringList{"Kein MCI-Gerät geöffnet."});
    // The failed step does not swallow the key: the space is typed all the same.
    QCOMPARE(h.transcript()->toPlainText(), QStringLiteral(" "));
}

void MainWindowTest::acceleratorsClickOnlyEnabledButtons()
{
    Harness &h = *m_h;
    h.transcript()->setFocus();
    // Alt+L belongs to the forward step and Alt+O to the back step, as the second half shows. Both
    // buttons are disabled until a file is open.
    QTest::keyClick(h.transcript(), Qt::Key_L, Qt::AltModifier);
    QTest::keyClick(h.transcript(), Qt::Key_O, Qt::AltModifier);
    QTest::qWait(300); // long enough for a click that must not come
    QVERIFY(m_h->messages.isEmpty());
    QCOMPARE(h.loop()->loopStart(), 0);

    m_h->openMedium(QStringLiteral("/a/b.wav"), 60000);
    // A mnemonic clicks the button the way a mouse click shows it, a moment later.
    QTest::keyClick(h.transcript(), Qt::Key_L, Qt::AltModifier);
    // Waiting here also keeps the two clicks apart: the back step must start from 4000.
    QTRY_COMPARE_WITH_TIMEOUT(h.loop()->loopStart(), 4000, 30000);
    QTest::keyClick(h.transcript(), Qt::Key_O, Qt::AltModifier);
    // This proves a click only because 4000 was reached before. From 0 the comparison would hold
    // even if Alt+O did nothing.
    QTRY_COMPARE_WITH_TIMEOUT(h.loop()->loopStart(), 0, 30000);
    QVERIFY(m_h->messages.isEmpty());
}

void MainWindowTest::transportKeepsTheFocusOffTheSlider()
{
    // Focus on the slider would engage it and stop the repetition, so the transport must never hand it on.
    m_h->openMedium();
    Harness &h = *m_h;
    h.transcript()->setFocus();
    QTest::mouseClick(h.transport()->playButton(), Qt::LeftButton);
    QCOMPARE(h.player()->mode(), Player::Mode::Playing);
    QCOMPARE(QApplication::focusWidget(), h.transcript()); // a click leaves the cursor in the text

    // Qt moves the focus on when the focused widget is disabled, so a Stop button that goes
    // disabled through its own click could pass it to the slider.
    h.transport()->stopButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(h.transport()->stopButton(), Qt::Key_Space);
    QCOMPARE(h.player()->mode(), Player::Mode::Stopped);
    QVERIFY(QApplication::focusWidget() != h.slider("positionSlider"));
    QCOMPARE(h.follower()->isSliderHeld(), false);
}

void MainWindowTest::repetitionControlsReachTheLoop()
{
    Harness &h = *m_h;
    h.slider("durationSlider")->setValue(10);
    QCOMPARE(h.caption("durationCaption")->text(), QStringLiteral("Dauer (10):"));
    QCOMPARE(h.loop()->periodMs(), 10000);
    h.slider("overlapSlider")->setValue(7);
    QCOMPARE(h.caption("overlapCaption")->text(), QStringLiteral("Überlappung (7):"));
    QCOMPARE(h.loop()->overlapSeconds(), 7);
    h.loopCheck()->setChecked(false);
    QVERIFY(!h.loop()->isRepeating());

    // A user action that leaves the duration as it is still restarts the period.
    h.slider("durationSlider")->setValue(25);
    // Stopped after setValue(), which may have started it again. A running timer at the end can
    // then come only from the action.
    h.repeatTimer()->stop();
    h.slider("durationSlider")->triggerAction(QAbstractSlider::SliderToMaximum);
    QVERIFY(h.loop()->isTimerRunning());
}

void MainWindowTest::resizingMovesOnlyTheStatusBar()
{
    Harness &h = *m_h;
    const QRect memo = h.transcript()->geometry();
    const QRect next = h.button("stepForwardButton")->geometry();
    h.window->resize(h.window->width() + 200, h.window->height() + 100);
    // The window system may apply the new size later, hence the polling. 801 + 200 = 1001.
    QTRY_COMPARE_WITH_TIMEOUT(h.window->centralWidget()->width(), 1001, 30000);
    QCOMPARE(h.statusPanels()->geometry(), QRect(0, h.window->centralWidget()->height() - 19, 1001, 19));
    QCOMPARE(h.transcript()->geometry(), memo);
    QCOMPARE(h.button("stepForwardButton")->geometry(), next);
}

void MainWindowTest::growsWithTheWindowWhenAsked()
{
    Harness &h = *m_h;
    QWidget *client = h.window->centralWidget();
    // right() and bottom() lie one pixel inside the true edge. That does not matter here, since
    // these distances are only compared with each other.
    const auto distanceToRight = [client](QWidget *w) { return client->width() - w->geometry().right(); };
    const auto distanceToBottom = [client](QWidget *w) { return client->height() - w->geometry().bottom(); };
    QWidget *forward = h.button("stepForwardButton");
    QWidget *duration = h.slider("durationSlider");
    QWidget *logo = h.find<QWidget>("logo");
    // Taken before the mode is switched on: these are the designed places, and the checks after
    // switching off use them again.
    const QRect text = h.transcript()->geometry(), slider = h.slider("positionSlider")->geometry();
    const int forwardRight = distanceToRight(forward), forwardBottom = distanceToBottom(forward);
    const int logoRight = distanceToRight(logo), durationBottom = distanceToBottom(duration);
    const QPoint durationPlace = duration->pos();

    h.action("growWithWindowAction")->trigger();
    QCOMPARE(h.window->minimumSize().width(), 801);
    // This sizes the whole window, menu bar included, so the client area can be lower than 900.
    // That is why dy is measured below, while dx is always 1200 - 801 = 399.
    h.window->resize(1200, 900);
    QTRY_COMPARE_WITH_TIMEOUT(client->width(), 1200, 30000);
    const int dx = client->width() - 801, dy = client->height() - 566;
    // The text area takes up all the growth: its width goes from 761 to 761 + 399 = 1160.
    QCOMPARE(h.transcript()->geometry(), text.adjusted(0, 0, dx, dy));
    // Top and bottom both move by dy, so the slider moves down at its old height and grows only in
    // width.
    QCOMPARE(h.slider("positionSlider")->geometry(), slider.adjusted(0, dy, dx, dy));
    QCOMPARE(distanceToRight(forward), forwardRight);
    QCOMPARE(distanceToBottom(forward), forwardBottom);
    QCOMPARE(distanceToRight(logo), logoRight);
    // The duration slider keeps its distance to the bottom and its x, so it moves down without
    // moving sideways.
    QCOMPARE(distanceToBottom(duration), durationBottom);
    QCOMPARE(duration->x(), durationPlace.x());
    QCOMPARE(h.caption("positionCaption")->geometry().right() + 1, 577 + dx);

    // Switched off again, everything stands where it was designed.
    h.action("growWithWindowAction")->trigger();
    // The window is still at its enlarged size here; switching the mode off alone restores the
    // places, and does so without a wait.
    QCOMPARE(h.transcript()->geometry(), text);
    QCOMPARE(duration->pos(), durationPlace);
    QCOMPARE(h.caption("positionCaption")->geometry().right() + 1, 577);
}

void MainWindowTest::droppedFilesOpen_data()
{
    QTest::addColumn<QStringList>("files");      // dropped as file URLs
    QTest::addColumn<QString>("plainText");      // dropped as text, when no files
    QTest::addColumn<QStringList>("engineCalls");
    QTest::addColumn<QString>("text");           // the text area afterwards
    // %1 stands for the temporary folder, which does not exist until the test itself runs and
    // fills it in.
    QTest::addRow("a recording") << QStringList{"aufnahme.mp3"} << "" << QStringList{"close", "open %1/aufnahme.mp3", "seek 0"} << "vorher";
    QTest::addRow("a transcript") << QStringList{"abschrift.txt"} << "" << QStringList{} << "geladen";
    // Of several files, the first recording and the first transcript are taken and the rest
    // ignored. The capital .TXT still counts as a transcript.
    QTest::addRow("recording and transcript, and more")
        << QStringList{"abschrift.TXT", "aufnahme.mp3", "zweite.mp3", "zweite.txt"} << ""
        << QStringList{"close", "open %1/aufnahme.mp3", "seek 0"} << "geladen";
    // File managers give such a name's bytes percent-encoded; QUrl alone would turn them into U+FFFD.
    QTest::addRow("a recording named not UTF-8") << QStringList{decodeLocalPath("bad\xff\xfename.mp3")} << ""
                                                 << QStringList{"close", "open %1/" + decodeLocalPath("bad\xff\xfename.mp3"), "seek 0"}
                                                 << "vorher";
    // Lands before "vorher" because the drop point is at the start of the text.
    QTest::addRow("plain text from another program") << QStringList{} << "eingefügt" << QStringList{} << "eingefügtvorher";
}

void MainWindowTest::droppedFilesOpen()
{
    QFETCH(QStringList, files);
    QFETCH(QString, plainText);
    QFETCH(QStringList, engineCalls);
    QFETCH(QString, text);
    Harness &h = *m_h;
    QTemporaryDir dir;
    // Only the transcripts are written to disk, as their content is read. The recordings exist as
    // names only, which is enough for the recorded engine calls.
    for (const QString &name : {QStringLiteral("abschrift.txt"), QStringLiteral("abschrift.TXT"), QStringLiteral("zweite.txt")}) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Different content, so that the text area reveals which transcript was loaded.
        file.write(name == QLatin1String("zweite.txt") ? "zweite" : "geladen");
    }
    h.transcript()->setPlainText(QStringLiteral("vorher"));
    h.engine->calls.clear();

    QMimeData data;
    QList<QUrl> urls;
    // The URL is built from the path's raw bytes, so 0xFF travels as %FF and survives. The slash
    // is left out of the encoding to keep the folders apart.
    for (const QString &name : files)
        urls << QUrl::fromEncoded("file://" + encodeLocalPath(dir.filePath(name)).toPercentEncoding("/"));
    if (!urls.isEmpty()) {
        data.setUrls(urls);
        // If the text were preferred over the URLs, the address would be inserted and the final
        // text comparison would fail.
        data.setText(urls.first().toString()); // as file managers offer it too
    } else {
        data.setText(plainText);
    }
    // Dropped onto the text area, at its start.
    QWidget *target = h.transcript()->viewport();
    const QPoint at(2, 2);
    // Both copy and move are offered; only then does the check of the chosen action below mean
    // anything.
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    QVERIFY(drop.isAccepted());
    if (!files.isEmpty())
        QCOMPARE(drop.dropAction(), Qt::CopyAction); // never a move that would delete the file

    for (QString &call : engineCalls)
        call = call.arg(dir.path());
    QCOMPARE(h.engine->calls, engineCalls);
    QCOMPARE(h.transcript()->toPlainText(), text);
    QVERIFY(h.messages.isEmpty());
}

void MainWindowTest::openingShowsTheFileAndResets()
{
    Harness &h = *m_h;
    h.openMedium(QStringLiteral("/a/alt.wav"), 60000);
    // Loop start, position and panel are moved away from 0 first, so that the resets after the
    // second open can be seen.
    h.loop()->setLoopStart(8000);
    h.engine->seek(9000);
    h.engine->play();
    h.follower()->tick();
    QCOMPARE(h.caption("positionCaption")->text(), QStringLiteral("9 Sekunden"));
    QCOMPARE(m_h->panel(1), QStringLiteral("8 Loop"));
    m_h->engine->calls.clear();
    m_h->engine->mediumLength = 10500;
    h.answer("recordingChooser", QStringLiteral("/Aufnahmen/Gespräch 1.mp3"));
    h.window->openRecording();
    // The old medium is closed before the new one is opened, and no "play" follows the seek.
    QCOMPARE(m_h->engine->calls, (QStringList{"close", "open /Aufnahmen/Gespräch 1.mp3", "seek 0"}));
    QCOMPARE(m_h->panel(0), QStringLiteral("Datei: Gespräch 1.mp3"));
    QCOMPARE(m_h->panel(1), QStringLiteral("0 Loop"));
    QCOMPARE(h.caption("positionCaption")->text(), QStringLiteral("0 Sekunden"));
    QCOMPARE(h.loop()->loopStart(), 0);
    QCOMPARE(h.slider("positionSlider")->maximum(), 10); // 10 500 ms: the last, partial second cannot be chosen
    QVERIFY(h.slider("positionSlider")->isEnabled() && h.button("stepForwardButton")->isEnabled() && h.button("stepBackButton")->isEnabled());
    QCOMPARE(h.player()->mode(), Player::Mode::Stopped); // waits at 0 until the user plays

    // Cancelling the dialog changes nothing.
    m_h->engine->calls.clear();
    h.answer("recordingChooser", std::nullopt);
    h.window->openRecording();
    QVERIFY(m_h->engine->calls.isEmpty());
}

void MainWindowTest::nameNotUtf8IsShownWithReplacement()
{
    const QString path = decodeLocalPath("/a/bad\xff\xfename.mp3");
    m_h->window->openFiles(path, std::nullopt);
    // The engine gets the path with its odd bytes still recoverable; only the panel's text is
    // changed for display, with one U+FFFD for each undecodable byte.
    QCOMPARE(m_h->engine->calls, (QStringList{"close", "open " + path, "seek 0"}));
    QCOMPARE(m_h->panel(0), QStringLiteral("Datei: bad\uFFFD\uFFFDname.mp3"));
}

void MainWindowTest::failedOpenKeepsWhatItChanged()
{
    Harness &h = *m_h;
    m_h->openMedium(QStringLiteral("/a/gut.wav"), 30000);
    h.loop()->setLoopStart(8000);
    // Written directly, so that the check after the failed open can tell an untouched panel from
    // one reset to "0 Loop".
    h.statusPanels()->setPanelText(1, QStringLiteral("8 Loop"));
    m_h->engine->refusal = QStringLiteral("„kaputt.mp3“ kann nicht geöffnet werden: das Dateiformat wurde nicht erkannt");
    h.answer("recordingChooser", QStringLiteral("/a/kaputt.mp3"));
    // run() carries the call so that the refusal ends up as a message instead of leaving the test
    // function as an exception.
    FailureDisplay::run([&] { h.window->openRecording(); });
    QCOMPARE(m_h->messages,
             QStringList{"„kaputt.mp3“ kann nicht geöffnet werden: das Dateiformat wurde nicht erkannt."});
    // The failed open leaves a mixture: the new name and loop start 0, but still the old loop
    // panel and the old slider range of 30000 / 1000 = 30.
    QCOMPARE(m_h->panel(0), QStringLiteral("Datei: kaputt.mp3"));
    QCOMPARE(m_h->panel(1), QStringLiteral("8 Loop"));
    QCOMPARE(h.loop()->loopStart(), 0);
    QCOMPARE(h.slider("positionSlider")->maximum(), 30);
    QVERIFY(!m_h->engine->isOpen());

    // The slider and the steps then fail for want of a medium, before anything changes.
    m_h->messages.clear();
    // Focus alone makes the follower treat the slider as held, before any key is pressed.
    h.slider("positionSlider")->setFocus();
    QCOMPARE(h.follower()->isSliderHeld(), true);
    QTest::keyClick(h.slider("positionSlider"), Qt::Key_Right);
    QVERIFY(!m_h->messages.isEmpty());
    // Only the first message is fixed; the key press may bring more than one.
    QCOMPARE(m_h->messages.first(), QStringLiteral("Kein MCI-Gerät geöffnet."));
    QCOMPARE(h.loop()->loopStart(), 0);
    QCOMPARE(m_h->panel(1), QStringLiteral("8 Loop"));
}

void MainWindowTest::applicationTitle_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");
    // A small first letter stays small: the title is not capitalised.
    QTest::addRow("plain name") << "/usr/bin/hearback" << "hearback";
    // "H" is kept and "earBack" becomes "earback".
    QTest::addRow("capital first letter kept, rest lowered") << "/opt/HearBack" << "Hearback";
    QTest::addRow("cut at the first dot") << "/x/Hearback.Test.exe" << "Hearback";
}

void MainWindowTest::applicationTitle()
{
    QFETCH(QString, path);
    QFETCH(QString, title);
    QCOMPARE(FailureDisplay::applicationTitle(path), title);
}

void MainWindowTest::messageText_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    // A full stop is added when the last character's code is above that of the full stop, 0x2E.
    // The comma (0x2C) and the double quote (0x22) are below and get none, while the digit 2
    // (0x32) is above and gets one.
    QTest::addRow("letter gets a full stop") << "Kein MCI-Gerät geöffnet" << "Kein MCI-Gerät geöffnet.";
    QTest::addRow("full stop stays single") << "Fertig." << "Fertig.";
    QTest::addRow("comma is below the full stop") << "a," << "a,";
    QTest::addRow("double quote is below it") << "Datei \"x\"" << "Datei \"x\"";
    QTest::addRow("digit is above it") << "Fehler 42" << "Fehler 42.";
    // There is no last character to compare, so nothing is added.
    QTest::addRow("empty stays empty") << "" << "";
}

void MainWindowTest::messageText()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(FailureDisplay::messageText(message), shown);
}

// Creates a QApplication, which widgets need. The moc file is included after it because the
// Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(MainWindowTest)
#include "test_main_window.moc"
