// Second keys of one's own for the commands that work while typing: the table in "Tastenkürzel…", what it
// refuses and why, what it keeps between runs, and that a second key does the command without typing,
// while the fixed keys stay as they were.
#include <QDialogButtonBox>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

#include "app/InputCommands.h"
#include "app/KeyBindingDialog.h"
#include "app/Settings.h"
#include "app/TranscriptEdit.h"
#include "support/Harness.h"

namespace {

// Looks the object up afresh on each call, because some tests replace the harness. Don't keep the
// pointer beyond the harness it came from.
InputCommands *inputOf(const Harness &h)
{
    return h.find<InputCommands>("inputCommands");
}

// Relies on the command opening the dialog without blocking: trigger() has to return while the
// dialog is still open. The lookup takes the first child of that name, so an earlier dialog must
// be gone before this is called again. Q_ASSERT checks the result only in builds with assertions
// on.
KeyBindingDialog *openKeyDialog(const Harness &h)
{
    h.action("keyBindingsAction")->trigger();
    auto *dialog = h.window->findChild<KeyBindingDialog *>(QStringLiteral("keyBindingDialog"));
    Q_ASSERT(dialog);
    return dialog;
}

// Splits the combination into key and modifiers, as QTest::keyClick takes them apart.
void press(QWidget *widget, QKeyCombination key)
{
    QTest::keyClick(widget, key.key(), key.keyboardModifiers());
}

} // namespace

// The tests work at three depths: refusedKeysAreNamed() asks a KeyBindings object directly, others
// drive the dialog's editors, and the rest press keys in the text area and read the fake engine's
// calls. Those that need a second key in force set it through the real dialog with setSecondKey(),
// so they also depend on its OK button working.
class KeyBindingsTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void tableShowsTheFixedKeys();
    void refusedKeysAreNamed_data();
    void refusedKeysAreNamed();
    void secondKeyStepsWithoutTyping();
    void fixedKeysKeepTheirBehaviour_data();
    void fixedKeysKeepTheirBehaviour();
    void secondKeyRunsTheMenuCommand();
    void refusedKeyInTheDialogKeepsTheOld();
    void keptBetweenRunsAndReset();
    void cancelKeepsTheKeysInForce();
    void handEditedKeysThatTypingNeedsAreNotTaken();

private:
    void setSecondKey(TypingCommand command, QKeyCombination key);
    // Made anew for each test by init(). The tests about settings that outlast a run drop it and
    // build another on the same configuration folder.
    std::unique_ptr<Harness> m_h;
};

// Waits for an active window, since the tests send keys and check keyboard focus, which needs
// activation.
void KeyBindingsTest::init()
{
    m_h = std::make_unique<Harness>();
    m_h->window->show();
    QVERIFY(QTest::qWaitForWindowActive(m_h->window.get(), 30000));
}

void KeyBindingsTest::cleanup()
{
    // Does nothing if a test has already dropped its harness, as keptBetweenRunsAndReset() does at
    // its end.
    m_h.reset();
}

// Goes the user's way: open the dialog, press the key in the command's editor, confirm with OK,
// return to the text. A failed check returns from this helper only, so the calling test would go
// on without the key.
void KeyBindingsTest::setSecondKey(TypingCommand command, QKeyCombination key)
{
    KeyBindingDialog *dialog = openKeyDialog(*m_h);
    press(dialog->editorOf(command), key);
    // A refused key would leave the editor's former content, so this stops before OK confirms the
    // wrong one.
    QCOMPARE(dialog->editorOf(command)->keySequence(), QKeySequence(key));
    dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    // Waits until the dialog object is gone, not just hidden; otherwise the next openKeyDialog()
    // could find this old one.
    QTRY_VERIFY_WITH_TIMEOUT(!m_h->window->findChild<KeyBindingDialog *>(), 30000);
    // Back at the text, as the user is once the dialog is gone (offscreen, the window is not given back
    // the activation by itself).
    m_h->window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_h->window.get(), 30000));
    m_h->transcript()->setFocus();
    QTRY_VERIFY_WITH_TIMEOUT(m_h->transcript()->hasFocus(), 30000);
}

