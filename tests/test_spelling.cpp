// German spelling: which words are checked, the answers, suggestions, accepted words that last, and the
// marks in a document as it is typed.
#include <QPlainTextDocumentLayout>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QtTest>

#include <sys/stat.h>

#include "core/Failure.h"
#include "transcript/SpellChecker.h"
#include "transcript/SpellHighlighter.h"
#include "transcript/WordSet.h"

using Span = SpellChecker::Span;

namespace {

// A macro rather than a function, because QSKIP leaves the function it stands in: called from a
// helper, it would end the helper and let the test run on. It has to come before the first check
// that depends on a German dictionary.
#define REQUIRE_DICTIONARY()                                                                                    \
    if (SpellChecker::germanDictionary().isEmpty())                                                            \
    QSKIP("No German Hunspell dictionary installed (Debian: hunspell-de-de; scripts/setup installs it)")

// SpellChecker::words() gives positions, not text, so each span is cut out of the line again. In
// "#00:01:02-3# Na gut" the span {13, 2} becomes "Na"; an offset that is wrong by one shows up as
// a wrong word in the comparison.
QStringList wordsOf(const QString &line)
{
    QStringList result;
    for (const Span &span : SpellChecker::words(line))
        result.append(line.mid(span.start, span.length));
    return result;
}

// The same conversion for the spans a checker finds fault with. The order of the line is kept, so
// expected lists must name the words from left to right.
QStringList misspeltWords(SpellChecker &checker, const QString &line)
{
    QStringList result;
    for (const Span &span : checker.misspelt(line))
        result.append(line.mid(span.start, span.length));
    return result;
}

// A personal list in a data folder of the test's own.
struct DataHome {
    // Deleted with its contents when the object goes. Members are destroyed after the destructor's
    // body has run, so the variable is restored before the folder disappears.
    QTemporaryDir dir;
    // Initialised before the constructor's body runs, so it holds the value from before the
    // override.
    QByteArray previous = qgetenv("XDG_DATA_HOME");
    // Must come before a checker that uses the default list path, as that path follows this
    // variable. Declared first in a test, it also outlives the checker.
    DataHome() { qputenv("XDG_DATA_HOME", dir.path().toUtf8()); }
    ~DataHome()
    {
        // A null value means the variable was not set, an empty one that it was set to nothing.
        // The two are restored differently, so isEmpty() would not do here.
        if (previous.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", previous);
    }
};

// The words a paragraph's layout draws with the spell-check line.
QStringList underlined(const QTextBlock &block)
{
    // The marks are read from the layout's extra formats, which lie over the text without being
    // part of the document's own character formats. Style and colour must both match, so a range
    // drawn for some other reason is not counted. The positions are relative to the paragraph, not
    // to the document.
    QStringList result;
    for (const QTextLayout::FormatRange &range : block.layout()->formats()) {
        if (range.format.underlineStyle() == QTextCharFormat::SpellCheckUnderline
            && range.format.underlineColor() == QColor(Qt::red))
            result.append(block.text().mid(range.start, range.length));
    }
    return result;
}

// A document laid out as a text area's is: only then does it report its changes.
struct LaidOutDocument : QTextDocument {
    // The call is made for its effect: QTextDocument creates its default layout when it is first
    // asked for one. The returned pointer is not needed.
    explicit LaidOutDocument(const QString &text = {}) : QTextDocument(text) { documentLayout(); }
};

// One insertion per character makes the document report one change after another, as with a
// keyboard. Inserting the whole string would be a single change and would not show how an
// unfinished word is treated. The cursor is taken by reference, so the caller's position moves
// along.
void typeInto(QTextCursor &cursor, const QString &text)
{
    for (const QChar c : text)
        cursor.insertText(QString(c));
}

} // namespace

// Qt Test runs the private slots in the order of their declaration. A slot ending in _data is not
// a test itself: it fills the table for the slot named before the ending, which then runs once per
// row. There is no common setup, so each test builds its own checker and folder and can run alone.
class SpellingTest : public QObject {
    Q_OBJECT
private slots:
    void wordsOfALine_data();
    void wordsOfALine();
    void answers_data();
    void answers();
    void suggestions();
    void ignoredWordsLastThisRunOnly();
    void personalListSurvivesARestart();
    void longListTakesItsWordsAsHunspellDoes_data();
    void longListTakesItsWordsAsHunspellDoes();
    void unwritablePersonalListFailsButAcceptsTheWord();
    void namedPipeAsPersonalListIsNeitherReadNorWritten();
    void personalListIsInTheUsersDataFolder_data();
    void personalListIsInTheUsersDataFolder();
    void addingAWordKeepsTheListAsItIs_data();
    void addingAWordKeepsTheListAsItIs();
    void wordSetKeepsEachWordOnceInOrder();
    void latin1Dictionary();
    void withoutDictionaryNothingIsWrong();

