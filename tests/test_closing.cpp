// Closing the main window never loses typed text: it asks when the text is unsaved, and only then.
#include <QTemporaryDir>
#include <QtTest>

#include "app/TranscriptEdit.h"
#include "app/UnsavedTextQuestion.h"
#include "support/Harness.h"

using Answer = UnsavedTextQuestion::Answer;
// Makes the enum known to Qt's meta-type system, by which QTest identifies the type of the answer
// column.
Q_DECLARE_METATYPE(Answer)

class ClosingTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void close_data();
    void close();
    void undoneEditsCountAsSaved();

private:
    std::unique_ptr<Harness> m_h;
    QTemporaryDir m_dir;
    int m_questions = 0;
};

// Runs before each row, so every close() starts with a new window and no questions counted. m_dir
// is kept across rows, and so are the files saved there.
void ClosingTest::init()
{
    m_h = std::make_unique<Harness>();
    m_h->window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_h->window.get()));
    m_questions = 0;
}

void ClosingTest::cleanup()
{
    m_h.reset();
}

// close() looks for the words typed, saved and cleared in the first column and acts on them in
// that order. Rows that expect no question still answer Cancel, so an unexpected question would
// also keep the window open. The test never creates the folder fehlt, which makes the save there
// fail.
void ClosingTest::close_data()
{
    QTest::addColumn<QString>("before"); // what happened to the text
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<QString>("saveTo"); // "" cancels the save dialog, "missing/" fails the save
    QTest::addColumn<int>("questions");
    QTest::addColumn<bool>("closes");

    QTest::addRow("empty at start") << "" << Answer::Cancel << "" << 0 << true;
    QTest::addRow("typed, saved") << "typed saved" << Answer::Cancel << "" << 0 << true;
    QTest::addRow("typed, then cleared") << "typed cleared" << Answer::Cancel << "" << 0 << true;
    QTest::addRow("typed, discard") << "typed" << Answer::Discard << "" << 1 << true;
    QTest::addRow("typed, cancel") << "typed" << Answer::Cancel << "" << 1 << false;
    QTest::addRow("typed, save") << "typed" << Answer::Save << "neu.txt" << 1 << true;
    QTest::addRow("typed, save cancelled") << "typed" << Answer::Save << "" << 1 << false;
    QTest::addRow("typed, save fails") << "typed" << Answer::Save << "fehlt/neu.txt" << 1 << false;
}

void ClosingTest::close()
{
    QFETCH(QString, before);
    QFETCH(Answer, answer);
    QFETCH(QString, saveTo);
    QFETCH(int, questions);
    QFETCH(bool, closes);
    Harness &h = *m_h;
    h.find<UnsavedTextQuestion>("unsavedTextQuestion")->answer = [this, answer] {
        ++m_questions;
        return answer;
    };
    if (before.contains(QLatin1String("typed"))) {
        h.transcript()->setFocus();
        QTest::keyClicks(h.transcript(), QStringLiteral("Guten Tag"));
    }
    if (before.contains(QLatin1String("saved"))) {
        h.answer("transcriptSaveChooser", m_dir.filePath(QStringLiteral("vorher.txt")));
        h.window->saveTranscript();
    }
    if (before.contains(QLatin1String("cleared")))
        h.window->clearTranscript();
    // Taken after the preparation, which may clear the text; closing must leave it as it is,
    // whatever the outcome.
    const QString textBefore = h.transcript()->toPlainText();
    // Set only now, since the preparation may have used the same chooser for vorher.txt.
    h.answer("transcriptSaveChooser",
             saveTo.isEmpty() ? std::optional<QString>() : std::optional<QString>(m_dir.filePath(saveTo)));

    QCOMPARE(h.window->close(), closes);
    QCOMPARE(m_questions, questions);
    QCOMPARE(h.window->isVisible(), !closes);
    QCOMPARE(h.transcript()->toPlainText(), textBefore);
    // Only a failed save shows a message; a cancelled one keeps the window open without any.
    if (saveTo == QLatin1String("fehlt/neu.txt")) {
        QCOMPARE(h.messages.size(), 1);
        QVERIFY2(h.messages.first().contains(QLatin1String("kann nicht erstellt werden")), qPrintable(h.messages.first()));
    } else {
        QVERIFY(h.messages.isEmpty());
    }
    // The bytes must match exactly, with no line break added at the end.
    if (saveTo == QLatin1String("neu.txt")) {
        QFile saved(m_dir.filePath(saveTo));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), QByteArray("Guten Tag"));
    }
}

// Types a letter and takes it back with Ctrl+Z. The prepared answer is Cancel, so the window can
// close only if the undone edit raises no question.
void ClosingTest::undoneEditsCountAsSaved()
{
    Harness &h = *m_h;
    h.find<UnsavedTextQuestion>("unsavedTextQuestion")->answer = [this] {
        ++m_questions;
        return Answer::Cancel;
    };
    h.transcript()->setFocus();
    QTest::keyClicks(h.transcript(), QStringLiteral("x"));
    QTest::keyClick(h.transcript(), Qt::Key_Z, Qt::ControlModifier);
    // Makes sure the undo took effect before the close is judged.
    QVERIFY(h.transcript()->toPlainText().isEmpty());
    QVERIFY(h.window->close());
    QCOMPARE(m_questions, 0);
}

// Supplies a main() with a QApplication, which widgets need. The .moc file is included because the
// Q_OBJECT class stands in a .cpp file.
QTEST_MAIN(ClosingTest)
#include "test_closing.moc"
