// The questions before saving: which files are asked about, how they are named, and the offer to save
// a text with characters outside Windows-1252 as UTF-8.

#include "app/SaveQuestions.h"

#include <QApplication>
#include <QTest>
#include <QTimer>

// Makes the kind known to Qt's meta-type system, through which addColumn and QFETCH pass the
// values of a data table.
Q_DECLARE_METATYPE(SaveTarget::Kind)

class SaveQuestionsTest : public QObject {
    Q_OBJECT
private slots:
    void namesWhatIsReplaced_data()
    {
        using Kind = SaveTarget::Kind;
        QTest::addColumn<QString>("path");
        QTest::addColumn<SaveTarget::Kind>("kind");
        QTest::addColumn<QString>("question");
        // The question names the file without its folder. Text gets the short form, with no
        // warning about lost content.
        QTest::addRow("text") << "/texte/interview.txt" << Kind::Text << "„interview.txt“ existiert bereits. Ersetzen?";
        // A file of unknown kind is asked about like a text, since nothing can be claimed about
        // its content.
        QTest::addRow("unreadable") << "/texte/gesperrt.txt" << Kind::Unknown << "„gesperrt.txt“ existiert bereits. Ersetzen?";
        QTest::addRow("audio")
            << "/a/interview.mp3" << Kind::Audio
            << "„interview.mp3“ ist eine Audiodatei, kein Text. Beim Ersetzen geht der Inhalt verloren. Ersetzen?";
        QTest::addRow("video") << "/a/b.mp4" << Kind::Video << "„b.mp4“ ist eine Videodatei, kein Text. Beim Ersetzen geht der Inhalt verloren. Ersetzen?";
        QTest::addRow("audio or video") << "/a/b.wmv" << Kind::AudioOrVideo
                                        << "„b.wmv“ ist eine Audio- oder Videodatei, kein Text. Beim Ersetzen geht der Inhalt verloren. Ersetzen?";
        QTest::addRow("image") << "/a/b.png" << Kind::Image << "„b.png“ ist ein Bild, kein Text. Beim Ersetzen geht der Inhalt verloren. Ersetzen?";
        QTest::addRow("document") << "/a/b.docx" << Kind::Document << "„b.docx“ ist ein Dokument, kein Text. Beim Ersetzen geht der Inhalt verloren. Ersetzen?";
        // This sentence says "ihr Inhalt" where the other warnings say "der Inhalt", so the ending
        // cannot simply be shared by all kinds.
        QTest::addRow("binary") << "/a/b.bin" << Kind::Binary << "„b.bin“ ist keine Textdatei. Beim Ersetzen geht ihr Inhalt verloren. Ersetzen?";
    }

    void namesWhatIsReplaced()
    {
        QFETCH(QString, path);
        QFETCH(SaveTarget::Kind, kind);
        QFETCH(QString, question);
        QCOMPARE(SaveQuestions::replaceQuestion(path, kind), question);
    }

    void asksOnlyWhereTheTargetNeedsIt_data()
    {
        QTest::addColumn<bool>("exists");
        QTest::addColumn<bool>("same");
        QTest::addColumn<SaveTarget::Kind>("kind");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("replaced");
        // As in the next row, the prepared answer is no but replacing is allowed, which shows that
        // the answer was never consulted.
        QTest::addRow("new file") << false << false << SaveTarget::Kind::Text << false << false << true;
        QTest::addRow("saved again") << true << true << SaveTarget::Kind::Text << false << false << true;
        QTest::addRow("other text, no") << true << false << SaveTarget::Kind::Text << false << true << false;
        QTest::addRow("other text, yes") << true << false << SaveTarget::Kind::Text << true << true << true;
        QTest::addRow("recording, no") << true << false << SaveTarget::Kind::Audio << false << true << false;
    }

    void asksOnlyWhereTheTargetNeedsIt()
    {
        QFETCH(bool, exists);
        QFETCH(bool, same);
        QFETCH(SaveTarget::Kind, kind);
        QFETCH(bool, answer);
        QFETCH(bool, asked);
        QFETCH(bool, replaced);
        SaveQuestions questions;
        QStringList questionsAsked;
        // With this callback set, the question text goes to the test and its return value takes
        // the place of a click, so no box opens.
        questions.answerReplace = [&](const QString &question) {
            questionsAsked << question;
            return answer;
        };
        // The target is filled in by hand: the row's flags and kind describe the file, and nothing
        // has to be created at the path.
        QCOMPARE(questions.mayReplace(nullptr, QStringLiteral("/t/x.txt"), SaveTarget{exists, same, kind}), replaced);
        // Counting the questions also catches one that is asked twice.
        QCOMPARE(questionsAsked.size(), asked ? 1 : 0);
    }

    void utf8QuestionNamesTheFirstCharacter_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("named");
        // Columns count from 1: "Interview mit " takes 14 characters, so Ł stands in column 15.
        QTest::addRow("Polish") << "Interview mit Łukasz" << "„Ł“ (U+0141) in Zeile 1, Spalte 15";
        QTest::addRow("Turkish, second line") << "Ort:\r\nAğrı" << "„ğ“ (U+011F) in Zeile 2, Spalte 2";
    }

    void utf8QuestionNamesTheFirstCharacter()
    {
        QFETCH(QString, text);
        QFETCH(QString, named);
        // The position comes from the real search, so this checks the search and the wording
        // together. The QVERIFY below guards the dereference of the optional.
        const std::optional<UnencodableCharacter> character = findUnencodableCharacter(text);
        QVERIFY(character);
        SaveQuestions questions;
        QString asked;
        questions.answerUtf8 = [&](const QString &question) {
            asked = question;
            return false;
        };
        QVERIFY(!questions.maySaveAsUtf8(nullptr, *character));
        // Only the part with character and position is fixed, so the rest of the sentence can be
        // reworded; on failure the whole question is printed.
        QVERIFY2(asked.contains(named), qPrintable(asked));
        QVERIFY(asked.contains(QStringLiteral("UTF-8")));
    }

    // The real boxes: Nein is the default for replacing, and Escape cancels the UTF-8 offer.
    void boxesDefaultToTheSafeAnswer()
    {
        SaveQuestions questions;
        // mayReplace blocks until its box is closed, so the key press must be scheduled
        // beforehand; the timer fires inside the box's own event loop. With no answer callback
        // set, the real box opens.
        QTimer::singleShot(0, [] {
            QWidget *box = QApplication::activeModalWidget();
            QVERIFY(box);
            // Return presses the default button, so the refusal expected below shows that Nein is
            // the default.
            QTest::keyClick(box, Qt::Key_Return);
        });
        QVERIFY(!questions.mayReplace(nullptr, QStringLiteral("/a/interview.mp3"), SaveTarget{true, false, SaveTarget::Kind::Audio}));

        // Scheduled only after the first box has closed; started together with the first timer,
        // this Escape could reach the wrong box.
        QTimer::singleShot(0, [] {
            QWidget *box = QApplication::activeModalWidget();
            QVERIFY(box);
            QTest::keyClick(box, Qt::Key_Escape);
        });
        QVERIFY(!questions.maySaveAsUtf8(nullptr, UnencodableCharacter{0x141, 1, 1}));
    }
};

// The boxes are widgets, so this test needs a full QApplication, unlike one started with
// QTEST_GUILESS_MAIN.
QTEST_MAIN(SaveQuestionsTest)
#include "test_save_questions.moc"
