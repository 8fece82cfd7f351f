// The foot pedals in the window: what each pedal does by default and as set in "Fußschalter…", the middle
// pedal playing while held or toggling, a pedal unplugged while held, and what the dialog says about the
// devices. A socket pair stands in for the hidraw node.
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "app/InputCommands.h"
#include "app/PedalControl.h"
#include "app/PedalDialog.h"
#include "app/TranscriptEdit.h"
#include "input/PedalMonitor.h"
#include "input/PedalReader.h"
#include "support/Harness.h"

namespace {

// A VEC pedal on a socket pair; each write is one report.
class FakePedal {
public:
    // SOCK_SEQPACKET keeps message borders, so two quick writes never reach the reader as one. The
    // reader's end is made non-blocking before it is handed over.
    explicit FakePedal(PedalMonitor &monitor)
    {
        int fds[2] = {-1, -1};
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0)
            qFatal("no socket pair");
        ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
        // Only the writing end belongs to this class. The other goes to the monitor and must not
        // be closed here.
        m_write = fds[1];
        m_reader = monitor.addDevice(fds[0], *findPedalModel(0x05f3, 0x00ff), QStringLiteral("/dev/hidraw3"));
    }
    // Runs when the test function returns, before cleanup() destroys the harness that the reader
    // belongs to. After an explicit unplug() it does nothing.
    ~FakePedal() { unplug(); }
    // Sends the state and waits until the reader has taken it.
    void hold(std::initializer_list<Pedal> pedals)
    {
        // A report carries the whole state, not a change: a pedal missing from the list counts as
        // let go, and an empty list releases all of them.
        char state = 0;
        for (Pedal pedal : pedals)
            state |= char(bitOf(pedal));
        const char report[2] = {state, 0};
        // Taken before the write, so that the wait below is for this very report. Without that
        // wait a test could check the player before the press has arrived.
        const qint64 before = m_reader->reportsRead();
        // A failed check here leaves only hold(), not the test that called it.
        QVERIFY(::write(m_write, report, 2) == 2);
        QTRY_COMPARE_WITH_TIMEOUT(m_reader->reportsRead(), before + 1, 30000);
    }
    void tap(Pedal pedal)
    {
        hold({pedal});
        hold({});
    }
    // Closing the writing end gives the reader an end of file, as if the device had gone. Setting
    // -1 keeps a second call from closing a descriptor number that has been reused since.
    void unplug()
    {
        if (m_write >= 0)
            ::close(m_write);
        m_write = -1;
    }

private:
    int m_write = -1;
    PedalReader *m_reader;
};

InputCommands *inputOf(const Harness &h)
{
    return h.find<InputCommands>("inputCommands");
}

// Relies on the action returning while the dialog is still open. The caller has to finish with
// accept() or reject(), as pedal presses have no effect while it is open.
PedalDialog *openPedalDialog(const Harness &h)
{
    h.action("pedalsAction")->trigger();
    auto *dialog = h.window->findChild<PedalDialog *>(QStringLiteral("pedalDialog"));
    Q_ASSERT(dialog);
    return dialog;
}

void choose(PedalDialog *dialog, const char *pedal, const QString &title)
{
    auto *combo = dialog->findChild<QComboBox *>(QStringLiteral("pedalCommand_") + QLatin1String(pedal));
    // The entry is found by its visible German title, so the text must match exactly. An unknown
    // title gives -1, which would clear the choice if it were set.
    const int index = combo->findText(title);
    QVERIFY2(index >= 0, qPrintable(title));
    combo->setCurrentIndex(index);
}

} // namespace

class PedalCommandsTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void defaultsStepAndPlayWhileHeld();
    void resumingWhileHeldStepsBackAsSet();
    void unpluggedWhileHeldPauses();
    void middlePedalToggles();
    void pedalsTakeTheChosenCommands();
    void pressesWaitWhileADialogIsOpen();
    void dialogNamesTheDevicesAndWhyOneCannotBeRead();
    void assignmentIsKeptAndReset();

private:
    // Made anew by init() for each test, so no assignment or playback state carries over. Only
    // assignmentIsKeptAndReset() replaces it midway.
    std::unique_ptr<Harness> m_h;
};

void PedalCommandsTest::init()
{
    m_h = std::make_unique<Harness>();
    m_h->window->show();
    // Keyboard focus only takes effect in an active window, so this has to come before setFocus().
    QVERIFY(QTest::qWaitForWindowActive(m_h->window.get(), 30000));
    m_h->openMedium(QStringLiteral("/a/interview.wav"), 60000);
    m_h->transcript()->setFocus();
}

void PedalCommandsTest::cleanup()
{
    m_h.reset();
}

