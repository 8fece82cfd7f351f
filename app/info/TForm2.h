#pragma once

#include <QWidget>

class QPlainTextEdit;
class QPushButton;

// The information window with the short user guide. It is created hidden at start-up, shown by the
// main window's "&Info" and hidden again by "&Schließen" or its close button; it is never destroyed
// before the program ends, so it keeps its place and scroll position. It is modeless.
class TForm2 : public QWidget {
    Q_OBJECT
public:
    explicit TForm2(QWidget *parent = nullptr);

    QPushButton *Button1;
    QPlainTextEdit *Memo1;

    void Button1Click();
};
