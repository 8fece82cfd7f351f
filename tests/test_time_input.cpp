// Times typed for "Gehe zu".

#include "core/Failure.h"
#include "playback/TimeInput.h"

#include <QTest>

namespace {
// Turns typed text into milliseconds with parseTimeInput and compares the result, or the message
// of the Failure it throws. Each _data slot fills the table that the slot of the same name runs
// through row by row. The second argument is the recording's length: the accepted rows run against
// two hours, the refused ones against 12:30, which is 750 000 ms.
constexpr qint64 twelveMinutesThirty = (12 * 60 + 30) * 1000;
constexpr qint64 twoHours = 2 * 3600 * 1000;
}

class TimeInputTest : public QObject {
    Q_OBJECT
private slots:
    void parses_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("ms");
        QTest::addRow("h:mm:ss") << "0:12:07" << qint64(727000);
        QTest::addRow("hours unpadded") << "0:1:05" << qint64(65000);
        QTest::addRow("m:ss") << "12:07" << qint64(727000);
        QTest::addRow("minutes beyond an hour") << "75:00" << qint64(4500000);
        QTest::addRow("seconds") << "65" << qint64(65000);
        QTest::addRow("decimal comma") << "65,5" << qint64(65500);
        QTest::addRow("decimal point") << "65.25" << qint64(65250);
        QTest::addRow("fraction after m:ss") << "1:05,5" << qint64(65500);
        // Digits past the third are cut off, not rounded: 1.23456 s is 1234.56 ms and gives 1234.
        QTest::addRow("fraction beyond ms") << "1.23456" << qint64(1234);
        QTest::addRow("spaces around") << "  2:00 \t" << qint64(120000);
        // The end itself still counts as inside: 7 200 000 ms typed against a length of 7 200 000
        // ms.
        QTest::addRow("the very end") << "2:00:00" << twoHours;
        QTest::addRow("zero") << "0" << qint64(0);
    }

    void parses()
    {
        QFETCH(QString, text);
        QFETCH(qint64, ms);
        QCOMPARE(parseTimeInput(text, twoHours), ms);
    }

    void refuses_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        const QString notATime = QStringLiteral("keine Zeitangabe");
        QTest::addRow("empty") << "  " << "Keine Zeit angegeben";
        QTest::addRow("letters") << "zwölf" << notATime;
        QTest::addRow("unit") << "12 s" << notATime;
        QTest::addRow("seconds of 60") << "1:60" << notATime;
        // Only the leading field may pass 59: 75:00 parses, but minutes after an hour field may
        // not reach 60.
        QTest::addRow("minutes of 60") << "1:60:00" << notATime;
        QTest::addRow("too many fields") << "1:2:3:4" << notATime;
        QTest::addRow("empty field") << "1::30" << notATime;
        QTest::addRow("comma without digits") << "5," << notATime;
        QTest::addRow("negative") << "-5" << "vor dem Anfang";
        // The minus holds for the whole time, even though the field it stands before is zero.
        QTest::addRow("negative m:ss") << " -0:05" << "vor dem Anfang";
        QTest::addRow("beyond the end") << "0:12:30,1" << "hinter dem Ende der Aufnahme; sie ist 0:12:30 lang";
        QTest::addRow("far beyond") << "2:00:00" << "sie ist 0:12:30 lang";
        // 750 001 ms is a single millisecond past the end.
        QTest::addRow("just beyond, in seconds") << "750.001" << "hinter dem Ende";
    }

    void refuses()
    {
        QFETCH(QString, text);
        QFETCH(QString, message);
        try {
            parseTimeInput(text, twelveMinutesThirty);
            QFAIL("accepted");
        } catch (const Failure &failure) {
            // Rows give only a part of the message, so the wording around it may change.
            QVERIFY2(failure.message().contains(message), qPrintable(failure.message()));
        }
    }

    void unknownLengthChecksTheFormOnly()
    {
        // A length of 0 means unknown, so no end is checked and five hours pass.
        QCOMPARE(parseTimeInput(QStringLiteral("5:00:00"), 0), qint64(18000000));
    }
};

QTEST_GUILESS_MAIN(TimeInputTest)
#include "test_time_input.moc"
