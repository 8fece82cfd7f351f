/*
 * Builds one label per panel and keeps them in m_panels in the order given, which is the index
 * callers use. Text passes through oneLine at construction and in setPanelText, so panelText can
 * differ from what was set.
 */
#include "app/PanelStatusBar.h"

#include "app/OneLine.h"

#include <QHBoxLayout>
#include <QLabel>

PanelStatusBar::PanelStatusBar(const QList<Panel> &panels, QWidget *parent) : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 2, 0, 0);
    layout->setSpacing(2);
    for (const Panel &panel : panels) {
        auto *label = new QLabel(oneLine(panel.text), this);
        label->setTextFormat(Qt::PlainText); // a name such as "<b>.wav" is no markup
        label->setFixedWidth(panel.width);
        label->setAlignment(panel.alignment | Qt::AlignVCenter);
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setContentsMargins(2, 0, 2, 0);
        layout->addWidget(label);
        m_panels.append(label);
    }
    // Takes up the spare width, so that the panels stay together at the start of the bar.
    layout->addStretch();
}

QString PanelStatusBar::panelText(int index) const
{
    // The index must lie within the list, from 0 to the number of panels less one.
    return m_panels.at(index)->text();
}

void PanelStatusBar::setPanelText(int index, const QString &text)
{
    m_panels.at(index)->setText(oneLine(text));
}
