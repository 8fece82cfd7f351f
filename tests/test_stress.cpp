// Long and fast use of the main window over the real libmpv engine: auto-repeated step keys, opening while
// playing, slider drags, timer ticks while a dialog is open and thousands of restarts of the repetition.
// Timers are ticked by calling their handlers, except where the ticks must come from a dialog's own loop.
// After each run the player still plays, the transport buttons follow it, the typed text is complete, and
// the memory has grown by no more than a small bound.

#include "app/FailureDisplay.h"
#include "app/MainWindow.h"
#include "app/SpellMenu.h"
#include "app/TranscriptEdit.h"
#include "app/PanelStatusBar.h"
#include "app/ReportingSlider.h"
#include "playback/MpvEngine.h"
#include "app/TransportBar.h"
#include "playback/Player.h"
#include "playback/Recording.h"
#include "support/Harness.h"
#include "support/Recordings.h"

#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <clocale>
#include <malloc.h>
#include <memory>
#include <unistd.h>

using Mode = MediaEngine::Mode;

#include "support/TransportState.h"

namespace {

// Growth of the memory in use that a long run may show once warmed up: mpv's caches and Qt's are filled
// by then, so anything that grows per step would exceed it.
constexpr qint64 memoryGrowthBound = 16 * 1024 * 1024;

// AddressSanitizer holds freed memory back in quarantine and has an allocator of its own, so there the
// allocator's figures tell nothing; its leak checker looks at the end instead.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool allocatorTellsGrowth = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool allocatorTellsGrowth = false;
#else
constexpr bool allocatorTellsGrowth = true;
#endif
#else
constexpr bool allocatorTellsGrowth = true;
#endif

// The bytes the allocator has handed out and not had back. The resident size is no measure: it swings
// by tens of megabytes on a busy machine as mpv's threads come and go with their allocator arenas.
qint64 allocatedBytes()
{
    const struct mallinfo2 info = ::mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
}

// The highest memory in use seen while warming up and afterwards.
class MemoryPeaks {
public:
    void sample() { m_peak = qMax(m_peak, allocatedBytes()); }
    void endWarmUp()
    {
        sample();
        m_warmUpPeak = m_peak;
        m_peak = 0;
    }
    qint64 growth() const { return m_peak - m_warmUpPeak; }

private:
    qint64 m_warmUpPeak = 0;
    qint64 m_peak = 0;
};

// A key press as keyboard auto-repeat delivers it while the key is held.
void pressRepeated(QWidget *target, Qt::KeyboardModifiers modifiers)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, modifiers, QStringLiteral(" "), true);
    QApplication::sendEvent(target, &press);
}

} // namespace

class TestStress : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void autoRepeatedStepsWhileTyping();
    void openingWhilePlaying();
    void sliderDragsDuringPlayback();
    void ticksWhileDialogIsOpen_data();
    void ticksWhileDialogIsOpen();
    void tenThousandRestarts();

private:
    QString recording(const QString &format, double seconds);
    void open(const QString &path);
    void startPlaying();
    // Handles events until the player plays, or the time is up.
    bool waitUntilPlaying(int timeoutMs = 30000);
    void verifyStillPlaysWithButtonsFollowing();
    void reportMemory(const char *what, MemoryPeaks &memory);

    Recordings m_recordings;
    std::unique_ptr<MainWindow> m_form;
    WindowParts m_parts;
    QStringList m_messages;
    // Shows the failures in real modal message boxes rather than only recording them.
    bool m_realMessageBoxes = false;
};

void TestStress::initTestCase()
{
    std::setlocale(LC_NUMERIC, "C");
    FailureDisplay::setPresenter([this](const QString &title, const QString &text) {
        m_messages << text;
        if (m_realMessageBoxes) {
            QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok, m_form.get());
            box.exec();
        }
    });
}

