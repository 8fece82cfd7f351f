#include "app/TranscriptEdit.h"

#include "app/SpellMenu.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <memory>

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

void TranscriptEdit::contextMenuEvent(QContextMenuEvent *event)
{
    const std::unique_ptr<QMenu> menu(m_spellMenu ? m_spellMenu->createContextMenu(event->pos())
                                                  : createStandardContextMenu(event->pos()));
    menu->exec(event->globalPos());
}
