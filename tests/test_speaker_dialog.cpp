// "Text → Sprecher…": the rows show the current list; OK takes the labels entered and refuses invalid ones
// with the list's own message; Abbrechen leaves the list as it was.
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "app/SpeakerDialog.h"

// Works SpeakerDialog through its real widgets, with simulated keys and clicks. One test builds
// the dialog itself and reads its rows; the others go through SpeakerDialog::edit, which hands the
// dialog to a callback that plays the user. The optional list that edit returns tells the outcome:
// a list after an accepted OK, nothing after Abbrechen or a refused OK. The rows of ok_data feed
// ok, which runs once for each.
class SpeakerDialogTest : public QObject {
    Q_OBJECT
private slots:
    void showsTheCurrentList();
    void ok_data();
    void ok();
    void cancelKeepsTheList();
};

void SpeakerDialogTest::showsTheCurrentList()
{
    SpeakerDialog dialog(SpeakerList({"I:", "B1:", "B2:"}));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Sprecher"));
    QCOMPARE(dialog.row(0)->text(), QStringLiteral("I:"));
    QCOMPARE(dialog.row(2)->text(), QStringLiteral("B2:"));
    // Three labels fill rows 0 to 2; the rows after them up to maxCount - 1 must still exist and
    // be empty, ready for more speakers.
    QVERIFY(dialog.row(3)->text().isEmpty());
    QVERIFY(dialog.row(SpeakerList::maxCount - 1)->text().isEmpty());
    QCOMPARE(dialog.buttons()->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Abbrechen"));
}

void SpeakerDialogTest::ok_data()
{
    QTest::addColumn<QStringList>("rows"); // typed into the rows from the first, the others emptied
    QTest::addColumn<QStringList>("labels"); // taken
    QTest::addColumn<QString>("refusal");
    QTest::addRow("two") << QStringList{"I:", "B:"} << QStringList{"I:", "B:"} << "";
    // Both the empty row and the one with just a space are dropped, and "Frau K. :" comes back
    // without the space before its colon.
    QTest::addRow("empty rows left out") << QStringList{"I:", "", " ", "Frau K. :"} << QStringList{"I:", "Frau K.:"}
                                         << "";
    QTest::addRow("nine") << QStringList{"1:", "2:", "3:", "4:", "5:", "6:", "7:", "8:", "9:"}
                          << QStringList{"1:", "2:", "3:", "4:", "5:", "6:", "7:", "8:", "9:"} << "";
    QTest::addRow("no colon") << QStringList{"I:", "B"} << QStringList{} << "\"B\" muss mit einem Doppelpunkt enden";
    QTest::addRow("all empty") << QStringList{} << QStringList{} << "mindestens ein Sprecher";
    QTest::addRow("twice") << QStringList{"I:", "I:"} << QStringList{} << "doppelt";
}

void SpeakerDialogTest::ok()
{
    QFETCH(QStringList, rows);
    QFETCH(QStringList, labels);
    QFETCH(QString, refusal);
    QStringList refusals;
    const std::optional<SpeakerList> edited = SpeakerDialog::edit(nullptr, SpeakerList(), [&](SpeakerDialog &dialog) {
        dialog.refused = [&](const QString &message) { refusals << message; };
        // Goes over all rows because the default list already fills the first two; rows.value
        // gives an empty text past the end of the list, so those rows stay cleared.
        for (int index = 0; index < SpeakerList::maxCount; ++index) {
            dialog.row(index)->clear();
            QTest::keyClicks(dialog.row(index), rows.value(index));
        }
        QTest::mouseClick(dialog.buttons()->button(QDialogButtonBox::Ok), Qt::LeftButton);
        QCOMPARE(dialog.isVisible(), !refusal.isEmpty());
        // A refused OK leaves the dialog open, so it is closed here and edit returns without a
        // list.
        if (dialog.isVisible())
            dialog.reject();
    });
    if (refusal.isEmpty()) {
        QVERIFY(edited);
        QCOMPARE(edited->labels(), labels);
        QVERIFY(refusals.isEmpty());
    } else {
        QVERIFY(!edited);
        QCOMPARE(refusals.size(), 1);
        QVERIFY2(refusals.first().contains(refusal), qPrintable(refusals.first()));
    }
}

void SpeakerDialogTest::cancelKeepsTheList()
{
    const std::optional<SpeakerList> edited = SpeakerDialog::edit(nullptr, SpeakerList(), [](SpeakerDialog &dialog) {
        // A valid third label, so that the missing result can only come from Abbrechen and not
        // from a refusal.
        QTest::keyClicks(dialog.row(2), QStringLiteral("B2:"));
        QTest::mouseClick(dialog.buttons()->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    });
    QVERIFY(!edited);
}

QTEST_MAIN(SpeakerDialogTest)
#include "test_speaker_dialog.moc"