void PedalCommandsTest::defaultsStepAndPlayWhileHeld()
{
    Harness &h = *m_h;
    FakePedal pedal(inputOf(h)->pedals());
    pedal.tap(Pedal::Right); // forward
    pedal.tap(Pedal::Right);
    pedal.tap(Pedal::Left); // back
    // Each step moves by 4 s and plays: 0 to 4000, to 8000, then back to 4000.
    QCOMPARE(h.engine->calls, (QStringList{"seek 4000", "play", "seek 8000", "play", "seek 4000", "play"}));
    QCOMPARE(h.panel(1), QStringLiteral("4 Loop"));
    // Emptied so that the next comparisons see only what the middle pedal causes.
    h.engine->calls.clear();
    // The middle pedal: playing already, held changes nothing, let go pauses; held again resumes.
    pedal.hold({Pedal::Middle});
    QCOMPARE(h.engine->calls, QStringList{});
    pedal.hold({});
    QCOMPARE(h.player()->mode(), Player::Mode::Paused);
    pedal.hold({Pedal::Middle});
    QCOMPARE(h.player()->mode(), Player::Mode::Playing);
    // A step with the other foot while it is held plays on; letting go pauses.
    pedal.hold({Pedal::Middle, Pedal::Right});
    // Only the right pedal is let go here, and that must cause no call. The pause at the end of
    // the list comes from the next line, which releases the middle one.
    pedal.hold({Pedal::Middle});
    pedal.hold({});
    QCOMPARE(h.engine->calls, (QStringList{"pause", "play", "seek 8000", "play", "pause"}));
    QCOMPARE(h.transcript()->toPlainText(), QString()); // pedals type nothing
    QVERIFY(h.messages.isEmpty());
}

void PedalCommandsTest::resumingWhileHeldStepsBackAsSet()
{
    Harness &h = *m_h;
    h.action("resumeBack2Action")->trigger();
    FakePedal pedal(inputOf(h)->pedals());
    pedal.hold({Pedal::Middle}); // stopped: the stretch plays from its start
    h.engine->advance(5000);
    pedal.hold({});
    pedal.hold({Pedal::Middle});
    // The first press starts from stopped and seeks to 0 without stepping back. The second resumes
    // from 5000 and goes back 2 s, to 3000.
    QCOMPARE(h.engine->calls, (QStringList{"seek 0", "play", "pause", "seek 3000", "play"}));
}

void PedalCommandsTest::unpluggedWhileHeldPauses()
{
    Harness &h = *m_h;
    FakePedal pedal(inputOf(h)->pedals());
    pedal.hold({Pedal::Middle});
    QCOMPARE(h.player()->mode(), Player::Mode::Playing);
    pedal.unplug();
    // The end of file arrives through the event loop, so the pause comes some time after unplug()
    // and has to be waited for.
    QTRY_COMPARE_WITH_TIMEOUT(h.player()->mode(), Player::Mode::Paused, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(inputOf(h)->pedals().devices().isEmpty(), 30000);
}

void PedalCommandsTest::middlePedalToggles()
{
    Harness &h = *m_h;
    PedalDialog *dialog = openPedalDialog(h);
    dialog->findChild<QRadioButton *>(QStringLiteral("middleTogglesButton"))->click();
    dialog->accept();
    QVERIFY(inputOf(h)->pedalControl().assignment().middleToggles);
    FakePedal pedal(inputOf(h)->pedals());
    pedal.tap(Pedal::Middle);
    QCOMPARE(h.player()->mode(), Player::Mode::Playing);
    pedal.tap(Pedal::Middle);
    QCOMPARE(h.player()->mode(), Player::Mode::Paused);
    // Each tap is a press and a release, but only the presses act. If the pedal played only while
    // held, the first tap would already end in a pause.
    QCOMPARE(h.engine->calls, (QStringList{"seek 0", "play", "pause"}));
}

void PedalCommandsTest::pedalsTakeTheChosenCommands()
{
    Harness &h = *m_h;
    PedalDialog *dialog = openPedalDialog(h);
    choose(dialog, "left", QStringLiteral("Zeitmarke einfügen"));
    choose(dialog, "middle", QStringLiteral("Nichts"));
    // The modes of the middle pedal are for "Pause / Weiter" only.
    QVERIFY(!dialog->findChild<QRadioButton *>(QStringLiteral("middleHoldsButton"))->isEnabled());
    choose(dialog, "right", QStringLiteral("Langsamer"));
    dialog->accept();
    FakePedal pedal(inputOf(h)->pedals());
    pedal.tap(Pedal::Left);
    pedal.tap(Pedal::Middle);
    pedal.tap(Pedal::Right);
    QCOMPARE(h.transcript()->toPlainText(), QStringLiteral("#00:00:00-0# "));
    QCOMPARE(h.caption("tempoCaption")->text(), QStringLiteral("Tempo 90 %"));
    // The single call comes from the right pedal. The left one only writes the time mark, and the
    // middle one, set to do nothing, must not start playback.
    QCOMPARE(h.engine->calls, QStringList{"speed 0.9"});
}

void PedalCommandsTest::pressesWaitWhileADialogIsOpen()
{
    Harness &h = *m_h;
    FakePedal pedal(inputOf(h)->pedals());
    pedal.hold({Pedal::Middle});
    QCOMPARE(h.player()->mode(), Player::Mode::Playing);
    PedalDialog *dialog = openPedalDialog(h);
    // This press is dropped, not saved up. After the dialog closes, one more tap moves the loop to
    // 4000; had this one been replayed as well, it would be at 8000.
    pedal.tap(Pedal::Right);
    QCOMPARE(h.loop()->loopStart(), 0);
    // Letting go still pauses.
    pedal.hold({});
    QCOMPARE(h.player()->mode(), Player::Mode::Paused);
    dialog->reject();
    // The next tap would be ignored like the one above if the dialog still counted as open.
    QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activeModalWidget(), 30000);
    pedal.tap(Pedal::Right);
    QCOMPARE(h.loop()->loopStart(), 4000);
}

