#pragma once

#include <QThread>
#include <QWindow>

#include <memory>

class VideoFrameSource;
class VideoPainter;

// The native window the picture is drawn into, by a VideoPainter on a thread of its own, so that neither
// drawing nor waiting for a frame ever holds the GUI thread up. It never takes the keyboard or the mouse:
// clicks go to the window around it. Where OpenGL cannot be used from another thread, the painter draws on
// the GUI thread instead.
class VideoSurface : public QWindow {
    Q_OBJECT
public:
    explicit VideoSurface(VideoFrameSource *frames);
    ~VideoSurface() override;

    // Makes the renderer on the rendering thread; failed() tells when it cannot be made.
    void startRendering();
    // Detaches on the rendering thread and waits for it; then nothing is drawn any more.
    void stopRendering();
    int framesDrawn() const;

signals:
    void attached();
    void failed();

protected:
    void exposeEvent(QExposeEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void tellPainter();

    VideoFrameSource *m_frames;
    QThread m_thread;
    std::unique_ptr<VideoPainter> m_painter;
};
