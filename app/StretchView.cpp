#include "app/StretchView.h"

#include "core/TimeTexts.h"
#include "playback/LoudnessProfile.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

namespace {

// What a column of the plot shows. With no profile it shows the window's colour, not the base colour of
// silence, so that a file that could not be analysed never looks silent.
enum class Column { OutsideMedium, NoProfile, NotAnalysed, Level };

// Mixes linearly per channel: share 0 gives base, 1 gives over. The result is opaque, as any alpha
// of the inputs is dropped.
QColor blend(const QColor &base, const QColor &over, qreal share)
{
    return QColor::fromRgbF(float(base.redF() * (1 - share) + over.redF() * share),
                            float(base.greenF() * (1 - share) + over.greenF() * share),
                            float(base.blueF() * (1 - share) + over.blueF() * share));
}

// What the profile offers for drawing, as it is at the moment.
class LevelSource {
public:
    explicit LevelSource(const LoudnessProfile *profile)
        : m_levels(profile ? profile->levels() : QList<qint16>()),
          m_hasLevels(profile
                      && (profile->state() == LoudnessProfile::State::Complete
                          || profile->state() == LoudnessProfile::State::Analysing))
    {
        // Before the analysis finishes, the container's stated length marks the medium's end where known.
        const bool complete = profile && profile->state() == LoudnessProfile::State::Complete;
        // With neither a finished analysis nor a known length the end is LLONG_MAX, so no column
        // counts as lying past the medium.
        m_endMs = complete ? profile->analysedMs()
                           : (profile && profile->durationMs() > 0 ? profile->durationMs() : LLONG_MAX);
    }

    // The order of the tests matters: a column before 0 or past the end is outside the medium even
    // when there are no levels at all.
    Column columnKind(qint64 fromMs, qint64 toMs) const
    {
        if (toMs <= 0 || fromMs >= m_endMs)
            return Column::OutsideMedium;
        if (!m_hasLevels)
            return Column::NoProfile;
        // A column must be covered by levels completely. A partly covered one counts as not
        // analysed, since its loudest step may still be to come.
        if (toMs > qint64(m_levels.size()) * LoudnessProfile::stepMs)
            return Column::NotAnalysed;
        return Column::Level;
    }

    // How far the loudest step of the range reaches, from 0 (quietestDb or below) to 1 (0 dB).
    double loudnessShare(qint64 fromMs, qint64 toMs) const
    {
        const qsizetype first = qMax<qint64>(0, fromMs) / LoudnessProfile::stepMs;
        // Rounds the end up and takes at least one step, so a column narrower than stepMs still
        // finds the level it lies in.
        const qsizetype last = qMax<qsizetype>(first + 1, (toMs + LoudnessProfile::stepMs - 1) / LoudnessProfile::stepMs);
        // Remains the result when no step lies in the range; the clamp below then turns it into 0.
        qint16 loudest = std::numeric_limits<qint16>::min();
        for (qsizetype step = first; step < last && step < m_levels.size(); ++step)
            loudest = qMax(loudest, m_levels[step]);
        // Levels are stored in tenths of a decibel. A value of -300 is -30 dB and gives (-30 + 60)
        // / 60 = 0.5.
        return std::clamp((loudest / 10.0 - StretchView::quietestDb) / -StretchView::quietestDb, 0.0, 1.0);
    }

private:
    QList<qint16> m_levels; // shared with the profile, not copied
    bool m_hasLevels;
    qint64 m_endMs;
};

} // namespace

StretchView::StretchView(QWidget *parent) : QWidget(parent)
{
    // Not in the tab order: the keys keep working as before.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setToolTip(QStringLiteral("Ein Klick setzt den Anfang des Abschnitts an diese Stelle"));
    setAccessibleName(QStringLiteral("Klangbild des Abschnitts"));
    // A few milliseconds late is not seen, and lets the system wake the program for several timers at once.
    m_frameTimer.setTimerType(Qt::CoarseTimer);
    m_frameTimer.setSingleShot(true);
    // A frame of the moving head is painted at once: it is due now, and leaving it to the next turn of the
    // event loop would only cost that turn as well.
    connect(&m_frameTimer, &QTimer::timeout, this, [this] { advanceHead(Paint::Now); });
}

