// Every command that reads or changes the whole text, given while a transcript of 60 MB is still being
// read or going in: it acts on all of it, with what was typed meanwhile, and nothing is lost or doubled.
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <functional>

#include "app/DraftRecognition.h"
#include "app/FailureDisplay.h"
#include "app/RecoveryPrompt.h"
#include "app/TranscriptEdit.h"
#include "app/UnsavedTextQuestion.h"
#include "support/FakeWorker.h"
#include "support/FileBytes.h"
#include "support/Harness.h"
#include "support/Typing.h"
#include "transcript/DraftImport.h"
#include "transcript/GradualLoad.h"
#include "transcript/RecoveryStore.h"

namespace {
const QString rescuedText = QStringLiteral("Gerettet nach dem Absturz.");
const QString smallTranscript = QStringLiteral("Eine kurze Abschrift.");

// A row's world: the window, its transcript (a copy of the large one), and a folder for other files.
struct Scene {
    Harness &h;
    QString transcript;
    QString folder;
    int questions = 0; // "Ungespeicherter Text" asked
};

// The command, while the transcript goes in.
using Act = std::function<void(Scene &)>;
// The text it leaves, from the whole text with what was typed meanwhile.
using Result = std::function<QString(const QString &whole)>;
// What else must hold afterwards.
using Check = std::function<void(Scene &, const QString &whole)>;

// A command's state before it is given: the file still being read, or its text partly in.
enum class Phase { Reading, GoingIn };
} // namespace

Q_DECLARE_METATYPE(Act)
Q_DECLARE_METATYPE(Result)
Q_DECLARE_METATYPE(Check)
Q_DECLARE_METATYPE(Phase)

class TextIntakeTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void commandsTakeTheWholeText_data();
    void commandsTakeTheWholeText();

private:
    QTemporaryDir m_dir;
    QString m_large;     // the transcript of 60 MB
    QString m_largeText; // its text as the text area holds it
};

void TextIntakeTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_large = m_dir.filePath(QStringLiteral("gross.txt"));
    QByteArray bytes;
    constexpr qsizetype size = 60 * 1024 * 1024;
    bytes.reserve(size + 100);
    for (int line = 0; bytes.size() < size; ++line)
        bytes += "Zeile " + QByteArray::number(line) + ", das haben wir damals anders gemacht, sagte sie.\r\n";
    bytes += "Ende.";
    QVERIFY(write(m_large, bytes));
    m_largeText = QString::fromLatin1(bytes).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

