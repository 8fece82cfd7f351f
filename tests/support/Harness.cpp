/*
 * Sets up the main window, or just the loop's models, on a FakeEngine, so that tests can drive
 * them and look at the results. Harness puts recorders in place of the message display and the
 * questions: what would be shown is collected in lists, and the answers come from its fields.
 * WindowParts finds the window's parts by object name and gives file choosers their answers in
 * advance.
 */
#include "support/Harness.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "app/FailureDisplay.h"
#include "app/PanelStatusBar.h"
#include "app/ReportingSlider.h"
#include "app/SaveQuestions.h"
#include "app/TimingKeeper.h"
#include "app/TranscriptEdit.h"
#include "app/TransportBar.h"
#include "transcript/RecoveryStore.h"

namespace {
// Ownership goes to whoever takes the engine; the handle only lets the test look at it and is
// valid no longer than that owner lives.
std::unique_ptr<FakeEngine> newEngine(FakeEngine *&handle)
{
    auto engine = std::make_unique<FakeEngine>();
    handle = engine.get();
    return engine;
}
} // namespace

// The timers are found by object name, so a renamed one gives null here rather than a compile
// error.
LoopModels::LoopModels()
    : player(newEngine(engine)), follower(player), loop(player, follower),
      repeatTimer(loop.findChild<QTimer *>(QStringLiteral("repeatTimer"))),
      followTimer(follower.findChild<QTimer *>(QStringLiteral("followTimer")))
{
}

Harness::Harness(const QString &givenConfigHome) : configHome(givenConfigHome)
{
    // Without a given folder the harness makes a temporary one, which lasts as long as
    // ownConfigHome does. A test that passes its own can build a second harness on the same
    // settings.
    if (configHome.isEmpty()) {
        ownConfigHome = std::make_unique<QTemporaryDir>();
        configHome = ownConfigHome->path();
    }
    // Must be set before the window is built, so that whatever it looks up there on construction
    // comes from the test's folder and not the user's.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome));
    window = std::make_unique<MainWindow>(newEngine(engine));
    m_window = window.get();
    FailureDisplay::setPresenter([this](const QString &, const QString &text) { messages << text; });
    auto *saveQuestions = find<SaveQuestions>("saveQuestions");
    // The lambda reads replaceAnswer when the question is asked, so a test can change the answer
    // after construction.
    saveQuestions->answerReplace = [this](const QString &question) {
        questions << question;
        return replaceAnswer;
    };
    saveQuestions->answerUtf8 = [this](const QString &question) {
        questions << question;
        return utf8Answer;
    };
    // The prefix tells these entries from the save questions in the same list.
    find<TranscriptSession>("transcriptSession")->answerChangedFile = [this](const QString &path) {
        questions << QStringLiteral("geändert: ") + path;
        return changedFileAnswer;
    };
}

Harness::~Harness()
{
    // A window with typed text would leave its recovery copy behind, as after a crash.
    window->findChild<RecoveryStore *>()->markClean();
    // The presenter holds this harness's address and must not outlive it.
    FailureDisplay::setPresenter({});
}

void Harness::openMedium(const QString &path, int length)
{
    // The length is set before opening, since the engine reports it from this field whenever it is
    // asked.
    engine->mediumLength = length;
    answer("recordingChooser", path);
    FailureDisplay::run([this] { window->openRecording(); });
    // Calls made while opening are dropped, so a test sees only those its own steps cause.
    engine->calls.clear();
}

void WindowParts::answer(const char *chooser, std::optional<QString> path) const
{
    find<FileChooser>(chooser)->answer = [path] { return path; };
}

void WindowParts::answer(const char *chooser, std::optional<QString> path, bool option) const
{
    FileChooser *found = find<FileChooser>(chooser);
    // The option is set at the moment the chooser is asked, just before the path is returned, as a
    // user would tick it in the dialog.
    found->answer = [found, path, option] {
        found->setOptionOn(option);
        return path;
    };
}

QString WindowParts::panel(int index) const
{
    return statusPanels()->panelText(index);
}

void WindowParts::waitForTranscript() const
{
    // Loading goes on through the event loop, so events are processed until it is over. The loop
    // has no time limit of its own.
    const auto *session = find<TranscriptSession>("transcriptSession");
    while (session->isLoading())
        QCoreApplication::processEvents();
    // With the timings kept for it, which are looked for on a thread once the text is in: waited for without
    // letting other events run, so that what follows the load comes as before.
    find<TimingKeeper>("timingKeeper")->waitForRestore();
}

// The names must match the object names the application gives its parts; the compiler does not
// notice when one is renamed.
TranscriptEdit *WindowParts::transcript() const { return find<TranscriptEdit>("transcript"); }
ReportingSlider *WindowParts::slider(const char *name) const { return find<ReportingSlider>(name); }
QPushButton *WindowParts::button(const char *name) const { return find<QPushButton>(name); }
QLabel *WindowParts::caption(const char *name) const { return find<QLabel>(name); }
QCheckBox *WindowParts::loopCheck() const { return find<QCheckBox>("loopCheck"); }
TransportBar *WindowParts::transport() const { return find<TransportBar>("transport"); }
PanelStatusBar *WindowParts::statusPanels() const { return find<PanelStatusBar>("statusPanels"); }
QAction *WindowParts::action(const char *name) const { return find<QAction>(name); }
Player *WindowParts::player() const { return find<Player>("player"); }
RepetitionLoop *WindowParts::loop() const { return find<RepetitionLoop>("repetitionLoop"); }
PositionFollower *WindowParts::follower() const { return find<PositionFollower>("positionFollower"); }
QTimer *WindowParts::repeatTimer() const { return find<QTimer>("repeatTimer"); }
QTimer *WindowParts::followTimer() const { return find<QTimer>("followTimer"); }