void StretchView::setProfile(const LoudnessProfile *profile)
{
    if (m_profile == profile)
        return;
    // Without this, signals of the former profile would go on invalidating the view.
    if (m_profile)
        disconnect(m_profile, nullptr, this, nullptr);
    m_profile = profile;
    if (profile) {
        connect(profile, &LoudnessProfile::reset, this, &StretchView::invalidate);
        connect(profile, &LoudnessProfile::finished, this, &StretchView::invalidate);
        connect(profile, &LoudnessProfile::progressed, this, &StretchView::profileProgressed);
        // The QPointer is already null when destroyed is emitted, so the next rendering finds no
        // profile instead of a dangling one.
        connect(profile, &QObject::destroyed, this, &StretchView::invalidate);
    }
    invalidate();
}

void StretchView::setLoopStart(int ms)
{
    if (ms == m_loopStartMs)
        return;
    m_loopStartMs = ms;
    describePosition();
    invalidate();
}

void StretchView::setDuration(int ms)
{
    if (ms == m_durationMs)
        return;
    m_durationMs = ms;
    invalidate();
}

void StretchView::setLength(int ms)
{
    if (ms == m_lengthMs)
        return;
    m_lengthMs = ms;
    describePosition();
    m_captionsValid = false;
    update();
}

void StretchView::setPosition(int ms, bool playing)
{
    // The description tells whole seconds: it is only written again when the second changes.
    const bool newSecond = ms / 1000 != m_positionMs / 1000;
    m_positionMs = ms;
    if (newSecond)
        describePosition();
    // While the head runs on where it is seen, a report only sets its clock right: the frame already due
    // draws it, so that reports add no frames of their own.
    const bool runsOn = playing && m_playing && m_frameTimer.isActive() && isSeen();
    m_playing = playing;
    m_sincePosition.start();
    if (!runsOn)
        advanceHead();
}

bool StretchView::isSeen() const
{
    if (!isVisible())
        return false;
    const QWindow *window = this->window()->windowHandle();
    return !window || window->isExposed();
}

int StretchView::msToNextFrame(int playedMs) const
{
    // Until the head enters its next pixel, or the caption its next second, whichever comes first, but no
    // sooner than the head's next frame: it then moves by the pixels it has entered meanwhile.
    const qint64 headMs = headMsAt(playedMs);
    qint64 nextMs = (playedMs / 1000 + 1) * qint64(1000);
    if (headMs < firstMs() + spanMs()) {
        const qreal nextX = qMax(std::floor(xAt(headMs)) + 1, std::floor(plotRect().left()));
        nextMs = qMin(nextMs, qint64(msAt(nextX)) + 1);
    }
    const double wallMs = double(nextMs - playedMs) / qMax(0.01, m_speed);
    return int(std::clamp(std::ceil(wallMs), double(headFrameMs), 1000.0));
}

void StretchView::scheduleFrame(int playedMs)
{
    if (!m_playing) {
        m_frameTimer.stop();
        return;
    }
    // Where nobody can see it (the window covered or minimised), the head is only looked after now and then.
    m_frameTimer.start(isSeen() ? msToNextFrame(playedMs) : 1000);
}

// Example: reported at 5000 ms, with 400 ms elapsed at speed 0.5, this gives 5200. The sum is
// formed in 64 bits and capped to the range of int.
int StretchView::playedMs() const
{
    if (!m_playing || !m_sincePosition.isValid())
        return m_positionMs;
    // Between two reports playback runs on at its speed; the next report corrects it.
    const qint64 played = qint64(m_sincePosition.elapsed() * m_speed);
    return int(qMin<qint64>(qint64(m_positionMs) + played, std::numeric_limits<int>::max()));
}

int StretchView::headMsAt(int playedMs) const
{
    return int(qMin<qint64>(playedMs, firstMs() + spanMs()));
}

QRectF StretchView::plotRect() const
{
    // Leaves one pixel on each side for the frame.
    return QRectF(rect()).adjusted(1, 1, -1, -1);
}

// Inverse of xAt, rounded to whole milliseconds. With loop start 10000, duration 6000 and a widget
// 340 wide, x = 1 gives 9000 and x = 170 gives 13000. The result is negative in the left margin of
// a loop that starts before 1000 ms, so callers must allow for that.
int StretchView::msAt(qreal x) const
{
    const QRectF plot = plotRect();
    if (plot.width() <= 0)
        return int(qMax<qint64>(0, firstMs()));
    return int(firstMs() + std::llround((x - plot.left()) * double(spanMs()) / plot.width()));
}

qreal StretchView::xAt(qint64 ms) const
{
    const QRectF plot = plotRect();
    // spanMs is at least the two margins, 2000 ms, so the division is defined even without a
    // duration.
    return plot.left() + double(ms - firstMs()) * plot.width() / double(spanMs());
}

