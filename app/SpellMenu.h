#pragma once

#include <QObject>
#include <memory>

#include "transcript/SpellChecker.h"

class QAction;
class QMenu;
class QPoint;
class SpellHighlighter;
class TranscriptEdit;

// Spelling in the transcript area: marks misspelt words of its document as they are typed, puts the
// suggestions and the two ways of accepting a word at the top of its right-click menu, and makes the
// switch for the menu bar. Checking is on from the start where a German dictionary is installed.
class SpellMenu : public QObject {
    Q_OBJECT
public:
    // Attaches to the edit, which then asks it for its right-click menus; a child of the edit.
    // By default the dictionary and the personal word list are read on a thread of their own: until they
    // are there, no word is marked; then the text on screen is checked first.
    explicit SpellMenu(TranscriptEdit *edit, std::unique_ptr<SpellChecker> checker = backgroundChecker());
    ~SpellMenu() override;

    // The right-click menu at a point of the edit's viewport: for a marked word up to five
    // replacements (each one undo step), "Ignorieren" and "Zum Wörterbuch hinzufügen", then the edit's
    // standard entries. The caller owns it.
    QMenu *createContextMenu(const QPoint &position);

    // "Rechtschreibprüfung": checkable, switches checking on and off for this run; checked while it is
    // on, disabled without a dictionary.
    QAction *createToggleAction(QObject *parent);

    SpellChecker &checker() { return *m_checker; }
    // The German dictionary and the user's personal list, read in the background.
    static std::unique_ptr<SpellChecker> backgroundChecker();
    SpellHighlighter &highlighter() { return *m_highlighter; }

private:
    // Checks the paragraphs on screen (and a screen's worth around them) where they still wait for it.
    void checkVisibleText();

    TranscriptEdit *m_edit;
    std::unique_ptr<SpellChecker> m_checker;
    SpellHighlighter *m_highlighter;
};
