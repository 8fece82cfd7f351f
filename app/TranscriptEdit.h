#pragma once

#include <QPlainTextEdit>

// The transcript area: plain text, wrapped at the right edge, vertical scroll bar only.
// Tab moves the focus on, and Ctrl+Space types a space as Shift+Space does, since both are step keys
// that the window handles first and that still reach the text. Ctrl+click on a time mark reports the
// mark's position in the recording.
class TranscriptEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TranscriptEdit(QWidget *parent = nullptr);

signals:
    void timeMarkClicked(int ms);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
};
