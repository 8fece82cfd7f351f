/*
 * Adds the playback choices to a menu and ties them to the recording, the displays and the
 * settings. addTo must come first, as it creates the actions that applySettings checks and
 * rememberSettings watches. The segment options go their own way: they read their stored state
 * when they are created and write each change at once. The other choices act through their toggled
 * signals, whether a click or applySettings changes them.
 */
#include "app/PlaybackOptions.h"

#include <QActionGroup>
#include <QMenu>
#include <utility>

#include "app/Named.h"
#include "app/RecordingDisplays.h"
#include "app/Settings.h"
#include "playback/Recording.h"

PlaybackOptions::PlaybackOptions(Recording &recording, Settings &settings, RecordingDisplays &displays, QObject *parent)
    : QObject(parent), m_recording(recording), m_settings(settings), m_displays(displays)
{
}

void PlaybackOptions::addTo(QMenu *menu)
{
    // All off at first start, so that a step moves by exactly duration − overlap and nothing else changes
    // unless asked.
    m_alignAction = named(menu->addAction(QStringLiteral("Abschnitte an Sprechpausen ausrichten")), "alignToPausesAction");
    m_alignAction->setCheckable(true);
    connect(m_alignAction, &QAction::toggled, &m_recording, &Recording::setAligningToPauses);
    m_followAction = named(menu->addAction(QStringLiteral("Text folgt der Wiedergabe")), "followPlaybackAction");
    m_followAction->setCheckable(true);
    connect(m_followAction, &QAction::toggled, &m_displays, &RecordingDisplays::followPlayback);

    addSegmentOptions(menu);
    addResumeBackChoices(menu);
}

// These options have no part in applySettings or rememberSettings, so an option added here needs
// nothing there.
void PlaybackOptions::addSegmentOptions(QMenu *menu)
{
    Settings *settings = &m_settings;
    const auto addOption = [menu, settings](const QString &text, const char *name, Settings::Option option) {
        QAction *action = named(menu->addAction(text), name);
        action->setCheckable(true);
        // Set before the connection is made, so that showing the stored state does not write it
        // back.
        action->setChecked(settings->isOn(option));
        connect(action, &QAction::toggled, settings, [settings, option](bool on) { settings->setOn(option, on); });
    };
    // After a segment step the stretch covers that segment (Alt+↓ and Alt+↑ over a draft's timings); such
    // a segment heard often enough, the loop goes on to the next by itself (SegmentAdvance).
    addOption(QStringLiteral("Loop an Segment anpassen"), "fitLoopToSegmentAction", Settings::Option::FitLoopToSegment);
    addOption(QStringLiteral("Segmente nacheinander abspielen"), "playSegmentsInTurnAction",
              Settings::Option::PlaySegmentsInTurn);
    QMenu *passes = named(menu->addMenu(QStringLiteral("Durchgänge je Segment")), "segmentPassesMenu");
    auto *choices = new QActionGroup(passes);
    // Both bounds are included. A stored count outside them would leave no choice checked.
    for (int count = Settings::fewestSegmentPasses; count <= Settings::mostSegmentPasses; ++count) {
        QAction *choice =
            passes->addAction(count == 1 ? QStringLiteral("1 Durchgang") : QStringLiteral("%1 Durchgänge").arg(count));
        choice->setObjectName(QStringLiteral("segmentPasses%1Action").arg(count));
        choice->setCheckable(true);
        choice->setActionGroup(choices);
        choice->setChecked(count == settings->segmentPasses());
        // A change in the exclusive group toggles two actions, the old one off and the new one on;
        // only the one going on may store its count.
        connect(choice, &QAction::toggled, settings, [settings, count](bool on) {
            if (on)
                settings->setSegmentPasses(count);
        });
    }
}

void PlaybackOptions::addResumeBackChoices(QMenu *menu)
{
    QMenu *resume = named(menu->addMenu(QStringLiteral("Beim Fortsetzen zurückspringen")), "resumeBackMenu");
    auto *choices = new QActionGroup(resume);
    // The actions are appended in order from 0, so an action's place in m_resumeBackActions is its
    // number of seconds. applySettings and rememberSettings rely on this.
    for (int seconds = 0; seconds <= 3; ++seconds) {
        QAction *choice = resume->addAction(seconds == 0 ? QStringLiteral("Nicht zurückspringen")
                                                         : QStringLiteral("%1 s zurück").arg(seconds));
        choice->setObjectName(QStringLiteral("resumeBack%1Action").arg(seconds));
        choice->setCheckable(true);
        choice->setActionGroup(choices);
        // Only the choice going on sets the loop; "2 s zurück" passes 2000 ms.
        connect(choice, &QAction::toggled, this, [this, seconds](bool on) {
            if (on)
                m_recording.loop().setResumeBackMs(seconds * 1000);
        });
        m_resumeBackActions.append(choice);
    }
    // Checked after the connections are made, so the loop is told 0 ms as well and agrees with the
    // menu from the start.
    m_resumeBackActions.first()->setChecked(true);
}

// Needs the actions from addTo. Run before rememberSettings, it changes the loop and the actions
// without those connections writing the values back.
void PlaybackOptions::applySettings()
{
    m_recording.loop().setTempoPercent(m_settings.tempoPercent());
    m_alignAction->setChecked(m_settings.isOn(Settings::Option::AlignToPauses));
    m_followAction->setChecked(m_settings.isOn(Settings::Option::FollowPlayback));
    // A stored number without an action, such as 7, falls back to the first choice, no jump back.
    // Checking one action unchecks the others through their group.
    m_resumeBackActions.value(m_settings.resumeBackSeconds(), m_resumeBackActions.first())->setChecked(true);
}

// To be called once, since each call adds its connections again.
void PlaybackOptions::rememberSettings()
{
    Settings *settings = &m_settings;
    for (auto [action, option] : {std::pair{m_alignAction, Settings::Option::AlignToPauses},
                                  std::pair{m_followAction, Settings::Option::FollowPlayback}})
        connect(action, &QAction::toggled, settings, [settings, option](bool on) { settings->setOn(option, on); });
    // The index is the number of seconds, as set up in addResumeBackChoices.
    for (int seconds = 0; seconds < m_resumeBackActions.size(); ++seconds) {
        connect(m_resumeBackActions[seconds], &QAction::toggled, settings, [settings, seconds](bool on) {
            if (on)
                settings->setResumeBackSeconds(seconds);
        });
    }
    // Follows the loop's signal and not a menu entry, so a tempo change is stored whichever
    // command caused it.
    connect(&m_recording.loop(), &RepetitionLoop::tempoChanged, settings, &Settings::setTempoPercent);
    // The start is stored under the recording's path, and only while the player is open, so a
    // change without an open recording leaves the stored positions alone.
    connect(&m_recording.loop(), &RepetitionLoop::loopStartChanged, settings, [this, settings](int ms) {
        if (m_recording.player().isOpen())
            settings->setLoopStart(m_recording.path(), ms);
    });
}
