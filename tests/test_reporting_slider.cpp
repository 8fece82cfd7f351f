// The track bar's change reports: every user action reports, even without a change, and the end of an
// action reports again; a change made by the program reports only when the position really changes.
#include <QSignalSpy>
#include <QStyleOptionSlider>
#include <QtTest>

#include "app/ReportingSlider.h"

namespace {
// Runs the action and gives the bar's value() at each changed signal, in order. The connection is
// direct, so the list holds just what is reported while the action runs. It is cut before
// returning because the lambda refers to the local list, which a later report would otherwise
// write to after it is gone.
QList<int> reportedValues(ReportingSlider &bar, const std::function<void()> &action)
{
    QList<int> values;
    auto connection = QObject::connect(&bar, &ReportingSlider::changed, [&] { values << bar.value(); });
    action();
    QObject::disconnect(connection);
    return values;
}

// Asks the style where the handle lies for the position the bar has at this moment, so a caller
// sets the value first. The option is filled by hand with the size, range and position from which
// the style works out the rectangle.
QPoint handleCentre(ReportingSlider &bar)
{
    QStyleOptionSlider option;
    option.initFrom(&bar);
    option.orientation = bar.orientation();
    option.minimum = bar.minimum();
    option.maximum = bar.maximum();
    option.sliderPosition = bar.sliderPosition();
    option.sliderValue = bar.value();
    option.pageStep = bar.pageStep();
    option.singleStep = bar.singleStep();
    option.subControls = QStyle::SC_All;
    return bar.style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, &bar).center();
}
} // namespace

class ReportingSliderTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void programChanges_data();
    void programChanges();
    void keys_data();
    void keys();
    void clickOnChannelPagesAndReportsAtRelease();
    void dragReportsEachValueAndTheFinalOneAgain();
    void selectionBandIsIndependentOfThePosition();

private:
    std::unique_ptr<ReportingSlider> m_bar;
};

// Runs before each test function and each data row, so a row starts at 4 in a range of 0 to 10
// whatever the row before it did.
void ReportingSliderTest::init()
{
    m_bar = std::make_unique<ReportingSlider>();
    // The ten steps share at most 577 pixels, so neighbouring positions lie no more than about 57
    // pixels apart. The drag test relies on this being much more than its mouse step.
    m_bar->setGeometry(100, 100, 577, 25);
    m_bar->setRange(0, 10);
    m_bar->setValue(4);
    m_bar->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_bar.get(), 30000));
}

void ReportingSliderTest::programChanges_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QList<int>>("reports");
    QTest::addRow("position changes") << "value 7" << QList<int>{7};
    QTest::addRow("same position") << "value 4" << QList<int>{};
    QTest::addRow("position above the range is clamped") << "value 99" << QList<int>{10};
    // -1 becomes 0, and going from 4 to 0 moves the position, so one report is due.
    QTest::addRow("clamped to where it stands") << "value -1" << QList<int>{0};
    // The position cannot stay above a new maximum: 4 is pulled down to 2, and that counts as a
    // real change.
    QTest::addRow("maximum below the position") << "maximum 2" << QList<int>{2};
    QTest::addRow("maximum above the position") << "maximum 20" << QList<int>{};
    QTest::addRow("minimum above the position") << "minimum 6" << QList<int>{6};
}

void ReportingSliderTest::programChanges()
{
    QFETCH(QString, change);
    QFETCH(QList<int>, reports);
    const QStringList words = change.split(' ');
    const int argument = words.at(1).toInt();
    const QList<int> reported = reportedValues(*m_bar, [&] {
        if (words.at(0) == "value")
            m_bar->setValue(argument);
        else if (words.at(0) == "maximum")
            m_bar->setMaximum(argument);
        else
            m_bar->setMinimum(argument);
    });
    QCOMPARE(reported, reports);
}

