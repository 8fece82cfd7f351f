#pragma once

#include <QWidget>

class QPlainTextEdit;
class QPushButton;

// The information window with the short user guide. It is created hidden with the main window, shown by
// "&Info" and hidden again by "&Schließen" or its close button; it is never destroyed before the program
// ends, so it keeps its place and scroll position. It is modeless.
class InfoWindow : public QWidget {
    Q_OBJECT
public:
    explicit InfoWindow(QWidget *parent = nullptr);

    // The first time centred over the given window; a window already shown stays as the user left it.
    void showOver(const QWidget &window);

private:
    QPushButton *m_closeButton;
    QPlainTextEdit *m_guide;
};
