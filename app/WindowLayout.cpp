/*
 * Builds labels, sliders and step buttons as children of the given parent, which owns and deletes
 * them.
 */
#include "app/WindowLayout.h"

#include <QLabel>
#include <QPushButton>

#include "app/Named.h"
#include "app/ReportingSlider.h"

namespace WindowLayout {

QLabel *label(QWidget *parent, const QString &caption, QPoint place)
{
    auto *result = new QLabel(caption, parent);
    result->move(place);
    // Measured once, for this caption; a longer text set later needs another adjustSize.
    result->adjustSize();
    return result;
}

ReportingSlider *slider(QWidget *parent, const QString &name, QRect place, int minimum, int maximum, int position,
                        bool ticks)
{
    auto *result = named(new ReportingSlider(parent), name);
    result->setGeometry(place);
    // The range comes before the value because setValue clamps: under Qt's default 0 to 99, a
    // position of 150 would become 99.
    result->setRange(minimum, maximum);
    result->setValue(position);
    if (ticks) {
        result->setTickPosition(QSlider::TicksBelow);
        result->setTickInterval(1);
    }
    return result;
}

QPushButton *stepButton(QWidget *parent, const QString &caption, const QString &name, QRect place)
{
    auto *result = named(new QPushButton(caption, parent), name);
    result->setGeometry(place);
    result->setEnabled(false);
    return result;
}

} // namespace WindowLayout
