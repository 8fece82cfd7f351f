/*
 * Searches and replaces in the transcript from a bar laid over the top of the text area. Buttons
 * and Enter keys lead to findNext(), replaceOne() and replaceEvery(), which read pattern and
 * options from the fields at each call, so no search state is kept besides the text's own cursor.
 * A found match becomes the selection, and that is what replaceOne() checks and the next search
 * starts from. Replacing goes through the intake's whole text, searching through the edit's
 * document. fitToText() keeps the bar's height and the room reserved in the text area equal.
 */
#include "app/FindBar.h"

#include <QCheckBox>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include "app/FailureDisplay.h"
#include "app/Named.h"
#include "app/TextIntake.h"
#include "app/TranscriptEdit.h"

namespace {

QPushButton *button(QWidget *parent, const QString &caption, const QString &name)
{
    auto *result = named(new QPushButton(caption, parent), name);
    // In a dialog an auto-default button would answer Enter, which belongs to the fields here.
    result->setAutoDefault(false);
    result->setFocusPolicy(Qt::TabFocus); // a click leaves the focus where the user types
    return result;
}

} // namespace

FindBar::FindBar(TranscriptEdit *text, TextIntake &intake) : QFrame(text), m_text(text), m_intake(intake)
{
    setObjectName(QStringLiteral("findBar"));
    setFrameShape(QFrame::StyledPanel);
    // A child widget shows its parent through unless it fills its background, so the text would be
    // visible between the controls.
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    createFields();
    hide();
    // The bar is in no layout of the text area, so it has to watch for resizes itself.
    text->installEventFilter(this);
}

void FindBar::createFields()
{
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(4, 2, 4, 2);
    grid->setVerticalSpacing(2);
    m_pattern = named(new QLineEdit(this), QStringLiteral("findPattern"));
    m_replacement = named(new QLineEdit(this), QStringLiteral("replacement"));
    m_matchCase = named(new QCheckBox(QStringLiteral("Groß/klein"), this), QStringLiteral("matchCase"));
    m_wholeWords = named(new QCheckBox(QStringLiteral("Ganze Wörter"), this), QStringLiteral("wholeWords"));
    QPushButton *next = button(this, QStringLiteral("Weiter"), QStringLiteral("findNextButton"));
    QPushButton *previous = button(this, QStringLiteral("Zurück"), QStringLiteral("findPreviousButton"));
    QPushButton *replace = button(this, QStringLiteral("Ersetzen"), QStringLiteral("replaceButton"));
    QPushButton *replaceAll = button(this, QStringLiteral("Alle ersetzen"), QStringLiteral("replaceAllButton"));
    auto *closer = named(new QToolButton(this), QStringLiteral("closeFindBarButton"));
    closer->setText(QStringLiteral("×"));
    closer->setToolTip(QStringLiteral("Suchleiste schließen"));
    closer->setAutoRaise(true);
    m_matchCase->setToolTip(QStringLiteral("Groß- und Kleinschreibung beachten"));
    m_note = named(new QLabel(this), QStringLiteral("findNote"));
    auto *replaceCaption = new QLabel(QStringLiteral("Ersetzen durch:"), this);

    grid->addWidget(new QLabel(QStringLiteral("Suchen:"), this), 0, 0);
    grid->addWidget(m_pattern, 0, 1);
    grid->addWidget(previous, 0, 2);
    grid->addWidget(next, 0, 3);
    grid->addWidget(m_matchCase, 0, 4);
    grid->addWidget(m_wholeWords, 0, 5);
    grid->addWidget(closer, 0, 6);
    grid->addWidget(replaceCaption, 1, 0);
    grid->addWidget(m_replacement, 1, 1);
    grid->addWidget(replace, 1, 2);
    grid->addWidget(replaceAll, 1, 3);
    grid->addWidget(m_note, 1, 4, 1, 3);
    grid->setColumnStretch(1, 1);
    // What Mode::Find hides. The note is in the same grid row but not in this list, so its
    // messages show in both modes.
    m_replaceRow = {replaceCaption, m_replacement, replace, replaceAll};

    // Enter finds on, Shift+Enter back; Enter in the replacement replaces.
    connect(m_pattern, &QLineEdit::returnPressed, this, FailureDisplay::guarded([this] {
        // returnPressed carries no modifiers, so Shift is read from the application.
        findNext(QGuiApplication::keyboardModifiers().testFlag(Qt::ShiftModifier));
    }));
    connect(m_replacement, &QLineEdit::returnPressed, this, FailureDisplay::guarded([this] { replaceOne(); }));
    connect(next, &QPushButton::clicked, this, FailureDisplay::guarded([this] { findNext(false); }));
    connect(previous, &QPushButton::clicked, this, FailureDisplay::guarded([this] { findNext(true); }));
    connect(replace, &QPushButton::clicked, this, FailureDisplay::guarded([this] { replaceOne(); }));
    connect(replaceAll, &QPushButton::clicked, this, FailureDisplay::guarded([this] { replaceEvery(); }));
    connect(closer, &QToolButton::clicked, this, FailureDisplay::guarded([this] { close(); }));
    // A note speaks of the old pattern, so it goes as soon as the pattern changes.
    connect(m_pattern, &QLineEdit::textChanged, m_note, &QLabel::clear);
}

