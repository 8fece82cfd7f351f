// Correcting a draft: search and replace over the transcript, in a bar above the text that moves no control
// and takes no step key, and joining a paragraph with the next.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QtTest>

#include "app/FindBar.h"
#include "app/TranscriptEdit.h"
#include "support/Harness.h"
#include "transcript/SpeakerTurns.h"
#include "transcript/TextSearch.h"

// Tests search, replacement and joining on two levels. The table-driven tests call findMatch(),
// replaceAll() and joinWithNextParagraph() on a bare QTextDocument, where positions and undo steps
// can be checked exactly. The remaining ones open the whole window through Harness and go by key
// presses, clicks and FindBar calls, finding the controls by object name. These wait for the
// window to become active first, because keyboard focus depends on it.
class FindReplaceTest : public QObject {
    Q_OBJECT
private slots:
    void findsMatches_data();
    void findsMatches();
    void replacesAllInOneStep_data();
    void replacesAllInOneStep();
    void joinsParagraphs_data();
    void joinsParagraphs();
    void barOpensAboveTheTextAndMovesNothing();
    void stepKeysStepWhileTheBarHasTheFocus();
    void replaceOneReplacesTheSelectedMatchOnly();
    void joinCommandIsOneUndoStep();
};

void FindReplaceTest::findsMatches_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<bool>("wholeWords");
    QTest::addColumn<bool>("backward");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("found"); // the match's start, -1 for none

    // Positions in this text: "Die" at 0, "Straße" at 4, "die" at 12, "Straßenbahn" at 16, "die"
    // at 29, "STRASSE" at 33.
    const QString text = QStringLiteral("Die Straße, die Straßenbahn. die STRASSE");
    QTest::addRow("case folded") << text << "die" << false << false << false << 1 << 12;
    // The only "Die" with a capital lies before the start at 1, so the search has to go round the
    // end to reach 0.
    QTest::addRow("case kept") << text << "Die" << true << false << false << 1 << 0;
    QTest::addRow("umlaut, part of a word") << text << "straßen" << false << false << false << 0 << 16;
    // From 5 the next "Straße" is the beginning of "Straßenbahn" at 16, which is no whole word,
    // and "STRASSE" at 33 doesn't count as equal to "ß" spelling. The search goes round to 4.
    QTest::addRow("whole word with ß") << text << "Straße" << false << true << false << 5 << 4;
    QTest::addRow("round past the end") << text << "Die" << false << false << false << 30 << 0;
    // The "die" at 29 starts right at the caret and so doesn't lie before it; going backward, the
    // one at 12 comes first.
    QTest::addRow("backward") << text << "die" << false << false << true << 29 << 12;
    QTest::addRow("backward round past the start") << text << "Straßenbahn" << false << false << true << 2 << 16;
    // "ärgerlich" at 6 is passed over as a longer word, and the search comes round to "Ärger" at
    // 0, folding the case of the umlaut.
    QTest::addRow("whole word of an umlaut word") << "Ärger ärgerlich" << "ärger" << false << true << false << 1 << 0;
    QTest::addRow("not there") << text << "Haus" << false << false << false << 0 << -1;
    // An empty pattern finds nothing rather than matching at the caret.
    QTest::addRow("empty pattern") << text << "" << false << false << false << 0 << -1;
}

void FindReplaceTest::findsMatches()
{
    QFETCH(QString, text);
    QFETCH(QString, pattern);
    QFETCH(bool, matchCase);
    QFETCH(bool, wholeWords);
    QFETCH(bool, backward);
    QFETCH(int, from);
    QFETCH(int, found);
    QTextDocument document(text);
    QTextCursor start(&document);
    start.setPosition(from);
    const QTextCursor match = findMatch(document, pattern, start, {matchCase, wholeWords}, backward);
    // A null cursor means no match. selectionStart() is the lower end of the selection, so the
    // same number fits forward and backward searches.
    QCOMPARE(match.isNull() ? -1 : match.selectionStart(), found);
    if (!match.isNull())
        QVERIFY(isMatch(match, pattern, {matchCase, wholeWords}));
}

