// The information window and the "&Info" command, over a main window with a fake engine.
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QtTest>
#include <memory>

#include "app/TMemo.h"
#include "app/TTrackBar.h"
#include "app/info/GuideText.h"
#include "app/info/TForm2.h"
#include "app/TMediaPlayer.h"
#include "support/Harness.h"

namespace {
enum class HideBy { Button, EnterOnButton, CloseButton };
}
Q_DECLARE_METATYPE(HideBy)

class InfoWindowTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void windowIsBuiltHidden();
    void guideTextIsReadOnlyAndFits();
    void infoShowsItCentredOverTheMainWindow();
    void infoAgainChangesNothing();
    void hidingKeepsWindowPlaceAndScroll_data();
    void hidingKeepsWindowPlaceAndScroll();
    void focusStartsOnTheButton();
    void mainWindowWorksWhileShown();
    void closingTheMainWindowQuitsWhileShown();

private:
    TForm1 &main() const { return *m_harness->form; }
    // Shows the information window and scrolls its text part of the way down.
    void showScrolled(int scrollValue);

    std::unique_ptr<Harness> m_harness;
    std::unique_ptr<TForm2> m_info;
};

void InfoWindowTest::init()
{
    m_harness = std::make_unique<Harness>();
    m_info = std::make_unique<TForm2>();
    main().Form2 = m_info.get();
    main().show();
    QVERIFY(QTest::qWaitForWindowExposed(&main()));
}

void InfoWindowTest::cleanup()
{
    m_info.reset();
    m_harness.reset();
}

void InfoWindowTest::showScrolled(int scrollValue)
{
    main().Info1Click();
    QVERIFY(QTest::qWaitForWindowExposed(m_info.get()));
    QScrollBar *bar = m_info->Memo1->verticalScrollBar();
    QTRY_VERIFY(bar->maximum() > scrollValue);
    bar->setValue(scrollValue);
}

void InfoWindowTest::windowIsBuiltHidden()
{
    TForm2 &info = *m_info;
    QVERIFY(!info.isVisible());
    QVERIFY(info.isWindow());
    QCOMPARE(info.windowTitle(), QStringLiteral("Hearback - Info"));
    QCOMPARE(info.size(), QSize(415, 230));
    QCOMPARE(info.font().family(), QStringLiteral("Liberation Sans"));
    QCOMPARE(info.font().pixelSize(), 11);

    const Qt::WindowFlags flags = info.windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowSystemMenuHint));
    QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(!info.testAttribute(Qt::WA_DeleteOnClose));

    QCOMPARE(info.Button1->text(), QStringLiteral("&Schließen"));
    QCOMPARE(info.Button1->geometry(), QRect(170, 200, 75, 25));
    QCOMPARE(info.Memo1->geometry(), QRect(8, 8, 401, 185));
    QCOMPARE(info.Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(info.Memo1->toPlainText(), guideText());
}

void InfoWindowTest::guideTextIsReadOnlyAndFits()
{
    const QStringList lines = guideText().split(QLatin1Char('\n'));
    QCOMPARE(lines.first(), QStringLiteral("Hearback 3.0 – vom Hearback-Team"));
    // The first line, then one paragraph for each topic of the guide.
    QCOMPARE(guideText().split(QStringLiteral("\n\n")).size(), 11);

    showScrolled(0);
    QPlainTextEdit *memo = m_info->Memo1;
    const QFontMetrics metrics(memo->font());
    const int room = memo->viewport()->width() - 2 * int(memo->document()->documentMargin());
    for (const QString &line : lines)
        QVERIFY2(metrics.horizontalAdvance(line) <= room, qPrintable(line));

    memo->setFocus();
    QTest::keyClicks(memo, QStringLiteral("xyz"));
    QTest::keyClick(memo, Qt::Key_Backspace);
    QTest::keyClick(memo, Qt::Key_Return);
    QCOMPARE(memo->toPlainText(), guideText());
}

void InfoWindowTest::infoShowsItCentredOverTheMainWindow()
{
    // Away from the screen's centre, so that centring over the screen would show.
    main().move(0, 0);
    main().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&main()));
    QTest::keyClick(&main(), Qt::Key_I, Qt::AltModifier); // the menu bar's "&Info"
    QVERIFY(QTest::qWaitForWindowExposed(m_info.get()));
    QVERIFY(m_info->isVisible());
    QVERIFY(main().isVisible());
    const QPoint offset = m_info->frameGeometry().center() - main().frameGeometry().center();
    QVERIFY2(offset.manhattanLength() <= 2,
             qPrintable(QStringLiteral("off by %1, %2").arg(offset.x()).arg(offset.y())));
}