// Column 0 holds the command's name and column 1 its fixed key. The rows are addressed by number,
// so a change in the order of the first three commands has to be followed here.
void KeyBindingsTest::tableShowsTheFixedKeys()
{
    KeyBindingDialog *dialog = openKeyDialog(*m_h);
    auto *table = dialog->findChild<QTableWidget *>(QStringLiteral("keyTable"));
    QCOMPARE(table->rowCount(), int(typingCommands().size()));
    QCOMPARE(table->item(0, 0)->text(), QStringLiteral("Loop vorwärts"));
    QCOMPARE(table->item(0, 1)->text(), QKeySequence(Qt::CTRL | Qt::Key_Space).toString(QKeySequence::NativeText));
    QCOMPARE(table->item(1, 1)->text(), QKeySequence(Qt::SHIFT | Qt::Key_Space).toString(QKeySequence::NativeText));
    QCOMPARE(table->item(2, 0)->text(), QStringLiteral("Pause / Weiter"));
    // The fixed keys cannot be edited; every second key is empty at first start.
    QCOMPARE(table->editTriggers(), QAbstractItemView::NoEditTriggers);
    for (const TypingCommandInfo &info : typingCommands())
        QVERIFY(dialog->editorOf(info.command)->keySequence().isEmpty());
}

void KeyBindingsTest::refusedKeysAreNamed_data()
{
    QTest::addColumn<QKeyCombination>("key");
    QTest::addColumn<QString>("refusal"); // empty: taken
    // The part of the message shared by the keys that writing needs. The column holds only a
    // fragment, which the test looks for inside the full refusal.
    const QString typing = QStringLiteral("braucht das Schreiben im Textfeld");
    QTest::newRow("a letter") << QKeyCombination(Qt::Key_A) << typing;
    QTest::newRow("Shift+letter") << QKeyCombination(Qt::SHIFT, Qt::Key_A) << typing;
    QTest::newRow("an umlaut") << QKeyCombination(Qt::Key_Adiaeresis) << typing;
    QTest::newRow("a digit") << QKeyCombination(Qt::Key_5) << typing;
    QTest::newRow("Space") << QKeyCombination(Qt::Key_Space) << typing;
    QTest::newRow("Enter") << QKeyCombination(Qt::Key_Return) << typing;
    QTest::newRow("Backspace") << QKeyCombination(Qt::Key_Backspace) << typing;
    QTest::newRow("Tab") << QKeyCombination(Qt::Key_Tab) << typing;
    QTest::newRow("a cursor key") << QKeyCombination(Qt::Key_Left) << typing;
    QTest::newRow("a word to the left") << QKeyCombination(Qt::CTRL, Qt::Key_Left) << typing;
    QTest::newRow("copy") << QKeyCombination(Qt::CTRL, Qt::Key_C) << typing;
    // Ctrl+Alt stands for AltGr here, with which a German keyboard types characters such as @.
    QTest::newRow("AltGr+Q, the @") << QKeyCombination(Qt::CTRL | Qt::ALT, Qt::Key_Q) << typing;
    QTest::newRow("the fixed key of pause") << QKeyCombination(Qt::Key_Escape) << QStringLiteral("„Pause / Weiter“");
    QTest::newRow("the fixed key of speaker change") << QKeyCombination(Qt::Key_F2) << QStringLiteral("„Sprecherwechsel“");
    QTest::newRow("a menu's key") << QKeyCombination(Qt::CTRL, Qt::Key_S) << QStringLiteral("„Speichern“");
    // Gives only the wording before the name, so the row does not depend on what the speaker is
    // called.
    QTest::newRow("a speaker's key") << QKeyCombination(Qt::CTRL, Qt::Key_3) << QStringLiteral("ist schon die Taste von");
    QTest::newRow("a menu title") << QKeyCombination(Qt::ALT, Qt::Key_D) << QStringLiteral("„Menü Datei“");
    QTest::newRow("a button's letter") << QKeyCombination(Qt::ALT, Qt::Key_L) << QStringLiteral("„Loop -->“");
    // Works only because the test gives F9 to Slower before it asks.
    QTest::newRow("another command's second key") << QKeyCombination(Qt::Key_F9) << QStringLiteral("zweite Taste von „Langsamer“");
    // The rows from here on are keys that must be accepted, among them a letter with Ctrl+Shift.
    QTest::newRow("F5") << QKeyCombination(Qt::Key_F5) << QString();
    QTest::newRow("Alt+F6") << QKeyCombination(Qt::ALT, Qt::Key_F6) << QString();
    QTest::newRow("Ctrl+Shift+K") << QKeyCombination(Qt::CTRL | Qt::SHIFT, Qt::Key_K) << QString();
    QTest::newRow("Pause key") << QKeyCombination(Qt::Key_Pause) << QString();
}

