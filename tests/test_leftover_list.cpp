/*
 * Drives the dialog that lists leftover text copies, through its real buttons, and checks what
 * then happens to the files on disk. Copies are written into a temporary folder, read back through
 * RecoveryStore::leftovers and handed to the dialog; select() and click() then act on child
 * widgets found by object name, so those names are part of what is tested. The deciding checks
 * look at dialog.remaining(), dialog.chosen(), the dialog's result and the files still present.
 * Entry texts are checked separately, from the bytes of a copy to its two display lines.
 */
#include "app/LeftoverList.h"

#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

class TestLeftoverList : public QObject {
    Q_OBJECT

private slots:
    void restoresOneDeletesTheChosenKeepsTheRest_data();
    void restoresOneDeletesTheChosenKeepsTheRest();
    void copyTooLargeCannotBeRestored();
    void entryShowsTheTextsStartAndEnd_data();
    void entryShowsTheTextsStartAndEnd();
};

namespace {

// Copies as ended programs leave them, the first the newest.
QList<RecoveryStore::Leftover> leaveCopies(const QTemporaryDir &folder, int count)
{
    for (int i = 0; i < count; ++i) {
        // Index 0 gives hearback-999990-x.txt, index 1 hearback-999991-x.txt. The sort by path
        // below therefore puts copy i at position i, which the tests rely on. That holds up to ten
        // copies: index 10 would sort between 1 and 2.
        QFile file(folder.filePath(QStringLiteral("hearback-99999%1-x.txt").arg(i)));
        if (file.open(QIODevice::WriteOnly))
            file.write("Text " + QByteArray::number(i));
    }
    QList<RecoveryStore::Leftover> leftovers = RecoveryStore::leftovers(folder.path());
    std::sort(leftovers.begin(), leftovers.end(),
              [](const RecoveryStore::Leftover &a, const RecoveryStore::Leftover &b) { return a.path < b.path; });
    return leftovers;
}

void select(LeftoverList &dialog, const QList<int> &rows)
{
    auto *list = dialog.findChild<QListWidget *>(QStringLiteral("leftoverEntries"));
    // Clearing first makes the selection exactly the given rows, whatever was selected before.
    list->clearSelection();
    for (int row : rows)
        list->item(row)->setSelected(true);
}

void click(LeftoverList &dialog, const char *button)
{
    // A real mouse event, not a direct call of the slot: a disabled button ignores it, and the
    // checks after the click then fail.
    QTest::mouseClick(dialog.findChild<QPushButton *>(QLatin1String(button)), Qt::LeftButton);
}

} // namespace

void TestLeftoverList::restoresOneDeletesTheChosenKeepsTheRest_data()
{
    QTest::addColumn<QList<int>>("deleted"); // rows selected for deleting first
    QTest::addColumn<int>("restored");       // row then restored, -1: the rest kept
    QTest::addColumn<QList<int>>("filesLeft"); // of the copies 0, 1, 2

    QTest::addRow("restore one") << QList<int>{} << 1 << QList<int>{0, 1, 2};
    // With rows 0 and 2 deleted, copy 1 moves up to row 0. Hence the row to restore is 0 while the
    // file left is number 1.
    QTest::addRow("delete two, restore the third") << QList<int>{0, 2} << 0 << QList<int>{1};
    QTest::addRow("delete one, keep the rest") << QList<int>{1} << -1 << QList<int>{0, 2};
    QTest::addRow("keep all") << QList<int>{} << -1 << QList<int>{0, 1, 2};
}

