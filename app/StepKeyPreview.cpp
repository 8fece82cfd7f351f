#include "app/StepKeyPreview.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include "app/FailureDisplay.h"
#include "app/InputCommands.h"
#include "playback/RepetitionLoop.h"

StepKeyPreview::StepKeyPreview(QWidget &window, RepetitionLoop &loop, InputCommands &inputCommands)
    : QObject(&window), m_window(window), m_loop(loop), m_inputCommands(inputCommands)
{
    qApp->installEventFilter(this);
}

StepKeyPreview::~StepKeyPreview()
{
    qApp->removeEventFilter(this);
}

bool StepKeyPreview::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    // A key event travels from the focus widget up through its parents; preview it once, where it
    // starts: at the focus widget, or at the window when nothing in it has the focus.
    auto *target = static_cast<QWidget *>(watched);
    const QWidget *focus = QApplication::focusWidget();
    if (target->window() != &m_window || !(target == focus || (!focus && target == &m_window)))
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    FailureDisplay::run([this, key] { previewStepKeys(key->key(), key->modifiers()); });
    // A second key of the user's runs its command and goes no further: it types nothing.
    return m_inputCommands.takeSecondKey(key->keyCombination());
}

void StepKeyPreview::previewStepKeys(int key, Qt::KeyboardModifiers modifiers)
{
    // Other modifiers are not looked at: Shift+Ctrl+Space steps back, then forward.
    if (modifiers.testFlag(Qt::ShiftModifier) && key == Qt::Key_Space)
        m_loop.stepBack();
    if (modifiers.testFlag(Qt::ControlModifier) && key == Qt::Key_Space)
        m_loop.stepForward();
}
