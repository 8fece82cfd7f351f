#pragma once

#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <optional>

#include "app/FileChooser.h"
#include "app/MainWindow.h"
#include "app/TranscriptSession.h"
#include "playback/Player.h"
#include "playback/PositionFollower.h"
#include "playback/RepetitionLoop.h"
#include "support/FakeEngine.h"

class PanelStatusBar;
class QAction;
class QCheckBox;
class QLabel;
class QPushButton;
class QTimer;
class ReportingSlider;
class TranscriptEdit;
class TransportBar;

// The player and the two models that drive it, over a fake engine and without a window.
struct LoopModels {
    LoopModels();

    FakeEngine *engine;
    Player player;
    PositionFollower follower;
    RepetitionLoop loop;
    QTimer *repeatTimer;
    QTimer *followTimer;
};

// Reaches the parts of a main window by their object names, as a user reaches them by their places.
class WindowParts {
public:
    explicit WindowParts(MainWindow *window = nullptr) : m_window(window) {}

    QString panel(int index) const;
    // The next choice of the named file chooser: a path, or nothing to cancel.
    void answer(const char *chooser, std::optional<QString> path) const;
    // The same, with the dialog's option (its check box) left on or off.
    void answer(const char *chooser, std::optional<QString> path, bool option) const;

    template <typename T>
    T *find(const char *name) const
    {
        T *found = m_window->findChild<T *>(QString::fromLatin1(name));
        Q_ASSERT_X(found, "WindowParts::find", name);
        return found;
    }
    TranscriptEdit *transcript() const;
    // Lets the events run until a transcript being loaded is all in, with its timings, as it is between a
    // user's keys.
    void waitForTranscript() const;
    ReportingSlider *slider(const char *name) const; // positionSlider, durationSlider, overlapSlider
    QPushButton *button(const char *name) const;     // stepForwardButton, stepBackButton
    QLabel *caption(const char *name) const;         // positionCaption, durationCaption, overlapCaption
    QCheckBox *loopCheck() const;
    TransportBar *transport() const;
    PanelStatusBar *statusPanels() const;
    QAction *action(const char *name) const;
    Player *player() const;
    RepetitionLoop *loop() const;
    PositionFollower *follower() const;
    QTimer *repeatTimer() const;
    QTimer *followTimer() const;

protected:
    MainWindow *m_window;
};

// A main window over a fake engine, with the failure display captured instead of shown. Its settings are
// those of a first start unless it is given the configuration folder of an earlier harness.
struct Harness : WindowParts {
    explicit Harness(const QString &configHome = QString());
    ~Harness();

    // Opens a medium as the user would through "&Öffnen".
    void openMedium(const QString &path = QStringLiteral("/aufnahmen/interview.wav"), int length = 10500);

    std::unique_ptr<QTemporaryDir> ownConfigHome;
    QString configHome;
    FakeEngine *engine;
    std::unique_ptr<MainWindow> window;
    QStringList messages;
    // The questions before a save, answered with `replaceAnswer` ("Ersetzen?"), `utf8Answer` ("Als UTF-8
    // speichern") and `changedFileAnswer` (a file changed on disk); recorded in order.
    QStringList questions;
    bool replaceAnswer = true;
    bool utf8Answer = true;
    TranscriptSession::ChangedFileAnswer changedFileAnswer = TranscriptSession::ChangedFileAnswer::Cancel;
};