    void marksAppearAfterTheCheck();
    void marksAppearOnceTheListIsLoaded();
    void largeTextIsCheckedFromItsStartOn();
    void wordBeingTypedIsMarkedWhenFinished();
    void correctionTakesTheMarkAwayAtOnce();
    void editsMoveTheMarksAfterThem();
    void switchingOffRemovesEveryMark();
    void acceptedWordLosesItsMarks();
};

void SpellingTest::wordsOfALine_data()
{
    // The column names and types must agree with the QFETCH lines of the test, which look them up
    // by name when the test runs.
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("words");
    QTest::addRow("plain") << "Das Haus, die Größe." << QStringList{"Das", "Haus", "die", "Größe"};
    QTest::addRow("time mark") << "#00:01:02-3# Na gut" << QStringList{"Na", "gut"};
    QTest::addRow("speaker labels") << "I: Und dann?" << QStringList{"Und", "dann"};
    QTest::addRow("label with digit") << "B1: Genau." << QStringList{"Genau"};
    QTest::addRow("two-letter label") << "  IP: Ja, also" << QStringList{"Ja", "also"};
    // The counterpart of the rows above: a label is dropped at the start of a line, but the same
    // letters further on are a word like the others.
    QTest::addRow("label only at the start") << "Er sagte IP: nein" << QStringList{"Er", "sagte", "IP", "nein"};
    // A digit anywhere rules out the whole word, so "3D" does not leave a "D" behind.
    QTest::addRow("numbers") << "1990 kostete es 5,50 € und 3D" << QStringList{"kostete", "es", "und"};
    // Hyphens and apostrophes belong to a word when they stand between letters. At its edges they
    // are left out, so "-bis-" gives "bis" and "Haus-" gives "Haus".
    QTest::addRow("inner hyphen and apostrophe") << "E-Mail geht's -bis- Haus-" << QStringList{"E-Mail", "geht's", "bis", "Haus"};
    // An inner dot stays and the last one goes: "z.B." gives "z.B".
    QTest::addRow("abbreviations") << "z.B. usw. d.h." << QStringList{"z.B", "usw", "d.h"};
    // An address is skipped as a whole. Were it split at its signs, "example" and "org" would turn
    // up as words.
    QTest::addRow("addresses") << "an max@example.org oder https://example.org/x www.beispiel.de"
                               << QStringList{"an", "oder"};
    QTest::addRow("single letters") << "a b c Haus" << QStringList{"Haus"};
}

void SpellingTest::wordsOfALine()
{
    QFETCH(QString, line);
    QFETCH(QStringList, words);
    QCOMPARE(wordsOf(line), words);
}

void SpellingTest::answers_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("misspelt");
    QTest::addRow("Haus") << "Haus" << QStringList{};
    QTest::addRow("Hause") << "Hause" << QStringList{};
    QTest::addRow("Hsaus") << "Hsaus" << QStringList{"Hsaus"};
    QTest::addRow("time mark") << "#00:01:02-3#" << QStringList{};
    QTest::addRow("speaker label") << "B1: Haus" << QStringList{};
    QTest::addRow("three-letter label") << "Int: Ja, genau." << QStringList{};
    QTest::addRow("umlauts and ß") << "Größe Straße Übung" << QStringList{};
    // The spans leave out the last dot, as the table above shows with "z.B", yet the abbreviation
    // must not be reported for lacking it.
    QTest::addRow("abbreviations with their dot") << "z.B. usw. bzw." << QStringList{};
    QTest::addRow("elision") << "Wie geht's?" << QStringList{};
    QTest::addRow("hyphenated compound") << "Hausmeister-Wohnung" << QStringList{};
    QTest::addRow("hesitations") << "Äh, ähm, also mhm." << QStringList{};
    QTest::addRow("spoken German") << "Naja, na gut. Okay, hm, tja, nee, nö." << QStringList{};
    // Both errors are expected, in the order of the line, with the correct words between them left
    // out.
    QTest::addRow("several") << "Das Hsaus ist groß und scheen." << QStringList{"Hsaus", "scheen"};
    QTest::addRow("capitals at a sentence start") << "Laufen ist gut. HAUS" << QStringList{};
}

void SpellingTest::answers()
{
    REQUIRE_DICTIONARY();
    QFETCH(QString, line);
    QFETCH(QStringList, misspelt);
    // The empty data folder keeps the list of whoever runs the tests out of it; a "Hsaus" accepted
    // there would change the answers.
    DataHome home;
    SpellChecker checker;
    // Checked first because a checker without a dictionary reports nothing, and the many rows that
    // expect an empty list would then pass without having tested anything.
    QVERIFY(checker.isAvailable());
    QCOMPARE(misspeltWords(checker, line), misspelt);
}

void SpellingTest::suggestions()
{
    REQUIRE_DICTIONARY();
    DataHome home;
    SpellChecker checker;
    const QStringList suggestions = checker.suggestions(u"Hsaus");
    // On failure the message shows the suggestions that did come, joined by commas.
    QVERIFY2(suggestions.contains(QStringLiteral("Haus")), qPrintable(suggestions.join(u',')));
    // With no limit given, five is the most that may come back; the second argument in the next
    // call lowers it to one.
    QVERIFY(suggestions.size() <= 5);
    QVERIFY(checker.suggestions(u"Hsaus", 1).size() <= 1);
    // A spelling with "ss" for "ß" has to lead to the right word as well.
    const QStringList umlauts = checker.suggestions(u"Grösse");
    QVERIFY2(umlauts.contains(QStringLiteral("Größe")), qPrintable(umlauts.join(u',')));
}

