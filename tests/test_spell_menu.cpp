// The transcript's right-click menu with spelling, and the switch for the menu bar, on a real text area.
#include <QAction>
#include <QFile>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextLayout>
#include <QtTest>

#include "app/FailureDisplay.h"
#include "app/SpellMenu.h"
#include "app/TranscriptEdit.h"
#include "transcript/SpellHighlighter.h"

namespace {

// Checks on a shown text area that misspelt words are underlined, that the context menu over them
// offers corrections, and that ignoring, adding or switching off takes the underline away. Fixture
// joins a TranscriptEdit and a SpellMenu and settles the highlighter; a test then opens the menu
// at a character position, triggers an entry and reads the underlines back through underlined().
// Tests that need German words begin with this check, which has to be a macro because QSKIP
// returns from the function it stands in.
#define REQUIRE_DICTIONARY()                                                                                    \
    if (SpellChecker::germanDictionary().isEmpty())                                                            \
    QSKIP("No German Hunspell dictionary installed (Debian: hunspell-de-de; scripts/setup installs it)")

// A text area with spelling, its personal list in a data folder of the test's own.
struct Fixture {
    // Declared before the text area and so destroyed after it: the folder is still there while the
    // text area is being taken down.
    QTemporaryDir dataHome;
    TranscriptEdit edit;
    SpellMenu *spelling;

    explicit Fixture(const QString &text, std::unique_ptr<SpellChecker> checker = nullptr)
    {
        // Has to be set before the next line creates a default SpellChecker, or the personal list
        // would be looked for in the user's own data folder. A checker passed in was built
        // earlier, with paths of its own.
        qputenv("XDG_DATA_HOME", dataHome.path().toUtf8());
        spelling = new SpellMenu(&edit, checker ? std::move(checker) : std::make_unique<SpellChecker>());
        edit.resize(400, 200);
        edit.setPlainText(text);
        edit.show();
        spelling->highlighter().settle();
    }
    ~Fixture() { qunsetenv("XDG_DATA_HOME"); }

