#include "app/TranscriptEdit.h"

#include <QKeyEvent>

TranscriptEdit::TranscriptEdit(QWidget *parent) : QPlainTextEdit(parent)
{
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setTabChangesFocus(true);
}

void TranscriptEdit::keyPressEvent(QKeyEvent *event)
{
    const Qt::KeyboardModifiers held = event->modifiers() & ~Qt::KeypadModifier;
    if (event->key() == Qt::Key_Space && !isReadOnly()
        && (held == Qt::ControlModifier || held == (Qt::ControlModifier | Qt::ShiftModifier))) {
        // Qt drops text typed with Ctrl held; the step keys type their space all the same.
        insertPlainText(QStringLiteral(" "));
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}