void InfoWindowTest::infoAgainChangesNothing()
{
    showScrolled(5);
    // The user has moved the window.
    const QPoint moved = m_info->pos() + QPoint(30, 20);
    m_info->move(moved);

    main().Info1Click();
    QVERIFY(m_info->isVisible());
    QCOMPARE(m_info->pos(), moved);
    QCOMPARE(m_info->Memo1->verticalScrollBar()->value(), 5);
    QCOMPARE(m_info->Memo1->toPlainText(), guideText());
}

void InfoWindowTest::hidingKeepsWindowPlaceAndScroll_data()
{
    QTest::addColumn<HideBy>("hideBy");
    QTest::addRow("Schließen clicked") << HideBy::Button;
    QTest::addRow("Enter on Schließen") << HideBy::EnterOnButton;
    QTest::addRow("close button") << HideBy::CloseButton;
}

void InfoWindowTest::hidingKeepsWindowPlaceAndScroll()
{
    QFETCH(HideBy, hideBy);
    showScrolled(7);
    const QPoint place = m_info->pos();
    const QPointer<TForm2> info = m_info.get();

    switch (hideBy) {
    case HideBy::Button:
        QTest::mouseClick(info->Button1, Qt::LeftButton);
        break;
    case HideBy::EnterOnButton:
        QTest::keyClick(info->Button1, Qt::Key_Return);
        break;
    case HideBy::CloseButton:
        QVERIFY(info->close());
        break;
    }
    QTRY_VERIFY(!info->isVisible());
    QVERIFY(!info.isNull());
    QVERIFY(main().isVisible());

    // Shown again where it was, even after the main window has moved, and scrolled as it was.
    main().move(main().pos() + QPoint(40, 30));
    main().Info1Click();
    QVERIFY(info->isVisible());
    QCOMPARE(info->pos(), place);
    QCOMPARE(info->Memo1->verticalScrollBar()->value(), 7);
}

void InfoWindowTest::focusStartsOnTheButton()
{
    main().Info1Click();
    m_info->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_info.get()));
    QTRY_VERIFY(m_info->Button1->hasFocus());
    QTest::keyClick(m_info.get(), Qt::Key_Tab);
    QTRY_VERIFY(m_info->Memo1->hasFocus());
}

void InfoWindowTest::mainWindowWorksWhileShown()
{
    m_harness->openMedium(QStringLiteral("/aufnahmen/interview.wav"), 60000);
    main().MediaPlayer->Play();
    main().Info1Click();
    QVERIFY(QTest::qWaitForWindowExposed(m_info.get()));

    // Playback and the position timer go on.
    m_harness->engine->advance(3000);
    QSignalSpy ticks(main().TimerMedia, &QTimer::timeout);
    QVERIFY(ticks.wait(5000));
    QCOMPARE(main().T_Media->value(), 3);
    QVERIFY(main().Timer->isActive());

    // Typing reaches the transcript, and the step keys still work there.
    main().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&main()));
    main().Eingabe->setFocus();
    QTRY_VERIFY(main().Eingabe->hasFocus());
    QTest::keyClicks(main().Eingabe, QStringLiteral("Guten Tag"));
    QCOMPARE(main().Eingabe->toPlainText(), QStringLiteral("Guten Tag"));
    QTest::keyClick(main().Eingabe, Qt::Key_Space, Qt::ControlModifier);
    QCOMPARE(main().LoopStart, 4000);

    QVERIFY(m_info->isVisible());
    QVERIFY(m_harness->messages.isEmpty());
}

void InfoWindowTest::closingTheMainWindowQuitsWhileShown()
{
    QVERIFY(QApplication::quitOnLastWindowClosed());
    main().Info1Click();
    QVERIFY(QTest::qWaitForWindowExposed(m_info.get()));

    QTimer::singleShot(0, &main(), &QWidget::close);
    QTimer deadline;
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    deadline.start(10000);
    const int exitCode = QApplication::exec();
    QCOMPARE(exitCode, 0); // 1 would mean the program kept running after its main window closed
    QVERIFY(!main().isVisible());
}

QTEST_MAIN(InfoWindowTest)
#include "test_info_window.moc"
