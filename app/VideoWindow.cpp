#include "app/VideoWindow.h"

#include "app/WindowPlacement.h"
#include "playback/VideoFrameSource.h"

#include <QLabel>
#include <QOpenGLContext>
#include <QOpenGLWidget>
#include <QResizeEvent>
#include <QScreen>
#include <QStackedLayout>


namespace {

// The size assumed while the medium does not tell its own.
constexpr QSize fallbackVideoSize(480, 270);

void *procAddress(void *context, const char *name)
{
    return reinterpret_cast<void *>(static_cast<QOpenGLContext *>(context)->getProcAddress(name));
}

} // namespace

// The frames are drawn into this widget's framebuffer. It holds the attachment, so that it ends with the
// OpenGL context current: when the widget goes, when its context goes, or when the engine goes first.
class VideoView : public QOpenGLWidget {
public:
    VideoView(VideoFrameSource *frames, QWidget *parent) : QOpenGLWidget(parent), m_frames(frames)
    {
        setFocusPolicy(Qt::NoFocus);
        connect(frames, &VideoFrameSource::frameReady, this, &VideoView::frameReady);
        connect(frames, &VideoFrameSource::ending, this, &VideoView::freeRenderer, Qt::DirectConnection);
    }

    ~VideoView() override
    {
        freeRenderer();
        // The base class destroys the context next, which announces it; this part is gone by then.
        if (QOpenGLContext *own = context())
            disconnect(own, nullptr, this, nullptr);
    }

    bool hasRenderer() const { return m_frames && m_frames->isAttached(); }
    int framesDrawn() const { return m_framesDrawn; }

protected:
    void initializeGL() override
    {
        if (!m_frames)
            return;
        m_frames->attach(&procAddress, context());
        connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &VideoView::freeRenderer,
                Qt::DirectConnection);
    }

    void paintGL() override
    {
        if (!hasRenderer())
            return;
        m_frames->render(int(defaultFramebufferObject()), size() * devicePixelRatio());
        ++m_framesDrawn;
    }

private:
    void frameReady()
    {
        if (isVisible() && !window()->isMinimized()) {
            update();
            return;
        }
        // Qt paints no hidden widget, yet the engine waits for each frame to be taken before it decodes on.
        if (!hasRenderer())
            return;
        makeCurrent();
        m_frames->render(int(defaultFramebufferObject()), size() * devicePixelRatio(), false);
        doneCurrent();
    }

    void freeRenderer()
    {
        if (!hasRenderer())
            return;
        makeCurrent();
        m_frames->detach();
        doneCurrent();
    }

    QPointer<VideoFrameSource> m_frames;
    int m_framesDrawn = 0;
};

VideoWindow::VideoWindow(VideoFrameSource *frames, QWidget *mainWindow)
    : QWidget(nullptr, Qt::Window | Qt::WindowDoesNotAcceptFocus), m_frames(frames), m_mainWindow(mainWindow)
{
    // The caret stays in the main window's text: neither showing this window nor clicking it activates it.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    // Closing the main window ends the program while this one still shows.
    setAttribute(Qt::WA_QuitOnClose, false);
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    black.setColor(QPalette::WindowText, Qt::white);
    setPalette(black);

    m_pages = new QStackedLayout(this);
    m_pages->setContentsMargins(0, 0, 0, 0);
    m_note = new QLabel(noOpenGlNote(), this);
    m_note->setAlignment(Qt::AlignCenter);
    // The note must not widen the window beyond the picture's place.
    m_note->setWordWrap(true);
    m_note->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    m_pages->addWidget(m_note);

    if (!frames)
        return;
    // Direct: the engine waits until the renderer exists.
    connect(frames, &VideoFrameSource::rendererNeeded, this, &VideoWindow::prepareRenderer, Qt::DirectConnection);
    connect(frames, &VideoFrameSource::mediumChanged, this, &VideoWindow::followMedium);
    connect(frames, &VideoFrameSource::videoSizeChanged, this, &VideoWindow::fitVideoAspect);
}