void FindReplaceTest::replacesAllInOneStep_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<bool>("wholeWords");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("count");

    // Matching ignores case, and the replacement goes in as given: "Ja" becomes "na", not "Na".
    QTest::addRow("every one") << "ja, ja, Ja." << "ja" << "na" << false << "na, na, na." << 3;
    // Without the whole-word option the "Haus" in "Hause" would count too, making three.
    QTest::addRow("whole words only") << "Hause Haus Häuser Haus" << "Haus" << "Heim" << true
                                      << "Hause Heim Häuser Heim" << 2;
    QTest::addRow("umlauts") << "Gröse und gröse" << "gröse" << "Größe" << false << "Größe und Größe" << 2;
    // The search must go on behind the inserted text. Starting again inside "abab" would find the
    // pattern anew and never come to an end.
    QTest::addRow("replacement holds the pattern") << "ab ab" << "ab" << "abab" << false << "abab abab" << 2;
    // The pattern ends in a space. The first "ähm" is followed by the end of its paragraph, so
    // only the second matches, and the empty replacement deletes it.
    QTest::addRow("across paragraphs") << "B: ähm\n\nI: ähm ja" << "ähm " << "" << false << "B: ähm\n\nI: ja" << 1;
    QTest::addRow("none") << "nichts" << "was" << "wer" << false << "nichts" << 0;
}

void FindReplaceTest::replacesAllInOneStep()
{
    QFETCH(QString, text);
    QFETCH(QString, pattern);
    QFETCH(QString, replacement);
    QFETCH(bool, wholeWords);
    QFETCH(QString, expected);
    QFETCH(int, count);
    QTextDocument document;
    document.setUndoRedoEnabled(false); // the text as loaded, with no history
    document.setPlainText(text);
    document.setUndoRedoEnabled(true);
    QCOMPARE(replaceAll(document, pattern, replacement, {false, wholeWords}), count);
    QCOMPARE(document.toPlainText(), expected);
    // A run without a match must leave no undo step behind, or the user's next undo would seem to
    // do nothing.
    QCOMPARE(document.isUndoAvailable(), count > 0);
    if (count > 0) {
        document.undo();
        QCOMPARE(document.toPlainText(), text); // one step takes all of them back
        QVERIFY(!document.isUndoAvailable());
    }
}

void FindReplaceTest::joinsParagraphs_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("caret");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("caretAfter");

    // The closing mark, the empty paragraph and the second label go, and a single space joins the
    // texts. The caret lands at 12, on the "U" where the joined text begins.
    QTest::addRow("turns with marks and labels") << "I: Ja, gut. #00:00:05-0#\n\nB: Und dann?" << 3
                                                 << "I: Ja, gut. Und dann?" << 12;
    QTest::addRow("lines without labels") << "erster Teil\nzweiter Teil" << 0 << "erster Teil zweiter Teil" << 12;
    // Both sides of the break carry the same mark, and one of the two stays. It starts at 18:
    // twelve characters of the first mark, a space, "eins" and another space.
    QTest::addRow("mark before each segment") << "#00:00:01-0# eins #00:00:03-0#\n#00:00:03-0# zwei" << 0
                                              << "#00:00:01-0# eins #00:00:03-0# zwei" << 18;
    // A label may hold a space and a full stop and is still dropped. The caret ends on the "j" at
    // 6.
    QTest::addRow("a label typed by hand") << "B: so\n\nFrau K.: ja" << 0 << "B: so ja" << 6;
    // With no paragraph to follow, the text stays as it is and the call returns false; the caret
    // isn't compared for this row.
    QTest::addRow("last paragraph") << "I: allein" << 0 << "I: allein" << 0;
}

