#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <optional>

#include "playback/LoudnessProfile.h"
#include "playback/MediumWatch.h"
#include "playback/Player.h"
#include "playback/PositionFollower.h"
#include "playback/RepetitionLoop.h"

class MediaEngine;
class VideoFrameSource;

// The recording being worked on: the player over the engine, the repetition loop, the position follower
// and the loudness profile, with the choice of starting steps in a speaker's pause. A feature that needs
// "the recording" asks this object; the window only shows what it reports.
class Recording : public QObject {
    Q_OBJECT
public:
    explicit Recording(std::unique_ptr<MediaEngine> engine, QObject *parent = nullptr);
    // The loop and the follower go before the player, which closes the medium.
    ~Recording() override;

    Player &player() { return m_player; }
    const Player &player() const { return m_player; }
    RepetitionLoop &loop() { return m_loop; }
    PositionFollower &follower() { return m_follower; }
    const LoudnessProfile &profile() const { return m_profile; }
    LoudnessProfile &profile() { return m_profile; }
    VideoFrameSource *videoFrameSource() const;

    // Replaces the medium: closes the old one, sets the loop start back to 0 and opens the file, which then
    // stands at 0, not playing; its loudness is analysed in the background and the position followed.
    // Returns before the file is loaded where the engine can load it in the background (isOpening()).
    // Announces the length as soon as it is known, before the medium is set to 0 (a display that turns a
    // change of range into a jump has made its jump by then), and opened() once it stands at 0. When the
    // file is refused, no medium is open and the loop start is 0: a refusal known at once is thrown as
    // PlaybackError naming the reason, a later one goes to the failure report with the same text.
    void open(const QString &path);
    bool isOpening() const { return m_opening; }
    // The open medium's absolute path, empty when none is open. Bytes of its name that are not UTF-8 are kept
    // as core/LocalPath.h escapes them: displayLocalPath() shows it.
    QString path() const { return m_player.isOpen() ? m_path : QString(); }

    // Where the turn that a transcriber ends now really ended: the play position, moved back to where the
    // voice ended before the speech pause just before it that separates the voices, where the profile shows
    // one (the key comes after the new voice has begun). Nothing when no medium is open.
    std::optional<int> turnEndMark() const;
    // The same end, but nothing where the profile shows no such pause.
    std::optional<int> heardTurnEnd() const;

    // Steps begin in a speaker's pause nearby, where the profile shows one (off at first).
    void setAligningToPauses(bool aligning);
    bool isAligningToPauses() const { return m_aligningToPauses; }

signals:
    void lengthKnown(int ms);
    void opened();
    // The medium went away without being closed: the engine gave up on the file while it played (cut
    // short, replaced or removed meanwhile), or it changed and could not be opened again.
    void mediumLost(const QString &path);
    // Another program changed the file while it was open (cut short, written over, replaced): it is open
    // again as it is now, this long, its loudness analysed anew, the loop start and the position inside it,
    // playing on where it played.
    void mediumChanged(const QString &path, int lengthMs);

private:
    Player m_player;
    PositionFollower m_follower;
    RepetitionLoop m_loop;
    LoudnessProfile m_profile;
    MediumWatch m_watch;
    void noticeLoss();
    void takeChangedFile();
    void engineOpenFinished(const QString &refusal);
    void standReady(const QString &refusal);

    QString m_path;
    bool m_expectOpen = false; // between a successful open() and the next one
    bool m_opening = false;    // from open() until the engine has finished
    bool m_insideOpen = false;
    std::optional<QString> m_finishedAtOnce; // the engine's end, when it came within open()
    bool m_aligningToPauses = false;
};
