// Speaker turns over a text document, without a window: texts written with "|" where the caret is.
#include <QTextCursor>
#include <QTextDocument>
#include <QtTest>

#include "transcript/SpeakerTurns.h"

namespace {

// Runs the three functions for speaker turns on a bare QTextDocument and compares text and caret
// in one string. Each data row gives the text before and after with "|" at the caret; Fixture
// turns the first into a document and a cursor, the test calls the function on that cursor, and
// shown() writes the result back in the same notation. Where a function must leave a single undo
// step, the test also undoes once and expects the starting text and an empty history.
const QChar caretSign(u'|');
// Data rows carry plain ints, so "no mark" is a negative number that given() turns into an empty
// optional; 0 would still be a position.
constexpr int noMark = -1;
// Negative for the same reason: 0 is a real index, the first speaker of the list.
constexpr int nextOne = -1;

// A document holding `text` without its "|", and a caret where that stood.
struct Fixture {
    // The text must contain a "|"; its index becomes the caret position once the sign is taken
    // out, so "I: a|" gives "I: a" with the caret at 4.
    explicit Fixture(const QString &text)
    {
        QString plain = text;
        const qsizetype at = plain.indexOf(caretSign);
        plain.remove(at, 1);
        document.setPlainText(plain); // also begins a fresh undo history
        caret = QTextCursor(&document);
        caret.setPosition(int(at));
    }

    // The text with "|" at the caret.
    QString shown() const
    {
        // The caret position can serve as a string index because a paragraph break counts as one
        // character in both the document and its plain text.
        QString text = document.toPlainText();
        return text.insert(caret.position(), caretSign);
    }

    QTextDocument document;
    QTextCursor caret;
};

std::optional<int> given(int value)
{
    return value < 0 ? std::nullopt : std::optional<int>(value);
}

const QString mark = QStringLiteral("#00:00:12-3#"); // of 12300 ms

} // namespace

// The slots bear the names of the functions they test, so the bodies call those with a leading
// "::"; without it the name would find the slot, which takes no arguments.
class SpeakerTurnsTest : public QObject {
    Q_OBJECT
private slots:
    void changeSpeaker_data();
    void changeSpeaker();
    void closeParagraphWithMark_data();
    void closeParagraphWithMark();
    void breakParagraphWithMark_data();
    void breakParagraphWithMark();
};

