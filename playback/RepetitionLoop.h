#pragma once

#include <QObject>
#include <QTimer>
#include <functional>
#include <optional>

class Player;
class PositionFollower;

// The repetition: while a medium plays, every `duration` seconds playback jumps back to the loop start,
// so the stretch from there is heard again and again. A step moves the loop start by duration − overlap
// seconds, so each new stretch begins `overlap` seconds before the old one ended.
//
// At a tempo other than 100 % the stretch covers the same part of the recording: the period is
// duration ÷ tempo of wall-clock time, and a step still moves by duration − overlap of the recording.
//
// Times are milliseconds unless a name says seconds. Every way of setting the loop start from the user's
// controls keeps it a whole number of seconds. A step stops the repeat timer first and starts a full new
// period only once it has jumped: a step that fails leaves the timer stopped until the next step that
// succeeds or the next duration change.
class RepetitionLoop : public QObject {
    Q_OBJECT
public:
    RepetitionLoop(Player &player, const PositionFollower &follower, QObject *parent = nullptr);

    int loopStart() const { return m_loopStart; }
    // Sets the loop start and announces it; nothing jumps.
    void setLoopStart(int ms);
    // Back to 0 for a new medium, without announcing it: the medium is not open yet, and the window
    // shows the new start once it is.
    void resetLoopStart() { m_loopStart = 0; }

    int durationSeconds() const { return m_durationSeconds; }
    // Also restarts the period when the duration stays the same.
    void setDurationSeconds(int seconds);
    int overlapSeconds() const { return m_overlapSeconds; }
    // Read only when stepping.
    void setOverlapSeconds(int seconds);

    static constexpr int normalTempo = 100; // at first start
    static constexpr int slowestTempo = 50;
    static constexpr int fastestTempo = 200;
    static constexpr int tempoStep = 10;
    int tempoPercent() const { return m_tempoPercent; }
    // Clamped to slowestTempo–fastestTempo. Applied at once: playback goes on at the new tempo and the
    // period in progress is rescaled, so the stretch neither restarts nor runs past its end.
    void setTempoPercent(int percent);
    void slower() { setTempoPercent(m_tempoPercent - tempoStep); }
    void faster() { setTempoPercent(m_tempoPercent + tempoStep); }

    // Moves a step's new loop start, e.g. into a speaker's pause: given the start the step would choose,
    // returns where the stretch begins instead, or nothing to keep it. None by default.
    using StartAligner = std::function<std::optional<int>(int candidateMs)>;
    void setStartAligner(StartAligner aligner) { m_aligner = std::move(aligner); }

    // Whether a tick jumps back at all ("Loop").
    bool isRepeating() const { return m_repeating; }
    void setRepeating(bool repeating) { m_repeating = repeating; }

    // Starts the repeat timer: a full new period begins now.
    void startPeriod();
    bool isTimerRunning() const { return m_timer.isActive(); }
    // The full period at the current duration and tempo, in wall-clock milliseconds.
    int periodMs() const { return fullPeriodMs(); }

    // One tick of the repeat timer: jumps back to the loop start while playing (or stood at the end of the
    // medium after playing there by itself), the slider free and repeating on. It announces the pass heard
    // first; a listener that moves the loop elsewhere meanwhile is not undone.
    void repeatStretch();
    void stepForward();
    void stepBack();
    // The user chose a second on the position slider: jump there and play from it as the new loop start.
    // The period goes on as it was.
    void jumpToSecond(int second);
    // Makes ms the loop start, exactly, and plays the stretch from there with a full new period.
    void jumpTo(int ms);
    // As jumpTo(), the stretch repeated being lengthMs long rather than the duration, until the next step,
    // jump or change of the duration: a draft's segment heard whole.
    void jumpToStretch(int ms, int lengthMs);
    // Whether the stretch is one given by jumpToStretch() rather than by the duration.
    bool isStretchFitted() const { return m_segmentStretchMs > 0; }
    // Pauses while playing; resumes a pause where it stands, or resumeBackMs before it; stops the stretch
    // repeating at the end of the medium; plays the stretch from the loop start when playback stands still
    // otherwise. Does nothing without a medium.
    void pauseOrResume();
    int resumeBackMs() const { return m_resumeBackMs; }
    void setResumeBackMs(int ms) { m_resumeBackMs = qMax(0, ms); }

signals:
    void loopStartChanged(int ms);
    void durationChanged(int seconds);
    void overlapChanged(int seconds);
    void tempoChanged(int percent);
    // The stretch was heard once more to its end and is about to begin again.
    void passHeard();

private:
    void jumpToLoopStart();
    int aligned(int candidateMs) const;
    int fullPeriodMs() const;
    void onTimeout();

    Player &m_player;
    const PositionFollower &m_follower;
    QTimer m_timer;
    int m_loopStart = 0;
    quint64 m_loopStartsSet = 0; // tells a tick whether a listener of passHeard() moved the loop
    int m_durationSeconds = 6;
    int m_segmentStretchMs = 0; // 0: the duration
    int m_overlapSeconds = 2;
    bool m_repeating = true;
    int m_tempoPercent = normalTempo;
    int m_resumeBackMs = 0;
    StartAligner m_aligner;
};
