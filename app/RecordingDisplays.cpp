/*
 * Connects a recording with the controls that show it, in both directions. Signals of the player,
 * the loop and the follower set the captions, the slider and the stretch view; a moved slider or a
 * click in the stretch view goes to the loop as a jump. The constructor connects none of this:
 * connectControls() and connectRecording() do, and calling one twice would double its connections.
 * While the recording plays, a timer keeps calling showPlayPosition(), which also decides how
 * often the timer runs and when it stops.
 */
#include "app/RecordingDisplays.h"

#include <QLabel>
#include <QTimer>

#include "app/FailureDisplay.h"
#include "app/FollowHighlight.h"
#include "app/Named.h"
#include "app/NoticeLine.h"
#include "app/PanelStatusBar.h"
#include "app/ReportingSlider.h"
#include "app/StretchView.h"
#include "app/TranscriptEdit.h"
#include "core/LocalPath.h"
#include "playback/MediaEngine.h"
#include "playback/Recording.h"
#include "playback/TimeInput.h"

using FailureDisplay::guarded;

namespace {
constexpr int loopPanel = 1;

void setCaption(QLabel *caption, const QString &text)
{
    // A caption can grow, as from "Dauer (9):" to "Dauer (10):", and would be cut off if the label
    // kept its old size.
    caption->setText(text);
    caption->adjustSize();
}
} // namespace

RecordingDisplays::RecordingDisplays(Recording &recording, const Controls &controls, MarkIndex *marks, QObject *parent)
    : QObject(parent), m_recording(recording), m_controls(controls),
      m_viewPositionTimer(named(new QTimer(this), QStringLiteral("viewPositionTimer"))),
      m_followHighlight(new FollowHighlight(controls.transcript, marks))
{
    m_viewPositionTimer->setInterval(250);
}

QString RecordingDisplays::loopCaption(int ms)
{
    // Whole seconds, cut and not rounded: 12999 ms gives "12 Loop".
    return QString::number(ms / 1000) + QStringLiteral(" Loop");
}

QString RecordingDisplays::tempoCaption(int percent)
{
    return QStringLiteral("Tempo %1 %").arg(percent);
}

void RecordingDisplays::connectControls()
{
    ReportingSlider *slider = m_controls.positionSlider;
    PositionFollower *follower = &m_recording.follower();
    connect(slider, &ReportingSlider::changed, this, guarded([this] { onPositionSliderChanged(); }));
    // Taking and releasing the slider sets the state that onPositionSliderChanged() asks for.
    // Without these two connections no movement of the slider would count as a jump.
    connect(slider, &ReportingSlider::entered, follower, &PositionFollower::sliderTaken);
    connect(slider, &ReportingSlider::exited, follower, &PositionFollower::sliderReleased);
    // A click in the stretch view sets the loop start there, as a jump with the slider does.
    connect(m_controls.stretchView, &StretchView::loopStartClicked, this, guarded([this](int ms) {
                // The view is set at once, since the timer is stopped while nothing plays and no
                // tick would bring the new position.
                m_recording.loop().jumpTo(ms);
                showPlayPosition();
            }));
    // The timer is not started here; the first showPlayPosition() that finds the player playing
    // does that.
    connect(m_viewPositionTimer, &QTimer::timeout, this, &RecordingDisplays::showPlayPosition);
}

void RecordingDisplays::connectRecording()
{
    connect(&m_recording, &Recording::lengthKnown, this, &RecordingDisplays::showLength);
    connect(&m_recording, &Recording::opened, this, &RecordingDisplays::showOpenedRecording);
    connectNotices();
    connectLoop();
    // The view's head moves smoothly by itself; these reports keep it true to playback.
    connect(&m_recording.player(), &Player::stateChanged, this, &RecordingDisplays::showPlayPosition);
    // The follower reports whole seconds, the slider's own unit, so nothing is converted.
    connect(&m_recording.follower(), &PositionFollower::positionFollowed, this, [this](int second) {
        // The slider's change report is ignored while it is free: following playback is not a jump.
        m_controls.positionSlider->setValue(second);
        m_controls.positionSlider->setSelectionEnd(second);
        showPositionSeconds(second);
    });
}

