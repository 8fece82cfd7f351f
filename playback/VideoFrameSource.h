#pragma once

#include <QObject>
#include <QSize>
#include <QString>

// The moving pictures of the open medium, for a window that draws them into an OpenGL context of its own.
// The drawing runs on a thread of the window's choosing, the rendering thread: attach, render and detach
// are called there, all with the same context current, and never wait for the GUI thread. The rest runs
// on the GUI thread.
class VideoFrameSource : public QObject {
    Q_OBJECT
public:
    using GetProcAddress = void *(*)(void *context, const char *name);

    using QObject::QObject;
    ~VideoFrameSource() override = default;

    // Whether the open medium has moving pictures; a cover picture or a still image does not count.
    virtual bool hasVideo() const = 0;
    // The picture's size as it is shown (its aspect applied), empty while unknown or without video.
    virtual QSize videoSize() const = 0;
    // The open medium's file name without its folder, empty when none is open.
    virtual QString title() const = 0;

    // On the rendering thread. Returns false when the frames cannot be drawn with this context (such as an
    // OpenGL version too old); the medium then plays without its picture.
    virtual bool attach(GetProcAddress getProcAddress, void *context) = 0;
    // From any thread: no renderer will come; media with pictures play without them until one is attached.
    virtual void declineRenderer() = 0;
    virtual bool isAttached() const = 0;
    // On the rendering thread. Draws the current frame into framebuffer, letterboxed; with draw false only
    // takes the frame off the engine's hands, so that a hidden picture never holds playback up.
    virtual void render(int framebuffer, QSize pixels, bool draw = true) = 0;
    // On the rendering thread.
    virtual void detach() = 0;

signals:
    // Another medium, or none.
    void mediumChanged();
    void videoSizeChanged();
    // A medium with pictures is about to start and nothing is attached. The engine holds the medium until
    // it is answered, from any thread, now or later: by attach() or by declineRenderer(). Where nothing is
    // connected, the sound plays alone.
    void rendererNeeded();
    // A new frame waits to be drawn. Emitted on one of the engine's own threads: connect it queued.
    void frameReady();
    // The engine is going: detach now, in a direct connection; the engine waits for nothing else.
    void ending();
};
