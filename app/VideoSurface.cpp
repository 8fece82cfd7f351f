#include "app/VideoSurface.h"

#include "app/VideoPainter.h"

#include <QPainter>

VideoSurface::VideoSurface(VideoFrameSource *frames, QWidget *parent) : QWidget(parent), m_frames(frames)
{
    // The caret stays in the main window's text; a click lands in the video window, which ignores it.
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Every pixel is painted: nothing beneath needs to be drawn first.
    setAttribute(Qt::WA_OpaquePaintEvent);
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
    m_painter = std::make_unique<VideoPainter>(m_frames);
    connect(m_painter.get(), &VideoPainter::failed, this, &VideoSurface::failed, Qt::QueuedConnection);
    connect(m_painter.get(), &VideoPainter::attached, this, &VideoSurface::attached, Qt::QueuedConnection);
    connect(m_painter.get(), &VideoPainter::frameDrawn, this, &VideoSurface::showFrame, Qt::QueuedConnection);
    m_painter->moveToThread(&m_thread);
    m_thread.start();
    QMetaObject::invokeMethod(m_painter.get(), &VideoPainter::attach, Qt::QueuedConnection);
    tellPainter();
}

void VideoSurface::stopRendering()
{
    if (!m_painter)
        return;
    QMetaObject::invokeMethod(m_painter.get(), &VideoPainter::finish, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
    m_painter.reset();
    m_frame = QImage();
}

int VideoSurface::framesDrawn() const
{
    return m_painter ? m_painter->framesDrawn() : 0;
}

// Frames drawn for an older size still show, unscaled in the middle, until one of the new size comes.
void VideoSurface::showFrame(const QImage &frame)
{
    m_frame = frame;
    update();
}

void VideoSurface::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QSize size = m_frame.deviceIndependentSize().toSize();
    const QRect place(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    if (m_frame.isNull() || !place.contains(rect()))
        painter.fillRect(rect(), Qt::black);
    if (!m_frame.isNull())
        painter.drawImage(place, m_frame);
}

void VideoSurface::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    tellPainter();
}

void VideoSurface::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    tellPainter();
}

void VideoSurface::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    tellPainter();
}

void VideoSurface::tellPainter()
{
    if (!m_painter)
        return;
    const qreal ratio = devicePixelRatioF();
    m_painter->setShown(isVisible(), (QSizeF(size()) * ratio).toSize());
}
