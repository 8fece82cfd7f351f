#pragma once

#include "playback/PlaybackError.h"
#include "playback/MediaEngine.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QSize>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

struct mpv_handle;
struct mpv_event;
struct mpv_node;
struct mpv_render_context;

// The media engine on libmpv. Everything runs on the GUI thread: mpv's wakeup callback only queues a call
// that drains mpv's events, and open and seek wait on mpv's event queue directly, never in a nested loop.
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

    // The refusal that open() reports for an mpv error code, naming the file.
    static PlaybackError refusal(const QString &fileName, int mpvError);

    // The open medium's file name without its folder, empty when none is open.
    QString fileName() const;
    // Whether the open medium has moving pictures; a cover picture or a still image does not count.
    bool hasVideo() const;
    // The picture's size as it is shown (its aspect applied), empty while unknown or without video.
    QSize videoSize() const;
    // The video output mpv uses ("libmpv": drawn through the render seam below), empty before the first video.
    QString videoOutput() const;

    // The render seam: with vo=libmpv, mpv draws no window of its own; the caller draws each frame into
    // its OpenGL framebuffer. Every call needs the caller's OpenGL context current on the GUI thread, the
    // same context for all of them.
    using GetProcAddress = void *(*)(void *context, const char *name);
    // Returns false when mpv cannot draw with this context (such as an OpenGL version too old for it).
    bool createVideoRenderer(GetProcAddress getProcAddress, void *context);
    bool hasVideoRenderer() const;
    // Draws the current frame into framebuffer, letterboxed; with draw false only takes the frame off mpv's
    // hands, so that a hidden picture never holds playback up.
    void renderVideo(int framebuffer, QSize pixels, bool draw = true);
    void freeVideoRenderer();

signals:
    // After open() and close(): another medium, or none.
    void mediumChanged();
    void videoSizeChanged();
    // A video medium is about to start its decoders and no renderer exists: create it now, in a direct
    // connection, or mpv plays the sound alone.
    void videoRendererNeeded();
    // A new frame waits to be drawn (queued to the GUI thread).
    void videoFrameReady();
    // The engine is being destroyed: free the renderer now, with its OpenGL context current.
    void videoRendererEnding();

private:
    struct HandleDeleter {
        void operator()(mpv_handle *handle) const;
    };
    // What the events have shown so far of the loadfile that open() waits for.
    struct LoadProgress {
        qint64 entryId = 0;
        bool fileLoaded = false;
        bool restarted = false;
        std::optional<int> endError;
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
    struct Tracks {
        bool audioOrVideo = false;
        bool video = false;
        QSize videoSize;
    };
    Tracks tracks() const;
    void handleHook(quint64 id);
    void requireOpen() const;
    void stopLoading();
    bool unload();

    std::unique_ptr<mpv_handle, HandleDeleter> m_mpv;
    std::atomic_bool m_drainQueued{false};
    std::atomic_bool m_frameQueued{false};
    bool m_stateChanged = false;
    bool m_videoSizeChanged = false;
    mpv_render_context *m_videoRenderer = nullptr;
    bool m_rendersVideo = false; // vo=libmpv: the picture needs a renderer of ours

    bool m_open = false;
    qint64 m_entryId = 0;   // mpv's playlist entry of the open medium
    qint64 m_startedId = 0; // the entry mpv started last, so that FILE_LOADED can be attributed
    bool m_pausedByUser = false;
    std::optional<int> m_heldPosition; // reported instead of time-pos from a paused seek until play()
    // A seek sent without waiting for mpv to stand there (a picture is shown): its end-of-file state is
    // still that of the old position, so play() does not ask it.
    bool m_seekUnconfirmed = false;
    QString m_fileName;
    bool m_hasVideo = false;

    std::optional<LoadProgress> m_load;
    std::optional<SeekProgress> m_seek;
};