void SpellingTest::ignoredWordsLastThisRunOnly()
{
    REQUIRE_DICTIONARY();
    DataHome home;
    {
        SpellChecker checker;
        // Connected before ignore() is called, so that the signal is counted. One call must give
        // one signal.
        QSignalSpy accepted(&checker, &SpellChecker::wordAccepted);
        // Makes sure that the word is wrong to begin with; otherwise the later checks would prove
        // nothing.
        QVERIFY(!checker.isCorrect(u"Hsaus"));
        checker.ignore(QStringLiteral("Hsaus"));
        QCOMPARE(accepted.count(), 1);
        QVERIFY(checker.isCorrect(u"Hsaus"));
        QCOMPARE(misspeltWords(checker, QStringLiteral("Ein Hsaus.")), QStringList{});
        // An ignored word is held in memory alone: not even an empty list file may appear.
        QVERIFY(!QFile::exists(checker.personalListPath()));
    }
    // Stands for the next run of the program. It uses the same data folder, so a word that had
    // been written there would be found.
    SpellChecker restarted;
    QVERIFY(!restarted.isCorrect(u"Hsaus"));
}

void SpellingTest::personalListSurvivesARestart()
{
    REQUIRE_DICTIONARY();
    DataHome home;
    // The subfolder does not exist yet in the fresh data folder, so adding the first word has to
    // create it along with the file.
    const QString path = home.dir.filePath(QStringLiteral("hearback/woerterbuch.txt"));
    {
        SpellChecker checker;
        QCOMPARE(checker.personalListPath(), path);
        checker.addToPersonalList(QStringLiteral("Hearbäck"));
        checker.addToPersonalList(QStringLiteral("Hsaus"));
        checker.addToPersonalList(QStringLiteral("Hsaus")); // once is enough
        QVERIFY(checker.isCorrect(u"Hearbäck"));
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The bytes C3 A4 are "ä" in UTF-8. The literal is split because a hex escape takes in every
    // hex digit that follows, and the "c" of "ck" is one.
    QCOMPARE(file.readAll(), QByteArray("Hearb\xC3\xA4" "ck\nHsaus\n"));
    file.close();

    SpellChecker restarted;
    QVERIFY(restarted.isCorrect(u"Hearbäck"));
    QVERIFY(restarted.isCorrect(u"Hsaus"));
    QCOMPARE(restarted.personalWords(), (QStringList{"Hearbäck", "Hsaus"}));
    // Words of the personal list are not just accepted but also offered as suggestions.
    QVERIFY(restarted.suggestions(u"Hearbäk").contains(QStringLiteral("Hearbäck")));

    // A second window that read the list earlier keeps the other's words when it adds one.
    SpellChecker earlier;
    // At this point the earlier checker knows two words and the file holds three. If it wrote its
    // own list back when adding one, "Zwiebelkuchenrezept" would be lost.
    restarted.addToPersonalList(QStringLiteral("Zwiebelkuchenrezept"));
    earlier.addToPersonalList(QStringLiteral("Transkriptionsregel"));
    // Read afresh from the file, whose order is the order in which the words were added, whichever
    // checker added them.
    SpellChecker last;
    QCOMPARE(last.personalWords(),
             (QStringList{"Hearbäck", "Hsaus", "Zwiebelkuchenrezept", "Transkriptionsregel"}));
}

// The first words of the list go into Hunspell, the rest are looked up beside it: both answer alike,
// with the capitalised forms that Hunspell takes for an added word.
void SpellingTest::longListTakesItsWordsAsHunspellDoes_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<bool>("correct");
    // Six rows for a word near the start of the list and the same six for one at its end. For
    // "früh" they ask for "frühwörtlich", "Frühwörtlich", "FRÜHWÖRTLICH", "Hörbachfrüh",
    // "HÖRBACHFRÜH" and "hörbachfrüh".
    for (const QString &where : {QStringLiteral("früh"), QStringLiteral("spät")}) {
        QTest::addRow("%s, lower case", qPrintable(where)) << where + QStringLiteral("wörtlich") << true;
        QTest::addRow("%s, lower case capitalised", qPrintable(where)) << where.front().toUpper() + where.mid(1)
                                                                             + QStringLiteral("wörtlich") << true;
        QTest::addRow("%s, lower case in capitals", qPrintable(where)) << (where + QStringLiteral("wörtlich")).toUpper()
                                                                       << true;
        QTest::addRow("%s, a name", qPrintable(where)) << QStringLiteral("Hörbach") + where << true;
        QTest::addRow("%s, a name in capitals", qPrintable(where)) << (QStringLiteral("Hörbach") + where).toUpper()
                                                                   << true;
        // The one form to be refused: a word listed with a capital does not cover its lower-case
        // spelling, while a word listed in lower case covers the capitalised one.
        QTest::addRow("%s, a name in lower case", qPrintable(where)) << QStringLiteral("hörbach") + where << false;
    }
}

