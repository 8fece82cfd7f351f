#pragma once

#include <QPlainTextEdit>
#include <QPointer>
#include <QUrl>

#include "app/SpellMenu.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The transcript area: plain text, wrapped at the right edge, vertical scroll bar only.
// Tab moves the focus on, and Ctrl+Space types a space as Shift+Space does, since both are step keys
// that the window handles first and that still reach the text. Ctrl+click on a time mark reports the
// mark's position in the recording; on a word of a draft with times, where the word (or its segment) was
// said. With spelling attached, the right-click menu starts with its
// entries for the word under the mouse.
class TranscriptEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TranscriptEdit(QWidget *parent = nullptr);

    // Whether a drag brings files of this computer, which are opened rather than inserted.
    static bool carriesLocalFiles(const QMimeData *data);
    // Accepts a drag or drop of files as a copy; false for anything else.
    static bool acceptFileDrop(QDropEvent *event);
    // Called by the SpellMenu made for this edit.
    void setSpellMenu(SpellMenu *spellMenu) { m_spellMenu = spellMenu; }
    // Where Enter closes its paragraph with a time mark first: the mark's time, or nothing for a plain
    // line break. None by default.
    using ParagraphMark = std::function<std::optional<int>()>;
    void setParagraphMark(ParagraphMark mark) { m_paragraphMark = std::move(mark); }
    // While a long text is still going in, what is typed is held and typed once it is all in, in order,
    // where the cursor then is; a key that only moves the cursor is held too, so it cannot jump ahead.
    void holdInput(bool hold);
    bool hasHeldInput() const { return !m_heldInput.empty(); }
    // Room kept free above the text, for a bar laid over the area's top; the area itself stays in place.
    void setTopRoom(int pixels) { setViewportMargins(0, pixels, 0, 0); }

signals:
    void timeMarkClicked(int ms);
    // Files dragged from a file manager are opened, never inserted as their addresses.
    void filesDropped(const QList<QUrl> &urls);

protected:
    // Pasted or dropped text that would make a paragraph longer than the text area lays out in time is
    // refused with a message, as a file with such a line is.
    void insertFromMimeData(const QMimeData *source) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    QPointer<SpellMenu> m_spellMenu;
    ParagraphMark m_paragraphMark;
    bool m_holdingInput = false;
    std::vector<std::unique_ptr<QEvent>> m_heldInput;
};