void TestStress::init()
{
    m_messages.clear();
    m_realMessageBoxes = false;
    m_form = std::make_unique<MainWindow>(
        std::make_unique<MpvEngine>(nullptr, MpvEngine::Options{{"ao", "null"}, {"vo", "null"}}));
    m_parts = WindowParts(m_form.get());
    m_form->show();
    QVERIFY(QTest::qWaitForWindowActive(m_form.get(), 30000));
    m_parts.transcript()->setFocus();
    // The dictionary is read once the window shows; memory is compared from after it.
    const SpellChecker &checker = m_form->findChild<SpellMenu *>()->checker();
    QTRY_VERIFY_WITH_TIMEOUT(!checker.isLoading(), 30000);
}

void TestStress::cleanup()
{
    m_form.reset();
}

void TestStress::cleanupTestCase()
{
    FailureDisplay::setPresenter({});
}

QString TestStress::recording(const QString &format, double seconds)
{
    const QString path = m_recordings.generate(format, seconds);
    if (path.isEmpty())
        qWarning("%s", qPrintable(m_recordings.error()));
    return path;
}

// Waits until the recording, loading in the background, stands ready or has been refused.
void TestStress::open(const QString &path)
{
    m_parts.answer("recordingChooser", path);
    FailureDisplay::run([this] { m_form->openRecording(); });
    QTRY_VERIFY_WITH_TIMEOUT(!m_form->recording().isOpening(), 30000);
}

void TestStress::startPlaying()
{
    m_parts.transport()->playButton()->click();
    QVERIFY(waitUntilPlaying());
}

bool TestStress::waitUntilPlaying(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (m_parts.player()->mode() != Player::Mode::Playing) {
        if (deadline.hasExpired())
            return false;
        // Returns as soon as mpv's next event has been handled.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, int(qMin<qint64>(50, deadline.remainingTime())));
    }
    return true;
}

void TestStress::verifyStillPlaysWithButtonsFollowing()
{
    Player &player = *m_parts.player();
    QVERIFY(player.engine().isOpen());
    if (player.mode() != Player::Mode::Playing)
        startPlaying();
    const int from = player.position();
    QTRY_VERIFY_WITH_TIMEOUT(player.position() > from + 100, 30000);
    QTRY_VERIFY2_WITH_TIMEOUT(buttonsFollowPlayer(*m_parts.transport(), player), qPrintable(buttonStates(*m_parts.transport(), player)), 30000);
    QCOMPARE(m_messages, QStringList());
}

void TestStress::reportMemory(const char *what, MemoryPeaks &memory)
{
    memory.sample();
    const qint64 growth = memory.growth();
    if (!allocatorTellsGrowth) {
        qInfo("%s: memory in use not compared under AddressSanitizer", what);
        return;
    }
    qInfo("%s: peak memory in use grew by %lld KiB after warming up (bound %lld KiB)", what, growth / 1024,
          memoryGrowthBound / 1024);
    QVERIFY2(growth < memoryGrowthBound, qPrintable(QString::number(growth)));
}

// 2,000 step keys as held keys deliver them, typed into the text area, in runs forward and back.
void TestStress::autoRepeatedStepsWhileTyping()
{
    const QString path = recording(QStringLiteral("mp3"), 60);
    QVERIFY(!path.isEmpty());
    open(path);
    startPlaying();
    const int length = m_parts.player()->length();
    MemoryPeaks memory;

    int expectedLoopStart = 0;
    const int stride = (m_parts.slider("durationSlider")->value() - m_parts.slider("overlapSlider")->value()) * 1000;
    constexpr int keyCount = 2000;
    constexpr int runLength = 25; // longer than the recording holds strides, so both ends are reached
    for (int key = 0; key < keyCount; ++key) {
        if (key == keyCount / 5)
            memory.endWarmUp();
        const bool forward = (key / runLength) % 2 == 0;
        pressRepeated(m_parts.transcript(), forward ? Qt::ControlModifier : Qt::ShiftModifier);
        if (forward && expectedLoopStart + stride < length)
            expectedLoopStart += stride;
        else if (!forward)
            expectedLoopStart = qMax(0, expectedLoopStart - stride);
        QCoreApplication::processEvents();
        memory.sample();
    }

    QCOMPARE(m_parts.loop()->loopStart(), expectedLoopStart);
    QCOMPARE(m_parts.statusPanels()->panelText(1), QStringLiteral("%1 Loop").arg(expectedLoopStart / 1000));
    QCOMPARE(m_parts.transcript()->toPlainText(), QString(keyCount, QLatin1Char(' ')));
    QVERIFY(m_parts.repeatTimer()->isActive());
    verifyStillPlaysWithButtonsFollowing();
    reportMemory("2000 step keys", memory);
}