void SpellingTest::longListTakesItsWordsAsHunspellDoes()
{
    REQUIRE_DICTIONARY();
    QFETCH(QString, word);
    QFETCH(bool, correct);
    DataHome home;
    const QString path = home.dir.filePath(QStringLiteral("woerterbuch.txt"));
    {
        // The inner block closes the file, and so writes out what is still buffered, before the
        // checker opens it.
        QFile list(path);
        QVERIFY(list.open(QIODevice::WriteOnly));
        list.write("frühwörtlich\nHörbachfrüh\n");
        // Filler that pushes the last two words to places 30003 and 30004 of the list. Base 36
        // keeps the endings short and distinct, from "Eigenwort0" to "Eigenwortn5b".
        for (int i = 0; i < 30000; ++i)
            list.write("Eigenwort" + QByteArray::number(i, 36) + '\n');
        list.write("spätwörtlich\nHörbachspät\n");
    }
    SpellChecker checker(SpellChecker::germanDictionary(), path);
    QCOMPARE(checker.isCorrect(word), correct);
}

void SpellingTest::unwritablePersonalListFailsButAcceptsTheWord()
{
    REQUIRE_DICTIONARY();
    DataHome home;
    // The folder the list would go in is a file.
    QFile blocker(home.dir.filePath(QStringLiteral("hearback")));
    // With a file of that name in the way, the folder cannot be created. This fails whatever the
    // user's rights are, whereas a read-only folder would not stop root.
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    SpellChecker checker;
    try {
        checker.addToPersonalList(QStringLiteral("Hsaus"));
        // Reached only if nothing was thrown; it ends the test as failed.
        QFAIL("no failure");
    } catch (const Failure &failure) {
        // The message has to name the path, so that the user knows which file is meant.
        QVERIFY2(failure.message().startsWith(QStringLiteral("Datei \"") + checker.personalListPath()),
                 qPrintable(failure.message()));
        QVERIFY2(failure.message().contains(QStringLiteral("kann nicht erstellt werden")), qPrintable(failure.message()));
    }
    // The failure concerns the file alone. The word counts as accepted for this run even though
    // addToPersonalList() threw.
    QVERIFY(checker.isCorrect(u"Hsaus"));
}

void SpellingTest::personalListIsInTheUsersDataFolder_data()
{
    QTest::addColumn<QByteArray>("dataHome");
    QTest::addColumn<QString>("path");
    QTest::addRow("absolute") << QByteArray("/srv/daten") << "/srv/daten/hearback/woerterbuch.txt";
    // The base-directory rules: a relative path is ignored, as it would depend on the working folder.
    QTest::addRow("relative") << QByteArray("daten") << QDir::homePath() + "/.local/share/hearback/woerterbuch.txt";
    // Set but empty is treated like a relative path: both fall back to the folder under the home
    // directory.
    QTest::addRow("empty") << QByteArray() << QDir::homePath() + "/.local/share/hearback/woerterbuch.txt";
}

void SpellingTest::personalListIsInTheUsersDataFolder()
{
    QFETCH(QByteArray, dataHome);
    QFETCH(QString, path);
    DataHome home; // restores the variable
    // Replaces the value that DataHome has just set. Its destructor still restores the one from
    // before the test, which it saved first.
    qputenv("XDG_DATA_HOME", dataHome);
    QCOMPARE(SpellChecker::defaultPersonalListPath(), path);
}

// Opened for reading, a pipe would wait for a writer: the loading thread would never end, nor the program.
void SpellingTest::namedPipeAsPersonalListIsNeitherReadNorWritten()
{
    DataHome home;
    // mkfifo() does not create missing folders, so the one for the list has to be there
    // beforehand.
    QVERIFY(QDir().mkpath(home.dir.filePath(QStringLiteral("hearback"))));
    const QString path = SpellChecker::defaultPersonalListPath();
    // Zero means that the pipe was made. encodeName() turns the path into the bytes the file
    // system uses.
    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    {
        SpellChecker checker(SpellChecker::germanDictionary(), path, nullptr, SpellChecker::Loading::InBackground);
        QSignalSpy loaded(&checker, &SpellChecker::loaded);
        // Runs the event loop until the signal comes or 30 seconds have passed. A loading thread
        // stuck on opening the pipe would show here as a failure.
        QVERIFY(loaded.wait(30000));
        QVERIFY(checker.personalWords().isEmpty());
        try {
            checker.addToPersonalList(QStringLiteral("Hsaus"));
            QFAIL("no failure");
        } catch (const Failure &failure) {
            // Writing is refused with a reason of its own, not with the message for a file that
            // cannot be created.
            QVERIFY2(failure.message().contains(QStringLiteral("keine gewöhnliche Datei")), qPrintable(failure.message()));
        }
        QVERIFY(checker.isCorrect(u"Hsaus"));
    } // ends its loading thread
    // The word struct is needed here, because a function of the same name hides the type.
    struct stat info;
    // lstat() looks at the entry itself and does not open it. It must still be a pipe, not a
    // regular file put in its place.
    QVERIFY(::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISFIFO(info.st_mode));
}

