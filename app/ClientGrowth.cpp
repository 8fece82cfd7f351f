/*
 * Keeps the widgets of the client area in place as its size changes. An event filter on the client
 * widget sees each resize, moves the status bar, then passes the growth beyond the designed size
 * to m_growth and the position caption. While growing is off, that growth counts as zero, so only
 * the status bar follows the edge.
 */
#include "app/ClientGrowth.h"

#include <QEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>

#include "app/PanelStatusBar.h"
#include "app/Settings.h"
#include "app/WindowLayout.h"

namespace {
constexpr int kStatusBarHeight = 19;
}

ClientGrowth::ClientGrowth(QMainWindow &window, QWidget *client, PanelStatusBar *statusPanels, QLabel *positionCaption,
                           Settings &settings)
    : QObject(&window), m_window(window), m_client(client), m_statusPanels(statusPanels),
      m_positionCaption(positionCaption), m_settings(settings)
{
    client->installEventFilter(this);
}

void ClientGrowth::setGrowing(bool growing)
{
    m_growing = growing;
    // Never smaller than designed while the controls follow the edges.
    const QSize designed = WindowLayout::kClientSize;
    // The designed size is that of the client area alone, so the menu bar's height is added to get
    // the window's.
    m_window.setMinimumSize(growing ? QSize(designed.width(), designed.height() + m_window.menuBar()->sizeHint().height())
                                    : QSize());
    apply();
}

void ClientGrowth::placePositionCaption()
{
    m_positionCaption->adjustSize();
    const QSize growth = currentGrowth();
    m_positionCaption->move(WindowLayout::Place::positionCaptionRight + growth.width() - m_positionCaption->width(),
                            WindowLayout::Place::positionCaptionTop + growth.height());
}

void ClientGrowth::placeStatusBar()
{
    m_statusPanels->setGeometry(0, m_client->height() - kStatusBarHeight, m_client->width(), kStatusBarHeight);
}

QSize ClientGrowth::currentGrowth() const
{
    if (!m_growing)
        return QSize(0, 0);
    // Each side is held at zero on its own: a client 50 wider and 20 lower than designed gives
    // (50, 0).
    return (m_client->size() - WindowLayout::kClientSize).expandedTo(QSize(0, 0));
}

void ClientGrowth::apply()
{
    m_growth.apply(currentGrowth());
    placePositionCaption();
}

bool ClientGrowth::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_client && event->type() == QEvent::Resize) {
        placeStatusBar(); // the status bar follows the bottom edge
        apply();          // the other controls keep their places unless the window may grow
        if (m_growing)
            m_settings.setGrownWindowSize(m_window.size());
    }
    return false;
}