void RecordingDisplays::connectNotices()
{
    NoticeLine *notices = m_controls.notices;
    // The notice line is the connection's context as well: the lambda keeps a bare pointer to it,
    // and the connection ends when it is destroyed.
    connect(&m_recording, &Recording::mediumLost, notices, [notices](const QString &path) {
        notices->post(QStringLiteral("medium"),
                      QStringLiteral("„%1“ wird nicht mehr abgespielt: Die Datei ließ sich nicht weiter lesen (verkürzt, "
                                     "ersetzt oder gelöscht?). „Datei → Öffnen“ öffnet sie neu.")
                          .arg(displayLocalPath(LocalFileInfo(path).fileName())));
    });
    connect(&m_recording, &Recording::mediumChanged, this, [this, notices](const QString &path, int lengthMs) {
        m_controls.stretchView->setLength(lengthMs);
        // Both values are put in by one arg call, so a "%2" in the file name is not taken for the
        // place of the length.
        notices->post(QStringLiteral("medium"),
                      QStringLiteral("„%1“ wird nicht mehr abgespielt, wie sie geöffnet wurde: Die Datei hat sich "
                                     "während der Wiedergabe geändert (verkürzt, ersetzt oder gelöscht?). Sie ist "
                                     "neu gelesen und jetzt %2 lang.")
                          .arg(displayLocalPath(LocalFileInfo(path).fileName()), formatClockTime(lengthMs)));
    });
    // Both notices above share the topic "medium", so this one call covers either of them.
    connect(&m_recording, &Recording::opened, notices, [notices] { notices->clear(QStringLiteral("medium")); });
    // Without a sound device the recording plays on silently: said, not asked, until sound is back.
    const MediaEngine *engine = &m_recording.player().engine();
    // The engine is asked for its state when the signal arrives. The bare pointer to it is good
    // there, because the engine is the sender.
    connect(engine, &MediaEngine::soundOutputChanged, notices, [notices, engine] {
        const QString soundTopic = QStringLiteral("sound");
        if (engine->hasSoundOutput())
            notices->clear(soundTopic);
        else
            notices->post(soundTopic,
                          QStringLiteral("Keine Tonausgabe: Es wurde kein Audiogerät gefunden, die Aufnahme läuft stumm."));
    });
}

void RecordingDisplays::connectLoop()
{
    const RepetitionLoop *loop = &m_recording.loop();
    connect(loop, &RepetitionLoop::loopStartChanged, this,
            [this](int ms) { m_controls.statusPanels->setPanelText(loopPanel, loopCaption(ms)); });
    connect(loop, &RepetitionLoop::loopStartChanged, m_controls.stretchView, &StretchView::setLoopStart);
    // The loop counts in seconds, the view in milliseconds: 5 becomes 5000 for the view and stays
    // 5 in the caption.
    connect(loop, &RepetitionLoop::durationChanged, this, [this](int seconds) {
        m_controls.stretchView->setDuration(seconds * 1000);
        setCaption(m_controls.durationCaption, QStringLiteral("Dauer (%1):").arg(seconds));
    });
    connect(loop, &RepetitionLoop::overlapChanged, this, [this](int seconds) {
        setCaption(m_controls.overlapCaption, QStringLiteral("Überlappung (%1):").arg(seconds));
    });
    connect(loop, &RepetitionLoop::tempoChanged, this, [this](int percent) {
        // 75 percent becomes the factor 0.75. Dividing by 100 instead of 100.0 would give 0 for
        // every tempo below 100.
        m_controls.stretchView->setSpeed(percent / 100.0);
        setCaption(m_controls.tempoCaption, tempoCaption(percent));
    });
}

// The slider works in whole seconds, so a recording of 90500 ms ends at 90 on it.
void RecordingDisplays::showLength(int ms)
{
    // A slider that holds the focus turns this range change into a jump; the recording then sets
    // itself back to 0.
    m_controls.positionSlider->setMaximum(ms / 1000);
}

void RecordingDisplays::showOpenedRecording()
{
    m_controls.stretchView->setLength(m_recording.player().length());
    // Written directly, so the panel is right even if the loop start was 0 before and no change is
    // reported.
    m_controls.statusPanels->setPanelText(loopPanel, loopCaption(0));
    m_controls.positionSlider->setValue(0);
    m_controls.positionSlider->setSelectionEnd(0);
    showPositionSeconds(0);
}

void RecordingDisplays::followPlayback(bool following)
{
    // Set before showPlayPosition() is called, which reads it to place the highlight at once and
    // to choose the shorter interval. After switching off, the longer interval comes with the next
    // call.
    m_following = following;
    if (!following)
        m_followHighlight->clear();
    else
        showPlayPosition();
}

void RecordingDisplays::onPositionSliderChanged()
{
    // While the slider is free, its changes come from playback or from a newly opened recording.
    // Without this check every followed second would become the new loop start.
    if (!m_recording.follower().isSliderHeld())
        return;
    const int second = m_controls.positionSlider->value();
    m_recording.loop().jumpToSecond(second);
    showPositionSeconds(second);
}

void RecordingDisplays::showPlayPosition()
{
    const Player &player = m_recording.player();
    const bool playing = player.isPlaying();
    m_controls.stretchView->setPosition(player.position(), playing);
    // Only a playing recording moves the highlight; on a pause it stays where it was last put.
    if (m_following && playing)
        m_followHighlight->follow(player.position());
    if (!playing) {
        // Nothing moves now, so the ticks end. The player's next stateChanged leads back here and
        // starts them again.
        m_viewPositionTimer->stop();
        return;
    }
    // The view's head runs on by itself and hears of every start, stop and jump: it is only set right now
    // and then. The follow highlight has no clock of its own.
    const int interval = m_following ? 250 : 1000;
    if (interval != m_viewPositionTimer->interval())
        m_viewPositionTimer->setInterval(interval); // restarts the timer: only a change is set
    // Starting a running timer begins its interval anew. This method is also called on jumps and
    // state changes, and these would keep pushing the next tick back.
    if (!m_viewPositionTimer->isActive())
        m_viewPositionTimer->start();
}