void SpellingTest::addingAWordKeepsTheListAsItIs_data()
{
    // The file's contents are compared as bytes, since some rows hold lines that are not valid
    // UTF-8 and would not survive a conversion to text.
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("added");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QStringList>("words");

    QTest::addRow("UTF-8") << QByteArray("Hsaus\n") << "Wörter" << QByteArray("Hsaus\nW\xC3\xB6rter\n")
                           << QStringList{"Hsaus", "Wörter"};
    // A lone F6 is not valid UTF-8, so the line is read as Windows-1252, where it is "ö". In the
    // file the byte stays, and the new word goes after it.
    QTest::addRow("a Windows-1252 line stays as it is")
        << QByteArray("W\xF6rter\n") << "Hsaus" << QByteArray("W\xF6rter\nHsaus\n") << QStringList{"Wörter", "Hsaus"};
    // The missing line break has to be added before the new word; without it the file would hold
    // the single word "HsausHearbäck".
    QTest::addRow("no line break at the end") << QByteArray("Hsaus") << "Hearbäck"
                                              << QByteArray("Hsaus\nHearb\xC3\xA4" "ck\n")
                                              << QStringList{"Hsaus", "Hearbäck"};
    // The carriage return is not taken as part of the word, yet it stays in the file. The new line
    // ends in a plain line feed.
    QTest::addRow("CR LF lines") << QByteArray("Hsaus\r\n") << "Wort" << QByteArray("Hsaus\r\nWort\n")
                                 << QStringList{"Hsaus", "Wort"};
    // The encoding is decided line by line: F6 is read as Windows-1252, C3 9C as UTF-8 for "Ü".
    // Surrounding blanks, the empty line and the second "Hsaus" do not reach the word list, but
    // the file keeps them all.
    QTest::addRow("lines of both encodings, blank and repeated")
        << QByteArray("Hsaus\n  W\xF6rter \n\n\xC3\x9C" "bel\nHsaus\n") << "Wort"
        << QByteArray("Hsaus\n  W\xF6rter \n\n\xC3\x9C" "bel\nHsaus\nWort\n")
        << QStringList{"Hsaus", "Wörter", "Übel", "Wort"};
    // Nothing is appended for a word that is already there, so the file must not change by a byte.
    QTest::addRow("word already in the list") << QByteArray("Hsaus\n") << "Hsaus" << QByteArray("Hsaus\n")
                                              << QStringList{"Hsaus"};
    QTest::addRow("no list yet") << QByteArray() << "Hsaus" << QByteArray("Hsaus\n") << QStringList{"Hsaus"};
}

// Only the new word is written: lines in another encoding and the words of other windows stay.
void SpellingTest::addingAWordKeepsTheListAsItIs()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, added);
    QFETCH(QByteArray, after);
    QFETCH(QStringList, words);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("woerterbuch.txt"));
    // An empty value stands for no file at all, so in that row the checker has to create the list.
    if (!before.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(before);
    }
    // The list is kept without a dictionary too, so this test runs on machines that have none
    // installed.
    SpellChecker checker(QString(), path);
    checker.addToPersonalList(added);
    QCOMPARE(checker.personalWords(), words);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), after);
}

// Words one by one and whole lists, beyond the index's first size: each is found, once, in its order.
void SpellingTest::wordSetKeepsEachWordOnceInOrder()
{
    WordSet set;
    QStringList expected;
    for (int i = 0; i < 1000; ++i) {
        const QString word = QStringLiteral("Wort") + QString::number(i);
        // insert() tells whether the word was new: true the first time, false when it is already
        // held.
        QVERIFY(set.insert(word));
        QVERIFY(!set.insert(word));
        expected.append(word);
    }
    QString lines;
    // Overlaps with the first loop on purpose: 500 to 999 are in the set already, 1000 to 2999 are
    // new. The leading blank, the CR LF and the empty line after each word have to be cleared away
    // by takeLines().
    for (int i = 500; i < 3000; ++i)
        lines += QStringLiteral(" Wort") + QString::number(i) + QStringLiteral("\r\n\n");
    set.takeLines(lines);
    // Only the new words follow, behind the first thousand; the repeated ones keep their earlier
    // places.
    for (int i = 1000; i < 3000; ++i)
        expected.append(QStringLiteral("Wort") + QString::number(i));
    // Words taken in as lines and words inserted singly must share one index: the last line counts
    // as held, the next number as new. That makes 3001 words in all.
    QVERIFY(!set.insert(u"Wort2999"));
    QVERIFY(set.insert(u"Wort3000"));
    expected.append(QStringLiteral("Wort3000"));

    QCOMPARE(set.words(), expected);
    for (const QString &word : expected)
        QVERIFY2(set.contains(word), qPrintable(word));
    // Near misses: a mere beginning, a longer word, another case, a trailing blank and the empty
    // string. Lookup is exact and trims nothing.
    for (const char16_t *absent : {u"Wort", u"Wort30000", u"wort1", u"Wort1 ", u""})
        QVERIFY(!set.contains(QStringView(absent)));
}

