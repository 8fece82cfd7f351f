#include "app/VideoSurface.h"

#include "app/VideoPainter.h"


VideoSurface::VideoSurface(VideoFrameSource *frames) : m_frames(frames)
{
    setSurfaceType(QSurface::OpenGLSurface);
    // The caret stays in the main window's text; a click lands in the video window, which ignores it.
    setFlags(Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput);
    QSurfaceFormat format = requestedFormat();
    // Frames are paced by the engine; a swap must never wait for the screen.
    format.setSwapInterval(0);
    setFormat(format);
    m_thread.setObjectName(QStringLiteral("video"));
}

VideoSurface::~VideoSurface()
{
    stopRendering();
}

void VideoSurface::startRendering()
{
    if (m_painter)
        return;
    m_painter = std::make_unique<VideoPainter>(m_frames, this);
    connect(m_painter.get(), &VideoPainter::failed, this, &VideoSurface::failed, Qt::QueuedConnection);
    connect(m_painter.get(), &VideoPainter::attached, this, &VideoSurface::attached, Qt::QueuedConnection);
    m_painter->moveToThread(&m_thread);
    m_thread.start();
    QMetaObject::invokeMethod(m_painter.get(), &VideoPainter::attach, Qt::QueuedConnection);
    tellPainter();
}

void VideoSurface::stopRendering()
{
    if (!m_painter)
        return;
    if (m_painter->thread() == &m_thread) {
        QMetaObject::invokeMethod(m_painter.get(), &VideoPainter::finish, Qt::BlockingQueuedConnection);
    } else {
        m_painter->finish();
    }
    m_thread.quit();
    m_thread.wait();
    m_painter.reset();
}

int VideoSurface::framesDrawn() const
{
    return m_painter ? m_painter->framesDrawn() : 0;
}

void VideoSurface::exposeEvent(QExposeEvent *event)
{
    QWindow::exposeEvent(event);
    tellPainter();
}

void VideoSurface::resizeEvent(QResizeEvent *event)
{
    QWindow::resizeEvent(event);
    tellPainter();
}

void VideoSurface::tellPainter()
{
    if (m_painter)
        m_painter->setShown(isExposed(), size() * devicePixelRatio());
}
