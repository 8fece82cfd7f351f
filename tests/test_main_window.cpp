// The main window as a user meets it: layout, focus, key preview, accelerators, resizing, and the
// failure display.
#include <QCheckBox>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include "app/AppIcon.h"
#include "app/FailureDisplay.h"
#include "app/TMemo.h"
#include "app/TStatusBar.h"
#include "app/TTrackBar.h"
#include "app/TMediaPlayer.h"
#include "support/Harness.h"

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
    void resizingMovesOnlyTheStatusBar();
    void openingShowsTheFileAndResets();
    void failedOpenKeepsWhatItChanged();
    void applicationTitle_data();
    void applicationTitle();
    void messageText_data();
    void messageText();

private:
    std::unique_ptr<Harness> m_h;
};

void MainWindowTest::init()
{
    m_h = std::make_unique<Harness>();
    m_h->form->show();
    QVERIFY(QTest::qWaitForWindowActive(m_h->form.get()));
}

void MainWindowTest::cleanup()
{
    m_h.reset();
}

void MainWindowTest::startsAsDesigned()
{
    TForm1 &f = *m_h->form;
    QCOMPARE(f.windowTitle(), QStringLiteral("Hearback - Ver 3.0"));
    QCOMPARE(f.client()->size(), QSize(801, 566));
    QCOMPARE(f.Eingabe->geometry(), QRect(16, 16, 761, 329));
    QCOMPARE(f.T_Media->geometry(), QRect(8, 352, 577, 25));
    QCOMPARE(f.B_Next->geometry(), QRect(702, 354, 75, 25));
    QCOMPARE(f.Status->geometry(), QRect(0, 547, 801, 19));
    QCOMPARE(f.Label2->geometry().right() + 1, 577);
    QCOMPARE(f.Label2->text(), QStringLiteral("0 Sekunden"));
    QCOMPARE(m_h->panel(0), QStringLiteral("keine Datei geladen!"));
    QCOMPARE(m_h->panel(1), QStringLiteral("0 Loop"));
    QVERIFY(!f.T_Media->isEnabled() && !f.B_Next->isEnabled() && !f.B_Prev->isEnabled());
    QCOMPARE(f.T_Dauer->value(), 6);
    QCOMPARE(f.T_Ueberlappung->value(), 2);
    QVERIFY(f.C_Loop->isChecked());
    QVERIFY(f.Timer->isActive() && f.TimerMedia->isActive());
    QCOMPARE(f.Timer->interval(), 6000);
    QCOMPARE(f.ffnen1->shortcut(), QKeySequence(QStringLiteral("Ctrl+O")));
    QCOMPARE(f.Speichern1->shortcut(), QKeySequence(QStringLiteral("Ctrl+S")));
    // Info is a command on the menu bar itself.
    QCOMPARE(f.Info1->menu(), nullptr);
    QVERIFY(f.menuBar()->actions().contains(f.Info1));

    // The program carries its icon: the picture draws something.
    QVERIFY(!appIcon().isNull());
    const QImage picture = f.Image1->grab().toImage();
    QCOMPARE(picture.size(), QSize(57, 40));
    QVERIFY(picture.pixelColor(28, 20) != f.client()->palette().color(QPalette::Button));

    // Labels that the code rewrites grow with their text; Label2 keeps its right edge.
    f.setLabel2Caption(QStringLiteral("12345 Sekunden"));
    QCOMPARE(f.Label2->geometry().right() + 1, 577);
}