// Opening one recording after another while each plays, with a refused file in between now and then.
void TestStress::openingWhilePlaying()
{
    const QStringList formats = {"wav", "mp3", "ogg", "flac"};
    QStringList paths;
    for (const QString &format : formats)
        paths << recording(format, 3);
    QVERIFY(!paths.contains(QString()));
    const QString refused = m_recordings.write(QStringLiteral("kaputt.mp3"), QByteArray(4096, '\x55'));
    QVERIFY(!refused.isEmpty());
    Player &player = *m_parts.player();
    MemoryPeaks memory;

    constexpr int openCount = 160;
    for (int i = 0; i < openCount; ++i) {
        if (i == openCount / 2)
            memory.endWarmUp();
        memory.sample();
        if (i % 10 == 5) {
            open(refused);
            QCOMPARE(m_messages.size(), 1);
            QVERIFY(!player.engine().isOpen());
            m_messages.clear();
            continue;
        }
        open(paths[i % paths.size()]);
        QCOMPARE(m_messages, QStringList());
        QCOMPARE(player.mode(), Player::Mode::Stopped);
        QCOMPARE(player.position(), 0);
        QCOMPARE(m_parts.statusPanels()->panelText(1), QStringLiteral("0 Loop"));
        QCOMPARE(m_parts.caption("positionCaption")->text(), QStringLiteral("0 Sekunden"));
        startPlaying();
        m_parts.follower()->tick();
    }
    verifyStillPlaysWithButtonsFollowing();
    reportMemory("160 opens while playing", memory);
}

// The user drags the slider's thumb back and forth while the recording plays: each second passed jumps.
void TestStress::sliderDragsDuringPlayback()
{
    const QString path = recording(QStringLiteral("mp3"), 60);
    QVERIFY(!path.isEmpty());
    open(path);
    startPlaying();
    ReportingSlider &slider = *m_parts.slider("positionSlider");
    const int maximum = slider.maximum();
    QCOMPARE(maximum, 60);
    MemoryPeaks memory;

    slider.setFocus(Qt::MouseFocusReason);
    QCOMPARE(m_parts.follower()->isSliderHeld(), true);
    int last = 0;
    for (int drag = 0; drag < 20; ++drag) {
        if (drag == 4)
            memory.endWarmUp();
        slider.setSliderDown(true);
        const int target = drag % 2 == 0 ? maximum : 0;
        for (int value = slider.value(); value != target; value += target > value ? 1 : -1) {
            slider.setSliderPosition(value);
            QCoreApplication::processEvents();
            memory.sample();
        }
        slider.setSliderPosition(target);
        slider.setSliderDown(false);
        last = target;
    }
    // Ends the last drag in the middle, then the user clicks back into the text.
    slider.setSliderDown(true);
    slider.setSliderPosition(maximum / 2);
    slider.setSliderDown(false);
    last = maximum / 2;
    QCOMPARE(m_parts.loop()->loopStart(), last * 1000);
    QCOMPARE(m_parts.statusPanels()->panelText(1), QStringLiteral("%1 Loop").arg(last));
    QCOMPARE(m_parts.caption("positionCaption")->text(), QStringLiteral("%1 Sekunden").arg(last));
    m_parts.transcript()->setFocus(Qt::MouseFocusReason);
    QCOMPARE(m_parts.follower()->isSliderHeld(), false);
    QVERIFY(m_parts.followTimer()->isActive());
    // Right after a jump mpv reads the position short by its output's latency.
    QVERIFY(m_parts.player()->position() >= last * 1000 - 300);
    verifyStillPlaysWithButtonsFollowing();
    reportMemory("20 slider drags", memory);
}

void TestStress::ticksWhileDialogIsOpen_data()
{
    QTest::addColumn<QString>("dialog");
    QTest::addRow("message box of a failed load") << "message";
    QTest::addRow("open dialog, cancelled") << "open";
}

