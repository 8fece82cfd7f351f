// Speaker turns from the keyboard while typing: F2 for the next speaker, Strg+1 … Strg+9 for one of the list,
// and Enter closing each paragraph with a mark when asked; none of these keys types anything itself.
#include <QAction>
#include <QtTest>

#include "app/TranscriptEdit.h"
#include "support/Harness.h"

// Sends key presses to the transcript of a complete window and compares the plain text that comes
// out. init() gives each test and each data row a Harness of its own with the focus in the
// transcript, and cleanup() takes it down again, so no typed text or open medium carries over. A
// test that expects a mark first opens a medium and seeks, since the mark is made from the play
// position; without a medium the same keys start turns that have no mark.
class SpeakerKeysTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void keysStartTurnsClosedByThePlayPosition_data();
    void keysStartTurnsClosedByThePlayPosition();
    void withoutARecordingTurnsHaveNoMark();
    void selectedWordsAreKept_data();
    void selectedWordsAreKept();
    void aChangeIsOneUndoStep();
    void enterClosesParagraphsOnlyWhenAsked();
    void theMenuNamesTheListedSpeakers();

private:
    void type(const QString &text);
    std::unique_ptr<Harness> m_h;
};

// The window must be active before the transcript can hold the keyboard focus, hence the two waits
// in this order; running out of either fails the test.
void SpeakerKeysTest::init()
{
    m_h = std::make_unique<Harness>();
    m_h->window->show();
    QVERIFY(QTest::qWaitForWindowActive(m_h->window.get(), 30000));
    m_h->transcript()->setFocus();
    QTRY_VERIFY_WITH_TIMEOUT(m_h->transcript()->hasFocus(), 30000);
}

void SpeakerKeysTest::cleanup()
{
    m_h.reset();
}

void SpeakerKeysTest::type(const QString &text)
{
    QTest::keyClicks(m_h->transcript(), text);
}

void SpeakerKeysTest::keysStartTurnsClosedByThePlayPosition_data()
{
    QTest::addColumn<QList<QKeyCombination>>("keys");
    QTest::addColumn<QString>("expected");
    // After each key the new speaker says "Ja".
    QTest::addRow("F2 alternates") << QList<QKeyCombination>{Qt::Key_F2, Qt::Key_F2}
                                   << "I: Hallo #00:00:12-3#\n\nB: Ja #00:00:12-3#\n\nI: Ja";
    QTest::addRow("Strg+1 stays with the interviewer")
        << QList<QKeyCombination>{Qt::CTRL | Qt::Key_1} << "I: Hallo #00:00:12-3#\n\nI: Ja";
    QTest::addRow("Strg+2") << QList<QKeyCombination>{Qt::CTRL | Qt::Key_2} << "I: Hallo #00:00:12-3#\n\nB: Ja";
    // Not even the mark goes in, so the "Ja" typed next runs on directly after "Hallo".
    QTest::addRow("Strg+3 beyond the list does nothing")
        << QList<QKeyCombination>{Qt::CTRL | Qt::Key_3} << "I: HalloJa";
}