void SpellingTest::latin1Dictionary()
{
    // The dictionary's words are in the encoding its SET names; the checker converts both ways.
    QTemporaryDir dir;
    // A dictionary is named by its path without an ending; the .aff and .dic files beside each
    // other share it.
    const QString base = dir.filePath(QStringLiteral("latin"));
    QFile aff(base + QStringLiteral(".aff"));
    QVERIFY(aff.open(QIODevice::WriteOnly));
    aff.write("SET ISO8859-1\nTRY esianrtolcdugmphbyfvkwzäöüß\n");
    aff.close();
    QFile dic(base + QStringLiteral(".dic"));
    QVERIFY(dic.open(QIODevice::WriteOnly));
    // The first line is the number of words. F6 and DF are "ö" and "ß" in ISO 8859-1, and the
    // literals are split because the "e" that follows would be read as part of the hex escape.
    dic.write("3\nHaus\nGr\xF6\xDF" "e\nStra\xDF" "e\n");
    dic.close();

    SpellChecker checker(base, dir.filePath(QStringLiteral("liste.txt")));
    QVERIFY(checker.isAvailable());
    // "Größe" and "Straße" pass only if the text is converted to the dictionary's encoding before
    // it is looked up. "Grösse" and "Ünsinn" are not in the list of three.
    QCOMPARE(misspeltWords(checker, QStringLiteral("Haus Größe Straße Grösse Ünsinn")), (QStringList{"Grösse", "Ünsinn"}));
    QVERIFY(checker.suggestions(u"Grösse").contains(QStringLiteral("Größe")));
    QVERIFY(checker.isCorrect(u"Őrség")); // a character the dictionary cannot hold: nothing to judge by
    // The word was reported above, so being accepted now is due to the personal list, whose umlaut
    // has to fit the dictionary's encoding.
    checker.addToPersonalList(QStringLiteral("Ünsinn"));
    QVERIFY(checker.isCorrect(u"Ünsinn"));
}

void SpellingTest::withoutDictionaryNothingIsWrong()
{
    QTemporaryDir dir;
    // Nothing in the fresh folder has this name. The checker is still built, without an exception,
    // and merely says that it is not available.
    SpellChecker checker(dir.filePath(QStringLiteral("fehlt")), dir.filePath(QStringLiteral("liste.txt")));
    QVERIFY(!checker.isAvailable());
    QVERIFY(checker.misspelt(QStringLiteral("Hsaus xqzt")).isEmpty());
    QVERIFY(checker.suggestions(u"Hsaus").isEmpty());

    LaidOutDocument document(QStringLiteral("Hsaus xqzt"));
    SpellHighlighter highlighter(checker, &document);
    QVERIFY(!highlighter.isChecking());
    // Asking for it changes nothing: as long as there is no dictionary, checking stays off.
    highlighter.setChecking(true);
    QVERIFY(!highlighter.isChecking());
}

void SpellingTest::marksAppearAfterTheCheck()
{
    REQUIRE_DICTIONARY();
    DataHome home;
    SpellChecker checker;
    LaidOutDocument document;
    // Declared after the checker and the document it works on, and so destroyed before both. The
    // other tests keep this order too.
    SpellHighlighter highlighter(checker, &document);
    QVERIFY(highlighter.isChecking());
    document.setPlainText(QStringLiteral("I: Das Hsaus ist groß.\n#00:01:02-3# B1: Ja, scheen.\nGut."));
    // Whole paragraphs are checked between the events.
    QSignalSpy settled(&highlighter, &SpellHighlighter::settled);
    QVERIFY(settled.wait(30000));
    QVERIFY(highlighter.isSettled());
    QCOMPARE(underlined(document.findBlockByNumber(0)), QStringList{"Hsaus"});
    QCOMPARE(underlined(document.findBlockByNumber(1)), QStringList{"scheen"});
    QCOMPARE(underlined(document.findBlockByNumber(2)), QStringList{});
    // Offsets count from the start of the paragraph, label included: "I: Das " takes up 0 to 6, so
    // "Hsaus" begins at 7 and is 5 long.
    QCOMPARE(highlighter.misspelt(document.findBlockByNumber(0)), (QList<Span>{{7, 5}}));
}

// Loaded in the background: the window is usable at once, nothing is marked until the dictionary and
// the personal list are read, then the text is checked with both.
void SpellingTest::marksAppearOnceTheListIsLoaded()
{
    REQUIRE_DICTIONARY();
    DataHome home;
    const QString path = home.dir.filePath(QStringLiteral("woerterbuch.txt"));
    {
        QFile list(path);
        QVERIFY(list.open(QIODevice::WriteOnly));
        // Together with the word after the loop this makes the 50001 words expected below. "Hsaus"
        // comes last, so it is missed if the text is judged before the list is read to its end.
        for (int i = 0; i < 50000; ++i)
            list.write("Eigenwort" + QByteArray::number(i, 36) + '\n');
        list.write("Hsaus\n");
    }
    SpellChecker checker(SpellChecker::germanDictionary(), path, nullptr, SpellChecker::Loading::InBackground);
    LaidOutDocument document;
    SpellHighlighter highlighter(checker, &document);
    QVERIFY(checker.isLoading());
    QVERIFY(checker.isCorrect(u"scheen")); // nothing to judge by yet
    // The text arrives while loading is under way, so the highlighter has to come back to it once
    // the checker is ready.
    document.setPlainText(QStringLiteral("Das Hsaus ist scheen."));

    QSignalSpy loaded(&checker, &SpellChecker::loaded);
    QVERIFY(loaded.wait(30000));
    QVERIFY(!checker.isLoading());
    QCOMPARE(checker.personalWords().size(), 50001);
    QVERIFY(highlighter.isChecking());
    // Does the outstanding checks right away, so the marks can be compared without waiting for
    // events.
    highlighter.settle();
    // "scheen" shows that the dictionary was used, the unmarked "Hsaus" that the personal list
    // was.
    QCOMPARE(underlined(document.firstBlock()), QStringList{"scheen"});
}