void TextIntakeTest::commandsTakeTheWholeText_data()
{
    QTest::addColumn<Phase>("phase");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<Act>("act");
    QTest::addColumn<Result>("result");
    QTest::addColumn<bool>("modified");
    QTest::addColumn<bool>("undoGivesWhole"); // one undo step takes the command back
    QTest::addColumn<Check>("check");

    const Result unchanged = [](const QString &whole) { return whole; };
    const auto fixed = [](const QString &text) { return Result([text](const QString &) { return text; }); };
    const auto appended = [](const QString &tail) { return Result([tail](const QString &whole) { return whole + tail; }); };
    const Check nothing = [](Scene &, const QString &) {};

    const Act load = [](Scene &s) {
        const QString small = s.folder + QStringLiteral("/klein.txt");
        QVERIFY(write(small, smallTranscript.toLatin1()));
        s.h.answer("transcriptOpenChooser", small);
        s.h.action("loadTranscriptAction")->trigger();
    };
    const Check loadedSmall = [](Scene &s, const QString &) {
        QCOMPARE(s.h.find<TranscriptSession>("transcriptSession")->path(), s.folder + QStringLiteral("/klein.txt"));
    };
    QTest::addRow("Laden, while the file is read") << Phase::Reading << QString() << load << fixed(smallTranscript)
                                                   << false << true << loadedSmall;
    QTest::addRow("Laden, typed meanwhile") << Phase::GoingIn << QStringLiteral(" neu") << load
                                            << fixed(smallTranscript) << false << true << loadedSmall;

    QTest::addRow("Textfeld leeren") << Phase::GoingIn << QString()
                                     << Act([](Scene &s) { s.h.action("clearTranscriptAction")->trigger(); })
                                     << fixed(QString()) << false << true
                                     << Check([](Scene &s, const QString &) {
                                            QVERIFY(s.h.find<TranscriptSession>("transcriptSession")->path().isEmpty());
                                        });

    const QString draft = m_dir.filePath(QStringLiteral("entwurf.srt"));
    QVERIFY(write(draft, "1\r\n00:00:01,000 --> 00:00:02,500\r\nGuten Tag.\r\n\r\n"
                         "2\r\n00:00:03,000 --> 00:00:04,000\r\nWillkommen.\r\n"));
    const QString draftText = importDraftFileAs(draft, DraftShape::Turns).text;
    QTest::addRow("Entwurf importieren") << Phase::GoingIn << QStringLiteral(" neu") << Act([draft](Scene &s) {
        s.h.answer("draftChooser", draft);
        s.h.action("importDraftAction")->trigger();
    }) << fixed(draftText) << true << true << nothing;

    // Strg+S: the transcript's own file, which the dialog proposes, gets all of it, with what was typed.
    const Act save = [](Scene &s) {
        s.h.answer("transcriptSaveChooser", s.transcript);
        QTest::keyClick(s.h.transcript(), Qt::Key_S, Qt::ControlModifier);
    };
    const Check savedWhole = [](Scene &s, const QString &whole) {
        QCOMPARE(contents(s.transcript), QString(whole).replace(u'\n', QStringLiteral("\r\n")).toLatin1());
    };
    QTest::addRow("Speichern, while the file is read") << Phase::Reading << QString() << save << unchanged << false
                                                       << false << savedWhole;
    QTest::addRow("Speichern, typed meanwhile") << Phase::GoingIn << QStringLiteral(" neu") << save << unchanged
                                                << false << false << savedWhole;

    // Closing asks about what was typed, with all of the text in; a transcript only going in is no
    // unsaved text: the window closes, and the text still goes in.
    const Act close = [](Scene &s) { s.h.window->close(); };
    QTest::addRow("Schließen, typed meanwhile")
        << Phase::GoingIn << QStringLiteral(" neu") << close << unchanged << true << false
        << Check([](Scene &s, const QString &) {
               QCOMPARE(s.questions, 1);
               QVERIFY(s.h.window->isVisible());
           });
    QTest::addRow("Schließen, nothing typed") << Phase::GoingIn << QString() << close << unchanged << false << false
                                              << Check([](Scene &s, const QString &) {
                                                     QCOMPARE(s.questions, 0);
                                                     QVERIFY(!s.h.window->isVisible());
                                                 });

    QTest::addRow("Wiederherstellen") << Phase::GoingIn << QString() << Act([](Scene &s) {
        s.h.find<RecoveryPrompt>("recoveryPrompt")->answer = [](const QString &) { return true; };
        s.h.window->offerRecoveredText();
    }) << fixed(rescuedText) << true << true << nothing;

    // The keys at the caret, which is after what was typed, at the end of all of it.
    const auto key = [](Qt::Key key, Qt::KeyboardModifiers modifiers) {
        return Act([key, modifiers](Scene &s) { QTest::keyClick(s.h.transcript(), key, modifiers); });
    };
    QTest::addRow("F2") << Phase::GoingIn << QStringLiteral(" neu") << key(Qt::Key_F2, Qt::NoModifier)
                        << appended(QStringLiteral(" #00:00:12-3#\n\nI: ")) << true << true << nothing;
    QTest::addRow("F2, while the file is read") << Phase::Reading << QString() << key(Qt::Key_F2, Qt::NoModifier)
                                                << appended(QStringLiteral(" #00:00:12-3#\n\nI: ")) << true << true
                                                << nothing;
    QTest::addRow("Strg+2") << Phase::GoingIn << QStringLiteral(" neu") << key(Qt::Key_2, Qt::ControlModifier)
                            << appended(QStringLiteral(" #00:00:12-3#\n\nB: ")) << true << true << nothing;
    QTest::addRow("Strg+J") << Phase::GoingIn << QStringLiteral(" neu") << key(Qt::Key_J, Qt::ControlModifier)
                            << appended(QStringLiteral("#00:00:12-3# ")) << true << false << nothing; // one step with the typing

    // A draft recognised here starts from the whole text: after it, or in its place. (Its closing mark is an
    // undo step of its own.)
    const auto recognise = [](RecognisedDraft::Placement placement) {
        return Act([placement](Scene &s) {
            DraftRecognition &recognition = s.h.window->draftRecognition();
            recognition.worker = [] { return fakeWorker(echoLine(segmentLine(0, QStringLiteral("Neu")))); };
            recognition.answerPlacement = [placement] { return placement; };
            recognition.startRemembered(QStringLiteral("/a/interview.wav"));
            QTRY_VERIFY_WITH_TIMEOUT(!recognition.isRunning(), 120000);
        });
    };
    QTest::addRow("Entwurf erkennen, Anhängen") << Phase::GoingIn << QStringLiteral(" neu")
                                                << recognise(RecognisedDraft::Placement::Append)
                                                << appended(QStringLiteral("\n\nNeu #00:00:00-8#")) << true << false
                                                << nothing;
    QTest::addRow("Entwurf erkennen, Ersetzen") << Phase::GoingIn << QStringLiteral(" neu")
                                                << recognise(RecognisedDraft::Placement::Replace)
                                                << fixed(QStringLiteral("Neu #00:00:00-8#")) << true << false << nothing;

    // The last line is only there once all of it is in.
    QTest::addRow("Alle ersetzen") << Phase::GoingIn << QString() << Act([](Scene &s) {
        QTest::keyClick(s.h.transcript(), Qt::Key_H, Qt::ControlModifier);
        s.h.find<QLineEdit>("findPattern")->setText(QStringLiteral("Ende."));
        s.h.find<QLineEdit>("replacement")->setText(QStringLiteral("Schluss."));
        s.h.find<QPushButton>("replaceAllButton")->click();
    }) << Result([](const QString &whole) { return whole.chopped(5) + QStringLiteral("Schluss."); })
                                   << true << true << nothing;
}

