// The speaker list: which labels it takes, what it says about those it refuses, how it is stored; and how a
// paragraph's label is recognised, from the list or typed by hand.
#include <QtTest>

#include "core/Failure.h"
#include "transcript/Speakers.h"

// Checks the label rules of SpeakerList and how a paragraph's opening label is found. Labels go in
// through the constructor, which throws a Failure with the reason when it refuses, or through
// fromStored, which falls back to the default list. turnStart tells whether a paragraph begins
// with a listed label, one typed by hand or none, and turnLabelOf gives that label and where it
// ends. TurnStart is declared as a metatype so that it can be a data column.
Q_DECLARE_METATYPE(TurnStart)

class SpeakersTest : public QObject {
    Q_OBJECT
private slots:
    void startsWithInterviewerAndInterviewee();
    void labels_data();
    void labels();
    void storedList_data();
    void storedList();
    void turnStart_data();
    void turnStart();
};

void SpeakersTest::startsWithInterviewerAndInterviewee()
{
    // The extra parentheses keep the comma between the labels from splitting the macro's
    // arguments. The later tests rely on this default of two as well.
    QCOMPARE(SpeakerList().labels(), (QStringList{"I:", "B:"}));
}

void SpeakersTest::labels_data()
{
    QTest::addColumn<QStringList>("entered");
    QTest::addColumn<QStringList>("labels");  // as kept, when taken
    QTest::addColumn<QString>("refusal");     // part of the message, when refused

    QTest::addRow("the usual two") << QStringList{"I:", "B:"} << QStringList{"I:", "B:"} << "";
    QTest::addRow("numbered and named") << QStringList{"I:", "B1:", "Frau K.:"} << QStringList{"I:", "B1:", "Frau K.:"}
                                        << "";
    // Labels are tidied before they are kept: "  I:  " becomes "I:" and "B1 :" becomes "B1:".
    QTest::addRow("trimmed, no space before the colon") << QStringList{"  I:  ", "B1 :"} << QStringList{"I:", "B1:"}
                                                        << "";
    QTest::addRow("umlauts") << QStringList{"Prüferin:"} << QStringList{"Prüferin:"} << "";
    QTest::addRow("nine") << QStringList{"1:", "2:", "3:", "4:", "5:", "6:", "7:", "8:", "9:"}
                          << QStringList{"1:", "2:", "3:", "4:", "5:", "6:", "7:", "8:", "9:"} << "";
    // The longest name allowed, 63 characters without the colon; the row with 64 is the first that
    // is too long.
    QTest::addRow("name of 63 characters") << QStringList{QString(63, 'x') + ':'} << QStringList{QString(63, 'x') + ':'}
                                           << "";

    QTest::addRow("none") << QStringList{} << QStringList{} << "mindestens ein Sprecher";
    QTest::addRow("ten") << QStringList{"1:", "2:", "3:", "4:", "5:", "6:", "7:", "8:", "9:", "10:"} << QStringList{}
                         << "höchstens 9 Sprecher";
    // Blanks are trimmed first, so two spaces count as an empty label. The list refuses it;
    // leaving out empty rows is up to the dialog.
    QTest::addRow("empty") << QStringList{"I:", "  "} << QStringList{} << "darf nicht leer sein";
    QTest::addRow("no colon") << QStringList{"I"} << QStringList{} << "\"I\" muss mit einem Doppelpunkt enden";
    QTest::addRow("colon only") << QStringList{":"} << QStringList{} << "braucht vor dem Doppelpunkt einen Namen";
    QTest::addRow("second colon") << QStringList{"Dr.: K.:"} << QStringList{} << "nur einen Doppelpunkt";
    QTest::addRow("line break") << QStringList{"Frau\nK.:"} << QStringList{} << "keinen Zeilenumbruch";
    // QTextDocument uses this character between paragraphs inside its own text, so it is refused
    // just like "\n".
    QTest::addRow("paragraph separator") << QStringList{QString("Frau") + QChar::ParagraphSeparator + "K.:"}
                                         << QStringList{} << "keinen Zeilenumbruch";
    // Time marks in the transcript begin with "#", so a label may not contain it.
    QTest::addRow("mark sign") << QStringList{"#1:"} << QStringList{} << "kein \"#\"";
    QTest::addRow("name of 64 characters") << QStringList{QString(64, 'x') + ':'} << QStringList{} << "zu lang";
    // Duplicates are looked for after tidying: "I :" has become "I:" by then and clashes with the
    // first label, and the message names the tidied form.
    QTest::addRow("twice") << QStringList{"I:", "B:", "I :"} << QStringList{} << "\"I:\" ist doppelt";
}