void FindBar::open(Mode mode)
{
    // Set before fitToText(), because the layout leaves hidden widgets out of the size hint:
    // without the replace widgets the bar can be lower.
    for (QWidget *part : m_replaceRow)
        part->setVisible(mode == Mode::Replace);
    // selectedText() marks a paragraph break with U+2029. A selection across paragraphs cannot go
    // into a one-line field, so the previous pattern stays.
    const QString selected = m_text->textCursor().selectedText();
    if (!selected.isEmpty() && !selected.contains(QChar::ParagraphSeparator))
        m_pattern->setText(selected);
    // Needed although textChanged clears the note as well: that signal does not come when the
    // pattern stays the same.
    m_note->clear();
    show();
    fitToText();
    m_pattern->setFocus(Qt::ShortcutFocusReason);
    m_pattern->selectAll();
}

void FindBar::close()
{
    // Hidden first, so that a resize of the text from here on does not make eventFilter() reserve
    // the room again.
    hide();
    m_text->setTopRoom(0);
    m_text->setFocus(Qt::OtherFocusReason);
}

SearchOptions FindBar::options() const
{
    return {m_matchCase->isChecked(), m_wholeWords->isChecked()};
}

QString FindBar::pattern() const
{
    return m_pattern->text();
}

void FindBar::say(const QString &note)
{
    m_note->setText(note);
}

bool FindBar::findNext(bool backward)
{
    const QTextCursor found = findMatch(*m_text->document(), pattern(), m_text->textCursor(), options(), backward);
    // An empty pattern gives false without a note, since there is nothing to report as missing.
    if (found.isNull()) {
        if (!pattern().isEmpty())
            say(QStringLiteral("„%1“ kommt im Text nicht vor.").arg(pattern()));
        return false;
    }
    m_note->clear();
    m_text->setTextCursor(found);
    m_text->ensureCursorVisible();
    return true;
}

void FindBar::replaceOne()
{
    QTextCursor caret = m_text->textCursor();
    // Without a selected match this only searches. With the caret before "Haus" and that as the
    // pattern, the first call selects it, the second replaces it and moves on.
    if (isMatch(caret, pattern(), options())) {
        caret = m_intake.wholeText().caret(); // what went in meanwhile moved nothing before it
        // Inserting replaces the selection and leaves the caret behind the new text, where the
        // following search sets out.
        caret.insertText(m_replacement->text());
        m_text->setTextCursor(caret);
    }
    findNext(false);
}

int FindBar::replaceEvery()
{
    // Runs on the intake's whole text, not only on what the edit holds at the moment. The count
    // picks the note: 1 gives "1 Stelle ersetzt.", 3 gives "3 Stellen ersetzt.", and 0 with an
    // empty pattern says nothing.
    const int count = replaceAll(m_intake.wholeText().document(), pattern(), m_replacement->text(), options());
    if (count == 0 && !pattern().isEmpty())
        say(QStringLiteral("„%1“ kommt im Text nicht vor.").arg(pattern()));
    else if (count > 0)
        say(count == 1 ? QStringLiteral("1 Stelle ersetzt.") : QStringLiteral("%1 Stellen ersetzt.").arg(count));
    return count;
}

void FindBar::fitToText()
{
    // Coordinates are those of the text area including its border, so the bar starts inside the
    // frame. With a frame of 1, a viewport 600 wide and a hint 30 high it lies at (1, 1), 600 by
    // 30, and the text gets 30 of room.
    const int frame = m_text->frameWidth();
    const int height = sizeHint().height();
    // Over the text only: the scroll bar beside it stays whole.
    setGeometry(frame, frame, m_text->viewport()->width(), height);
    m_text->setTopRoom(height);
    raise();
}

bool FindBar::eventFilter(QObject *watched, QEvent *event)
{
    // A hidden bar must not claim room. The event is only observed and passed on, so the text area
    // still handles its own resize.
    if (watched == m_text && event->type() == QEvent::Resize && isVisible())
        fitToText();
    return QFrame::eventFilter(watched, event);
}

void FindBar::keyPressEvent(QKeyEvent *event)
{
    event->accept();
}