void FindReplaceTest::joinsParagraphs()
{
    QFETCH(QString, text);
    QFETCH(int, caret);
    QFETCH(QString, expected);
    QFETCH(int, caretAfter);
    QTextDocument document(text);
    QTextCursor cursor(&document);
    cursor.setPosition(caret);
    // The return value must agree with whether the text changed.
    QCOMPARE(joinWithNextParagraph(cursor), expected != text);
    QCOMPARE(document.toPlainText(), expected);
    if (expected != text)
        QCOMPARE(cursor.position(), caretAfter);
}

void FindReplaceTest::barOpensAboveTheTextAndMovesNothing()
{
    Harness h;
    h.window->show();
    QVERIFY(QTest::qWaitForWindowActive(h.window.get(), 30000));
    // Taken before the bar opens, so the later comparison shows that the text area kept its place
    // and size.
    const QRect textPlace = h.transcript()->geometry();
    h.transcript()->setPlainText(QStringLiteral("Das ist ein Test."));
    h.transcript()->setFocus();
    QTest::keyClick(h.transcript(), Qt::Key_F, Qt::ControlModifier);
    auto *bar = h.find<FindBar>("findBar");
    QVERIFY(bar->isVisible());
    QCOMPARE(QApplication::focusWidget(), h.find<QLineEdit>("findPattern"));
    // Ctrl+F shows the search field alone; the replacement field comes with Ctrl+H.
    QVERIFY(!h.find<QLineEdit>("replacement")->isVisible());
    QCOMPARE(h.transcript()->geometry(), textPlace);
    // The text starts below the bar, not under it.
    QVERIFY(h.transcript()->viewport()->geometry().top() >= bar->geometry().bottom());

    QTest::keyClicks(h.find<QLineEdit>("findPattern"), QStringLiteral("test"));
    QTest::keyClick(h.find<QLineEdit>("findPattern"), Qt::Key_Return);
    QCOMPARE(h.transcript()->textCursor().selectedText(), QStringLiteral("Test"));
    QCOMPARE(h.transcript()->toPlainText(), QStringLiteral("Das ist ein Test.")); // Enter typed nothing there

    // Ctrl+H is pressed in the search field and then in the text, and the checks judge the state
    // after both. The field held the typed "test", so a capital "Test" in it can only have come
    // from the selected match.
    QTest::keyClick(h.find<QLineEdit>("findPattern"), Qt::Key_H, Qt::ControlModifier);
    h.transcript()->setFocus();
    QTest::keyClick(h.transcript(), Qt::Key_H, Qt::ControlModifier);
    QVERIFY(h.find<QLineEdit>("replacement")->isVisible());
    QCOMPARE(h.find<QLineEdit>("findPattern")->text(), QStringLiteral("Test")); // the selection

    QTest::mouseClick(h.find<QWidget>("closeFindBarButton"), Qt::LeftButton);
    QVERIFY(!bar->isVisible());
    QCOMPARE(QApplication::focusWidget(), h.transcript());
    // Closing the bar must give back the room it took: the viewport starts right at the frame
    // again.
    QCOMPARE(h.transcript()->viewport()->geometry().top(), h.transcript()->frameWidth());
}

void FindReplaceTest::stepKeysStepWhileTheBarHasTheFocus()
{
    Harness h;
    h.window->show();
    QVERIFY(QTest::qWaitForWindowActive(h.window.get(), 30000));
    h.openMedium(QStringLiteral("/a/b.wav"), 60000);
    h.transcript()->setFocus();
    QTest::keyClick(h.transcript(), Qt::Key_H, Qt::ControlModifier);
    // One step forward from each field. Both must let the key through for the loop to get as far
    // as checked below.
    for (const char *field : {"findPattern", "replacement"}) {
        auto *edit = h.find<QLineEdit>(field);
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_Space, Qt::ControlModifier);
    }
    // Two steps of 4000 ms give 8000; had one field swallowed its key, it would be 4000. The step
    // back then returns to 4000.
    QCOMPARE(h.loop()->loopStart(), 8000);
    QTest::keyClick(h.find<QLineEdit>("replacement"), Qt::Key_Space, Qt::ShiftModifier);
    QCOMPARE(h.loop()->loopStart(), 4000);
}

