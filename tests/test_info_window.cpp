// The information window and the "&Info" command, over a main window with a fake engine.
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QtTest>
#include <memory>

#include "app/ReportingSlider.h"
#include "app/TranscriptEdit.h"
#include "app/info/GuideText.h"
#include "app/info/InfoWindow.h"
#include "support/Harness.h"

namespace {
// Each value is one way a user can hide the information window, and one data row of
// hidingKeepsWindowPlaceAndScroll().
enum class HideBy { Button, EnterOnButton, CloseButton };
}
// Makes HideBy usable as a column type for QTest::addColumn and QFETCH. The macro specialises a Qt
// template, so it has to stand at global scope, outside the unnamed namespace.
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
    // Dereferences the harness unchecked, so it is valid only between init() and cleanup().
    MainWindow &main() const { return *m_harness->window; }
    void showInfo() { m_harness->action("infoAction")->trigger(); }
    QPushButton *closeButton() const { return m_info->findChild<QPushButton *>(QStringLiteral("closeButton")); }
    QPlainTextEdit *guide() const { return m_info->findChild<QPlainTextEdit *>(QStringLiteral("guide")); }
    // Shows the information window and scrolls its text part of the way down.
    void showScrolled(int scrollValue);

    std::unique_ptr<Harness> m_harness;
    // A plain pointer looked up through the harness. init() sets it anew for each test, and it
    // must not be used once cleanup() has dropped the harness.
    InfoWindow *m_info = nullptr;
};

// Qt Test runs this before each test function and each data row, so no test inherits a scroll
// position or a moved window from another. The main window is already on the screen when a test
// starts, as the tests that compare positions need.
void InfoWindowTest::init()
{
    m_harness = std::make_unique<Harness>();
    m_info = m_harness->find<InfoWindow>("infoWindow");
    main().show();
    QVERIFY(QTest::qWaitForWindowExposed(&main(), 30000));
}

void InfoWindowTest::cleanup()
{
    m_harness.reset();
}

// A scroll bar clamps setValue() to its maximum, so the maximum is awaited first: for 5 it must
// reach at least 6. Even for 0 this demands a text longer than the view. A failed check here
// returns from this helper only, and the calling test runs on.
void InfoWindowTest::showScrolled(int scrollValue)
{
    showInfo();
    QVERIFY(QTest::qWaitForWindowExposed(m_info, 30000));
    QScrollBar *bar = guide()->verticalScrollBar();
    QTRY_VERIFY_WITH_TIMEOUT(bar->maximum() > scrollValue, 30000);
    bar->setValue(scrollValue);
}