QRect StretchView::headRect(int x) const
{
    // The head is one pixel wide; the strip takes in a pixel on either side.
    return QRect(x - 1, 0, 3, height());
}

void StretchView::advanceHead(Paint paint)
{
    if (!isVisible()) {
        m_frameTimer.stop(); // until shown again
        return;
    }
    const int played = playedMs();
    scheduleFrame(played);
    if (const qint64 second = played / 1000; second != m_captionSecond) {
        m_captionSecond = second;
        refreshCaptions();
    }
    const int x = int(std::floor(xAt(headMsAt(played))));
    if (x == m_headX)
        return;
    // Only the strips of the old and the new head are painted again.
    QRegion strips = headRect(x);
    if (m_headX >= 0)
        strips += headRect(m_headX);
    m_headX = x;
    if (paint == Paint::Now)
        repaint(strips);
    else
        update(strips);
}

void StretchView::invalidate()
{
    m_backgroundValid = false;
    m_captionsValid = false;
    update();
}

void StretchView::refreshCaptions()
{
    if (!m_captionsValid || !m_pictureValid || !m_backgroundValid) {
        update(captionStrip()); // the picture is made anew at the next paint
        return;
    }
    // Only the captions that changed are drawn into the picture again: once a second, the play position's.
    const QList<Caption> before = std::exchange(m_captions, captions());
    QRegion changed;
    for (const Caption &caption : std::as_const(m_captions)) {
        if (!before.contains(caption))
            changed += caption.box;
    }
    for (const Caption &caption : before) {
        if (!m_captions.contains(caption))
            changed += caption.box;
    }
    if (changed.isEmpty())
        return;
    QPainter painter(&m_picture);
    for (const QRect &box : changed)
        painter.drawPixmap(box, m_background, devicePart(box));
    painter.setClipRegion(changed);
    drawCaptions(painter, changed);
    update(changed);
}

// Example with 9000 to 17000 ms shown: progress to 5000 is ignored, 9500 causes a redraw, and once
// a background was drawn with 17000 or more analysed, later reports change nothing.
void StretchView::profileProgressed(int analysedMs)
{
    // Only a change within the shown range is drawn.
    if (m_drawnAnalysedMs < firstMs() + spanMs() && analysedMs > firstMs())
        invalidate();
}

void StretchView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    advanceHead();
}

void StretchView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    invalidate();
}

void StretchView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::EnabledChange
        || event->type() == QEvent::FontChange)
        invalidate();
}

void StretchView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_durationMs <= 0) {
        QWidget::mousePressEvent(event);
        return;
    }
    // A click in the left margin may lie before the recording and is moved to 0; the profile's
    // length, where known, limits the other end.
    int ms = qMax(0, msAt(event->position().x()));
    if (m_profile && m_profile->durationMs() > 0)
        ms = qMin(ms, m_profile->durationMs());
    // The view does not move its own loop start; it changes when setLoopStart is called.
    emit loopStartClicked(ms);
}

StretchView::Colours StretchView::colours() const
{
    const QPalette &palette = this->palette();
    const QColor base = palette.color(QPalette::Base);
    const QColor outside = palette.color(QPalette::Window);
    const QColor highlight = palette.color(QPalette::Highlight);
    const QColor ink = palette.color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text);
    // Levels in grey, the marks in the highlight colour, the play head in the text colour over both.
    Colours colours;
    colours.frame = palette.color(QPalette::Mid);
    colours.base = base;
    colours.outside = outside;
    colours.stretchBase = blend(base, highlight, 0.1);
    colours.stretchOutside = blend(outside, highlight, 0.1);
    // Levels keep 55 percent of the ink inside the stretch and 30 percent in the margins, so the
    // stretch stands out.
    colours.stretchInk = blend(ink, base, 0.45);
    colours.marginInk = blend(ink, base, 0.7);
    colours.mark = highlight;
    colours.notAnalysed = QBrush(blend(base, ink, 0.3), Qt::BDiagPattern);
    return colours;
}

void StretchView::renderBackground()
{
    const qreal ratio = devicePixelRatioF();
    // Sized in device pixels, while the painter works in widget coordinates thanks to the ratio
    // set next. paintEvent compares with the same expression; if the two differed, each paint
    // would render anew.
    m_background = QPixmap((QSizeF(size()) * ratio).toSize());
    m_background.setDevicePixelRatio(ratio);
    const Colours colours = this->colours();

    // Set before the early returns, so that an empty plot or a missing duration is not rendered
    // again with every paint.
    m_backgroundValid = true;
    QPainter painter(&m_background);
    painter.fillRect(rect(), colours.outside);
    painter.setPen(colours.frame);
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    const QRectF plot = plotRect();
    if (plot.width() <= 0 || plot.height() <= 0)
        return;
    // Remembered for profileProgressed, which compares later reports with it.
    m_drawnAnalysedMs = m_profile ? m_profile->analysedMs() : 0;
    if (m_durationMs <= 0)
        return;
    drawLevels(painter, colours);
    drawMarks(painter, colours.mark);
}

