#include "app/ReportingSlider.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionSlider>

ReportingSlider::ReportingSlider(QWidget *parent) : QSlider(Qt::Horizontal, parent)
{
    setSingleStep(1);
    setPageStep(2);
    setTracking(true);
    setTickPosition(QSlider::NoTicks);
    // A value change, by the user or by the program, is always a change report.
    connect(this, &QSlider::valueChanged, this, &ReportingSlider::changed);
    connect(this, &QAbstractSlider::actionTriggered, this, &ReportingSlider::onActionTriggered);
}

void ReportingSlider::onActionTriggered(int action)
{
    // The action has moved the slider position but not yet the value. When the value will not change
    // (at the end of the range, or a drag within one value), valueChanged stays silent, yet a user
    // action must still report.
    if (action != SliderNoAction && sliderPosition() == value())
        emit changed();
}

void ReportingSlider::keyPressEvent(QKeyEvent *event)
{
    SliderAction action = SliderNoAction;
    switch (event->key()) {
    case Qt::Key_Up: action = SliderSingleStepSub; break;
    case Qt::Key_Down: action = SliderSingleStepAdd; break;
    case Qt::Key_PageUp: action = SliderPageStepSub; break;
    case Qt::Key_PageDown: action = SliderPageStepAdd; break;
    default: break;
    }
    if (action == SliderNoAction) {
        QSlider::keyPressEvent(event);
        return;
    }
    triggerAction(action);
    event->accept();
}

void ReportingSlider::keyReleaseEvent(QKeyEvent *event)
{
    QSlider::keyReleaseEvent(event);
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        if (!event->isAutoRepeat() && isEnabled())
            emit changed(); // the end of a key action reports the final value again
        break;
    default:
        break;
    }
}

void ReportingSlider::mouseReleaseEvent(QMouseEvent *event)
{
    const bool wasActive = isSliderDown() || repeatAction() != SliderNoAction;
    QSlider::mouseReleaseEvent(event);
    if (wasActive && event->button() == Qt::LeftButton)
        emit changed(); // end of a drag or of a click on the channel
}

void ReportingSlider::focusInEvent(QFocusEvent *event)
{
    QSlider::focusInEvent(event);
    emit entered();
}

void ReportingSlider::focusOutEvent(QFocusEvent *event)
{
    QSlider::focusOutEvent(event);
    // Qt has already made the new focus widget current when it sends the focus-out.
    const QWidget *now = QApplication::focusWidget();
    if (event->reason() != Qt::PopupFocusReason && now && now != this && now->window() == window())
        emit exited();
}

void ReportingSlider::setSelectionEnd(int value)
{
    if (value == m_selectionEnd)
        return;
    m_selectionEnd = value;
    update();
}

void ReportingSlider::setShowSelection(bool show)
{
    m_showSelection = show;
    update();
}

void ReportingSlider::paintEvent(QPaintEvent *event)
{
    if (!m_showSelection) {
        QSlider::paintEvent(event);
        return;
    }
    // Draw the channel ourselves (some styles fill it up to the handle, which would look like a band
    // that follows the thumb), then the selection band, then the style's tick marks and handle.
    QPainter painter(this);
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    const int channelHeight = 4;
    const int span = groove.width() - handle.width();
    const int left = groove.left() + handle.width() / 2;
    QRect channel(left, groove.center().y() - channelHeight / 2, span + 1, channelHeight);
    painter.setPen(palette().color(QPalette::Mid));
    painter.setBrush(palette().color(isEnabled() ? QPalette::Base : QPalette::Window));
    painter.drawRect(channel.adjusted(-1, -1, 0, 0));

    const int end = qBound(minimum(), m_selectionEnd, maximum());
    if (end > minimum()) {
        const int x = QStyle::sliderPositionFromValue(minimum(), maximum(), end, span);
        painter.fillRect(QRect(left, channel.top(), x + 1, channel.height()),
                         palette().color(isEnabled() ? QPalette::Highlight : QPalette::Mid));
    }

    option.subControls = QStyle::SC_SliderHandle | QStyle::SC_SliderTickmarks;
    style()->drawComplexControl(QStyle::CC_Slider, &option, &painter, this);
}
