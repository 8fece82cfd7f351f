// The stretch view offscreen, drawing the profile of a tone broken by silences: the gaps show where the
// silences are, a click asks for the loop start there, the play head runs on between reports.

#include "app/StretchView.h"
#include "playback/LoudnessProfile.h"
#include "support/Recordings.h"
#include "support/TonePattern.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

namespace {

// How many pixels of the column at x, over the plot's height, have the colour.
int pixelsOf(const QImage &image, int x, const QColor &colour)
{
    int count = 0;
    for (int y = 2; y < image.height() - 2; ++y)
        count += image.pixelColor(x, y) == colour ? 1 : 0;
    return count;
}

bool dark(const QColor &colour)
{
    return colour.lightnessF() < 0.75;
}

// Pixels of the column at the plot's middle line that are drawn dark, i.e. levels.
bool levelDrawn(const QImage &image, int x)
{
    return dark(image.pixelColor(x, image.height() / 2));
}

// The regions a widget is asked to paint.
class PaintLog : public QObject {
public:
    explicit PaintLog(QWidget *widget) { widget->installEventFilter(this); }
    QList<QRegion> regions;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            regions.append(static_cast<QPaintEvent *>(event)->region());
        return false;
    }
};

} // namespace

class StretchViewTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        const QString path = m_recordings.write("pattern.wav", TonePattern::wav());
        QVERIFY(!path.isEmpty());
        m_profile.analyse(path);
        QSignalSpy finished(&m_profile, &LoudnessProfile::finished);
        QVERIFY(finished.wait(30000));
        QCOMPARE(m_profile.state(), LoudnessProfile::State::Complete);
    }

    void gapsShowWhereTheSilencesAre()
    {
        // The stretch 1–4 s: the view shows 0–5 s, with the silences 1.0–1.4 s and 3.4–3.65 s.
        StretchView view;
        view.resize(view.sizeHint());
        view.setProfile(&m_profile);
        view.setLoopStart(1000);
        view.setDuration(3000);
        const QImage image = view.grab().toImage();
        QCOMPARE(image.size(), QSize(340, 80));

        for (const TonePattern::Span &silence : TonePattern::silences()) {
            if (silence.endMs > 5000)
                continue;
            const int inside = int(view.xAt((silence.startMs + silence.endMs) / 2));
            QVERIFY2(!levelDrawn(image, inside), qPrintable(QString::number(silence.startMs)));
            QVERIFY(levelDrawn(image, int(view.xAt(silence.startMs - 150))));
            QVERIFY(levelDrawn(image, int(view.xAt(silence.endMs + 150))));
        }
        // Loop start and end are marked in the highlight colour.
        const QColor mark = view.palette().color(QPalette::Highlight);
        QVERIFY(pixelsOf(image, int(view.xAt(1000)) - 1, mark) > 60);
        QVERIFY(pixelsOf(image, int(view.xAt(4000)) - 1, mark) > 60);
    }

    void notAnalysedPartIsHatchedThenFillsIn()
    {
        LoudnessProfile profile;
        StretchView view;
        view.resize(view.sizeHint());
        view.setProfile(&profile);
        view.setLoopStart(1000);
        view.setDuration(3000);
        profile.analyse(m_recordings.path("pattern.wav"));
        const QImage hatched = view.grab().toImage();
        // Hatching: dark and light pixels alternate along a column, where the tone is not drawn yet.
        const int x = int(view.xAt(2000));
        int changes = 0;
        for (int y = 3; y < hatched.height() - 3; ++y)
            changes += dark(hatched.pixelColor(x, y)) != dark(hatched.pixelColor(x, y - 1)) ? 1 : 0;
        QVERIFY2(changes >= 6, qPrintable(QString::number(changes)));

        QSignalSpy finished(&profile, &LoudnessProfile::finished);
        QVERIFY(finished.wait(30000));
        const QImage analysed = view.grab().toImage();
        QVERIFY(levelDrawn(analysed, x));
        QVERIFY(!levelDrawn(analysed, int(view.xAt(1200))));
    }

    // Silence is drawn on the base colour; a recording with no profile must not look silent.
    void noProfileLooksUnlikeSilence()
    {
        LoudnessProfile unavailable;
        unavailable.analyse(m_recordings.write("text.wav", "kein Klang"));
        QSignalSpy finished(&unavailable, &LoudnessProfile::finished);
        QVERIFY(finished.wait(30000));
        QCOMPARE(unavailable.state(), LoudnessProfile::State::Unavailable);

        StretchView view;
        view.resize(view.sizeHint());
        view.setLoopStart(1000);
        view.setDuration(3000);
        view.setProfile(&m_profile);
        const QImage withProfile = view.grab().toImage();
        view.setProfile(&unavailable);
        const QImage without = view.grab().toImage();
        const QPoint inSilence(int(view.xAt(1200)), 6);
        QVERIFY(withProfile.pixelColor(inSilence) != without.pixelColor(inSilence));
        const QPoint beforeTheStretch(int(view.xAt(500)), 40);
        QCOMPARE(without.pixelColor(beforeTheStretch), view.palette().color(QPalette::Window));
    }

    void clickAsksForTheLoopStartThere_data()
    {
        QTest::addColumn<int>("ms");
        QTest::addRow("inside the stretch") << 2500;
        QTest::addRow("in the second before") << 300;
        QTest::addRow("in the second after") << 4600;
    }

    void clickAsksForTheLoopStartThere()
    {
        QFETCH(int, ms);
        StretchView view;
        view.resize(view.sizeHint());
        view.setProfile(&m_profile);
        view.setLoopStart(1000);
        view.setDuration(3000);
        QSignalSpy clicked(&view, &StretchView::loopStartClicked);
        QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(qRound(view.xAt(ms)), 40));
        QCOMPARE(clicked.size(), 1);
        // One pixel is about 15 ms here.
        QVERIFY2(qAbs(clicked.first().at(0).toInt() - ms) <= 15, qPrintable(clicked.first().at(0).toString()));
    }

    void clickBeforeTheMediumStartsAtZero()
    {
        StretchView view;
        view.resize(view.sizeHint());
        view.setProfile(&m_profile);
        view.setLoopStart(500);
        view.setDuration(3000);
        QSignalSpy clicked(&view, &StretchView::loopStartClicked);
        QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(qRound(view.xAt(-300)), 40));
        QCOMPARE(clicked.size(), 1);
        QCOMPARE(clicked.first().at(0).toInt(), 0);
    }

    void playHeadRunsOnBetweenReports()
    {
        StretchView view;
        view.resize(view.sizeHint());
        view.setProfile(&m_profile);
        view.setLoopStart(1000);
        view.setDuration(3000);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view, 30000));
        const QColor head = view.palette().color(QPalette::WindowText);
        const auto headX = [&] {
            const QImage image = view.grab().toImage();
            for (int x = 0; x < image.width(); ++x) {
                if (image.pixelColor(x, 4) == head)
                    return x;
            }
            return -1;
        };
        view.setPosition(1500, false);
        const int standing = headX();
        QCOMPARE(standing, int(view.xAt(1500)));
        view.setPosition(1500, true);
        QTRY_VERIFY_WITH_TIMEOUT(headX() > standing + 3, 30000);
        view.setPosition(1500, false);
        QCOMPARE(headX(), standing);
    }

    // While the head runs, the levels stay as drawn: only the strips it left and entered are painted again,
    // and the caption where its second changes.
    void paintsOnlyWhereTheHeadMoves()
    {
        StretchView view;
        view.resize(view.sizeHint());
        view.setProfile(&m_profile);
        view.setLoopStart(1000);
        view.setDuration(3000);
        view.setLength(12 * 60 * 1000);
        view.setPosition(1000, false);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view, 30000));
        QVERIFY(view.isSeen());
        QTRY_VERIFY_WITH_TIMEOUT(!view.grab().isNull(), 30000);
        const PaintLog log(&view);
        view.setPosition(1000, true);
        QTRY_VERIFY_WITH_TIMEOUT(log.regions.size() >= 30, 30000);
        view.setPosition(1000, false);
        const QFontMetrics caption(view.font());
        for (const QRegion &region : log.regions) {
            for (const QRect &rect : region) {
                // The old and the new head's strips, 3 pixels each, merge where they touch.
                const bool headStrip = rect.width() <= 6;
                const bool captionBox = rect.width() < view.width() / 2 && rect.top() >= view.height() - caption.height() - 6;
                QVERIFY2(headStrip || captionBox, qPrintable(QStringLiteral("%1,%2 %3×%4").arg(rect.x()).arg(rect.y())
                                                                 .arg(rect.width()).arg(rect.height())));
            }
        }
        view.hide();
        QVERIFY(!view.isSeen());
    }

    void headFramesNeverComeMoreOftenThanTheirLimit_data()
    {
        QTest::addColumn<double>("speed");
        QTest::addColumn<int>("durationMs");
        QTest::addColumn<int>("width");
        // The head entering a new pixel about every 24 ms, every 7 ms, and every 1.4 ms.
        QTest::addRow("normal tempo, 6 s") << 1.0 << 6000 << 0;
        QTest::addRow("double tempo, 3 s") << 2.0 << 3000 << 0;
        QTest::addRow("double tempo, 3 s, a view across a wide screen") << 2.0 << 3000 << 1800;
    }

    // The head moves by the pixels it has entered since its last frame instead of entering every pixel with
    // a frame of its own: each frame wakes the program and paints. However fast the machine, the tempo or
    // wide the view, frames never come sooner.
    void headFramesNeverComeMoreOftenThanTheirLimit()
    {
        QFETCH(double, speed);
        QFETCH(int, durationMs);
        QFETCH(int, width);
        StretchView view;
        view.resize(width ? QSize(width, view.sizeHint().height()) : view.sizeHint());
        view.setProfile(&m_profile);
        view.setLoopStart(1000);
        view.setDuration(durationMs);
        view.setSpeed(speed);
        view.setPosition(0, false);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view, 30000));
        QTRY_VERIFY_WITH_TIMEOUT(!view.grab().isNull(), 30000);
        const PaintLog log(&view);
        QElapsedTimer running;
        running.start();
        view.setPosition(0, true);
        QTRY_VERIFY_WITH_TIMEOUT(log.regions.size() >= 20, 30000);
        view.setPosition(0, false);
        const qint64 elapsedMs = running.elapsed();
        // A coarse timer may fire up to 5 % early; the first frame comes at once.
        QVERIFY2(log.regions.size() <= 2 + elapsedMs / (0.94 * StretchView::headFrameMs),
                 qPrintable(QStringLiteral("%1 frames in %2 ms").arg(log.regions.size()).arg(elapsedMs)));
    }

    void tellsWhereTheStretchAndThePlayHeadAre()
    {
        StretchView view;
        view.setLoopStart(64000);
        view.setDuration(3000);
        view.setPosition(66900, false);
        QVERIFY(view.accessibleDescription().isEmpty()); // no recording yet
        view.setLength(750000);
        QCOMPARE(view.accessibleDescription(), QStringLiteral("Abschnitt ab 0:01:04, Wiedergabe bei 0:01:06 von 0:12:30"));
        view.setPosition(3723000, false);
        view.setLoopStart(3720000);
        QCOMPARE(view.accessibleDescription(), QStringLiteral("Abschnitt ab 1:02:00, Wiedergabe bei 1:02:03 von 0:12:30"));
        view.setLength(0);
        QVERIFY(view.accessibleDescription().isEmpty());
    }

    // The caption takes the bottom edge's corner and the room beside the loop start mark; the rest of the
    // picture stays as it was.
    void captionLeavesTheLevelsAndMarksAlone()
    {
        StretchView view;
        view.resize(view.sizeHint());
        view.setProfile(&m_profile);
        view.setLoopStart(1000);
        view.setDuration(3000);
        view.setPosition(1500, false);
        const QImage without = view.grab().toImage();
        view.setLength(12 * 60 * 1000);
        const QImage with = view.grab().toImage();
        const int captionTop = with.height() - QFontMetrics(view.font()).height() - 4;
        bool bottomRightChanged = false;
        for (int y = 0; y < with.height(); ++y) {
            for (int x = 0; x < with.width(); ++x) {
                if (y < captionTop)
                    QCOMPARE(with.pixelColor(x, y), without.pixelColor(x, y));
                else if (x > with.width() - 60 && with.pixelColor(x, y) != without.pixelColor(x, y))
                    bottomRightChanged = true;
            }
        }
        QVERIFY(bottomRightChanged);
        // The marks keep their whole height outside the captions.
        const QColor mark = view.palette().color(QPalette::Highlight);
        QVERIFY(pixelsOf(with, int(view.xAt(1000)) - 1, mark) > 60);
    }

private:
    Recordings m_recordings;
    LoudnessProfile m_profile;
};

QTEST_MAIN(StretchViewTest)
#include "test_stretch_view.moc"