void SpeakerTurnsTest::changeSpeaker_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QStringList>("speakers");
    QTest::addColumn<int>("speakerIndex"); // nextOne: the key for the next speaker
    QTest::addColumn<int>("markMs");       // noMark: no recording open
    QTest::addColumn<QString>("after");
    const QStringList two{"I:", "B:"};
    const QStringList three{"I:", "B1:", "B2:"};

    // There are no words to close, so the label goes in alone, without mark or empty line,
    // although a position is given.
    QTest::addRow("empty document") << "|" << two << nextOne << 12300 << "I: |";
    QTest::addRow("empty document, Strg+2") << "|" << two << 1 << 12300 << "B: |";
    QTest::addRow("caret at the end") << "I: Wie geht es Ihnen?|" << two << nextOne << 12300
                                      << "I: Wie geht es Ihnen? " + mark + "\n\nB: |";
    QTest::addRow("no recording: no mark") << "I: Wie geht es Ihnen?|" << two << nextOne << noMark
                                           << "I: Wie geht es Ihnen?\n\nB: |";
    QTest::addRow("space before the caret kept") << "I: Gut. |" << two << nextOne << 12300
                                                 << "I: Gut. " + mark + "\n\nB: |";
    // The old mark stays, with its own time, and no second one is added behind it.
    QTest::addRow("mark already there") << "I: Gut. #00:00:10-0#|" << two << nextOne << 12300
                                        << "I: Gut. #00:00:10-0#\n\nB: |";
    // The space after the caret is dropped, since the new label already brings one: "B: Gut", not
    // "B:  Gut".
    QTest::addRow("caret in the middle") << "I: Wie geht es?| Gut, danke." << two << nextOne << 12300
                                         << "I: Wie geht es? " + mark + "\n\nB: |Gut, danke.";
    // S1 and S2 are not in the list, yet S2 is chosen: labels found in the text come before the
    // listed ones.
    QTest::addRow("a draft's labels: the other one that follows")
        << "S1: Wie war es? Ja,| gerne.\n\nS2: Also." << two << nextOne << 12300
        << "S1: Wie war es? Ja, " + mark + "\n\nS2: |gerne.\n\nS2: Also.";
    QTest::addRow("in the middle of a transcript")
        << "I: Eins.| Zwei.\n\nB: Drei." << two << nextOne << 12300 << "I: Eins. " + mark + "\n\nB: |Zwei.\n\nB: Drei.";
    QTest::addRow("two speakers alternate") << "I: Frage? #00:00:05-0#\n\nB: Antwort.|" << two << nextOne << 12300
                                            << "I: Frage? #00:00:05-0#\n\nB: Antwort. " + mark + "\n\nI: |";
    QTest::addRow("labels typed by hand count")
        << "I: Frage?\n\nFrau K.: Antwort.|" << two << nextOne << noMark << "I: Frage?\n\nFrau K.: Antwort.\n\nI: |";
    // The text has no second label to switch to, so the first speaker of the list gets the turn.
    QTest::addRow("a label typed by hand alone") << "Frau K.: Hallo.|" << two << nextOne << noMark
                                                 << "Frau K.: Hallo.\n\nI: |";
    QTest::addRow("paragraphs without a label are passed over")
        << "I: Frage?\n\nB: Antwort.\n\nNoch mehr.|" << two << nextOne << noMark
        << "I: Frage?\n\nB: Antwort.\n\nNoch mehr.\n\nI: |";
    QTest::addRow("one turn of three speakers") << "I: Frage?|" << three << nextOne << noMark
                                                << "I: Frage?\n\nB1: |";
    QTest::addRow("three speakers: the other of the last two")
        << "I: a\n\nB1: b\n\nI: c|" << three << nextOne << noMark << "I: a\n\nB1: b\n\nI: c\n\nB1: |";
    // After I, B1, B2 the turn goes back to B1, the speaker before the current one, and not round
    // the list to I.
    QTest::addRow("three speakers: the one before the last")
        << "I: a\n\nB1: b\n\nB2: c|" << three << nextOne << noMark << "I: a\n\nB1: b\n\nB2: c\n\nB1: |";
    QTest::addRow("Strg+3") << "I: Frage?|" << three << 2 << 12300 << "I: Frage? " + mark + "\n\nB2: |";
    QTest::addRow("Strg+N beyond the list: nothing") << "I: Frage?|" << two << 4 << 12300 << "I: Frage?|";
    QTest::addRow("only turns after the caret") << "|\n\nB: später" << two << nextOne << 12300 << "I: |\n\nB: später";
    // The first paragraph has no label yet, so it gets one in place instead of a new paragraph.
    QTest::addRow("first paragraph typed without a label") << "|Guten Tag." << two << nextOne << 12300
                                                           << "I: |Guten Tag.";
    QTest::addRow("empty paragraph after the empty line") << "I: Frage? #00:00:05-0#\n\n|" << two << nextOne
                                                          << 12300 << "I: Frage? #00:00:05-0#\n\nB: |";
    // Only one line break separates the caret from the turn above, so a second is added to leave
    // the usual empty line.
    QTest::addRow("empty paragraph right below a turn") << "I: Frage?\n|" << two << nextOne << 12300
                                                        << "I: Frage?\n\nB: |";
    QTest::addRow("blank paragraph") << "I: Frage?\n\n   |  " << two << nextOne << 12300 << "I: Frage?\n\nB: |";
    // A label with nothing said after it is replaced where it stands: no further paragraph, no
    // second mark.
    QTest::addRow("again on a new turn: the other speaker")
        << "I: Frage? #00:00:05-0#\n\nB: |" << two << nextOne << 12300 << "I: Frage? #00:00:05-0#\n\nI: |";
    // Here the unused B1 gives way to B2, the next in the list, rather than to I, who has just
    // spoken.
    QTest::addRow("again, three speakers") << "I: a\n\nB1: |" << three << nextOne << 12300 << "I: a\n\nB2: |";
    QTest::addRow("on a label typed by hand with nothing said: a listed one")
        << "I: Frage?\n\nFrau K.: |" << two << nextOne << 12300 << "I: Frage?\n\nB: |";
    QTest::addRow("Strg+N on a new turn") << "I: Frage?\n\nB: |" << two << 0 << 12300 << "I: Frage?\n\nI: |";
    QTest::addRow("new turn with words after the caret") << "I: a\n\nB: |Ja." << two << 0 << 12300
                                                         << "I: a\n\nI: |Ja.";
}

