#include "app/VideoPainter.h"

#include "playback/VideoFrameSource.h"

#include <QMetaObject>

#include <cstdlib>

namespace {

// The renderer works fastest on rows that start at multiples of 64 bytes.
constexpr qsizetype rowAlignment = 64;

void freePixels(void *pixels)
{
    std::free(pixels);
}

// An image of its own memory each time: the GUI thread may still show the last one.
QImage alignedImage(QSize size)
{
    const qsizetype bytesPerLine = (qsizetype(size.width()) * 4 + rowAlignment - 1) / rowAlignment * rowAlignment;
    void *pixels = std::aligned_alloc(rowAlignment, size_t(bytesPerLine * size.height()));
    if (!pixels)
        return {};
    return QImage(static_cast<uchar *>(pixels), size.width(), size.height(), bytesPerLine, QImage::Format_RGB32,
                  &freePixels, pixels);
}

} // namespace

VideoPainter::VideoPainter(VideoFrameSource *frames) : m_frames(frames) {}

VideoPainter::~VideoPainter() = default;

void VideoPainter::setShown(bool shown, QSize pixels)
{
    m_width = pixels.width();
    m_height = pixels.height();
    m_shown = shown && !pixels.isEmpty();
    QMetaObject::invokeMethod(this, &VideoPainter::drawFrame, Qt::QueuedConnection);
}

void VideoPainter::attach()
{
    // Frames are announced on the engine's threads; the queued call brings them to this one. Connected
    // first: the engine announces the next frame only once this one is drawn.
    connect(m_frames, &VideoFrameSource::frameReady, this, &VideoPainter::drawFrame, Qt::QueuedConnection);
    if (!m_frames->attach()) {
        disconnect(m_frames, nullptr, this, nullptr);
        m_frames->declineRenderer();
        emit failed();
        return;
    }
    m_attached = true;
    emit attached();
}

void VideoPainter::drawFrame()
{
    if (!m_attached || !m_frames->isAttached())
        return;
    if (!m_shown) {
        m_frames->skipFrame();
        return;
    }
    QImage frame = alignedImage(QSize(m_width, m_height));
    if (frame.isNull()) {
        m_frames->skipFrame();
        return;
    }
    m_frames->render(frame.bits(), frame.size(), frame.bytesPerLine());
    ++m_framesDrawn;
    emit frameDrawn(frame);
}

void VideoPainter::finish()
{
    if (!m_attached)
        return;
    m_attached = false;
    disconnect(m_frames, nullptr, this, nullptr);
    m_frames->detach();
}
