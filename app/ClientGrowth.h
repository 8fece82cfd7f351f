#pragma once

#include <QObject>

#include "app/WindowGrowth.h"

class PanelStatusBar;
class QLabel;
class QMainWindow;
class QWidget;
class Settings;

// Follows the size of the window's client area: the status bar keeps to the bottom edge, and when the
// window may grow (off at start) the anchored controls and the seconds label follow the edges and the
// grown size is remembered.
class ClientGrowth : public QObject {
    Q_OBJECT
public:
    ClientGrowth(QMainWindow &window, QWidget *client, PanelStatusBar *statusPanels, QLabel *positionCaption,
                 Settings &settings);

    WindowGrowth &anchors() { return m_growth; }
    void setGrowing(bool growing);
    bool isGrowing() const { return m_growing; }
    // The seconds label keeps its right edge where the slider ends.
    void placePositionCaption();
    void placeStatusBar();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QSize currentGrowth() const;
    void apply();

    QMainWindow &m_window;
    QWidget *m_client;
    PanelStatusBar *m_statusPanels;
    QLabel *m_positionCaption;
    Settings &m_settings;
    WindowGrowth m_growth;
    bool m_growing = false;
};
