// Unsaved text is never replaced unasked, and a recovery copy that cannot be written is said in the window
// until copies work again.
#include <QFile>
#include <QtTest>

#include "app/NoticeLine.h"
#include "app/TranscriptEdit.h"
#include "app/UnsavedTextQuestion.h"
#include "support/Harness.h"
#include "transcript/RecoveryStore.h"

class NothingLostTest : public QObject {
    Q_OBJECT
private slots:
    void aGivenTranscriptWaitsForUnsavedText_data();
    void aGivenTranscriptWaitsForUnsavedText();
    void aFailingRecoveryCopyIsSaidUntilOneIsWritten();
    void aRecordingLostWhilePlayingIsSaid();
};

void NothingLostTest::aGivenTranscriptWaitsForUnsavedText_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("text");
    QTest::addRow("Abbrechen keeps the rescued text") << int(UnsavedTextQuestion::Answer::Cancel) << "gerettet";
    QTest::addRow("Verwerfen loads the given one") << int(UnsavedTextQuestion::Answer::Discard) << "von der Platte";
}

void NothingLostTest::aGivenTranscriptWaitsForUnsavedText()
{
    QFETCH(int, answer);
    QFETCH(QString, text);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("abschrift.txt"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("von der Platte");
    file.close();

    Harness h;
    // As after "Ja" to a rescued text: unsaved text in the area.
    h.transcript()->insertPlainText(QStringLiteral("gerettet"));
    int asked = 0;
    h.find<UnsavedTextQuestion>("unsavedTextQuestion")->answer = [&] {
        ++asked;
        return UnsavedTextQuestion::Answer(answer);
    };
    h.window->openFiles(std::nullopt, path); // the command line, or a drop
    QCOMPARE(asked, 1);
    QCOMPARE(h.transcript()->toPlainText(), text);
}

void NothingLostTest::aFailingRecoveryCopyIsSaidUntilOneIsWritten()
{
    Harness h;
    auto *store = h.find<RecoveryStore>("recoveryStore");
    auto *notices = h.find<NoticeLine>("noticeLine");
    QVERIFY(notices->isHidden());
    // Longer than the line: the reason at its end must still show.
    const QString message = QStringLiteral("Sicherungskopie des ungespeicherten Textes kann nicht in \"/home/%1/"
                                           ".local/state/hearback\" geschrieben werden. Der Datenträger ist voll")
                                .arg(QString(60, u'x'));
    emit store->failed(message);
    QVERIFY(!notices->isHidden());
    QVERIFY2(notices->text().endsWith(QStringLiteral("Der Datenträger ist voll")), qPrintable(notices->text()));
    QVERIFY(notices->text().startsWith(QStringLiteral("Sicherungskopie")));
    QCOMPARE(notices->toolTip(), message);
    QVERIFY(!notices->hasFocus() && h.messages.isEmpty()); // no box, no focus
    emit store->copyWritten(1);
    QVERIFY(notices->isHidden());
}

void NothingLostTest::aRecordingLostWhilePlayingIsSaid()
{
    Harness h;
    auto *notices = h.find<NoticeLine>("noticeLine");
    h.openMedium(QStringLiteral("/a/eins.wav"), 60'000);
    h.engine->play();
    h.openMedium(QStringLiteral("/a/weg.wav"), 60'000); // the window closes the first one: nothing to say
    QVERIFY(notices->isHidden());
    h.engine->play();
    h.engine->close(); // the engine gave up on the file behind the window's back
    QVERIFY(!notices->isHidden());
    QVERIFY2(notices->text().contains(QStringLiteral("„weg.wav“")), qPrintable(notices->text()));
    h.openMedium(QStringLiteral("/a/weg.wav"), 60'000);
    QVERIFY(notices->isHidden());
}

QTEST_MAIN(NothingLostTest)
#include "test_nothing_lost.moc"