void TestLeftoverList::restoresOneDeletesTheChosenKeepsTheRest()
{
    QFETCH(QList<int>, deleted);
    QFETCH(int, restored);
    QFETCH(QList<int>, filesLeft);
    QTemporaryDir folder;
    // This list keeps the three original paths, so the files can still be checked after the dialog
    // has dropped its entries.
    const QList<RecoveryStore::Leftover> leftovers = leaveCopies(folder, 3);
    QCOMPARE(leftovers.size(), 3);

    LeftoverList dialog(leftovers);
    dialog.show();
    if (!deleted.isEmpty()) {
        select(dialog, deleted);
        click(dialog, "deleteLeftoversButton");
    }
    QCOMPARE(dialog.remaining().size(), 3 - deleted.size());
    if (restored >= 0) {
        // Rows count within what remains after deleting, so the path is taken from remaining() and
        // noted before the click.
        const QString expected = dialog.remaining().at(restored).path;
        select(dialog, {restored});
        click(dialog, "restoreLeftoverButton");
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(dialog.chosen());
        QCOMPARE(dialog.chosen()->path, expected);
    } else {
        click(dialog, "keepLeftoversButton");
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QVERIFY(!dialog.chosen());
    }
    // Restoring does not remove the file: "restore one" expects all three still there.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(QFile::exists(leftovers.at(i).path), filesLeft.contains(i));
}

void TestLeftoverList::copyTooLargeCannotBeRestored()
{
    // No file is written for this entry; the dialog has just this record to go by.
    RecoveryStore::Leftover large{QStringLiteral("/tmp/hearback-1-gross.txt"), 0, QDateTime::currentDateTime(), true};
    LeftoverList dialog({large});
    QVERIFY(LeftoverList::entryText(large).startsWith(QStringLiteral("zu groß für das Textfeld, Stand: ")));
    QVERIFY(!dialog.findChild<QPushButton *>(QStringLiteral("restoreLeftoverButton"))->isEnabled());
    QVERIFY(dialog.findChild<QPushButton *>(QStringLiteral("deleteLeftoversButton"))->isEnabled());
}

void TestLeftoverList::entryShowsTheTextsStartAndEnd_data()
{
    QTest::addColumn<QByteArray>("copy");
    QTest::addColumn<QString>("preview");
    QTest::addColumn<bool>("utf8");
    QTest::addRow("short, its breaks as spaces") << QByteArray("I: Guten Tag.\n\nB: Hallo.") << "I: Guten Tag. B: Hallo."
                                                 << true;
    // One unbroken run of 5000 letters separates start and end, and none of it may show in the
    // preview.
    const QByteArray middle(5000, 'x');
    QTest::addRow("long: start and where typing stopped")
        << "Interview mit Frau M\xC3\xBCller am 3. M\xC3\xA4rz, Teil eins\n" + middle + "\nund dann sind wir nach Hause gegangen."
        << "Interview mit Frau Müller am 3. März, … und dann sind wir nach Hause gegangen." << true;
    // The literal is split before the e because e is a hex digit and would otherwise be read as
    // part of \xDF. Each of the two invalid bytes becomes one replacement character.
    QTest::addRow("not UTF-8 throughout") << QByteArray("Gr\xFC\xDF" "e") << "Gr\uFFFD\uFFFDe" << false;
}

// A hundred copies of the same transcript differ only where typing stopped: each entry shows it.
void TestLeftoverList::entryShowsTheTextsStartAndEnd()
{
    QFETCH(QByteArray, copy);
    QFETCH(QString, preview);
    QFETCH(bool, utf8);
    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("hearback-999990-x.txt")));
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(copy) == copy.size());
    // Closing flushes the bytes to disk before the store reads the folder.
    file.close();
    const QList<RecoveryStore::Leftover> leftovers = RecoveryStore::leftovers(folder.path());
    QCOMPARE(leftovers.size(), 1);
    QCOMPARE(leftovers.first().preview, preview);
    QCOMPARE(leftovers.first().exactUtf8, utf8);
    const QStringList lines = LeftoverList::entryText(leftovers.first()).split(u'\n');
    QCOMPARE(lines.size(), 2);
    // The note about the encoding must be there exactly when the copy is not valid UTF-8.
    QCOMPARE(lines.at(0).contains(QStringLiteral(", nicht durchgehend UTF-8 – ")), !utf8);
    QCOMPARE(lines.at(1), QStringLiteral("„%1“").arg(preview));
}

QTEST_MAIN(TestLeftoverList)
#include "test_leftover_list.moc"
