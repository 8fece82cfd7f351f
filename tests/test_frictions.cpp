// What costs a transcriber keys without need: a menu closed with Esc keeps the keyboard, the unsaved-text
// question is worded for another occasion and has no keys of its own, the first focus cannot be seen.
#include <QApplication>
#include <QCheckBox>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "app/TranscriptEdit.h"
#include "app/UnsavedTextQuestion.h"
#include "support/Harness.h"

using Occasion = UnsavedTextQuestion::Occasion;
// The data table keeps each Occasion in a typed column, so Qt's meta-type system has to know the
// enum before addColumn and QFETCH can carry it.
Q_DECLARE_METATYPE(Occasion)

class FrictionsTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs a slot ending in _data first, then calls the slot of the same name once for
    // each row it added.
    void menuClosedWithEscGivesTheKeyboardBack_data();
    void menuClosedWithEscGivesTheKeyboardBack();
    void unsavedTextQuestion_data();
    void unsavedTextQuestion();
    void loadingAnotherTextAsksForThat();
    void firstFocusIsShown();
};

void FrictionsTest::menuClosedWithEscGivesTheKeyboardBack_data()
{
    QTest::addColumn<QString>("menu");
    QTest::addColumn<bool>("fromTheText"); // else from the check box, where the window starts
    QTest::addRow("Text, from the text") << "textMenu" << true;
    QTest::addRow("Wiedergabe, from the text") << "playbackMenu" << true;
    QTest::addRow("Datei, at start") << "fileMenu" << false;
}

// Opens a menu from the menu bar, closes it with Esc and expects the focus in the transcript, even
// in the row that never focused it beforehand.
void FrictionsTest::menuClosedWithEscGivesTheKeyboardBack()
{
    QFETCH(QString, menu);
    QFETCH(bool, fromTheText);
    Harness h;
    h.window->show();
    QVERIFY(QTest::qWaitForWindowActive(h.window.get(), 30000));
    if (fromTheText)
        h.transcript()->setFocus();
    // The temporary Latin-1 bytes live until the end of this statement, long enough for the lookup
    // by object name.
    auto *popup = h.find<QMenu>(menu.toLatin1().constData());
    h.window->menuBar()->setActiveAction(popup->menuAction());
    QTRY_VERIFY_WITH_TIMEOUT(popup->isVisible(), 30000);
    QTest::keyClick(popup, Qt::Key_Escape);
    // The window's own focus: the offscreen platform leaves the closed menu its active window.
    QTRY_COMPARE_WITH_TIMEOUT(h.window->focusWidget(), static_cast<QWidget *>(h.transcript()), 30000);
    QVERIFY(!popup->isVisible());
    // The keys go to whichever widget holds the focus, not straight to the transcript, so a focus
    // left elsewhere shows up as missing text in the next comparison.
    QTest::keyClicks(h.window->focusWidget(), QStringLiteral("ja"));
    QCOMPARE(h.transcript()->toPlainText(), QStringLiteral("ja"));
}

void FrictionsTest::unsavedTextQuestion_data()
{
    QTest::addColumn<Occasion>("occasion");
    QTest::addColumn<QString>("ending");
    QTest::addRow("quitting") << Occasion::Quitting << "bevor Hearback beendet wird?";
    QTest::addRow("loading another") << Occasion::LoadingAnother << "bevor ein anderer Text ihn im Textfeld ersetzt?";
}

void FrictionsTest::unsavedTextQuestion()
{
    QFETCH(Occasion, occasion);
    QFETCH(QString, ending);
    const std::unique_ptr<QMessageBox> box = UnsavedTextQuestion::makeBox(nullptr, occasion);
    QVERIFY2(box->text().endsWith(ending), qPrintable(box->text()));
    // The ampersand marks the letter that works with Alt, here Alt+S. Cancel has none, as Esc
    // already reaches it.
    QCOMPARE(box->button(QMessageBox::Save)->text(), QStringLiteral("&Speichern"));
    QCOMPARE(box->button(QMessageBox::Discard)->text(), QStringLiteral("&Verwerfen"));
    QCOMPARE(box->button(QMessageBox::Cancel)->text(), QStringLiteral("Abbrechen"));
    QCOMPARE(box->defaultButton(), box->button(QMessageBox::Save));
    QCOMPARE(box->escapeButton(), static_cast<QAbstractButton *>(box->button(QMessageBox::Cancel)));
}

void FrictionsTest::loadingAnotherTextAsksForThat()
{
    // Declared before the harness and so destroyed after it: the directory and its file outlast
    // the window that opens them.
    QTemporaryDir dir;
    const QString other = dir.filePath(QStringLiteral("anderer.txt"));
    QFile file(other);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("B: anderer Text\n") > 0);
    file.close();
    Harness h;
    h.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(h.window.get(), 30000));
    h.transcript()->setFocus();
    // Typed text that no file holds is what makes the window ask before replacing it.
    QTest::keyClicks(h.transcript(), QStringLiteral("getippt"));
    auto *question = h.find<UnsavedTextQuestion>("unsavedTextQuestion");
    int asked = 0;
    // Answers in the user's place and counts the calls. Cancel must leave the typed text standing,
    // both on loading and on closing.
    question->answer = [&asked] {
        ++asked;
        return UnsavedTextQuestion::Answer::Cancel;
    };
    h.window->openFiles(std::nullopt, other);
    QCOMPARE(asked, 1);
    QCOMPARE(question->lastOccasion, Occasion::LoadingAnother);
    QCOMPARE(h.transcript()->toPlainText(), QStringLiteral("getippt"));
    // close() returns false when the window refuses to close. This asks a second time, which is
    // why the count of 1 is compared earlier.
    QVERIFY(!h.window->close());
    QCOMPARE(question->lastOccasion, Occasion::Quitting);
}

void FrictionsTest::firstFocusIsShown()
{
    Harness h;
    h.window->show();
    QVERIFY(QTest::qWaitForWindowActive(h.window.get(), 30000));
    // QApplication::focusWidget() is null while no window of the application is active, so the
    // test waits for activation and not just for exposure.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(h.loopCheck()));
    // Styles draw the focus frame only for a focus the keyboard moved.
    QTRY_VERIFY_WITH_TIMEOUT(h.window->testAttribute(Qt::WA_KeyboardFocusChange), 30000);
}

QTEST_MAIN(FrictionsTest)
#include "test_frictions.moc"
