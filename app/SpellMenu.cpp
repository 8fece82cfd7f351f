/*
 * Joins a transcript editor to a spell checker and a highlighter. Scrolling and the end of loading
 * the dictionary both trigger a check of the text around the view; a right click adds suggestions
 * and word actions to the editor's standard menu; a checkable action switches the highlighter. The
 * object is a child of the editor and owns the checker, which the highlighter uses.
 */
#include "app/SpellMenu.h"

#include "app/FailureDisplay.h"
#include "app/TranscriptEdit.h"
#include "transcript/SpellHighlighter.h"

#include <QAction>
#include <QMenu>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

// The checker must not be null, and it has to be moved into its member before the highlighter is
// created from it.
SpellMenu::SpellMenu(TranscriptEdit *edit, std::unique_ptr<SpellChecker> checker)
    : QObject(edit), m_edit(edit), m_checker(std::move(checker)),
      m_highlighter(new SpellHighlighter(*m_checker, edit->document(), this))
{
    setObjectName(QStringLiteral("spellMenu"));
    edit->setSpellMenu(this);
    // A large text is checked a little at a time; what comes into view is checked at once.
    connect(edit->verticalScrollBar(), &QScrollBar::valueChanged, this, &SpellMenu::checkVisibleText);
    // Loading may end long after construction; the text in view is then checked without waiting
    // for a scroll.
    connect(m_checker.get(), &SpellChecker::loaded, this, &SpellMenu::checkVisibleText);
}

void SpellMenu::checkVisibleText()
{
    // A screen's worth of paragraphs above and below as well, so that a short scroll finds them checked.
    const QRect area = m_edit->viewport()->rect();
    const int first = m_edit->cursorForPosition(area.topLeft()).blockNumber();
    const int last = m_edit->cursorForPosition(area.bottomRight()).blockNumber();
    // With paragraphs 10 to 14 in view the margin is 5 and 5 to 19 are checked. The bounds are not
    // clipped here: 0 to 4 in view asks for -5 to 9.
    const int margin = last - first + 1;
    m_highlighter->checkNow(first - margin, last + margin);
}

std::unique_ptr<SpellChecker> SpellMenu::backgroundChecker()
{
    return std::make_unique<SpellChecker>(SpellChecker::germanDictionary(), SpellChecker::defaultPersonalListPath(),
                                          nullptr, SpellChecker::Loading::InBackground);
}

// As a child object the highlighter would only be deleted by the QObject destructor, which runs
// after the members, and with them the checker, are gone.
SpellMenu::~SpellMenu()
{
    // The highlighter goes before the checker it asks.
    delete m_highlighter;
}

QMenu *SpellMenu::createContextMenu(const QPoint &position)
{
    QMenu *menu = m_edit->createStandardContextMenu(position);
    // Each early return hands out the plain standard menu, so the caller gets a menu in every
    // case.
    if (!m_highlighter->isChecking() || m_edit->isReadOnly())
        return menu;
    const QTextCursor clicked = m_edit->cursorForPosition(position);
    const QTextBlock block = clicked.block();
    const QString text = block.text();
    const std::optional<SpellChecker::Span> span = SpellChecker::wordAt(text, clicked.positionInBlock());
    if (!span || m_checker->isCorrect(text, *span))
        return menu;

    const QString word = text.mid(span->start, span->length);
    // The span counts from the start of the paragraph, the cursor from the start of the document:
    // a paragraph at 120 with the word at 8 gives 128.
    const int start = block.position() + span->start;
    QList<QAction *> entries;
    const QStringList suggestions = m_checker->suggestions(word, 5);
    for (const QString &suggestion : suggestions) {
        auto *replace = new QAction(suggestion, menu);
        // The action fires after this method has returned, so position and words are captured by
        // value and the cursor is built anew from the document.
        connect(replace, &QAction::triggered, m_edit, [this, start, word, suggestion] {
            QTextCursor cursor(m_edit->document());
            cursor.setPosition(start);
            cursor.setPosition(start + int(word.size()), QTextCursor::KeepAnchor);
            if (cursor.selectedText() != word)
                return; // the text changed while the menu was open
            cursor.beginEditBlock(); // one step to undo
            cursor.insertText(suggestion);
            cursor.endEditBlock();
        });
        entries.append(replace);
    }
    if (suggestions.isEmpty()) {
        auto *none = new QAction(QStringLiteral("Keine Vorschläge"), menu);
        none->setEnabled(false);
        entries.append(none);
    }
    auto *ignore = new QAction(QStringLiteral("Ignorieren"), menu);
    ignore->setObjectName(QStringLiteral("ignoreWordAction"));
    connect(ignore, &QAction::triggered, m_edit, [this, word] { m_checker->ignore(word); });
    auto *add = new QAction(QStringLiteral("Zum Wörterbuch hinzufügen"), menu);
    add->setObjectName(QStringLiteral("addWordAction"));
    connect(add, &QAction::triggered, m_edit,
            [this, word] { FailureDisplay::run([&] { m_checker->addToPersonalList(word); }); });
    entries << ignore << add;

    // In an empty menu this is null, and both insert calls then append. Otherwise the new entries
    // and a separator stand above the standard ones.
    QAction *first = menu->actions().value(0);
    menu->insertActions(first, entries);
    menu->insertSeparator(first);
    return menu;
}

QAction *SpellMenu::createToggleAction(QObject *parent)
{
    auto *action = new QAction(QStringLiteral("Rechtschreibprüfung"), parent);
    action->setObjectName(QStringLiteral("spellCheckAction"));
    action->setCheckable(true);
    // While the dictionary loads, checking is asked for and starts once it is there.
    action->setChecked(m_highlighter->isChecking() || m_checker->isLoading());
    action->setEnabled(m_checker->isAvailable() || m_checker->isLoading());
    // The action is the context object, so the connection ends with it. If no dictionary turns out
    // to be available, the action is disabled here.
    connect(m_checker.get(), &SpellChecker::loaded, action, [action, this] {
        action->setEnabled(m_checker->isAvailable());
        action->setChecked(m_highlighter->isChecking());
    });
    // Connected only after the initial setChecked(), so that creating the action does not itself
    // switch checking on while the dictionary is still loading.
    connect(action, &QAction::toggled, m_highlighter, &SpellHighlighter::setChecking);
    return action;
}
