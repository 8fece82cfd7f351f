#pragma once

#include "playback/MediaEngine.h"
#include "playback/MpvState.h"
#include "playback/PlaybackError.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QList>
#include <QPair>
#include <QSize>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

struct mpv_handle;
struct mpv_event;
struct mpv_event_end_file;
struct mpv_event_log_message;
struct mpv_event_property;
struct mpv_node;
struct mpv_render_context;

// The media engine on libmpv. Everything but the drawing of the pictures runs on the GUI thread: mpv's wakeup
// callback only queues a call that drains mpv's events, and open and seek wait on mpv's event queue directly,
// never in a nested loop. The GUI thread never waits for mpv's core, which may be busy decoding a large
// picture for a second: commands go to it queued, and what it reports of itself is kept (MpvState). The pictures are drawn on the video window's rendering thread (VideoFrameSource).
// Needs std::setlocale(LC_NUMERIC, "C") after the QApplication is constructed, or libmpv refuses to start.
class MpvEngine : public MediaEngine {
    Q_OBJECT
public:
    using Options = QList<QPair<QByteArray, QByteArray>>;

    // extraOptions are mpv options set after the built-in ones (tests choose ao and vo this way).
    // Throws PlaybackError when libmpv cannot be started.
    explicit MpvEngine(QObject *parent = nullptr, const Options &extraOptions = {});
    ~MpvEngine() override;

    void open(const QString &path) override;
    void startOpening(const QString &path) override;
    bool isOpening() const override;
    void close() override;
    bool isOpen() const override;

    int length() const override;
    int position() const override;
    void seek(int ms) override;
    void play() override;
    void pause() override;
    void stop() override;
    Mode mode() const override;
    void setSpeed(double factor) override;

    // The audio output mpv uses ("null" when it found no sound device), empty before the first medium.
    QString audioOutput() const;
    bool hasSoundOutput() const override;

    // The refusal that open() reports for an mpv error code, naming the file.
    static PlaybackError refusal(const QString &fileName, int mpvError);

    // The video output mpv uses ("libmpv": drawn through the frame source), empty before the first video.
    QString videoOutput() const;
    VideoFrameSource *videoFrameSource() override;

private:
    class Frames;
    struct HandleDeleter {
        void operator()(mpv_handle *handle) const;
    };
    // What a reply of mpv's answers; the rest of its tag is the generation of the load or transport.
    enum class Reply : quint64 { Ignored, Loadfile, LoadTracks, LoadEnd, Seek, Unpaused, PlayState, TempoHeard, Position };
    // The answers asked for once the file being loaded has first stood ready.
    struct EndProbe {
        int answers = 0;
        bool standsAtEnd = false; // at its end, or unloaded again
        bool eofReached = false;
        double duration = 0;
        bool complete() const { return answers == 4; }
    };
    // What the events have shown so far of the loadfile that open() waits for, or startOpening() follows.
    struct LoadProgress {
        quint64 generation = 0;
        qint64 entryId = 0; // from loadfile's reply
        QString fileName;
        QDeadlineTimer deadline;
        bool reported = false; // in the background: openFinished() tells the end
        bool fileLoaded = false;
        std::optional<MpvTracks> tracks;
        bool restarted = false;
        EndProbe endProbe;
        std::optional<int> endError;
        // Set when the file stands at its end right after loading: how long to wait for mpv's reason.
        std::optional<QDeadlineTimer> endReasonDeadline;
    };
    struct LoadVerdict {
        std::optional<PlaybackError> refusal; // none: the medium stands ready at 0
    };
    // What the events have shown so far of the seek that seek() waits for.
    struct SeekProgress {
        bool seeking = false;
        bool restarted = false;
        bool failed = false;
    };
    // A place of our own choosing (a jump, the start, where it was stopped), reported until mpv's reports
    // tell it; counted on from when playback restarted there.
    struct Jump {
        int targetMs = 0;
        bool restarted = false;
        QElapsedTimer playing;
        int reportsSincePlay = 0;
    };

