#pragma once

#include <QPlainTextEdit>
#include <QPointer>

#include "app/SpellMenu.h"

// The transcript area: plain text, wrapped at the right edge, vertical scroll bar only.
// Tab moves the focus on, and Ctrl+Space types a space as Shift+Space does, since both are step keys
// that the window handles first and that still reach the text. With spelling attached, the right-click
// menu starts with its entries for the word under the mouse.
class TranscriptEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TranscriptEdit(QWidget *parent = nullptr);

    // Called by the SpellMenu made for this edit.
    void setSpellMenu(SpellMenu *spellMenu) { m_spellMenu = spellMenu; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    QPointer<SpellMenu> m_spellMenu;
};
