#pragma once

#include <QObject>

class InputCommands;
class RepetitionLoop;
class QWidget;

// The window's key preview: every key-down in the window is seen here before the focused control gets
// it. Shift+Space steps back, Ctrl+Space forward; a second key of the user's runs its command and types
// nothing.
class StepKeyPreview : public QObject {
    Q_OBJECT
public:
    StepKeyPreview(QWidget &window, RepetitionLoop &loop, InputCommands &inputCommands);
    ~StepKeyPreview() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void previewStepKeys(int key, Qt::KeyboardModifiers modifiers);

    QWidget &m_window;
    RepetitionLoop &m_loop;
    InputCommands &m_inputCommands;
};
