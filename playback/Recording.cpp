/*
 * Carries one medium from opening through playback to loss or reload. An open runs from open()
 * through the engine's finish to standReady(), whether that finish comes inside the call or later.
 * Afterwards the player's state changes and the file watch lead to noticeLoss() and
 * takeChangedFile(). The flag m_expectOpen links these paths: it is true only while a closed
 * player would mean a loss, so each deliberate close has to clear it first.
 */
#include "playback/Recording.h"

#include "core/FailureReport.h"
#include "core/LocalPath.h"
#include "playback/MediaEngine.h"
#include "playback/PauseFinder.h"
#include "playback/PlaybackError.h"

#include <utility>

// The follower and the loop are built on m_player, and the loop on the follower too, so the
// members' declaration order in the class matters.
Recording::Recording(std::unique_ptr<MediaEngine> engine, QObject *parent)
    : QObject(parent), m_player(std::move(engine), this), m_follower(m_player, this), m_loop(m_player, m_follower, this),
      m_profile(this), m_watch(this)
{
    m_player.setObjectName(QStringLiteral("player"));
    m_follower.setObjectName(QStringLiteral("positionFollower"));
    m_loop.setObjectName(QStringLiteral("repetitionLoop"));
    m_profile.setObjectName(QStringLiteral("loudnessProfile"));
    m_watch.setObjectName(QStringLiteral("mediumWatch"));
    connect(&m_player, &Player::stateChanged, this, &Recording::noticeLoss);
    connect(&m_watch, &MediumWatch::changed, this, [this] { FailureReport::guard([this] { takeChangedFile(); }); });
    connect(&m_player, &Player::openFinished, this, &Recording::engineOpenFinished);
}

Recording::~Recording()
{
    // The player closes the medium as it goes: that is no loss.
    disconnect(&m_player, &Player::stateChanged, this, &Recording::noticeLoss);
}

VideoFrameSource *Recording::videoFrameSource() const
{
    return m_player.engine().videoFrameSource();
}

void Recording::open(const QString &path)
{
    // Cleared before close(), whose state change noticeLoss() would otherwise announce as a lost
    // medium.
    m_expectOpen = false;
    m_watch.stop();
    // Also before close(): engineOpenFinished() drops a finish that arrives while this is false.
    m_opening = false;
    m_player.close();
    m_profile.clear();
    m_loop.resetLoopStart();
    m_path = LocalFileInfo(path).absoluteFilePath();
    m_opening = true;
    // While this is set, engineOpenFinished() only stores the result, so that a refusal is thrown
    // to the caller of open() and not sent to the failure report.
    m_insideOpen = true;
    try {
        m_player.startOpening(m_path);
    } catch (...) {
        m_insideOpen = false;
        m_opening = false;
        throw;
    }
    m_insideOpen = false;
    // An engine that opens while it is asked has finished already: its refusal is thrown from here.
    if (const std::optional<QString> refusal = std::exchange(m_finishedAtOnce, std::nullopt)) {
        m_opening = false;
        standReady(*refusal);
    }
}

void Recording::engineOpenFinished(const QString &refusal)
{
    if (!m_opening)
        return;
    if (m_insideOpen) {
        m_finishedAtOnce = refusal;
        return;
    }
    m_opening = false;
    // Reported as a refusal thrown by open() would be: in the message box.
    FailureReport::guard([&] { standReady(refusal); });
}

void Recording::standReady(const QString &refusal)
{
    if (!refusal.isEmpty())
        throw PlaybackError(refusal);
    m_profile.analyse(m_path); // on a worker; a view fills in as it goes
    emit lengthKnown(m_player.length());
    m_follower.start();
    m_loop.resetLoopStart();
    m_player.seek(0);
    // Set only after a refusal has been ruled out and the seek is done; from here on a closed
    // player counts as a loss.
    m_expectOpen = true;
    m_watch.watch(m_path);
    emit opened();
}

void Recording::noticeLoss()
{
    if (!m_expectOpen || m_player.isOpen())
        return;
    // Cleared before the signal, so further state changes of the closed player do not announce the
    // same loss again.
    m_expectOpen = false;
    m_watch.stop();
    emit mediumLost(m_path);
}

void Recording::takeChangedFile()
{
    // Both are read before the reopening replaces the medium they describe.
    const bool playing = m_player.isPlaying() || m_player.ranToEnd();
    const int position = m_player.position();
    m_expectOpen = false; // closing the old reading is no loss
    try {
        m_player.open(m_path);
    } catch (const PlaybackError &) {
        m_watch.stop();
        m_profile.clear();
        emit mediumLost(m_path);
        return;
    }
    m_expectOpen = true;
    m_profile.analyse(m_path);
    // With a new length of 4000, a loop start of 5000 becomes 3999 / 1000 * 1000 = 3000; a length
    // of 0 gives 0.
    const int length = m_player.length();
    emit lengthKnown(length);
    // The loop start stays a whole second, inside what is left.
    if (m_loop.loopStart() >= length)
        m_loop.setLoopStart(qMax(0, (length - 1) / 1000 * 1000));
    // A position at or past the new end falls back to the loop start, already corrected above.
    m_player.seek(position < length ? position : m_loop.loopStart());
    if (playing)
        m_player.play();
    m_follower.reportNow();
    emit mediumChanged(m_path, length);
}

void Recording::setAligningToPauses(bool aligning)
{
    m_aligningToPauses = aligning;
    if (!aligning) {
        m_loop.setStartAligner({});
        return;
    }
    // The duration is read at each step, so later changes count without setting the aligner again;
    // 6 seconds are passed as 6000.
    m_loop.setStartAligner([this](int candidateMs) {
        return PauseFinder::alignedStart(m_profile, candidateMs, candidateMs, m_loop.durationSeconds() * 1000);
    });
}

std::optional<int> Recording::turnEndMark() const
{
    if (!m_player.isOpen())
        return std::nullopt;
    return heardTurnEnd().value_or(m_player.position());
}

std::optional<int> Recording::heardTurnEnd() const
{
    if (!m_player.isOpen())
        return std::nullopt;
    return PauseFinder::turnEndBefore(m_profile, m_player.position());
}
