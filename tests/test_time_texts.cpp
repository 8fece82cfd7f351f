// The times written for a reader: h:mm:ss as the window shows them, and the marks in a transcript.
#include "core/TimeTexts.h"
#include "transcript/TimeMarks.h"

#include <QTest>

// Checks two ways of writing a position in milliseconds for a reader. The clock time drops what is
// left of a second, while the mark rounds to a tenth and is then parsed back, so the writer and
// the parser have to agree. Each check runs once for every row of the _data function that shares
// its name, and the names fetched must match the columns declared there.
class TimeTextsTest : public QObject {
    Q_OBJECT
private slots:
    void clockTimes_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        QTest::addRow("start") << qint64(0) << "0:00:00";
        QTest::addRow("cut to the second") << qint64(65999) << "0:01:05";
        QTest::addRow("an hour") << qint64(3600000) << "1:00:00";
        // 90189 seconds: the hours go on past 24 instead of turning into days.
        QTest::addRow("long") << qint64(((25 * 60 + 3) * 60 + 9) * 1000) << "25:03:09";
        QTest::addRow("negative") << qint64(-500) << "0:00:00";
    }

    void clockTimes()
    {
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        QCOMPARE(formatClockTime(ms), text);
    }

    void marks_data();
    void marks();
};

void TimeTextsTest::marks_data()
{
    QTest::addColumn<int>("ms");
    QTest::addColumn<QString>("mark");
    QTest::addRow("start") << 0 << "#00:00:00-0#";
    QTest::addRow("rounds down below the twentieth") << 1249 << "#00:00:01-2#";
    QTest::addRow("rounds half up") << 1250 << "#00:00:01-3#";
    QTest::addRow("59.95 s carries into the minute") << 59950 << "#00:01:00-0#";
    QTest::addRow("12 min 7.4 s") << 727400 << "#00:12:07-4#";
    QTest::addRow("one hour") << 3600000 << "#01:00:00-0#";
    QTest::addRow("ten hours") << 36000000 << "#10:00:00-0#";
    QTest::addRow("negative counts as the start") << -900 << "#00:00:00-0#";
}

void TimeTextsTest::marks()
{
    QFETCH(int, ms);
    QFETCH(QString, mark);
    QCOMPARE(formatTimeMark(ms), mark);
    // What is written is read back as the rounded position.
    const auto parsed = timeMarkAt(mark, 0);
    QVERIFY(parsed.has_value());
    // 1249 + 50 = 1299 gives 1200 and 1250 + 50 = 1300 gives 1300.
    QCOMPARE(parsed->ms, (qMax(ms, 0) + 50) / 100 * 100);
}

QTEST_GUILESS_MAIN(TimeTextsTest)
#include "test_time_texts.moc"

