#include "app/VideoWindow.h"

#include "app/VideoSurface.h"
#include "app/WindowPlacement.h"
#include "playback/VideoFrameSource.h"

#include <QLabel>
#include <QResizeEvent>
#include <QScreen>
#include <QStackedLayout>


namespace {

// The size assumed while the medium does not tell its own.
constexpr QSize fallbackVideoSize(480, 270);

} // namespace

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
    m_note = new QLabel(noPictureNote(), this);
    m_note->setAlignment(Qt::AlignCenter);
    // The note must not widen the window beyond the picture's place.
    m_note->setWordWrap(true);
    m_note->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    m_pages->addWidget(m_note);

    if (!frames)
        return;
    // Direct: the engine holds the medium until it is answered.
    connect(frames, &VideoFrameSource::rendererNeeded, this, &VideoWindow::prepareRenderer, Qt::DirectConnection);
    connect(frames, &VideoFrameSource::mediumChanged, this, &VideoWindow::followMedium);
    connect(frames, &VideoFrameSource::videoSizeChanged, this, &VideoWindow::fitVideoAspect);
}

// The surface goes first, with its rendering thread, while the frames are still there.
VideoWindow::~VideoWindow()
{
    if (m_surface)
        m_surface->stopRendering();
}

QString VideoWindow::noPictureNote()
{
    return QStringLiteral("Kein Videobild: Die Bildausgabe ließ sich nicht starten. Der Ton spielt weiter.");
}

bool VideoWindow::showsPicture() const
{
    return m_surface && m_frames && m_pages->currentWidget() == m_surface && m_frames->isAttached();
}

int VideoWindow::framesDrawn() const
{
    return m_surface ? m_surface->framesDrawn() : 0;
}

QSize VideoWindow::picturePlace() const
{
    return m_surface ? (QSizeF(m_surface->size()) * m_surface->devicePixelRatioF()).toSize() : QSize();
}

QSize VideoWindow::shownFrameSize() const
{
    return m_surface ? m_surface->frameSize() : QSize();
}

// The engine holds the medium until the renderer is made on the rendering thread, or declined here.
void VideoWindow::prepareRenderer()
{
    if (!m_frames)
        return;
    if (m_pictureFailed) {
        showNote();
        m_frames->declineRenderer();
        return;
    }
    if (!m_surface) {
        makeSurface();
        m_surface->startRendering();
    }
    // The engine goes on once the renderer is there.
    showBesideMainWindow();
}

void VideoWindow::makeSurface()
{
    // The renderer is made on the rendering thread: the picture's page comes when it is there, the note
    // when it cannot be made.
    m_surface = new VideoSurface(m_frames, this);
    m_pages->addWidget(m_surface);
    connect(m_surface, &VideoSurface::failed, this, &VideoWindow::showNote);
    connect(m_surface, &VideoSurface::attached, this, &VideoWindow::showPicturePage);
    // The engine goes first: the renderer goes with it, detached on its own thread.
    connect(m_frames, &VideoFrameSource::ending, m_surface, &VideoSurface::stopRendering, Qt::DirectConnection);
}

void VideoWindow::showPicturePage()
{
    if (!m_pictureFailed)
        m_pages->setCurrentWidget(m_surface);
}

void VideoWindow::showNote()
{
    if (m_frames)
        m_frames->declineRenderer();
    m_pictureFailed = true;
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