void TextIntakeTest::commandsTakeTheWholeText()
{
    QFETCH(Phase, phase);
    QFETCH(QString, typed);
    QFETCH(Act, act);
    QFETCH(Result, result);
    QFETCH(bool, modified);
    QFETCH(bool, undoGivesWhole);
    QFETCH(Check, check);

    // A state folder of the row's own, with a rescued text an earlier sitting left behind.
    QTemporaryDir state;
    const QByteArray stateBefore = qgetenv("XDG_STATE_HOME");
    qputenv("XDG_STATE_HOME", state.path().toLocal8Bit());
    const auto restoreState = qScopeGuard([&] { qputenv("XDG_STATE_HOME", stateBefore); });
    {
        RecoveryStore earlier;
        earlier.setUnsavedText(rescuedText);
        QVERIFY(earlier.writeNow());
    }
    QTemporaryDir folder;
    const QString transcript = folder.filePath(QStringLiteral("abschrift.txt"));
    QVERIFY(QFile::copy(m_large, transcript));

    Harness h;
    h.window->show();
    QVERIFY(QTest::qWaitForWindowActive(h.window.get(), 30000));
    h.openMedium(QStringLiteral("/a/interview.wav"), 600'000);
    h.engine->seek(12'300); // the mark of a turn's end is the play position: a missing file has no profile
    h.transcript()->setFocus();
    Scene scene{h, transcript, folder.path()};
    h.find<UnsavedTextQuestion>("unsavedTextQuestion")->answer = [&scene] {
        ++scene.questions;
        return UnsavedTextQuestion::Answer::Cancel;
    };
    auto *session = h.find<TranscriptSession>("transcriptSession");
    QSignalSpy pieces(h.find<GradualLoad>("transcriptLoading"), &GradualLoad::progressed);
    FailureDisplay::run([&] { h.window->loadTranscriptFile(transcript); });
    QVERIFY(session->isLoading());
    if (phase == Phase::GoingIn) {
        QVERIFY(pieces.wait(120000));
        QVERIFY(session->isLoading());
        QVERIFY(h.transcript()->document()->characterCount() < m_largeText.size());
    }
    type(h.transcript(), typed);
    act(scene);
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY_WITH_TIMEOUT(!session->isLoading(), 120000);
    QVERIFY2(h.messages.isEmpty(), qPrintable(h.messages.join(u'\n')));

    const QString whole = m_largeText + typed;
    const QString text = h.transcript()->toPlainText();
    QCOMPARE(text.right(40), result(whole).right(40));
    QCOMPARE(text.size(), result(whole).size());
    QVERIFY(text == result(whole)); // QCOMPARE would print 60 MB
    QCOMPARE(h.transcript()->document()->isModified(), modified);
    check(scene, whole);
    if (QTest::currentTestFailed() || !undoGivesWhole)
        return;
    h.transcript()->undo();
    QCOMPARE(h.transcript()->toPlainText().size(), whole.size());
    QVERIFY(h.transcript()->toPlainText() == whole);
}

QTEST_MAIN(TextIntakeTest)
#include "test_text_intake.moc"