void MainWindowTest::initialFocusIsOnTheLoopCheckBox()
{
    TForm1 &f = *m_h->form;
    QCOMPARE(QApplication::focusWidget(), f.C_Loop);
    // Tab walks the designed order.
    const QList<QWidget *> order{f.Eingabe, f.T_Dauer, f.T_Ueberlappung};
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
    QTest::addRow("Ctrl+Space steps forward") << int(Qt::ControlModifier) << QStringList{"seek 4000", "play"} << 4000;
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
    m_h->openMedium(QStringLiteral("/a/b.wav"), 60000);
    TForm1 &f = *m_h->form;
    f.Eingabe->setFocus();
    QTest::keyClicks(f.Eingabe, QStringLiteral("ab"));
    QTest::keyClick(f.Eingabe, Qt::Key_Space, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(m_h->engine->calls, calls);
    QCOMPARE(f.LoopStart, loopStart);
    QCOMPARE(f.Eingabe->toPlainText(), QStringLiteral("ab ")); // the key was not consumed
}

void MainWindowTest::autoRepeatStepsOnEveryKeyDown()
{
    m_h->openMedium(QStringLiteral("/a/b.wav"), 60000);
    TForm1 &f = *m_h->form;
    f.Eingabe->setFocus();
    for (int i = 0; i < 3; ++i) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::ControlModifier, QStringLiteral(" "), i > 0);
        QApplication::sendEvent(f.Eingabe, &press);
    }
    QCOMPARE(f.LoopStart, 12000);
    QCOMPARE(m_h->panel(1), QStringLiteral("12 Loop"));
}

void MainWindowTest::stepKeysBeforeAnyFileShowTheFailure()
{
    TForm1 &f = *m_h->form;
    f.Eingabe->setFocus();
    QTest::keyClick(f.Eingabe, Qt::Key_Space, Qt::ShiftModifier | Qt::ControlModifier);
    // The back step fails at the seek and so ends the key's handling: one message, not two.
    QCOMPARE(m_h->messages, QStringList{"Kein MCI-Gerät geöffnet."});
    QCOMPARE(f.Eingabe->toPlainText(), QStringLiteral(" "));
}

void MainWindowTest::acceleratorsClickOnlyEnabledButtons()
{
    TForm1 &f = *m_h->form;
    f.Eingabe->setFocus();
    QTest::keyClick(f.Eingabe, Qt::Key_L, Qt::AltModifier);
    QTest::keyClick(f.Eingabe, Qt::Key_O, Qt::AltModifier);
    QTest::qWait(300); // long enough for a click that must not come
    QVERIFY(m_h->messages.isEmpty());
    QCOMPARE(f.LoopStart, 0);

    m_h->openMedium(QStringLiteral("/a/b.wav"), 60000);
    // A mnemonic clicks the button the way a mouse click shows it, a moment later.
    QTest::keyClick(f.Eingabe, Qt::Key_L, Qt::AltModifier);
    QTRY_COMPARE(f.LoopStart, 4000);
    QTest::keyClick(f.Eingabe, Qt::Key_O, Qt::AltModifier);
    QTRY_COMPARE(f.LoopStart, 0);
    QVERIFY(m_h->messages.isEmpty());
}

void MainWindowTest::transportKeepsTheFocusOffTheSlider()
{
    // Focus on the slider would engage it and stop the repetition, so the transport must never hand it on.
    m_h->openMedium();
    TForm1 &f = *m_h->form;
    f.Eingabe->setFocus();
    QTest::mouseClick(f.MediaPlayer->playButton(), Qt::LeftButton);
    QCOMPARE(f.MediaPlayer->Mode(), MediaEngine::Mode::Playing);
    QCOMPARE(QApplication::focusWidget(), f.Eingabe); // a click leaves the cursor in the text

    f.MediaPlayer->stopButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(f.MediaPlayer->stopButton(), Qt::Key_Space);
    QCOMPARE(f.MediaPlayer->Mode(), MediaEngine::Mode::Stopped);
    QVERIFY(QApplication::focusWidget() != f.T_Media);
    QCOMPARE(f.MediaPlayer->Tag, 0);
}

void MainWindowTest::resizingMovesOnlyTheStatusBar()
{
    TForm1 &f = *m_h->form;
    const QRect memo = f.Eingabe->geometry();
    const QRect next = f.B_Next->geometry();
    f.resize(f.width() + 200, f.height() + 100);
    QTRY_COMPARE(f.client()->width(), 1001);
    QCOMPARE(f.Status->geometry(), QRect(0, f.client()->height() - 19, 1001, 19));
    QCOMPARE(f.Eingabe->geometry(), memo);
    QCOMPARE(f.B_Next->geometry(), next);
}