void StretchView::drawLevels(QPainter &painter, const Colours &colours) const
{
    // Taken once per rendering, so all columns are judged by the same state of the profile.
    const LevelSource source(m_profile);
    const qreal ratio = devicePixelRatioF();
    const QRectF plot = plotRect();
    const qint64 stretchEndMs = qint64(m_loopStartMs) + m_durationMs;
    const qreal middle = plot.center().y();
    // For a widget 80 high the plot is 78 and this is 38, so a share of 0.5 draws a bar from 19
    // above to 19 below the middle.
    const qreal halfHeight = plot.height() / 2 - 1;

    // One column per device pixel: the loudest step within it.
    const int columns = int(std::ceil(plot.width() * ratio));
    for (int column = 0; column < columns; ++column) {
        const qreal left = plot.left() + column / ratio;
        const qreal width = 1 / ratio;
        const qint64 fromMs = msAt(left);
        // Neighbouring columns share their boundary, so no time between them is skipped; the extra
        // millisecond keeps a column from being empty when the stretch is drawn very wide.
        const qint64 toMs = qMax(fromMs + 1, qint64(msAt(left + width)));
        const bool inStretch = fromMs < stretchEndMs && toMs > m_loopStartMs;
        const QRectF strip(left, plot.top(), width, plot.height());
        const Column kind = source.columnKind(fromMs, toMs);
        if (kind == Column::OutsideMedium) {
            painter.fillRect(strip, colours.outside);
            continue;
        }
        if (kind == Column::NoProfile) {
            painter.fillRect(strip, inStretch ? colours.stretchOutside : colours.outside);
            continue;
        }
        painter.fillRect(strip, inStretch ? colours.stretchBase : colours.base);
        if (kind == Column::NotAnalysed) {
            // The pattern brush paints just its lines, so the base filled above shows between
            // them.
            painter.fillRect(strip, colours.notAnalysed);
            continue;
        }
        const double share = source.loudnessShare(fromMs, toMs);
        if (share <= 0)
            continue;
        // Anything above quietestDb gets a bar at least one pixel high, which keeps faint sound
        // distinct from a pause.
        const qreal reach = qMax(0.5, share * halfHeight);
        painter.fillRect(QRectF(left, middle - reach, width, 2 * reach), inStretch ? colours.stretchInk : colours.marginInk);
    }
}

void StretchView::drawMarks(QPainter &painter, const QColor &mark) const
{
    const QRectF plot = plotRect();
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (const qint64 ms : {qint64(m_loopStartMs), qint64(m_loopStartMs) + m_durationMs}) {
        const qreal x = std::floor(xAt(ms));
        painter.fillRect(QRectF(x - 1, plot.top(), 2, plot.height()), mark);
        // A small flag at the top tells the marks from the levels.
        const qreal flag = qMin<qreal>(5, plot.height() / 6);
        // Both flags point into the stretch. Telling start from end by value works because
        // renderBackground calls this with a positive duration.
        const QPointF tip = ms == m_loopStartMs ? QPointF(x + 1 + flag, plot.top()) : QPointF(x - 1 - flag, plot.top());
        const QPointF points[] = {QPointF(x, plot.top()), tip, QPointF(x, plot.top() + flag)};
        painter.setPen(Qt::NoPen);
        painter.setBrush(mark);
        painter.drawPolygon(points, 3);
    }
}

QRectF StretchView::devicePart(const QRect &part) const
{
    return QRectF(QPointF(part.topLeft()) * devicePixelRatioF(), QSizeF(part.size()) * devicePixelRatioF());
}

void StretchView::renderPicture()
{
    m_picture = m_background;
    m_captions = captions();
    m_captionsValid = true;
    m_pictureValid = true;
    QPainter painter(&m_picture);
    drawCaptions(painter, rect());
}

