// Where the video window goes beside the main window, on screens of a few sizes.

#include "app/WindowPlacement.h"

#include <QTest>

namespace {
const QSize video(362, 204);
// A main window placed at (0, 0) covers x 0 to 808 and y 0 to 619, so the free strip on its right
// starts at 809 and the one below it at 620.
const QSize mainWindow(809, 620);
} // namespace

class WindowPlacementTest : public QObject {
    Q_OBJECT
private slots:
    void placesTheVideoWindow_data()
    {
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<QRect>("main");
        QTest::addColumn<QRect>("expected");
        QTest::addRow("1280x1024, room on the right")
            << QRect(0, 0, 1280, 1024) << QRect(QPoint(0, 0), mainWindow) << QRect(809, 0, 362, 204);
        QTest::addRow("1280x1024, main window on the right: left")
            << QRect(0, 0, 1280, 1024) << QRect(QPoint(471, 100), mainWindow) << QRect(109, 100, 362, 204);
        // Only 1280 - 1009 = 271 pixels are free on the right, less than the video's 362, but 1024
        // - 620 = 404 below, more than its 204.
        QTest::addRow("1280x1024, a panel on top: below at full size rather than smaller on the right")
            << QRect(0, 30, 1280, 994) << QRect(QPoint(200, 0), mainWindow) << QRect(200, 620, 362, 204);
        // The right has 215 pixels of width. The 148 pixels of height below give a width of 148 *
        // 362 / 204, rounded 263.
        QTest::addRow("1024x768: below, where more of it shows than on the right")
            << QRect(0, 0, 1024, 768) << QRect(QPoint(0, 0), mainWindow) << QRect(0, 620, 263, 148);
        QTest::addRow("1024x768, main window at the bottom: above")
            << QRect(0, 0, 1024, 768) << QRect(QPoint(215, 148), mainWindow) << QRect(215, 0, 263, 148);
        // The strips are at most 108 pixels wide and 74 high, so here the expected rectangle lies
        // over the main window, at x = 1024 - 362 = 662.
        QTest::addRow("1024x768, centred: no useful room, top right corner")
            << QRect(0, 0, 1024, 768) << QRect(QPoint(107, 74), mainWindow) << QRect(662, 0, 362, 204);
        QTest::addRow("800x600: the main window fills it, top right corner")
            << QRect(0, 0, 800, 600) << QRect(QPoint(0, 0), mainWindow) << QRect(438, 0, 362, 204);
        // The width sets the scale: 300 * 204 / 362 is 169 in whole pixels.
        QTest::addRow("a screen smaller than the video")
            << QRect(0, 0, 300, 200) << QRect(QPoint(0, 0), mainWindow) << QRect(0, 0, 300, 169);
        QTest::addRow("second screen right of the first")
            << QRect(1280, 0, 1920, 1080) << QRect(QPoint(1400, 50), mainWindow) << QRect(2209, 50, 362, 204);
    }

    void placesTheVideoWindow()
    {
        QFETCH(QRect, screen);
        QFETCH(QRect, main);
        QFETCH(QRect, expected);
        const QRect placed = WindowPlacement::placeVideoWindow(screen, main, video);
        QCOMPARE(placed, expected);
        QVERIFY(screen.contains(placed));
    }

    // Wherever the screen has useful room beside the main window, the video never covers it.
    void neverCoversTheMainWindowWhereThereIsRoom_data()
    {
        QTest::addColumn<QPoint>("mainAt");
        // The last steps are 1280 - 809 = 471 and 1024 - 620 = 404, so the main window stays on
        // the screen. At (157, 202) no strip takes the full video: 314 pixels are free on the
        // right, 202 above and below.
        for (int x = 0; x <= 471; x += 157) {
            for (int y = 0; y <= 404; y += 101)
                QTest::addRow("main at %d,%d", x, y) << QPoint(x, y);
        }
    }

    void neverCoversTheMainWindowWhereThereIsRoom()
    {
        QFETCH(QPoint, mainAt);
        const QRect screen(0, 0, 1280, 1024);
        const QRect main(mainAt, mainWindow);
        const QRect placed = WindowPlacement::placeVideoWindow(screen, main, video);
        QVERIFY(!placed.intersects(main));
        QVERIFY(screen.contains(placed));
        QVERIFY(placed.width() >= WindowPlacement::minimumVideoWidth);
        // Whole pixels allow a difference of up to one: a width of 263 asks for a height of 148.2.
        QVERIFY(qAbs(placed.height() - placed.width() * 204.0 / 362) <= 1); // the video's shape is kept
    }
};

QTEST_GUILESS_MAIN(WindowPlacementTest)
#include "test_window_placement.moc"