    static void wakeUp(void *engine);
    static void videoUpdate(void *engine);
    void drainEvents();
    void handleEvent(const mpv_event &event);
    void noteRestart();
    void noteEndOfFile(const mpv_event_end_file &end);
    void noteProperty(const mpv_event_property &property);
    void handleReply(const mpv_event &event);
    void noteLoadfileReply(const mpv_event &event);
    void noteEndProbe(const mpv_event &event);
    bool waitForEvents(const std::function<bool()> &done, int timeoutMs);
    void emitIfChanged();

    void setOption(const QByteArray &name, const QByteArray &value);
    void command(const QList<QByteArray> &args, quint64 tag = 0);
    static quint64 tag(Reply kind, quint64 generation);
    void setPause(bool paused);
    double positionSeconds() const;
    std::optional<double> reportedSeconds() const;
    void acceptPositionAfterJump();
    void readPosition();
    void notePositionRead(const mpv_event &reply);
    void followPosition();
    void standStill();
    void jumpToHeard(const mpv_event_property &heard);
    MpvTracks heldFileTracks() const;
    void handleHook(quint64 id);
    void releaseHeldHook();
    void continueHook(quint64 id);
    void stopLoading();
    void startLoading(const QString &path);
    std::optional<LoadVerdict> loadVerdict();
    void finishLoading(const LoadVerdict &verdict);
    void checkLoading();
    bool unload();

    bool hasVideo() const;
    QSize videoSize() const;
    bool createVideoRenderer();
    void renderVideo(uchar *pixels, QSize size, qsizetype bytesPerLine);
    void freeVideoRenderer();
    void declineVideoRenderer();

    // The sound output, kept or brought back (MpvEngineSoundOutput.cpp).
    void watchSoundOutput();
    void noteSoundOutput();
    void noteSoundLog(const mpv_event_log_message &message);
    bool playsSilently() const;
    enum class Retry { Now, Spaced };
    void reconnectLostSound(Retry silentOutput);

    std::unique_ptr<mpv_handle, HandleDeleter> m_mpv;
    std::unique_ptr<Frames> m_frames;
    std::atomic_bool m_drainQueued{false};
    std::atomic<std::int64_t> m_lastWakeNs{0}; // when mpv last had something to tell (steady clock)
    std::atomic_bool m_frameQueued{false};
    bool m_stateChanged = false;
    bool m_videoSizeChanged = false;
    // Made, used and freed on the rendering thread; read on the GUI thread.
    std::atomic<mpv_render_context *> m_videoRenderer{nullptr};
    std::atomic_bool m_rendererDeclined{false}; // until a renderer is attached

    // The on_preloaded hook of a medium with pictures, held until a renderer is attached or declined.
    std::optional<quint64> m_heldHook;
    bool m_rendersVideo = false; // vo=libmpv: the picture needs a renderer of ours

    MpvState m_state;
    bool m_open = false;
    qint64 m_entryId = 0;   // mpv's playlist entry of the open medium
    qint64 m_startedId = 0; // the entry mpv started last, so that FILE_LOADED can be attributed
    bool m_paused = true;   // as last asked of mpv
    bool m_playAsked = false;    // pause=no sent; mpv's reports since do not say otherwise
    bool m_playAnswered = false; // mpv has taken it: what it reports from now on is the truth
    bool m_pausedByUser = false;
    double m_speed = 1;
    std::optional<Jump> m_jump;
    bool m_jumpInFlight = false;   // a jump sent, its restart not seen yet
    bool m_jumpedSinceEnd = false; // the end last reported is no more: Play plays
    std::optional<double> m_speedBeforeChange; // until the place heard at the change is answered
    quint64 m_transportGeneration = 0;
    quint64 m_loadGeneration = 0;
    QString m_fileName;
    bool m_hasVideo = false;
    QSize m_containerVideoSize;

    bool m_nullOutputChosen = false; // ao=null set on purpose: silence is wanted
    bool m_soundOutput = true;
    bool m_soundOutputChanged = false;
    bool m_soundOutputFailed = false; // the output reported an error since it was last (re)started
    QElapsedTimer m_sinceSoundRetry;

    std::optional<LoadProgress> m_load;
    QTimer m_loadCheck;
    QTimer m_positionRead; // while playing, and once after
    std::optional<SeekProgress> m_seek;
};