void StretchView::paintEvent(QPaintEvent *event)
{
    if (!m_backgroundValid || m_background.size() != (QSizeF(size()) * devicePixelRatioF()).toSize()) {
        renderBackground();
        m_pictureValid = false;
    }
    if (!m_pictureValid || !m_captionsValid)
        renderPicture();
    QPainter painter(this);
    const QRectF plot = plotRect();
    const qreal x = std::floor(xAt(headMsAt(playedMs())));
    m_headX = int(x);
    const bool headShown = m_durationMs > 0 && x >= plot.left() && x < plot.right();
    const QColor ink = palette().color(QPalette::WindowText);
    for (const QRect &band : paintBands(event->region())) {
        painter.drawPixmap(band, m_picture, devicePart(band));
        if (headShown)
            painter.fillRect(QRectF(x, plot.top(), 1, plot.height()).intersected(band), ink);
    }
}

// Qt's raster engine splits a fill of 96 rows or more, counted over every rectangle of the painted region,
// among threads of its own and waits for them: for the strips of a head frame that costs more than the
// painting. The region is painted in rectangles short enough to be filled at once.
QList<QRect> StretchView::paintBands(const QRegion &region) const
{
    const int rowsPerBand = qMax(1, int(maxRowsPerFill / devicePixelRatioF()));
    QList<QRect> bands;
    for (const QRect &part : region) {
        for (int top = part.top(); top <= part.bottom(); top += rowsPerBand)
            bands.append(QRect(part.left(), top, part.width(), qMin(rowsPerBand, part.bottom() + 1 - top)));
    }
    return bands;
}

// Uses the reported position, not the extrapolated one, so the description does not change with
// each frame.
void StretchView::describePosition()
{
    if (m_lengthMs <= 0) {
        setAccessibleDescription(QString());
        return;
    }
    setAccessibleDescription(QStringLiteral("Abschnitt ab %1, Wiedergabe bei %2 von %3")
                                 .arg(formatClockTime(m_loopStartMs), formatClockTime(m_positionMs),
                                      formatClockTime(m_lengthMs)));
}

QFont StretchView::captionFont() const
{
    QFont small = font();
    // A font sized in pixels reports -1 points and stays as it is. Otherwise 10 pt becomes 8.5,
    // and 8 pt stops at 7.
    if (small.pointSizeF() > 0)
        small.setPointSizeF(qMax(7.0, small.pointSizeF() * 0.85));
    return small;
}

QRect StretchView::captionStrip() const
{
    // Must enclose the boxes made by captions, which use the same font and end three pixels above
    // the bottom edge.
    const int height = QFontMetrics(captionFont()).height() + 4;
    return QRect(0, this->height() - height, width(), height);
}

QList<StretchView::Caption> StretchView::captions() const
{
    if (m_lengthMs <= 0 || m_durationMs <= 0)
        return {};
    const QFontMetrics metrics(captionFont());
    const auto boxFor = [&](const QString &text) { return QSize(metrics.horizontalAdvance(text) + 6, metrics.height()); };
    const int bottom = height() - 3;
    // Where the play head is, in the bottom right corner; the loop start beside its mark, where it has room.
    Caption position;
    // The play position itself, also where playback has run on past the stretch (Loop off).
    position.text = formatClockTime(playedMs()) + QStringLiteral(" / ") + formatClockTime(m_lengthMs);
    position.box = QRect(QPoint(), boxFor(position.text));
    position.box.moveBottomRight(QPoint(width() - 3, bottom));
    Caption loopStart;
    loopStart.text = formatClockTime(m_loopStartMs);
    loopStart.box = QRect(QPoint(), boxFor(loopStart.text));
    loopStart.box.moveBottomLeft(QPoint(int(std::floor(xAt(m_loopStartMs))) + 2, bottom));
    // The play position takes precedence: the loop start is left out where it would come closer
    // than about four pixels.
    if (loopStart.box.right() + 4 < position.box.left())
        return {loopStart, position};
    return {position};
}

// Only the captions that the part touches. They go into the picture, laid out and drawn once a second, so
// that a frame of the moving head is a copy of the picture and a line.
void StretchView::drawCaptions(QPainter &painter, const QRegion &painted) const
{
    QList<Caption> shown;
    for (const Caption &caption : std::as_const(m_captions)) {
        if (painted.intersects(caption.box))
            shown.append(caption);
    }
    if (shown.isEmpty())
        return;
    // On a veil of the window's colour, so that the levels beneath do not blur the digits.
    QColor veil = palette().color(QPalette::Window);
    veil.setAlpha(210);
    painter.save();
    painter.setFont(captionFont());
    painter.setPen(palette().color(QPalette::WindowText));
    for (const Caption &caption : shown) {
        painter.fillRect(caption.box, veil);
        painter.drawText(caption.box, Qt::AlignCenter, caption.text);
    }
    painter.restore();
}