// Nothing calls showInfo() here, so the values are those the window has before it is first shown.
void InfoWindowTest::windowIsBuiltHidden()
{
    InfoWindow &info = *m_info;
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
    // With this attribute close() would delete the window, and the place and scroll position it
    // should keep would go with it.
    QVERIFY(!info.testAttribute(Qt::WA_DeleteOnClose));

    QCOMPARE(closeButton()->text(), QStringLiteral("&Schließen"));
    // The button sits in the middle of the width: 170 to its left, 75 wide, 170 to its right,
    // which makes 415.
    QCOMPARE(closeButton()->geometry(), QRect(170, 200, 75, 25));
    QCOMPARE(guide()->geometry(), QRect(8, 8, 401, 185));
    QCOMPARE(guide()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(guide()->toPlainText(), guideText());
}

// Checks that each line of the guide fits the view without wrapping, then that typing, deleting
// and a line break leave the text unchanged.
void InfoWindowTest::guideTextIsReadOnlyAndFits()
{
    const QStringList lines = guideText().split(QLatin1Char('\n'));
    QCOMPARE(lines.first(), QStringLiteral("Hearback 3.0 – vom Hearback-Team"));
    // The first line, then one paragraph for each topic of the guide, and one for the playback menu.
    QCOMPARE(guideText().split(QStringLiteral("\n\n")).size(), 12);

    // The window must be shown before measuring, so that the viewport has its final width.
    showScrolled(0);
    QPlainTextEdit *memo = guide();
    const QFontMetrics metrics(memo->font());
    // The viewport already excludes the scroll bar; the document's margin is taken off on both
    // sides.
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
    QVERIFY(QTest::qWaitForWindowActive(&main(), 30000));
    QTest::keyClick(&main(), Qt::Key_I, Qt::AltModifier); // the menu bar's "&Info"
    QVERIFY(QTest::qWaitForWindowExposed(m_info, 30000));
    QVERIFY(m_info->isVisible());
    QVERIFY(main().isVisible());
    // Frame geometry counts the window decorations, so the centres compared are those the user
    // sees.
    const QPoint offset = m_info->frameGeometry().center() - main().frameGeometry().center();
    // The horizontal and vertical offsets are added: 1 and 1 still pass, 2 and 1 do not. This
    // leaves room for halves lost in whole-pixel division.
    QVERIFY2(offset.manhattanLength() <= 2,
             qPrintable(QStringLiteral("off by %1, %2").arg(offset.x()).arg(offset.y())));
}

void InfoWindowTest::infoAgainChangesNothing()
{
    // A scroll value other than 0, so that a jump back to the top would be noticed.
    showScrolled(5);
    // The user has moved the window.
    const QPoint moved = m_info->pos() + QPoint(30, 20);
    // Puts the window off centre; if the second "Info" centred it again, the position check below
    // would fail.
    m_info->move(moved);

    showInfo();
    QVERIFY(m_info->isVisible());
    QCOMPARE(m_info->pos(), moved);
    QCOMPARE(guide()->verticalScrollBar()->value(), 5);
    QCOMPARE(guide()->toPlainText(), guideText());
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
    // Becomes null if hiding destroys the window, which lets the check further down tell a hidden
    // window from a deleted one.
    const QPointer<InfoWindow> info = m_info;

    switch (hideBy) {
    case HideBy::Button:
        QTest::mouseClick(closeButton(), Qt::LeftButton);
        break;
    case HideBy::EnterOnButton:
        QTest::keyClick(closeButton(), Qt::Key_Return);
        break;
    case HideBy::CloseButton:
        // Takes the route of the title bar's close button, through the close event; the result is
        // false if the window refuses to close.
        QVERIFY(info->close());
        break;
    }
    QTRY_VERIFY_WITH_TIMEOUT(!info->isVisible(), 30000);
    QVERIFY(!info.isNull());
    QVERIFY(main().isVisible());

    // Shown again where it was, even after the main window has moved, and scrolled as it was.
    main().move(main().pos() + QPoint(40, 30));
    showInfo();
    QVERIFY(info->isVisible());
    QCOMPARE(info->pos(), place);
    QCOMPARE(guide()->verticalScrollBar()->value(), 7);
}

void InfoWindowTest::focusStartsOnTheButton()
{
    showInfo();
    // A widget has keyboard focus only while its window is active, so activation comes before the
    // focus checks.
    m_info->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_info, 30000));
    QTRY_VERIFY_WITH_TIMEOUT(closeButton()->hasFocus(), 30000);
    QTest::keyClick(m_info, Qt::Key_Tab);
    QTRY_VERIFY_WITH_TIMEOUT(guide()->hasFocus(), 30000);
}

void InfoWindowTest::mainWindowWorksWhileShown()
{
    m_harness->openMedium(QStringLiteral("/aufnahmen/interview.wav"), 60000);
    m_harness->player()->play();
    showInfo();
    QVERIFY(QTest::qWaitForWindowExposed(m_info, 30000));

    // Playback and the position timer go on.
    m_harness->engine->advance(3000);
    // The slider is read only after a tick of the follow timer, which carries the engine's new
    // position to it: 3000 becomes 3.
    QSignalSpy ticks(m_harness->followTimer(), &QTimer::timeout);
    QVERIFY(ticks.wait(30000));
    QCOMPARE(m_harness->slider("positionSlider")->value(), 3);
    QVERIFY(m_harness->repeatTimer()->isActive());

    // Typing reaches the transcript, and the step keys still work there.
    main().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&main(), 30000));
    m_harness->transcript()->setFocus();
    QTRY_VERIFY_WITH_TIMEOUT(m_harness->transcript()->hasFocus(), 30000);
    QTest::keyClicks(m_harness->transcript(), QStringLiteral("Guten Tag"));
    // Compared before Ctrl+Space is pressed, since that key also types its space into the text.
    QCOMPARE(m_harness->transcript()->toPlainText(), QStringLiteral("Guten Tag"));
    QTest::keyClick(m_harness->transcript(), Qt::Key_Space, Qt::ControlModifier);
    QCOMPARE(m_harness->loop()->loopStart(), 4000);

    QVERIFY(m_info->isVisible());
    QVERIFY(m_harness->messages.isEmpty());
}

// Runs a real event loop, closes the main window from inside it and judges by the exit code
// whether the program ended by itself.
void InfoWindowTest::closingTheMainWindowQuitsWhileShown()
{
    QVERIFY(QApplication::quitOnLastWindowClosed());
    showInfo();
    QVERIFY(QTest::qWaitForWindowExposed(m_info, 30000));

    // Queued rather than called, because a quit requested before exec() has started its loop would
    // be lost.
    QTimer::singleShot(0, &main(), &QWidget::close);
    QTimer deadline;
    deadline.setSingleShot(true);
    // Without this deadline a program that does not quit would leave exec() running and the test
    // hanging.
    connect(&deadline, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    deadline.start(30000);
    const int exitCode = QApplication::exec();
    QCOMPARE(exitCode, 0); // 1 would mean the program kept running after its main window closed
    QVERIFY(!main().isVisible());
}

QTEST_MAIN(InfoWindowTest)
#include "test_info_window.moc"
