#pragma once

#include <QWidget>

class QLabel;

// A status bar of fixed-width panels addressed by index, each with its own alignment.
class PanelStatusBar : public QWidget {
    Q_OBJECT
public:
    struct Panel {
        int width;
        Qt::Alignment alignment;
        QString text;
    };

    PanelStatusBar(const QList<Panel> &panels, QWidget *parent = nullptr);

    QString panelText(int index) const;
    void setPanelText(int index, const QString &text);

private:
    QList<QLabel *> m_panels;
};