void FindReplaceTest::replaceOneReplacesTheSelectedMatchOnly()
{
    Harness h;
    h.window->show();
    QVERIFY(QTest::qWaitForWindowActive(h.window.get(), 30000));
    h.transcript()->setPlainText(QStringLiteral("ähm ja ähm nein ähm"));
    h.transcript()->setFocus();
    QTest::keyClick(h.transcript(), Qt::Key_H, Qt::ControlModifier);
    auto *bar = h.find<FindBar>("findBar");
    h.find<QLineEdit>("findPattern")->setText(QStringLiteral("ähm"));
    h.find<QLineEdit>("replacement")->setText(QStringLiteral("äh"));
    h.find<QCheckBox>("wholeWords")->setChecked(true);
    // Nothing is selected yet, so there is no match to replace: the first call selects "ähm" at 0,
    // the second replaces it and selects the next. That one started at 7 and now starts at 6, as
    // the text before it is one letter shorter.
    bar->replaceOne(); // the first press only finds
    QCOMPARE(h.transcript()->toPlainText(), QStringLiteral("ähm ja ähm nein ähm"));
    bar->replaceOne();
    QCOMPARE(h.transcript()->toPlainText(), QStringLiteral("äh ja ähm nein ähm"));
    QCOMPARE(h.transcript()->textCursor().selectionStart(), 6); // on to the next
    QTest::mouseClick(h.find<QPushButton>("replaceAllButton"), Qt::LeftButton);
    QCOMPARE(h.transcript()->toPlainText(), QStringLiteral("äh ja äh nein äh"));
    QCOMPARE(h.find<QLabel>("findNote")->text(), QStringLiteral("2 Stellen ersetzt."));
    // Undo takes back the two replacements made together by the button, while the single one made
    // before them stays.
    h.transcript()->undo();
    QCOMPARE(h.transcript()->toPlainText(), QStringLiteral("äh ja ähm nein ähm"));
    h.find<QLineEdit>("findPattern")->setText(QStringLiteral("Haus"));
    // A failed search returns false and names the pattern in the note.
    QVERIFY(!bar->findNext());
    QCOMPARE(h.find<QLabel>("findNote")->text(), QStringLiteral("„Haus“ kommt im Text nicht vor."));
}

void FindReplaceTest::joinCommandIsOneUndoStep()
{
    Harness h;
    h.window->show();
    QVERIFY(QTest::qWaitForWindowActive(h.window.get(), 30000));
    const QString text = QStringLiteral("I: Wie war das? #00:00:04-2#\n\nB: Ja, gerne. #00:00:06-0#\n\nB: Also");
    h.transcript()->setPlainText(text);
    h.transcript()->setFocus();
    // Two presses take the caret from the first paragraph over the empty one to "B: Ja, gerne.",
    // so the join concerns the second and third turns and leaves the first with its mark.
    QTest::keyClick(h.transcript(), Qt::Key_Down);
    QTest::keyClick(h.transcript(), Qt::Key_Down);
    QTest::keyClick(h.transcript(), Qt::Key_Delete, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(h.transcript()->toPlainText(),
             QStringLiteral("I: Wie war das? #00:00:04-2#\n\nB: Ja, gerne. Also"));
    // The join removes a mark, an empty paragraph and a label, yet a single undo must bring them
    // all back.
    h.transcript()->undo();
    QCOMPARE(h.transcript()->toPlainText(), text);
}

QTEST_MAIN(FindReplaceTest)
#include "test_find_replace.moc"