void ReportingSliderTest::keys_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("key");
    QTest::addColumn<QList<int>>("reports"); // at the press, then at the release
    QTest::addRow("right arrow") << 4 << int(Qt::Key_Right) << QList<int>{5, 5};
    QTest::addRow("left arrow") << 4 << int(Qt::Key_Left) << QList<int>{3, 3};
    // init() sets no page step, so the 2 is the bar's own.
    QTest::addRow("page down moves on by 2") << 4 << int(Qt::Key_PageDown) << QList<int>{6, 6};
    QTest::addRow("page up moves back by 2") << 4 << int(Qt::Key_PageUp) << QList<int>{2, 2};
    // Down goes towards the maximum and Up towards the minimum, the reverse of a QSlider left at
    // its defaults.
    QTest::addRow("down arrow moves on") << 4 << int(Qt::Key_Down) << QList<int>{5, 5};
    QTest::addRow("up arrow moves back") << 4 << int(Qt::Key_Up) << QList<int>{3, 3};
    QTest::addRow("right arrow at the end still reports") << 10 << int(Qt::Key_Right) << QList<int>{10, 10};
    QTest::addRow("left arrow at the start still reports") << 0 << int(Qt::Key_Left) << QList<int>{0, 0};
}

void ReportingSliderTest::keys()
{
    QFETCH(int, start);
    QFETCH(int, key);
    QFETCH(QList<int>, reports);
    // Set before the recording starts, so that this change by the program is not among the
    // reports.
    m_bar->setValue(start);
    m_bar->setFocus();
    const QList<int> reported = reportedValues(*m_bar, [&] { QTest::keyClick(m_bar.get(), Qt::Key(key)); });
    QCOMPARE(reported, reports);
}

void ReportingSliderTest::clickOnChannelPagesAndReportsAtRelease()
{
    // Five pixels from the edge, far right of the handle at 4, so the press meets the channel and
    // not the handle.
    const QPoint nearRightEnd(m_bar->width() - 5, m_bar->height() / 2);
    QList<int> reported = reportedValues(*m_bar, [&] {
        QTest::mousePress(m_bar.get(), Qt::LeftButton, {}, nearRightEnd);
        QTest::mouseRelease(m_bar.get(), Qt::LeftButton, {}, nearRightEnd);
    });
    // One page on from 4 is 6, once for the press and once for the release. The parentheses keep
    // the comma inside the braces from splitting the macro's arguments.
    QCOMPARE(reported, (QList<int>{6, 6}));

    // A page that would leave the range stops at its end.
    m_bar->setValue(9);
    reported = reportedValues(*m_bar, [&] {
        QTest::mousePress(m_bar.get(), Qt::LeftButton, {}, QPoint(5, m_bar->height() / 2));
        QTest::mouseRelease(m_bar.get(), Qt::LeftButton, {}, QPoint(5, m_bar->height() / 2));
    });
    // The press lies left of the handle, so the page goes back: 9 - 2 = 7.
    QCOMPARE(reported, (QList<int>{7, 7}));
}

void ReportingSliderTest::dragReportsEachValueAndTheFinalOneAgain()
{
    // The bar stands at 2 and at 5 just to measure both handle places. It must be back at 2 before
    // the drag, or the press at the first place would miss the handle.
    m_bar->setValue(2);
    const QPoint from = handleCentre(*m_bar);
    m_bar->setValue(5);
    const QPoint to = handleCentre(*m_bar);
    m_bar->setValue(2);

    const QList<int> reported = reportedValues(*m_bar, [&] {
        QTest::mousePress(m_bar.get(), Qt::LeftButton, {}, from);
        // Steps of 4 pixels are far shorter than one position, so 3 and 4 cannot be jumped over.
        for (int x = from.x(); x <= to.x(); x += 4)
            QTest::mouseMove(m_bar.get(), QPoint(x, from.y()));
        // The loop can end up to 3 pixels short of the target, so the last move goes there
        // exactly.
        QTest::mouseMove(m_bar.get(), to);
        QTest::mouseRelease(m_bar.get(), Qt::LeftButton, {}, to);
    });
    // The press on the handle adds no report, and the many moves within one value add one between
    // them. The second 5 comes from the release.
    QCOMPARE(reported, (QList<int>{3, 4, 5, 5}));
}

void ReportingSliderTest::selectionBandIsIndependentOfThePosition()
{
    m_bar->setShowSelection(true);
    m_bar->setSelectionEnd(6);
    m_bar->setValue(2);
    QCOMPARE(m_bar->selectionEnd(), 6);
    // Painting with a band must not disturb anything.
    m_bar->repaint();
    // repaint() paints before it returns, so the band has been drawn by the time the value is
    // compared.
    QCOMPARE(m_bar->value(), 2);
}

QTEST_MAIN(ReportingSliderTest)
#include "test_reporting_slider.moc"
