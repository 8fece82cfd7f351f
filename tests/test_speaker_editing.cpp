// Speaker turns in the transcript's own editor, the way the window uses them: a copy of the editor's cursor
// is changed and set back. What is typed before and after stays apart from the change in the undo history.
#include <QPlainTextEdit>
#include <QtTest>

#include "transcript/SpeakerTurns.h"

class SpeakerEditingTest : public QObject {
    Q_OBJECT
private slots:
    void typingAfterTheChangeIsAStepOfItsOwn_data();
    void typingAfterTheChangeIsAStepOfItsOwn();
};

void SpeakerEditingTest::typingAfterTheChangeIsAStepOfItsOwn_data()
{
    QTest::addColumn<bool>("speakerKey"); // or Enter with a mark at every paragraph
    QTest::addColumn<QString>("changed");
    QTest::addRow("speaker change") << true << "I: Wie geht es Ihnen? #00:00:12-3#\n\nB: ";
    QTest::addRow("Enter with a mark") << false << "I: Wie geht es Ihnen? #00:00:12-3#\n";
}

void SpeakerEditingTest::typingAfterTheChangeIsAStepOfItsOwn()
{
    QFETCH(bool, speakerKey);
    QFETCH(QString, changed);
    const QString typedBefore = QStringLiteral("I: Wie geht es Ihnen?");
    const QString typedAfter = QStringLiteral("Gut.");
    QPlainTextEdit editor;
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor, 30000));
    QTest::keyClicks(&editor, typedBefore);

    QTextCursor caret = editor.textCursor();
    if (speakerKey)
        changeSpeaker(caret, SpeakerList(), std::nullopt, 12300);
    else
        breakParagraphWithMark(caret, 12300);
    editor.setTextCursor(caret);
    QTest::keyClicks(&editor, typedAfter);
    QCOMPARE(editor.toPlainText(), changed + typedAfter);

    for (const QString &text : {changed, typedBefore}) {
        QTest::keyClick(&editor, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(editor.toPlainText(), text);
    }
    editor.redo();
    editor.redo();
    QCOMPARE(editor.toPlainText(), changed + typedAfter);
}

QTEST_MAIN(SpeakerEditingTest)
#include "test_speaker_editing.moc"