// Nothing plays after the seek, so the position stays at 12300 ms and both presses of F2 write the
// same mark: first behind the words of I, then behind those of B.
void SpeakerKeysTest::keysStartTurnsClosedByThePlayPosition()
{
    QFETCH(QList<QKeyCombination>, keys);
    QFETCH(QString, expected);
    Harness &h = *m_h;
    h.openMedium(QStringLiteral("/a/interview.wav"), 60'000);
    h.engine->seek(12'300); // the analysis of a missing file gives no profile: the play position stands
    type(QStringLiteral("I: Hallo"));
    for (const QKeyCombination key : keys) {
        QTest::keyClick(h.transcript(), key.key(), key.keyboardModifiers());
        type(QStringLiteral("Ja"));
    }
    QCOMPARE(h.transcript()->toPlainText(), expected);
    QCOMPARE(h.transcript()->textCursor().position(), expected.size());
    QVERIFY(h.messages.isEmpty());
}

void SpeakerKeysTest::withoutARecordingTurnsHaveNoMark()
{
    type(QStringLiteral("I: Hallo"));
    QTest::keyClick(m_h->transcript(), Qt::Key_F2);
    type(QStringLiteral("Ja"));
    QCOMPARE(m_h->transcript()->toPlainText(), QStringLiteral("I: Hallo\n\nB: Ja"));
    QVERIFY(m_h->messages.isEmpty());
}

void SpeakerKeysTest::selectedWordsAreKept_data()
{
    QTest::addColumn<QKeyCombination>("key");
    QTest::addRow("F2") << QKeyCombination(Qt::Key_F2);
    QTest::addRow("Strg+2") << QKeyCombination(Qt::CTRL | Qt::Key_2);
    QTest::addRow("Strg+J") << QKeyCombination(Qt::CTRL | Qt::Key_J);
}

// A word a search has just found stays selected: the keys that add a turn or a mark go in at the caret.
void SpeakerKeysTest::selectedWordsAreKept()
{
    QFETCH(QKeyCombination, key);
    Harness &h = *m_h;
    h.openMedium(QStringLiteral("/a/interview.wav"), 60'000);
    h.engine->seek(12'300);
    type(QStringLiteral("I: Hallo Welt"));
    QTextCursor found(h.transcript()->document());
    found.setPosition(3);
    found.setPosition(8, QTextCursor::KeepAnchor); // "Hallo", the caret at its end
    h.transcript()->setTextCursor(found);
    QTest::keyClick(h.transcript(), key.key(), key.keyboardModifiers());
    // The three keys add different text, so only what they share is checked: both words survive
    // and the mark is there. A key that replaced the selection would lose "Hallo".
    const QString text = h.transcript()->toPlainText();
    QVERIFY2(text.startsWith(QStringLiteral("I: Hallo")) && text.contains(QStringLiteral("Welt")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("#00:00:12-3#")), qPrintable(text));
}

void SpeakerKeysTest::aChangeIsOneUndoStep()
{
    type(QStringLiteral("I: Hallo"));
    QTest::keyClick(m_h->transcript(), Qt::Key_F2);
    type(QStringLiteral("Ja"));
    // The first undo takes back only the typed "Ja", the second the line breaks and "B: "
    // together: F2 is a single step, and the typing after it does not merge into it.
    m_h->transcript()->undo();
    QCOMPARE(m_h->transcript()->toPlainText(), QStringLiteral("I: Hallo\n\nB: "));
    m_h->transcript()->undo();
    QCOMPARE(m_h->transcript()->toPlainText(), QStringLiteral("I: Hallo"));
}

void SpeakerKeysTest::enterClosesParagraphsOnlyWhenAsked()
{
    Harness &h = *m_h;
    h.openMedium(QStringLiteral("/a/interview.wav"), 60'000);
    h.engine->seek(5'000);
    QAction *option = h.action("markEveryParagraphAction");
    QVERIFY(!option->isChecked()); // off at first start
    // With the option off, "Eins" gets a bare line break. With it on, "Zwei" gets the mark of 5000
    // ms and a break, and the second Return adds just a break because its paragraph is empty. Off
    // again, "Drei" ends without a mark.
    type(QStringLiteral("Eins"));
    QTest::keyClick(h.transcript(), Qt::Key_Return);
    option->setChecked(true);
    type(QStringLiteral("Zwei"));
    QTest::keyClick(h.transcript(), Qt::Key_Return);
    QTest::keyClick(h.transcript(), Qt::Key_Return); // an empty paragraph gets no mark
    option->setChecked(false);
    type(QStringLiteral("Drei"));
    QTest::keyClick(h.transcript(), Qt::Key_Return);
    QCOMPARE(h.transcript()->toPlainText(), QStringLiteral("Eins\nZwei #00:00:05-0#\n\nDrei\n"));
}

void SpeakerKeysTest::theMenuNamesTheListedSpeakers()
{
    m_h->window->setSpeakers(SpeakerList(QStringList{"I:", "B1:", "B2:"}));
    QCOMPARE(m_h->action("speakerAction2")->text(), QStringLiteral("Sprecher 2: B1:"));
    QVERIFY(m_h->action("speakerAction3")->isVisible());
    QVERIFY(!m_h->action("speakerAction4")->isVisible());
    QCOMPARE(m_h->action("changeSpeakerAction")->shortcut(), QKeySequence(Qt::Key_F2));
}

QTEST_MAIN(SpeakerKeysTest)
#include "test_speaker_keys.moc"
