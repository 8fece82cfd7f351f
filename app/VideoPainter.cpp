#include "app/VideoPainter.h"

#include "playback/VideoFrameSource.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QWindow>

namespace {

void *procAddress(void *context, const char *name)
{
    return reinterpret_cast<void *>(static_cast<QOpenGLContext *>(context)->getProcAddress(name));
}

} // namespace

VideoPainter::VideoPainter(VideoFrameSource *frames, QWindow *window) : m_frames(frames), m_window(window) {}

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
    m_context = std::make_unique<QOpenGLContext>();
    m_context->setFormat(m_window->requestedFormat());
    const bool created = m_context->create();
    // Asked here, where it costs no GUI time: the first context loads the OpenGL driver. A driver that
    // cannot draw from another thread gets the GUI thread, where the painter goes on once that is free.
    if (created && thread() != qApp->thread() && !QOpenGLContext::supportsThreadedOpenGL()) {
        m_context.reset();
        m_offscreen.reset();
        moveToThread(qApp->thread());
        QMetaObject::invokeMethod(this, &VideoPainter::attach, Qt::QueuedConnection);
        return;
    }
    // Frames are announced on the engine's threads; the queued call brings them to this one. Connected
    // first: the engine announces the next frame only once this one is drawn.
    connect(m_frames, &VideoFrameSource::frameReady, this, &VideoPainter::drawFrame, Qt::QueuedConnection);
    if (created) {
        // A pbuffer with GLX, which may be made on this thread.
        m_offscreen = std::make_unique<QOffscreenSurface>(m_window->screen());
        m_offscreen->setFormat(m_context->format());
        m_offscreen->create();
    }
    if (!created || !makeCurrent(false) || !m_frames->attach(&procAddress, m_context.get())) {
        disconnect(m_frames, nullptr, this, nullptr);
        m_frames->declineRenderer();
        m_context.reset();
        m_offscreen.reset();
        emit failed();
        return;
    }
    m_context->doneCurrent();
    emit attached();
}

bool VideoPainter::makeCurrent(bool onWindow)
{
    return onWindow ? m_context->makeCurrent(m_window) : m_context->makeCurrent(m_offscreen.get());
}

void VideoPainter::drawFrame()
{
    if (!m_context || !m_frames || !m_frames->isAttached())
        return;
    const bool shown = m_shown;
    if (!makeCurrent(shown))
        return;
    const QSize pixels(m_width, m_height);
    m_frames->render(shown ? int(m_context->defaultFramebufferObject()) : 0, pixels, shown);
    if (shown) {
        m_context->swapBuffers(m_window);
        ++m_framesDrawn;
    }
    m_context->doneCurrent();
}

void VideoPainter::finish()
{
    if (!m_context)
        return;
    if (m_frames) {
        disconnect(m_frames, nullptr, this, nullptr);
        if (makeCurrent(false)) {
            m_frames->detach();
            m_context->doneCurrent();
        }
    }
    m_context.reset();
    m_offscreen.reset();
}