void SpeakerTurnsTest::changeSpeaker()
{
    QFETCH(QString, before);
    QFETCH(QStringList, speakers);
    QFETCH(int, speakerIndex);
    QFETCH(int, markMs);
    QFETCH(QString, after);
    Fixture fixture(before);

    ::changeSpeaker(fixture.caret, SpeakerList(speakers), given(speakerIndex), given(markMs));
    QCOMPARE(fixture.shown(), after);

    // One step of the undo history brings the text back exactly.
    if (after != before) {
        fixture.document.undo();
        QCOMPARE(fixture.document.toPlainText(), QString(before).remove(caretSign));
        // setPlainText() left the history empty, so after one undo nothing may remain. A change
        // made of several edit steps would still have some to undo here.
        QVERIFY(!fixture.document.isUndoAvailable());
    }
}

void SpeakerTurnsTest::closeParagraphWithMark_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addRow("at the end") << "I: Gut.|" << "I: Gut. " + mark + "|";
    QTest::addRow("after a space") << "I: Gut. |" << "I: Gut. " + mark + "|";
    // Trailing spaces do not count as text after the caret: the mark goes in at the caret and the
    // spaces stay behind it.
    QTest::addRow("only spaces after the caret") << "I: Gut.|  " << "I: Gut. " + mark + "|  ";
    QTest::addRow("second paragraph") << "I: a #00:00:05-0#\n\nB: Ja.|" << "I: a #00:00:05-0#\n\nB: Ja. " + mark + "|";
    QTest::addRow("text without a label") << "Notiz|" << "Notiz " + mark + "|";
    QTest::addRow("empty paragraph") << "I: a\n\n|" << "I: a\n\n|";
    QTest::addRow("only a label") << "I: a\n\nB: |" << "I: a\n\nB: |";
    QTest::addRow("ends with a mark") << "I: Gut. #00:00:10-0#|" << "I: Gut. #00:00:10-0#|";
    QTest::addRow("in the middle") << "I: Gut.| Danke." << "I: Gut.| Danke.";
}

void SpeakerTurnsTest::closeParagraphWithMark()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    Fixture fixture(before);
    // The return value must tell whether a mark was added, so rows whose text stays the same
    // expect false.
    QCOMPARE(::closeParagraphWithMark(fixture.caret, 12300), after != before);
    QCOMPARE(fixture.shown(), after);
}

// Enter with "Zeitmarke bei jedem Absatz": the mark where the paragraph had words, and the break, as one step.
void SpeakerTurnsTest::breakParagraphWithMark_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addRow("at the end") << "I: Gut.|" << "I: Gut. " + mark + "\n|";
    // Words follow the caret, so there is no mark; the space before "Danke." moves to the new
    // line, where changeSpeaker() would drop it.
    QTest::addRow("in the middle: only the break") << "I: Gut.| Danke." << "I: Gut.\n| Danke.";
    QTest::addRow("empty paragraph: only the break") << "I: a\n\n|" << "I: a\n\n\n|";
    QTest::addRow("selection replaced") << "I: Gut. [so weit]" << "I: Gut. " + mark + "\n|";
}

void SpeakerTurnsTest::breakParagraphWithMark()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    // "[" and "]" around a selection, the caret at its end.
    const qsizetype selectionStart = before.indexOf(QLatin1Char('['));
    const QString withCaret = QString(before).remove(QLatin1Char('[')).replace(QLatin1Char(']'), caretSign);
    Fixture fixture(selectionStart < 0 ? before : withCaret);
    // For "I: Gut. [so weit]" the "[" stood at 8 and the caret sign ends up at 15. KeepAnchor
    // leaves the anchor at 15 and moves the position to 8, which selects "so weit".
    if (selectionStart >= 0)
        fixture.caret.setPosition(int(selectionStart), QTextCursor::KeepAnchor);
    // Taken before the call and with the selected words still in it: the single undo has to bring
    // back the selection as well as remove mark and break.
    const QString original = fixture.document.toPlainText();

    ::breakParagraphWithMark(fixture.caret, 12300);
    QCOMPARE(fixture.shown(), after);
    fixture.document.undo();
    QCOMPARE(fixture.document.toPlainText(), original);
    QVERIFY(!fixture.document.isUndoAvailable());
}

// No application object is created, which is enough for documents and cursors; a test with a
// widget would need QTEST_MAIN.
QTEST_APPLESS_MAIN(SpeakerTurnsTest)
#include "test_speaker_turns.moc"