// A large transcript is not checked with its load: its start is, the rest between the events, and a
// paragraph asked for (on screen) at once.
void SpellingTest::largeTextIsCheckedFromItsStartOn()
{
    REQUIRE_DICTIONARY();
    DataHome home;
    SpellChecker checker;
    // Laid out as the text area's: the rich-text layout would take far longer for each marked paragraph.
    QTextDocument document(QStringLiteral("Vorher scheen."));
    // Also gives the document the layout it needs to report its changes, which LaidOutDocument
    // does in the other tests.
    document.setDocumentLayout(new QPlainTextDocumentLayout(&document));
    SpellHighlighter highlighter(checker, &document);
    highlighter.settle();
    QCOMPARE(underlined(document.firstBlock()), QStringList{"scheen"});

    const int paragraphs = 50000;
    QTextCursor all(&document);
    all.select(QTextCursor::Document);
    // Replaces the selected text, and each CR LF makes one paragraph break: 49999 equal lines and
    // a last one give paragraphs 0 to 49999.
    all.insertText(QStringLiteral("Das Hsaus ist groß.\r\n").repeated(paragraphs - 1) + QStringLiteral("Zuletzt scheen."));
    const QTextBlock middle = document.findBlockByNumber(paragraphs / 2);
    const QTextBlock last = document.lastBlock();
    QCOMPARE(underlined(document.firstBlock()), QStringList{"Hsaus"}); // the old mark went with its text
    // No events have been handled since the insertion, so paragraphs far from the start must still
    // be unmarked.
    QCOMPARE(underlined(middle), QStringList{});
    QCOMPARE(underlined(last), QStringList{});
    QVERIFY(!highlighter.isSettled());

    // Asks for the end of the text, from paragraph 49998. The upper number, 50000, already lies
    // beyond the last paragraph and has to be accepted.
    highlighter.checkNow(paragraphs - 2, paragraphs);
    QCOMPARE(underlined(last), QStringList{"scheen"});
    // The check on request must not have run through everything before it.
    QCOMPARE(underlined(middle), QStringList{});

    QSignalSpy settled(&highlighter, &SpellHighlighter::settled);
    QVERIFY(settled.wait(60000));
    QCOMPARE(underlined(middle), QStringList{"Hsaus"});
    // In "Das Hsaus ist groß." the word begins at 4. This paragraph was checked on request, and
    // the later pass must leave it with one span, not two.
    QCOMPARE(highlighter.misspelt(document.findBlockByNumber(paragraphs - 2)), (QList<Span>{{4, 5}}));
}

void SpellingTest::wordBeingTypedIsMarkedWhenFinished()
{
    REQUIRE_DICTIONARY();
    DataHome home;
    SpellChecker checker;
    LaidOutDocument document(QStringLiteral("Das "));
    SpellHighlighter highlighter(checker, &document);
    highlighter.settle();
    QTextCursor cursor(&document);
    cursor.movePosition(QTextCursor::End);

    typeInto(cursor, QStringLiteral("Hsaus"));
    QCOMPARE(underlined(document.firstBlock()), QStringList{}); // not yet: it may go on
    // A word held back counts as work still to be done.
    QVERIFY(!highlighter.isSettled());
    typeInto(cursor, QStringLiteral(" "));
    // The blank ends the word, and the mark is there at once, without events or settle().
    QCOMPARE(underlined(document.firstBlock()), QStringList{"Hsaus"});

    // A pause in typing finishes the word too.
    typeInto(cursor, QStringLiteral("scheen"));
    QCOMPARE(underlined(document.firstBlock()), QStringList{"Hsaus"});
    // The macro handles events while it waits, which the pause needs in order to run out. The
    // limit is the pause itself plus 30 seconds for slow machines.
    QTRY_COMPARE_WITH_TIMEOUT(underlined(document.firstBlock()), (QStringList{"Hsaus", "scheen"}),
                              SpellHighlighter::typingPauseMs + 30000);

    // So does typing in another paragraph.
    typeInto(cursor, QStringLiteral(" xqzt"));
    cursor.movePosition(QTextCursor::Start);
    // The line break at the very start pushes the typed text into the second paragraph, hence
    // lastBlock(). The older marks have to move there with it.
    typeInto(cursor, QStringLiteral("\n"));
    QTRY_COMPARE_WITH_TIMEOUT(underlined(document.lastBlock()), (QStringList{"Hsaus", "scheen", "xqzt"}), 30000);
}

