#pragma once

#include <QObject>
#include <QSize>

#include <atomic>
#include <memory>

class QOffscreenSurface;
class QOpenGLContext;
class QWindow;
class VideoFrameSource;

// Draws the frames into a window on the rendering thread, with an OpenGL context of its own made there: the
// first context loads the OpenGL driver, which takes a tenth of a second that the GUI thread then never waits.
// Where OpenGL cannot be used from another thread, it moves to the GUI thread and draws there. The GUI
// thread only tells it what the window looks like (setShown) and never waits for it, except when
// it ends (finish). While the window is hidden it takes the frames off the engine's hands without drawing,
// on an offscreen surface.
class VideoPainter : public QObject {
    Q_OBJECT
public:
    // The window outlives the painter.
    VideoPainter(VideoFrameSource *frames, QWindow *window);
    ~VideoPainter() override;

    // From the GUI thread: whether the window shows, and its size in pixels; draws the frame again.
    void setShown(bool shown, QSize pixels);
    int framesDrawn() const { return m_framesDrawn; }

    // On the rendering thread: makes the context and attaches it; reports failed() when either cannot be.
    void attach();
    void drawFrame();
    // On the rendering thread: detaches and lets the context go, with it current.
    void finish();

signals:
    void attached();
    void failed();

private:
    bool makeCurrent(bool onWindow);

    VideoFrameSource *m_frames; // outlives the painter: it goes only after finish()
    QWindow *m_window;
    std::unique_ptr<QOpenGLContext> m_context;
    std::unique_ptr<QOffscreenSurface> m_offscreen;
    std::atomic_bool m_shown{false};
    std::atomic<int> m_width{0};
    std::atomic<int> m_height{0};
    std::atomic<int> m_framesDrawn{0};
};
