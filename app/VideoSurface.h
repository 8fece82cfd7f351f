#pragma once

#include <QImage>
#include <QThread>
#include <QWidget>

#include <memory>

class VideoFrameSource;
class VideoPainter;

// The picture's place: a VideoPainter on a thread of its own draws each frame, scaled to this widget's size,
// and the widget only copies the finished image onto the screen, so that neither drawing nor waiting for a
// frame ever holds the GUI thread up. It never takes the keyboard or the mouse: clicks go to the window
// around it.
class VideoSurface : public QWidget {
    Q_OBJECT
public:
    VideoSurface(VideoFrameSource *frames, QWidget *parent);
    ~VideoSurface() override;

    // Makes the renderer on the rendering thread; failed() tells when it cannot be made.
    void startRendering();
    // Detaches on the rendering thread and waits for it; then nothing is drawn any more.
    void stopRendering();
    int framesDrawn() const;
    // The size in pixels of the frame shown last, empty before the first.
    QSize frameSize() const { return m_frame.size(); }

signals:
    void attached();
    void failed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void showFrame(const QImage &frame);
    void tellPainter();

    VideoFrameSource *m_frames;
    QThread m_thread;
    std::unique_ptr<VideoPainter> m_painter;
    QImage m_frame;
};
