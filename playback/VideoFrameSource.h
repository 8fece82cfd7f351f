#pragma once

#include <QObject>
#include <QSize>
#include <QString>

// The moving pictures of the open medium, for a window that shows them. The engine draws each frame into
// memory, scaled to the size asked for, on a thread of the window's choosing, the rendering thread: attach,
// render and detach are called there and never wait for the GUI thread. The rest runs on the GUI thread.
class VideoFrameSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~VideoFrameSource() override = default;

    // Whether the open medium has moving pictures; a cover picture or a still image does not count.
    virtual bool hasVideo() const = 0;
    // The picture's size as it is shown (its aspect applied), empty while unknown or without video.
    virtual QSize videoSize() const = 0;
    // The open medium's file name without its folder, empty when none is open.
    virtual QString title() const = 0;

    // On the rendering thread. Returns false when no renderer can be made; the medium then plays without
    // its picture.
    virtual bool attach() = 0;
    // From any thread: no renderer will come; media with pictures play without them until one is attached.
    virtual void declineRenderer() = 0;
    virtual bool isAttached() const = 0;
    // On the rendering thread. Draws the current frame into pixels, size.width() × size.height() pixels of
    // four bytes (blue, green, red, unused: QImage::Format_RGB32), rows bytesPerLine apart, both multiples
    // of 64; scaled to fit, black around it.
    virtual void render(uchar *pixels, QSize size, qsizetype bytesPerLine) = 0;
    // On the rendering thread. Takes the frame off the engine's hands without drawing it, so that a hidden
    // picture never holds playback up.
    virtual void skipFrame() = 0;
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