void KeyBindingsTest::refusedKeysAreNamed()
{
    QFETCH(QKeyCombination, key);
    QFETCH(QString, refusal);
    // A table of its own, so the harness's bindings stay untouched. Only the keys already in use
    // come from the running window, which is how menu titles and button letters get into the
    // answer.
    KeyBindings bindings;
    bindings.setSecondKey(TypingCommand::Slower, QKeySequence(Qt::Key_F9));
    const std::optional<QString> refused =
        bindings.refusal(TypingCommand::StepForward, QKeySequence(key), inputOf(*m_h)->usedKeys());
    // The optional has no value when the key may be taken; otherwise it holds the message.
    if (refusal.isEmpty()) {
        QVERIFY2(!refused, qPrintable(refused.value_or(QString())));
    } else {
        QVERIFY(refused);
        QVERIFY2(refused->contains(refusal), qPrintable(*refused));
        // The message must open with the refused key in quotation marks, spelled as the platform
        // shows it.
        QVERIFY2(refused->startsWith(QStringLiteral("„") + QKeySequence(key).toString(QKeySequence::NativeText) + QStringLiteral("“")),
                 qPrintable(*refused));
    }
}

// Steps are 4000 long: F5 twice goes from 0 to 4000 and 8000, and Alt+F5 goes back to 4000, each
// with a seek and a play. The text ends as "abc", so the three presses typed nothing and the area
// kept the focus for the "c".
void KeyBindingsTest::secondKeyStepsWithoutTyping()
{
    Harness &h = *m_h;
    setSecondKey(TypingCommand::StepForward, QKeyCombination(Qt::Key_F5));
    setSecondKey(TypingCommand::StepBack, QKeyCombination(Qt::ALT, Qt::Key_F5));
    h.openMedium(QStringLiteral("/a/b.wav"), 60000);
    h.transcript()->setFocus();
    QTest::keyClicks(h.transcript(), QStringLiteral("ab"));
    QTest::keyClick(h.transcript(), Qt::Key_F5);
    QTest::keyClick(h.transcript(), Qt::Key_F5);
    QTest::keyClick(h.transcript(), Qt::Key_F5, Qt::AltModifier);
    QTest::keyClicks(h.transcript(), QStringLiteral("c"));
    QCOMPARE(h.engine->calls, (QStringList{"seek 4000", "play", "seek 8000", "play", "seek 4000", "play"}));
    QCOMPARE(h.panel(1), QStringLiteral("4 Loop"));
    QCOMPARE(h.transcript()->toPlainText(), QStringLiteral("abc"));
    QVERIFY(h.messages.isEmpty());
}

void KeyBindingsTest::fixedKeysKeepTheirBehaviour_data()
{
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QStringList>("calls");
    QTest::addRow("Ctrl+Space") << int(Qt::ControlModifier) << QStringList{"seek 4000", "play"};
    // The position is still 0, so a step back has nowhere to go: it seeks to 0 and plays from
    // there.
    QTest::addRow("Shift+Space") << int(Qt::ShiftModifier) << QStringList{"seek 0", "play"};
}

