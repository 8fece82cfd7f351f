/*
 * Keeps notices by topic in a map, and their order in a list, and shows the last one on the label.
 * Each change ends in showNewest, which stores the full text in m_shown; showElided shortens that
 * copy afresh for each width, so a wider line regains what was cut. Map and list must hold the
 * same topics.
 */
#include "app/NoticeLine.h"

#include "app/OneLine.h"

#include <QResizeEvent>

NoticeLine::NoticeLine(QWidget *parent) : QLabel(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setTextInteractionFlags(Qt::NoTextInteraction);
    setTextFormat(Qt::PlainText);
    QPalette warning = palette();
    warning.setColor(QPalette::WindowText, QColor(0xa0, 0x00, 0x00));
    setPalette(warning);
    hide();
}

void NoticeLine::post(const QString &topic, const QString &text)
{
    // Taken out first, so that a repeated topic moves to the end and stands there once: A, B, then
    // A again gives B, A.
    m_order.removeAll(topic);
    m_order.append(topic);
    m_notices.insert(topic, text);
    showNewest();
}

void NoticeLine::clear(const QString &topic)
{
    if (!m_notices.remove(topic))
        return;
    m_order.removeAll(topic);
    showNewest();
}

void NoticeLine::set(const QString &topic, const QString &text)
{
    if (text.isEmpty())
        clear(topic);
    else
        post(topic, text);
}

void NoticeLine::showNewest()
{
    if (m_order.isEmpty()) {
        hide();
        m_shown.clear();
        setText(QString());
        return;
    }
    m_shown = oneLine(m_notices.value(m_order.last()));
    setToolTip(m_shown);
    showElided();
    show();
}

void NoticeLine::showElided()
{
    setText(fontMetrics().elidedText(m_shown, Qt::ElideMiddle, contentsRect().width()));
}

void NoticeLine::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    showElided();
}
