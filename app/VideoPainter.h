#pragma once

#include <QImage>
#include <QObject>
#include <QSize>

#include <atomic>

class VideoFrameSource;

// Draws the frames on the rendering thread, scaled to the picture's place, into images that the GUI
// thread only has to copy onto the screen (frameDrawn). The GUI thread tells it the place's size (setShown)
// and never waits for it, except when it ends (finish). While the picture is hidden it takes the frames off
// the engine's hands without drawing.
class VideoPainter : public QObject {
    Q_OBJECT
public:
    explicit VideoPainter(VideoFrameSource *frames);
    ~VideoPainter() override;

    // From the GUI thread: whether the picture shows, and its size in pixels; draws the frame again.
    void setShown(bool shown, QSize pixels);
    int framesDrawn() const { return m_framesDrawn; }

    // On the rendering thread: attaches the renderer; reports failed() when it cannot be made.
    void attach();
    void drawFrame();
    // On the rendering thread: detaches.
    void finish();

signals:
    void attached();
    void failed();
    // A frame drawn, for the GUI thread.
    void frameDrawn(const QImage &frame);

private:
    VideoFrameSource *m_frames; // outlives the painter: it goes only after finish()
    bool m_attached = false;
    std::atomic_bool m_shown{false};
    std::atomic<int> m_width{0};
    std::atomic<int> m_height{0};
    std::atomic<int> m_framesDrawn{0};
};