void KeyBindingsTest::fixedKeysKeepTheirBehaviour()
{
    QFETCH(int, modifiers);
    QFETCH(QStringList, calls);
    Harness &h = *m_h;
    // Both step commands get a second key first, to show that this does not displace their fixed
    // keys. Unlike a second key, a fixed one runs the command and still types its space.
    setSecondKey(TypingCommand::StepForward, QKeyCombination(Qt::Key_F5));
    setSecondKey(TypingCommand::StepBack, QKeyCombination(Qt::Key_F6));
    h.openMedium(QStringLiteral("/a/b.wav"), 60000);
    h.transcript()->setFocus();
    QTest::keyClicks(h.transcript(), QStringLiteral("ab"));
    QTest::keyClick(h.transcript(), Qt::Key_Space, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(h.engine->calls, calls);
    QCOMPARE(h.transcript()->toPlainText(), QStringLiteral("ab ")); // still typed, as specified
}

// F8 starts playback and then pauses it, while Ctrl+F8 counts as a different key and inserts a
// time mark. The fake engine is never advanced, so the mark reads zero, and inserting it adds no
// engine call after "pause".
void KeyBindingsTest::secondKeyRunsTheMenuCommand()
{
    Harness &h = *m_h;
    setSecondKey(TypingCommand::PauseResume, QKeyCombination(Qt::Key_F8));
    setSecondKey(TypingCommand::InsertTimeMark, QKeyCombination(Qt::CTRL, Qt::Key_F8));
    h.openMedium(QStringLiteral("/a/b.wav"), 60000);
    h.transcript()->setFocus();
    QTest::keyClick(h.transcript(), Qt::Key_F8);
    QCOMPARE(h.player()->mode(), Player::Mode::Playing);
    QTest::keyClick(h.transcript(), Qt::Key_F8);
    QCOMPARE(h.player()->mode(), Player::Mode::Paused);
    QTest::keyClick(h.transcript(), Qt::Key_F8, Qt::ControlModifier);
    QCOMPARE(h.transcript()->toPlainText(), QStringLiteral("#00:00:00-0# "));
    QCOMPARE(h.engine->calls, (QStringList{"seek 0", "play", "pause"}));
}

// Everything happens in one open dialog that is never confirmed, so the refusals must take account
// of keys entered in it a moment ago, not only of those in force.
void KeyBindingsTest::refusedKeyInTheDialogKeepsTheOld()
{
    KeyBindingDialog *dialog = openKeyDialog(*m_h);
    QKeySequenceEdit *editor = dialog->editorOf(TypingCommand::StepForward);
    press(editor, QKeyCombination(Qt::Key_F5));
    press(editor, QKeyCombination(Qt::CTRL, Qt::Key_S));
    QCOMPARE(editor->keySequence(), QKeySequence(Qt::Key_F5));
    auto *refusal = dialog->findChild<QLabel *>(QStringLiteral("keyRefusal"));
    QVERIFY2(refusal->text().contains(QStringLiteral("„Speichern“")), qPrintable(refusal->text()));
    // The same key for a second command is refused by the first one's name.
    press(dialog->editorOf(TypingCommand::Faster), QKeyCombination(Qt::Key_F5));
    // F5 so far belongs to StepForward only in this dialog, yet it is refused for Faster, whose
    // editor goes back to empty.
    QVERIFY(dialog->editorOf(TypingCommand::Faster)->keySequence().isEmpty());
    QVERIFY2(refusal->text().contains(QStringLiteral("zweite Taste von „Loop vorwärts“")), qPrintable(refusal->text()));
    // A key that is taken clears the message.
    press(dialog->editorOf(TypingCommand::Faster), QKeyCombination(Qt::Key_F7));
    QVERIFY(refusal->text().isEmpty());
    QCOMPARE(dialog->bindings().secondKey(TypingCommand::Faster), QKeySequence(Qt::Key_F7));
    // The editor's clear button takes the key away.
    dialog->editorOf(TypingCommand::Faster)->clear();
    // Clearing the editor must also reach the dialog's bindings, since F7 was recorded there just
    // before.
    QCOMPARE(dialog->bindings().secondKey(TypingCommand::Faster), QKeySequence());
    dialog->reject();
}

void KeyBindingsTest::keptBetweenRunsAndReset()
{
    setSecondKey(TypingCommand::StepForward, QKeyCombination(Qt::Key_F5));
    setSecondKey(TypingCommand::ChangeSpeaker, QKeyCombination(Qt::SHIFT, Qt::Key_F2));
    const QString configHome = m_h->configHome;
    // Taken out of the harness before that is destroyed, so that the configuration folder outlives
    // it and the next harness can start on the same settings.
    auto ownFolder = std::move(m_h->ownConfigHome);
    // Dropped first on purpose: assigning straight away would build the new harness while the old
    // one still exists, and the two would share one configuration.
    m_h.reset();
    m_h = std::make_unique<Harness>(configHome);
    const KeyBindings &kept = inputOf(*m_h)->keyBindings();
    QCOMPARE(kept.secondKey(TypingCommand::StepForward), QKeySequence(Qt::Key_F5));
    QCOMPARE(kept.secondKey(TypingCommand::ChangeSpeaker), QKeySequence(Qt::SHIFT | Qt::Key_F2));
    QCOMPARE(kept.secondKey(TypingCommand::StepBack), QKeySequence());

    KeyBindingDialog *dialog = openKeyDialog(*m_h);
    QCOMPARE(dialog->editorOf(TypingCommand::StepForward)->keySequence(), QKeySequence(Qt::Key_F5));
    dialog->findChild<QPushButton *>(QStringLiteral("resetKeysButton"))->click();
    QVERIFY(dialog->editorOf(TypingCommand::StepForward)->keySequence().isEmpty());
    // The reset button has only emptied the editors; accepting the dialog makes that count. The
    // third harness then shows that the empty keys were stored too.
    dialog->accept();
    m_h.reset();
    m_h = std::make_unique<Harness>(configHome);
    for (const TypingCommandInfo &info : typingCommands())
        QVERIFY(inputOf(*m_h)->keyBindings().secondKey(info.command).isEmpty());
    // Must come before the function ends: the local ownFolder goes out of scope there, while
    // cleanup() would drop the harness only afterwards.
    m_h.reset();
}

// F6 replaces F5 in the editor only. Rejecting the dialog discards it, and the bindings in use
// still hold F5.
void KeyBindingsTest::cancelKeepsTheKeysInForce()
{
    setSecondKey(TypingCommand::StepForward, QKeyCombination(Qt::Key_F5));
    KeyBindingDialog *dialog = openKeyDialog(*m_h);
    press(dialog->editorOf(TypingCommand::StepForward), QKeyCombination(Qt::Key_F6));
    dialog->reject();
    QCOMPARE(inputOf(*m_h)->keyBindings().secondKey(TypingCommand::StepForward), QKeySequence(Qt::Key_F5));
}

void KeyBindingsTest::handEditedKeysThatTypingNeedsAreNotTaken()
{
    const QString configHome = m_h->configHome;
    auto ownFolder = std::move(m_h->ownConfigHome);
    // The first run has to be over before its settings file is edited, as it would be for a user
    // editing by hand.
    m_h.reset();
    {
        // The inner block destroys this object before the next harness reads the same file.
        Settings edited(configHome + QStringLiteral("/hearback/hearback.conf"));
        edited.setSecondKey(QStringLiteral("stepForward"), QStringLiteral("A"));
        // Ctrl+Space is already the fixed key of the step forward, so it cannot be a second key
        // for the step back. The "A" above is needed for typing, and F7 below is a valid entry.
        edited.setSecondKey(QStringLiteral("stepBack"), QStringLiteral("Ctrl+Space"));
        edited.setSecondKey(QStringLiteral("faster"), QStringLiteral("F7"));
    }
    m_h = std::make_unique<Harness>(configHome);
    const KeyBindings &kept = inputOf(*m_h)->keyBindings();
    QCOMPARE(kept.secondKey(TypingCommand::StepForward), QKeySequence());
    QCOMPARE(kept.secondKey(TypingCommand::StepBack), QKeySequence());
    // One valid entry survives next to two that are dropped, so a bad key does not cost the user
    // the others.
    QCOMPARE(kept.secondKey(TypingCommand::Faster), QKeySequence(Qt::Key_F7));
    // An "a" is still an "a".
    m_h->window->show();
    QVERIFY(QTest::qWaitForWindowActive(m_h->window.get(), 30000));
    m_h->transcript()->setFocus();
    QTest::keyClicks(m_h->transcript(), QStringLiteral("aa"));
    QCOMPARE(m_h->transcript()->toPlainText(), QStringLiteral("aa"));
    // Had "A" been taken as a second key, typing would have stepped the loop and left calls here.
    QVERIFY(m_h->engine->calls.isEmpty());
    // Dropped while ownFolder still exists, as in keptBetweenRunsAndReset().
    m_h.reset();
}

QTEST_MAIN(KeyBindingsTest)
#include "test_key_bindings.moc"