void SpellingTest::correctionTakesTheMarkAwayAtOnce()
{
    REQUIRE_DICTIONARY();
    DataHome home;
    SpellChecker checker;
    LaidOutDocument document(QStringLiteral("Das Hsaus steht."));
    SpellHighlighter highlighter(checker, &document);
    highlighter.settle();
    QCOMPARE(underlined(document.firstBlock()), QStringList{"Hsaus"});
    QTextCursor cursor(&document);
    // "Das " fills 0 to 3, so position 6 lies behind the "s" at 5, which is then deleted, leaving
    // "Haus".
    cursor.setPosition(6); // "Hs|aus"
    cursor.deletePreviousChar();
    QCOMPARE(document.toPlainText(), QStringLiteral("Das Haus steht."));
    // Compared without settle(): the mark goes with the edit itself, although the cursor is still
    // inside the word.
    QCOMPARE(underlined(document.firstBlock()), QStringList{});
}

void SpellingTest::editsMoveTheMarksAfterThem()
{
    REQUIRE_DICTIONARY();
    DataHome home;
    SpellChecker checker;
    LaidOutDocument document(QStringLiteral("Ein Hsaus und ein scheen Garten"));
    SpellHighlighter highlighter(checker, &document);
    highlighter.settle();
    QCOMPARE(underlined(document.firstBlock()), (QStringList{"Hsaus", "scheen"}));
    QTextCursor cursor(&document);
    cursor.setPosition(0);
    // Moves everything by five characters. A mark left at its old place, 4 to 8, would now cover "
    // Ein " and show up as that in the comparison.
    typeInto(cursor, QStringLiteral("Sehr "));
    QCOMPARE(underlined(document.firstBlock()), (QStringList{"Hsaus", "scheen"}));
    cursor.setPosition(document.toPlainText().indexOf(u"scheen"));
    // NextWord goes to the start of "Garten", so the blank after "scheen" is selected too; that is
    // why the replacement ends in one.
    cursor.movePosition(QTextCursor::NextWord, QTextCursor::KeepAnchor);
    cursor.insertText(QStringLiteral("schöner "));
    QCOMPARE(underlined(document.firstBlock()), QStringList{"Hsaus"});
    // A paste of several lines is checked between the events.
    cursor.movePosition(QTextCursor::End);
    // The first line break ends the present paragraph, so the pasted lines become paragraphs 1 and
    // 2 and paragraph 0 keeps its mark.
    cursor.insertText(QStringLiteral("\nZwei Zeilen mit xqzt\nund qqxy"));
    highlighter.settle();
    QCOMPARE(underlined(document.findBlockByNumber(0)), QStringList{"Hsaus"});
    QCOMPARE(underlined(document.findBlockByNumber(1)), QStringList{"xqzt"});
    QCOMPARE(underlined(document.findBlockByNumber(2)), QStringList{"qqxy"});
}

void SpellingTest::switchingOffRemovesEveryMark()
{
    REQUIRE_DICTIONARY();
    DataHome home;
    SpellChecker checker;
    LaidOutDocument document(QStringLiteral("Ein Hsaus.\nxqzt"));
    SpellHighlighter highlighter(checker, &document);
    highlighter.settle();
    QCOMPARE(underlined(document.lastBlock()), QStringList{"xqzt"});
    highlighter.setChecking(false);
    QVERIFY(!highlighter.isChecking());
    // The marks are gone as soon as setChecking() returns; there is no settle() in between.
    QCOMPARE(underlined(document.firstBlock()), QStringList{});
    QCOMPARE(underlined(document.lastBlock()), QStringList{});
    // Typing while off marks nothing; on again, everything is checked anew.
    QTextCursor cursor(&document);
    cursor.movePosition(QTextCursor::End);
    typeInto(cursor, QStringLiteral(" qqxy."));
    QCOMPARE(underlined(document.lastBlock()), QStringList{});
    highlighter.setChecking(true);
    highlighter.settle();
    // "Hsaus" was not touched while checking was off, so its mark returns only if the whole text
    // is gone through again, not just what was typed.
    QCOMPARE(underlined(document.firstBlock()), QStringList{"Hsaus"});
    QCOMPARE(underlined(document.lastBlock()), (QStringList{"xqzt", "qqxy"}));
}

void SpellingTest::acceptedWordLosesItsMarks()
{
    REQUIRE_DICTIONARY();
    DataHome home;
    SpellChecker checker;
    LaidOutDocument document(QStringLiteral("Ein Hsaus.\nNoch ein Hsaus und xqzt."));
    SpellHighlighter highlighter(checker, &document);
    highlighter.settle();
    QCOMPARE(underlined(document.lastBlock()), (QStringList{"Hsaus", "xqzt"}));
    // Takes effect in every paragraph before ignore() returns, as the next lines compare without
    // settle(). The mark on "xqzt" must stay.
    checker.ignore(QStringLiteral("Hsaus"));
    QCOMPARE(underlined(document.firstBlock()), QStringList{});
    QCOMPARE(underlined(document.lastBlock()), QStringList{"xqzt"});
}

QTEST_MAIN(SpellingTest)
#include "test_spelling.moc"
