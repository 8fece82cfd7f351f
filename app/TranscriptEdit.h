#pragma once

#include <QPlainTextEdit>

// The transcript area: plain text, wrapped at the right edge, vertical scroll bar only.
// Tab moves the focus on, and Ctrl+Space types a space as Shift+Space does, since both are step keys
// that the window handles first and that still reach the text.
class TranscriptEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TranscriptEdit(QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;
};
