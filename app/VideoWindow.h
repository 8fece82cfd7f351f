#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QStackedLayout;
class VideoFrameSource;
class VideoSurface;

// The picture of the open medium, in a window of its own beside the main window. It never takes the
// keyboard focus, so typing in the main window goes on while it shows; its × only hides it, and the next
// medium with moving pictures shows it again. A medium without (sound alone, or with a cover) hides it.
// Where no renderer can be made a one-line note stands in for the picture and the sound plays on.
class VideoWindow : public QWidget {
    Q_OBJECT
public:
    // The frames must stay alive as long as this window or tell it when they end (they do so themselves).
    // Null frames (an engine without pictures) leave the window hidden for good.
    VideoWindow(VideoFrameSource *frames, QWidget *mainWindow);
    ~VideoWindow() override;

    // False when the note stands in for the picture.
    bool showsPicture() const;
    // How many frames have been drawn into the window so far.
    int framesDrawn() const;
    // The picture's place in pixels, and the size of the frame shown in it last.
    QSize picturePlace() const;
    QSize shownFrameSize() const;

    static QString noPictureNote();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void prepareRenderer();
    void makeSurface();
    void showPicturePage();
    void followMedium();
    void fitVideoAspect();
    void showBesideMainWindow();
    QRect placeBeside(QSize video) const;
    void showNote();

    QPointer<VideoFrameSource> m_frames;
    QPointer<QWidget> m_mainWindow;
    QStackedLayout *m_pages = nullptr;
    QLabel *m_note = nullptr;
    VideoSurface *m_surface = nullptr;
    bool m_placed = false;
    QSize m_pictureBox; // the box the picture fits into: where it was placed, or as the user resized it
    bool m_resizing = false;
    bool m_pictureFailed = false;
};
