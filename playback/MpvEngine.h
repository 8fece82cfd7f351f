#pragma once

#include "playback/MediaEngine.h"
#include "playback/PlaybackError.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QList>
#include <QPair>
#include <QSize>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

struct mpv_handle;
struct mpv_event;
struct mpv_event_log_message;
struct mpv_node;
struct mpv_render_context;

// The media engine on libmpv. Everything but the drawing of the pictures runs on the GUI thread: mpv's wakeup
// callback only queues a call that drains mpv's events, and open and seek wait on mpv's event queue directly,
// never in a nested loop. The pictures are drawn on the video window's rendering thread (VideoFrameSource).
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
    struct Tracks {
        bool audioOrVideo = false;
        bool video = false;
        QSize videoSize;
    };
    struct HandleDeleter {
        void operator()(mpv_handle *handle) const;
    };
    // What the events have shown so far of the loadfile that open() waits for, or startOpening() follows.
    struct LoadProgress {
        qint64 entryId = 0;
        QString fileName;
        QDeadlineTimer deadline;
        bool reported = false; // in the background: openFinished() tells the end
        bool fileLoaded = false;
        std::optional<Tracks> tracks;
        bool restarted = false;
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
    };

    static void wakeUp(void *engine);
    static void videoUpdate(void *engine);
    void drainEvents();
    void handleEvent(const mpv_event &event);
    bool waitForEvents(const std::function<bool()> &done, int timeoutMs);
    void emitIfChanged();

    void setOption(const QByteArray &name, const QByteArray &value);
    int command(const QList<QByteArray> &args, mpv_node *result = nullptr);
    void setPause(bool paused);
    bool flag(const char *property) const;
    double number(const char *property) const;
    std::optional<double> heardSeconds() const;
    Tracks tracks() const;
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
    bool createVideoRenderer(VideoFrameSource::GetProcAddress getProcAddress, void *context);
    void renderVideo(int framebuffer, QSize pixels, bool draw);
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
    std::atomic_bool m_frameQueued{false};
    bool m_stateChanged = false;
    bool m_videoSizeChanged = false;
    // Made, used and freed on the rendering thread; read on the GUI thread.
    std::atomic<mpv_render_context *> m_videoRenderer{nullptr};
    std::atomic_bool m_rendererDeclined{false}; // until a renderer is attached

    // The on_preloaded hook of a medium with pictures, held until a renderer is attached or declined.
    std::optional<quint64> m_heldHook;
    bool m_rendersVideo = false; // vo=libmpv: the picture needs a renderer of ours

    bool m_open = false;
    qint64 m_entryId = 0;   // mpv's playlist entry of the open medium
    qint64 m_startedId = 0; // the entry mpv started last, so that FILE_LOADED can be attributed
    bool m_pausedByUser = false;
    std::optional<int> m_heldPosition; // reported instead of time-pos from a paused seek until play()
    bool m_heldUntilRestart = false;   // the jump of a tempo change: held until playback restarts
    // A seek sent without waiting for mpv to stand there (a picture is shown): its end-of-file state is
    // still that of the old position, so play() does not ask it.
    bool m_seekUnconfirmed = false;
    QString m_fileName;
    bool m_hasVideo = false;

    bool m_nullOutputChosen = false; // ao=null set on purpose: silence is wanted
    bool m_soundOutput = true;
    bool m_soundOutputChanged = false;
    bool m_soundOutputFailed = false; // the output reported an error since it was last (re)started
    QElapsedTimer m_sinceSoundRetry;

    std::optional<LoadProgress> m_load;
    QTimer m_loadCheck;
    std::optional<SeekProgress> m_seek;
};