// The timers keep ticking in a modal dialog's own event loop: the repetition jumps back, the display
// follows, and once the dialog is gone everything is as it would be without it.
void TestStress::ticksWhileDialogIsOpen()
{
    QFETCH(QString, dialog);
    const QString path = recording(QStringLiteral("mp3"), 60);
    QVERIFY(!path.isEmpty());
    open(path);
    startPlaying();
    m_parts.slider("durationSlider")->setValue(1); // the shortest period, so that ticks come quickly
    m_parts.transcript()->setPlainText(QStringLiteral("Bisher getippt"));
    QSignalSpy repetitions(m_parts.repeatTimer(), &QTimer::timeout);
    QSignalSpy displayTicks(m_parts.followTimer(), &QTimer::timeout);

    // Closes the dialog once both timers have ticked a few times inside it, or when the time is up.
    bool sawDialog = false;
    QTimer watcher;
    const QDeadlineTimer deadline(30000);
    connect(&watcher, &QTimer::timeout, this, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        sawDialog = true;
        if ((repetitions.count() >= 3 && displayTicks.count() >= 3) || deadline.hasExpired())
            modal->close();
    });
    watcher.start(20);

    if (dialog == "message") {
        m_realMessageBoxes = true;
        m_parts.answer("transcriptOpenChooser", m_recordings.path("fehlt.txt"));
        FailureDisplay::run([this] { m_form->loadTranscript(); });
        m_realMessageBoxes = false;
        QCOMPARE(m_messages.size(), 1);
        m_messages.clear();
    } else {
        m_parts.find<FileChooser>("recordingChooser")->answer = nullptr; // the real file dialog
        FailureDisplay::run([this] { m_form->openRecording(); });
        QCOMPARE(m_parts.statusPanels()->panelText(0), QStringLiteral("Datei: ") + QFileInfo(path).fileName());
    }
    watcher.stop();

    QVERIFY(sawDialog);
    const QString ticks =
        QStringLiteral("%1 repetitions, %2 display ticks").arg(repetitions.count()).arg(displayTicks.count());
    QVERIFY2(repetitions.count() >= 3 && displayTicks.count() >= 3, qPrintable(ticks));
    // Each repetition jumped back to the start, so playback stays within the first stretch.
    QVERIFY(m_parts.player()->position() < 3000);
    QCOMPARE(m_parts.transcript()->toPlainText(), QStringLiteral("Bisher getippt"));
    verifyStillPlaysWithButtonsFollowing();
}

// A 10-second stretch without overlap, restarted 10,000 times with the repetition timer's handler called
// directly, each time as soon as the player plays again.
void TestStress::tenThousandRestarts()
{
    const QString path = recording(QStringLiteral("mp3"), 12);
    QVERIFY(!path.isEmpty());
    open(path);
    m_parts.slider("durationSlider")->setValue(10);
    m_parts.slider("overlapSlider")->setValue(0);
    m_parts.loop()->stepForward(); // LoopStart 10000, playing
    QCOMPARE(m_parts.loop()->loopStart(), 10000);
    QVERIFY(waitUntilPlaying());
    m_parts.repeatTimer()->stop();

    constexpr int restartCount = 10000;
    constexpr int warmUp = 1000;
    MemoryPeaks memory;
    for (int restart = 0; restart < restartCount; ++restart) {
        if (restart == warmUp)
            memory.endWarmUp();
        memory.sample();
        FailureDisplay::run([this] { m_parts.loop()->repeatStretch(); });
        if (restart % 10 == 0)
            FailureDisplay::run([this] { m_parts.follower()->tick(); });
        QVERIFY2(waitUntilPlaying(), qPrintable(QStringLiteral("not playing after restart %1: %2")
                                                    .arg(restart)
                                                    .arg(buttonStates(*m_parts.transport(), *m_parts.player()))));
        QVERIFY(m_parts.player()->position() < 12000);
    }

    QCOMPARE(m_parts.loop()->loopStart(), 10000);
    verifyStillPlaysWithButtonsFollowing();
    reportMemory("10000 restarts", memory);
}

QTEST_MAIN(TestStress)
#include "test_stress.moc"