    // The point of the viewport over the character at position.
    QPoint pointAt(int position)
    {
        QTextCursor cursor(edit.document());
        cursor.setPosition(position);
        // A cursor's rectangle sits at the left edge of its character; two pixels to the right the
        // point lies over the character itself.
        return edit.cursorRect(cursor).center() + QPoint(2, 0);
    }
    std::unique_ptr<QMenu> menuAt(int position) { return std::unique_ptr<QMenu>(spelling->createContextMenu(pointAt(position))); }
};

QStringList texts(const QMenu &menu)
{
    QStringList result;
    for (const QAction *action : menu.actions())
        result.append(action->isSeparator() ? QStringLiteral("|") : action->text());
    return result;
}

// Returns nullptr when no entry has this text, which tests also use to show that the spelling
// entries are absent.
QAction *entry(const QMenu &menu, const QString &text)
{
    for (QAction *action : menu.actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

// Reads the formats of the block's layout, where a syntax highlighter puts its marks, and not the
// document's own character formats. Words come in text order, repeated ones each time they are
// underlined.
QStringList underlined(const QTextBlock &block)
{
    QStringList result;
    for (const QTextLayout::FormatRange &range : block.layout()->formats()) {
        if (range.format.underlineStyle() == QTextCharFormat::SpellCheckUnderline)
            result.append(block.text().mid(range.start, range.length));
    }
    return result;
}

} // namespace

class SpellMenuTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { FailureDisplay::install(); }
    void suggestionReplacesTheWordInOneStep();
    void correctWordGetsTheStandardMenuOnly();
    void ignoreAndAddTakeTheMarkAway();
    void switchTurnsCheckingOffAndOn();
    void textComingIntoViewIsCheckedAtOnce();
    void listLoadedInTheBackgroundMarksTheVisibleWords();
    void withoutDictionary();
};

void SpellMenuTest::suggestionReplacesTheWordInOneStep()
{
    REQUIRE_DICTIONARY();
    Fixture f(QStringLiteral("Das Hsaus steht."));
    QCOMPARE(underlined(f.edit.document()->firstBlock()), QStringList{"Hsaus"});
    const std::unique_ptr<QMenu> menu = f.menuAt(6);
    const QStringList entries = texts(*menu);
    const qsizetype ignore = entries.indexOf(QStringLiteral("Ignorieren"));
    // The index of "Ignorieren" is also the number of entries above it, so this demands between
    // one and five suggestions.
    QVERIFY2(ignore >= 1 && ignore <= 5, qPrintable(entries.join(u',')));
    QVERIFY2(entries.mid(0, ignore).contains(QStringLiteral("Haus")), qPrintable(entries.join(u',')));
    QCOMPARE(entries.value(ignore + 1), QStringLiteral("Zum Wörterbuch hinzufügen"));
    QCOMPARE(entries.value(ignore + 2), QStringLiteral("|"));
    QVERIFY(menu->findChild<QAction *>(QStringLiteral("edit-copy"))); // the standard entries follow

    entry(*menu, QStringLiteral("Haus"))->trigger();
    QCOMPARE(f.edit.toPlainText(), QStringLiteral("Das Haus steht."));
    QCOMPARE(underlined(f.edit.document()->firstBlock()), QStringList{});
    // One undo must restore the whole word; a replacement made as separate delete and insert steps
    // would stop halfway.
    f.edit.undo();
    QCOMPARE(f.edit.toPlainText(), QStringLiteral("Das Hsaus steht."));
}

void SpellMenuTest::correctWordGetsTheStandardMenuOnly()
{
    REQUIRE_DICTIONARY();
    Fixture f(QStringLiteral("Das Haus steht. 12:30"));
    // Positions 1 and 6 lie in "Das" and "Haus", 18 on the colon of "12:30": a time of day is not
    // offered for correction either.
    for (int position : {1, 6, 18}) {
        const std::unique_ptr<QMenu> menu = f.menuAt(position);
        QVERIFY(!entry(*menu, QStringLiteral("Ignorieren")));
        QVERIFY(menu->findChild<QAction *>(QStringLiteral("edit-copy")));
    }
}

void SpellMenuTest::ignoreAndAddTakeTheMarkAway()
{
    REQUIRE_DICTIONARY();
    Fixture f(QStringLiteral("Hsaus und Hearbäck, Hsaus und Hearbäck"));
    QCOMPARE(underlined(f.edit.document()->firstBlock()), (QStringList{"Hsaus", "Hearbäck", "Hsaus", "Hearbäck"}));
    // The temporary menu lives until the end of the statement, so its action still exists while it
    // is triggered.
    f.menuAt(2)->findChild<QAction *>(QStringLiteral("ignoreWordAction"))->trigger();
    QCOMPARE(underlined(f.edit.document()->firstBlock()), (QStringList{"Hearbäck", "Hearbäck"}));
    f.menuAt(12)->findChild<QAction *>(QStringLiteral("addWordAction"))->trigger();
    QCOMPARE(underlined(f.edit.document()->firstBlock()), QStringList{});
    // A new checker reads the personal list again: the added word was stored there, while the
    // ignored one was forgotten with the first checker.
    QVERIFY(SpellChecker().isCorrect(u"Hearbäck"));
    QVERIFY(!SpellChecker().isCorrect(u"Hsaus"));
}

void SpellMenuTest::textComingIntoViewIsCheckedAtOnce()
{
    REQUIRE_DICTIONARY();
    // Braces, because with parentheses this would declare a function.
    Fixture f{QString()};
    const int paragraphs = 50000;
    // 49999 lines with a break each and one without make exactly 50000 paragraphs, the last
    // holding the only "scheen".
    f.edit.setPlainText(QStringLiteral("Das Hsaus ist groß.\n").repeated(paragraphs - 1) + QStringLiteral("Zuletzt scheen."));
    const QTextBlock middle = f.edit.document()->findBlockByNumber(paragraphs / 2);
    const QTextBlock last = f.edit.document()->lastBlock();
    QCOMPARE(underlined(f.edit.document()->firstBlock()), QStringList{"Hsaus"});
    QCOMPARE(underlined(last), QStringList{});

    f.edit.verticalScrollBar()->setValue(f.edit.verticalScrollBar()->maximum());
    QCOMPARE(underlined(last), QStringList{"scheen"});
    // Scrolling to the end marks the last paragraph without any wait, and paragraph 25000, which
    // was jumped over, is still unchecked.
    QCOMPARE(underlined(middle), QStringList{});
}

void SpellMenuTest::listLoadedInTheBackgroundMarksTheVisibleWords()
{
    REQUIRE_DICTIONARY();
    QTemporaryDir dataHome;
    const QString listPath = dataHome.filePath(QStringLiteral("woerterbuch.txt"));
    QFile list(listPath);
    QVERIFY(list.open(QIODevice::WriteOnly));
    // "Hsaus" is on the personal list, so later only "scheen" may be underlined; a mark on "Hsaus"
    // would mean the list was not read.
    list.write("Hsaus\n");
    list.close();
    TranscriptEdit edit;
    auto *spelling = new SpellMenu(&edit, std::make_unique<SpellChecker>(SpellChecker::germanDictionary(), listPath,
                                                                         nullptr, SpellChecker::Loading::InBackground));
    QObject owner;
    QAction *toggle = spelling->createToggleAction(&owner);
    QVERIFY(toggle->isChecked() && toggle->isEnabled()); // asked for, and coming
    edit.resize(400, 200);
    edit.setPlainText(QStringLiteral("Das Hsaus ist scheen.\n").repeated(20000));
    edit.show();
    // Until the dictionary has loaded nothing is checked, although the switch already shows as on.
    QVERIFY(!spelling->highlighter().isChecking());

    QSignalSpy loaded(&spelling->checker(), &SpellChecker::loaded);
    QVERIFY(loaded.wait(30000));
    QVERIFY(toggle->isChecked() && toggle->isEnabled());
    QCOMPARE(underlined(edit.document()->firstBlock()), QStringList{"scheen"});
    QCOMPARE(underlined(edit.document()->findBlockByNumber(10000)), QStringList{});
}

void SpellMenuTest::switchTurnsCheckingOffAndOn()
{
    REQUIRE_DICTIONARY();
    Fixture f(QStringLiteral("Das Hsaus steht."));
    QObject owner;
    QAction *toggle = f.spelling->createToggleAction(&owner);
    QCOMPARE(toggle->text(), QStringLiteral("Rechtschreibprüfung"));
    QVERIFY(toggle->isCheckable() && toggle->isChecked() && toggle->isEnabled());
    toggle->trigger();
    QVERIFY(!f.spelling->highlighter().isChecking());
    QCOMPARE(underlined(f.edit.document()->firstBlock()), QStringList{});
    QVERIFY(!entry(*f.menuAt(6), QStringLiteral("Ignorieren")));
    toggle->trigger();
    // Switching off clears the marks at once, but after switching on the check has to be finished
    // here before they can be read.
    f.spelling->highlighter().settle();
    QCOMPARE(underlined(f.edit.document()->firstBlock()), QStringList{"Hsaus"});
}

void SpellMenuTest::withoutDictionary()
{
    QTemporaryDir dir;
    // The folder is empty, so "fehlt" names no dictionary. The switch must then be off and
    // disabled, unlike during loading in the background, and the test runs without an installed
    // dictionary.
    Fixture f(QStringLiteral("Das Hsaus steht."),
              std::make_unique<SpellChecker>(dir.filePath(QStringLiteral("fehlt")), dir.filePath(QStringLiteral("liste.txt"))));
    QObject owner;
    QAction *toggle = f.spelling->createToggleAction(&owner);
    QVERIFY(!toggle->isChecked());
    QVERIFY(!toggle->isEnabled());
    QCOMPARE(underlined(f.edit.document()->firstBlock()), QStringList{});
    QVERIFY(!entry(*f.menuAt(6), QStringLiteral("Ignorieren")));
}

QTEST_MAIN(SpellMenuTest)
#include "test_spell_menu.moc"
