#pragma once

#include <QSlider>

// A horizontal slider that reports changes the way the handlers expect of a track bar:
// - every user action reports, even when the value stays: an arrow or page key, a click on the channel;
//   a drag reports each value it passes; the end of an action (releasing the mouse or the key) reports
//   the final value once more;
// - a change made by the program reports only when the position really changes.
// Up and Page Up move towards the minimum, Down and Page Down towards the maximum, as on a track bar.
// It can also show a selection band from the minimum to selectionEnd() on its channel.
class ReportingSlider : public QSlider {
    Q_OBJECT
public:
    explicit ReportingSlider(QWidget *parent = nullptr);

    int selectionEnd() const { return m_selectionEnd; }
    void setSelectionEnd(int value);
    void setShowSelection(bool show);

signals:
    void changed();
    // The track bar took the keyboard focus.
    void entered();
    // Another control of the same window took the keyboard focus. Switching to another application or
    // window, opening a dialog, a menu or a popup takes the focus too, but does not count as leaving.
    void exited();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void onActionTriggered(int action);

    int m_selectionEnd = 0;
    bool m_showSelection = false;
};
