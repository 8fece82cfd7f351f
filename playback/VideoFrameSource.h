#pragma once

#include <QObject>
#include <QSize>
#include <QString>

// The moving pictures of the open medium, for a window that draws them into an OpenGL context of its own.
// The window attaches a context when the engine asks for one (rendererNeeded), draws a frame whenever one is
// ready, and detaches before its context goes. Every call needs that context current on the GUI thread, the
// same context for all of them.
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

    // Returns false when the frames cannot be drawn with this context (such as an OpenGL version too old).
    virtual bool attach(GetProcAddress getProcAddress, void *context) = 0;
    virtual bool isAttached() const = 0;
    // Draws the current frame into framebuffer, letterboxed; with draw false only takes the frame off the
    // engine's hands, so that a hidden picture never holds playback up.
    virtual void render(int framebuffer, QSize pixels, bool draw = true) = 0;
    virtual void detach() = 0;

signals:
    // Another medium, or none.
    void mediumChanged();
    void videoSizeChanged();
    // A medium with pictures is about to start and nothing is attached: attach now, in a direct connection,
    // or the sound plays alone.
    void rendererNeeded();
    // A new frame waits to be drawn.
    void frameReady();
    // The engine is going: detach now, with the context current.
    void ending();
};