void SpeakersTest::labels()
{
    QFETCH(QStringList, entered);
    QFETCH(QStringList, labels);
    QFETCH(QString, refusal);
    try {
        const SpeakerList speakers(entered);
        // Reached only if the constructor did not throw, so a row that names a refusal must fail
        // here.
        QVERIFY2(refusal.isEmpty(), "taken, though it should be refused");
        QCOMPARE(speakers.labels(), labels);
    } catch (const Failure &failure) {
        // The other way round: a row without a refusal fails here and prints the unexpected
        // message.
        QVERIFY2(!refusal.isEmpty(), qPrintable(failure.message()));
        QVERIFY2(failure.message().contains(refusal), qPrintable(failure.message()));
    }
}

void SpeakersTest::storedList_data()
{
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QStringList>("labels");
    QTest::addRow("as stored") << QStringList{"I:", "B1:", "B2:"} << QStringList{"I:", "B1:", "B2:"};
    QTest::addRow("nothing stored yet") << QStringList{} << QStringList{"I:", "B:"};
    // "kaputt" has no colon. One bad label discards the whole stored list, including the good
    // "I:", and no Failure reaches the caller.
    QTest::addRow("damaged settings") << QStringList{"I:", "kaputt"} << QStringList{"I:", "B:"};
}

void SpeakersTest::storedList()
{
    QFETCH(QStringList, stored);
    QFETCH(QStringList, labels);
    const SpeakerList speakers = SpeakerList::fromStored(stored);
    QCOMPARE(speakers.labels(), labels);
    // Storing and reading back must give an equal list, also for the default that replaced damaged
    // settings.
    QCOMPARE(SpeakerList::fromStored(speakers.toStored()), speakers);
}

void SpeakersTest::turnStart_data()
{
    QTest::addColumn<QString>("paragraph");
    QTest::addColumn<TurnStart>("start");
    QTest::addColumn<QString>("label");
    QTest::addRow("listed") << "I: Wie geht es Ihnen?" << TurnStart::Listed << "I:";
    // The label comes back tidied, as "B:", so it can be compared with the listed one in spite of
    // the spaces in the paragraph.
    QTest::addRow("listed, spaces around the name") << "  B : Gut." << TurnStart::Listed << "B:";
    QTest::addRow("listed, nothing said yet") << "B: " << TurnStart::Listed << "B:";
    QTest::addRow("typed by hand") << "Frau K.: Ja." << TurnStart::TypedByHand << "Frau K.:";
    // "b:" is not the listed "B:", so it counts as typed by hand.
    QTest::addRow("case counts") << "b: ja" << TurnStart::TypedByHand << "b:";
    QTest::addRow("name of 63 characters") << QString(63, 'x') + ": ja" << TurnStart::TypedByHand
                                           << QString(63, 'x') + ':';
    QTest::addRow("no colon") << "Gut, danke." << TurnStart::None << "";
    // The same limit as for listed labels: 64 characters before the colon are one too many, and
    // the text is ordinary speech.
    QTest::addRow("colon too far in") << QString(64, 'x') + ": ja" << TurnStart::None << "";
    // The first colon belongs to the mark itself, behind "#00", and the "I:" further on does not
    // open the paragraph.
    QTest::addRow("time mark first") << "#00:00:04-0# I: Guten Tag" << TurnStart::None << "";
    QTest::addRow("colon first") << ": ja" << TurnStart::None << "";
    QTest::addRow("empty") << "" << TurnStart::None << "";
}

void SpeakersTest::turnStart()
{
    QFETCH(QString, paragraph);
    QFETCH(TurnStart, start);
    QFETCH(QString, label);
    QCOMPARE(::turnStart(paragraph, SpeakerList()), start);
    // turnLabelOf is given no list, so it must find listed and typed labels alike.
    const std::optional<TurnLabel> found = turnLabelOf(paragraph);
    QCOMPARE(found ? found->label : QString(), label);
    // end points just past the colon in the untidied paragraph: in "  B : Gut." the colon is at
    // index 4 and end is 5.
    if (found)
        QCOMPARE(paragraph.at(found->end - 1), QLatin1Char(':'));
}

QTEST_APPLESS_MAIN(SpeakersTest)
#include "test_speakers.moc"