void MainWindowTest::openingShowsTheFileAndResets()
{
    TForm1 &f = *m_h->form;
    f.LoopStart = 8000;
    f.Status->setPanelText(1, QStringLiteral("8 Loop"));
    f.setLabel2Caption(QStringLiteral("9 Sekunden"));
    m_h->engine->calls.clear();
    f.OpenDialog.answer = [] { return std::optional<QString>(QStringLiteral("/Aufnahmen/Gespräch 1.mp3")); };
    f.ffnen1Click();
    QCOMPARE(m_h->engine->calls, (QStringList{"close", "open /Aufnahmen/Gespräch 1.mp3", "seek 0"}));
    QCOMPARE(m_h->panel(0), QStringLiteral("Datei: Gespräch 1.mp3"));
    QCOMPARE(m_h->panel(1), QStringLiteral("0 Loop"));
    QCOMPARE(f.Label2->text(), QStringLiteral("0 Sekunden"));
    QCOMPARE(f.LoopStart, 0);
    QCOMPARE(f.T_Media->maximum(), 10); // 10 500 ms: the last, partial second cannot be chosen
    QVERIFY(f.T_Media->isEnabled() && f.B_Next->isEnabled() && f.B_Prev->isEnabled());
    QCOMPARE(f.MediaPlayer->Mode(), MediaEngine::Mode::Stopped); // waits at 0 until the user plays

    // Cancelling the dialog changes nothing.
    m_h->engine->calls.clear();
    f.OpenDialog.answer = [] { return std::optional<QString>(); };
    f.ffnen1Click();
    QVERIFY(m_h->engine->calls.isEmpty());
}

void MainWindowTest::failedOpenKeepsWhatItChanged()
{
    TForm1 &f = *m_h->form;
    m_h->openMedium(QStringLiteral("/a/gut.wav"), 30000);
    f.LoopStart = 8000;
    f.Status->setPanelText(1, QStringLiteral("8 Loop"));
    m_h->engine->refusal = QStringLiteral("„kaputt.mp3“ kann nicht geöffnet werden: das Dateiformat wurde nicht erkannt");
    f.OpenDialog.answer = [] { return std::optional<QString>(QStringLiteral("/a/kaputt.mp3")); };
    FailureDisplay::run([&] { f.ffnen1Click(); });
    QCOMPARE(m_h->messages,
             QStringList{"„kaputt.mp3“ kann nicht geöffnet werden: das Dateiformat wurde nicht erkannt."});
    QCOMPARE(m_h->panel(0), QStringLiteral("Datei: kaputt.mp3"));
    QCOMPARE(m_h->panel(1), QStringLiteral("8 Loop"));
    QCOMPARE(f.LoopStart, 0);
    QCOMPARE(f.T_Media->maximum(), 30);
    QVERIFY(!m_h->engine->isOpen());

    // The slider and the steps then fail for want of a medium, before anything changes.
    m_h->messages.clear();
    f.T_Media->setFocus();
    QCOMPARE(f.MediaPlayer->Tag, 1);
    QTest::keyClick(f.T_Media, Qt::Key_Right);
    QVERIFY(!m_h->messages.isEmpty());
    QCOMPARE(m_h->messages.first(), QStringLiteral("Kein MCI-Gerät geöffnet."));
    QCOMPARE(f.LoopStart, 0);
    QCOMPARE(m_h->panel(1), QStringLiteral("8 Loop"));
}

void MainWindowTest::applicationTitle_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");
    QTest::addRow("plain name") << "/usr/bin/hearback" << "hearback";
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
    QTest::addRow("letter gets a full stop") << "Kein MCI-Gerät geöffnet" << "Kein MCI-Gerät geöffnet.";
    QTest::addRow("full stop stays single") << "Fertig." << "Fertig.";
    QTest::addRow("comma is below the full stop") << "a," << "a,";
    QTest::addRow("double quote is below it") << "Datei \"x\"" << "Datei \"x\"";
    QTest::addRow("digit is above it") << "Fehler 42" << "Fehler 42.";
    QTest::addRow("empty stays empty") << "" << "";
}

void MainWindowTest::messageText()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(FailureDisplay::messageText(message), shown);
}

QTEST_MAIN(MainWindowTest)
#include "test_main_window.moc"