VideoWindow::~VideoWindow() = default;

QString VideoWindow::noOpenGlNote()
{
    return QStringLiteral("Kein Videobild: OpenGL ist nicht verfügbar.");
}

bool VideoWindow::showsPicture() const
{
    return m_view && m_pages->currentWidget() == m_view && m_view->hasRenderer();
}

int VideoWindow::framesDrawn() const
{
    return m_view ? m_view->framesDrawn() : 0;
}

void VideoWindow::prepareRenderer()
{
    if (m_openGlFailed || !m_frames)
        return;
    if (!m_view) {
        // A context that cannot be made would leave a QOpenGLWidget black, with warnings only.
        QOpenGLContext probe;
        if (!probe.create()) {
            showNote();
            return;
        }
        m_view = new VideoView(m_frames, this);
        m_pages->addWidget(m_view);
        m_pages->setCurrentWidget(m_view);
    }
    // The widget makes its OpenGL context, and with it the renderer, when it is first shown.
    showBesideMainWindow();
    if (!m_frames->isAttached())
        showNote();
}

void VideoWindow::showNote()
{
    m_openGlFailed = true;
    m_pages->setCurrentWidget(m_note);
}

void VideoWindow::followMedium()
{
    if (!m_frames || !m_frames->hasVideo()) {
        hide();
        return;
    }
    setWindowTitle(m_frames->title());
    if (!m_frames->isAttached())
        showNote();
    if (isVisible())
        fitVideoAspect();
    else
        showBesideMainWindow();
}

void VideoWindow::showBesideMainWindow()
{
    const QSize video = m_frames && !m_frames->videoSize().isEmpty() ? m_frames->videoSize() : fallbackVideoSize;
    if (!m_placed) {
        const QRect place = placeBeside(video);
        m_pictureBox = place.size();
        setGeometry(place);
        m_placed = true;
    } else {
        fitVideoAspect();
    }
    show();
}

// Fits the window to the picture's aspect within the place it was given or the user made it; the picture
// is letterboxed while the window has another shape.
void VideoWindow::fitVideoAspect()
{
    if (!m_frames || !m_placed)
        return;
    const QSize video = m_frames->videoSize();
    if (video.isEmpty())
        return;
    const QSize fitted = video.scaled(m_pictureBox, Qt::KeepAspectRatio);
    if (qAbs(fitted.height() - height()) > 1 || qAbs(fitted.width() - width()) > 1) {
        m_resizing = true;
        resize(fitted);
        m_resizing = false;
    }
}

void VideoWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (!m_resizing && isVisible())
        m_pictureBox = event->size();
}

// Beside the main window where the screen has room, never over it then (see WindowPlacement); the window
// manager frames this window as it framed the main window.
QRect VideoWindow::placeBeside(QSize video) const
{
    const QWidget *main = m_mainWindow;
    const QScreen *display = main ? main->screen() : screen();
    const QRect screenArea = display ? display->availableGeometry() : QRect(QPoint(0, 0), video);
    if (!main)
        return QRect(screenArea.topLeft(), video.boundedTo(screenArea.size()));
    const QRect mainFrame = main->frameGeometry();
    const QRect mainInside = main->geometry();
    const QMargins frame(mainInside.left() - mainFrame.left(), mainInside.top() - mainFrame.top(),
                         mainFrame.right() - mainInside.right(), mainFrame.bottom() - mainInside.bottom());
    const QRect outer = WindowPlacement::placeVideoWindow(screenArea, mainFrame, video.grownBy(frame));
    // The picture keeps its aspect inside whatever room the frame was given.
    const QRect inside = outer.marginsRemoved(frame);
    QRect place(QPoint(0, 0), video.scaled(inside.size(), Qt::KeepAspectRatio).boundedTo(video));
    place.moveTopLeft(inside.topLeft());
    return place;
}
