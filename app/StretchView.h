#pragma once

#include <QBrush>
#include <QColor>
#include <QElapsedTimer>
#include <QFont>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWidget>

class LoudnessProfile;
class QPainter;

// Draws the loudness of the repeated stretch with a second before and after it: loop start and end marked,
// pauses as gaps, the part not yet analysed hatched, and a play head that moves on by itself while playing. A
// click asks for the loop start there. It reads no engine: the window feeds it what the models say.
class StretchView : public QWidget {
    Q_OBJECT
public:
    // Shown before the loop start and after its end.
    static constexpr int marginMs = 1000;
    // Levels at or below this are drawn as nothing: a pause shows as a gap.
    static constexpr double quietestDb = -60;
    // The playing head is drawn anew at most every this many milliseconds (ten times a second), moving by
    // the whole pixels it has entered meanwhile, however wide the view and fast the tempo: each frame wakes
    // the program and paints, and the head is there to show where in the stretch the sound is, not to glide.
    static constexpr int headFrameMs = 100;

    explicit StretchView(QWidget *parent = nullptr);

    // The profile may be null or be deleted meanwhile; the view then shows no levels.
    void setProfile(const LoudnessProfile *profile);
    void setLoopStart(int ms);
    void setDuration(int ms);
    // The play head's position as last known; while playing it moves on by the wall clock until told again.
    void setPosition(int ms, bool playing);
    // The recording's length; with it (not 0) the view tells where the stretch and the play head are in
    // the recording, as h:mm:ss in a small caption and in its accessible description.
    void setLength(int ms);
    // How fast the recording plays (1 = normal), for the head between two reports.
    void setSpeed(double speed) { m_speed = speed; }

    QSize sizeHint() const override { return {340, 80}; }
    QSize minimumSizeHint() const override { return {60, 24}; }

    // Whether anyone can see the view now: shown, and its window neither covered nor minimised.
    bool isSeen() const;

    // The media position shown at a point of the widget, and the point where a position is shown.
    int msAt(qreal x) const;
    qreal xAt(qint64 ms) const;

signals:
    // The user clicked at this media position (ms, not negative).
    void loopStartClicked(int ms);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QRectF plotRect() const;
    qint64 firstMs() const { return qint64(m_loopStartMs) - marginMs; }
    qint64 spanMs() const { return qint64(qMax(0, m_durationMs)) + 2 * marginMs; }
    // Where playback stands now; the head, drawn within the view.
    int playedMs() const;
    int headMsAt(int playedMs) const;
    QRect headRect(int x) const;
    void invalidate();
    void profileProgressed(int analysedMs);
    // The colours of everything but the play head, from the palette.
    struct Colours {
        QColor frame, base, outside, stretchBase, stretchOutside, stretchInk, marginInk, mark;
        QBrush notAnalysed;
    };
    Colours colours() const;
    void renderBackground();
    void drawLevels(QPainter &painter, const Colours &colours) const;
    void drawMarks(QPainter &painter, const QColor &mark) const;
    enum class Paint { Later, Now };
    void advanceHead(Paint paint = Paint::Later);
    struct Caption {
        QRect box;
        QString text;
        bool operator==(const Caption &) const = default;
    };
    QFont captionFont() const;
    QList<Caption> captions() const;
    QRect captionStrip() const;
    void drawCaptions(QPainter &painter, const QRegion &painted) const;
    QRectF devicePart(const QRect &part) const;
    static constexpr int maxRowsPerFill = 64;
    QList<QRect> paintBands(const QRegion &region) const;
    void renderPicture();
    void refreshCaptions();
    void describePosition();
    int msToNextFrame(int playedMs) const;
    void scheduleFrame(int playedMs);

    QPointer<const LoudnessProfile> m_profile;
    int m_loopStartMs = 0;
    int m_durationMs = 0;
    int m_positionMs = 0;
    int m_lengthMs = 0;
    qint64 m_captionSecond = -1; // the play head's second as the caption shows it
    QList<Caption> m_captions;   // as last laid out
    bool m_captionsValid = false;
    bool m_playing = false;
    double m_speed = 1;
    QElapsedTimer m_sincePosition;
    QTimer m_frameTimer;
    QPixmap m_background; // the levels and the marks
    bool m_backgroundValid = false;
    QPixmap m_picture; // the background with the captions: everything but the play head
    bool m_pictureValid = false;
    int m_drawnAnalysedMs = 0; // how far the profile was analysed when the background was drawn
    int m_headX = -1;          // where the play head was last drawn
};