void PedalCommandsTest::dialogNamesTheDevicesAndWhyOneCannotBeRead()
{
    Harness &h = *m_h;
    // Opened before any pedal exists, so the checks below also show that the label follows devices
    // coming and going while the dialog is open.
    PedalDialog *dialog = openPedalDialog(h);
    auto *devices = dialog->findChild<QLabel *>(QStringLiteral("pedalDevices"));
    QVERIFY2(devices->text().startsWith(QStringLiteral("Kein Fußschalter gefunden.")), qPrintable(devices->text()));
    {
        FakePedal pedal(inputOf(h)->pedals());
        QCOMPARE(devices->text(), QStringLiteral("VEC Infinity IN-USB an /dev/hidraw3: bereit"));
        pedal.unplug();
        QTRY_VERIFY_WITH_TIMEOUT(devices->text().startsWith(QStringLiteral("Kein Fußschalter")), 30000);
    }
    QTemporaryDir folder;
    const QString gone = folder.filePath(QStringLiteral("hidraw8"));
    // The folder is empty, so opening this path has to fail. The dialog must still list the
    // device, with its path and model.
    inputOf(h)->pedals().openDevice(gone, *findPedalModel(0x07b4, 0x0218));
    QVERIFY2(devices->text().contains(gone), qPrintable(devices->text()));
    QVERIFY(devices->text().contains(QStringLiteral("Olympus")));
    dialog->reject();
}

void PedalCommandsTest::assignmentIsKeptAndReset()
{
    PedalDialog *dialog = openPedalDialog(*m_h);
    choose(dialog, "left", QStringLiteral("Nichts"));
    choose(dialog, "right", QStringLiteral("Sprecherwechsel"));
    dialog->findChild<QRadioButton *>(QStringLiteral("middleTogglesButton"))->click();
    dialog->accept();
    const QString configHome = m_h->configHome;
    // Moved out before the first harness is destroyed, so that the settings folder outlives it.
    // The second harness reads the same folder, as a restarted program would.
    auto ownFolder = std::move(m_h->ownConfigHome);
    m_h.reset();
    m_h = std::make_unique<Harness>(configHome);
    // The reference points into the present harness and is used only up to the next dialog; after
    // that the assignment is fetched again.
    const PedalAssignment &kept = inputOf(*m_h)->pedalControl().assignment();
    // A pedal set to "Nichts" is kept as having no command, and must not fall back to its default
    // on loading.
    QCOMPARE(kept.commandOf(Pedal::Left), std::nullopt);
    QCOMPARE(kept.commandOf(Pedal::Middle), std::optional(TypingCommand::PauseResume));
    QCOMPARE(kept.commandOf(Pedal::Right), std::optional(TypingCommand::ChangeSpeaker));
    QVERIFY(kept.middleToggles);

    dialog = openPedalDialog(*m_h);
    dialog->findChild<QPushButton *>(QStringLiteral("resetPedalsButton"))->click();
    QCOMPARE(dialog->assignment(), PedalAssignment());
    dialog->accept();
    QCOMPARE(inputOf(*m_h)->pedalControl().assignment(), PedalAssignment());
    // `ownFolder` is destroyed when this function returns, before cleanup() runs. The harness has
    // to go first, while its settings folder still exists.
    m_h.reset();
}

// Creates a full QApplication, which the window, the dialogs and the waits for events need.
QTEST_MAIN(PedalCommandsTest)
#include "test_pedal_commands.moc"
