// The "&Text" menu commands on the real text area: save, clear, load back, and failures that keep the text.
#include <QTemporaryDir>
#include <QTextDocument>
#include <QtTest>

#include "app/FailureDisplay.h"
#include "app/TMemo.h"
#include "support/Harness.h"

namespace {
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Types text as key presses; QTest::keyClicks knows only ASCII keys.
void type(QWidget *widget, const QString &text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
    }
}

void answer(TFileDialog &dialog, const QString &path)
{
    dialog.answer = [path] { return std::optional<QString>(path); };
}
} // namespace

class TranscriptCommandsTest : public QObject {
    Q_OBJECT
private slots:
    void typedTextSavesClearsAndLoadsBack();
    void loadingNormalisesLineBreaks();
    void cancelledDialogsChangeNothing();
    void failuresKeepTheText();
};

void TranscriptCommandsTest::typedTextSavesClearsAndLoadsBack()
{
    QTemporaryDir dir;
    Harness h;
    h.form->show();
    QVERIFY(QTest::qWaitForWindowActive(h.form.get()));
    h.form->Eingabe->setFocus();
    type(h.form->Eingabe, QStringLiteral("Frau Müller: Das war 1990."));
    QTest::keyClick(h.form->Eingabe, Qt::Key_Return);
    type(h.form->Eingabe, QStringLiteral("Kosten: 5 €"));

    const QString path = dir.filePath(QStringLiteral("abschrift.txt"));
    answer(h.form->SaveTxt, path);
    FailureDisplay::run([&] { h.form->Speichern1Click(); });
    const QByteArray expected = QByteArray("Frau M\xFCller: Das war 1990.\r\nKosten: 5 \x80");
    QCOMPARE(contents(path), expected);

    h.form->Leeren1Click();
    QVERIFY(h.form->Eingabe->document()->isEmpty());

    answer(h.form->OpenTxt, path);
    FailureDisplay::run([&] { h.form->Laden1Click(); });
    FailureDisplay::run([&] { h.form->Speichern1Click(); });
    QCOMPARE(contents(path), expected);
    QVERIFY(h.messages.isEmpty());

    // An empty area saves as an empty file.
    h.form->Leeren1Click();
    FailureDisplay::run([&] { h.form->Speichern1Click(); });
    QCOMPARE(contents(path), QByteArray());
}

void TranscriptCommandsTest::loadingNormalisesLineBreaks()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("unix.txt"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("eins\nzwei\rdrei\r\n\n\xA0vier");
    file.close();

    Harness h;
    answer(h.form->OpenTxt, path);
    answer(h.form->SaveTxt, path);
    FailureDisplay::run([&] { h.form->Laden1Click(); });
    QCOMPARE(h.form->Eingabe->document()->blockCount(), 5);
    FailureDisplay::run([&] { h.form->Speichern1Click(); });
    QCOMPARE(contents(path), QByteArray("eins\r\nzwei\r\ndrei\r\n\r\n\xA0vier"));
}

void TranscriptCommandsTest::cancelledDialogsChangeNothing()
{
    Harness h;
    h.form->Eingabe->setPlainText(QStringLiteral("bleibt"));
    h.form->OpenTxt.answer = [] { return std::optional<QString>(); };
    h.form->SaveTxt.answer = [] { return std::optional<QString>(); };
    h.form->Laden1Click();
    h.form->Speichern1Click();
    QCOMPARE(h.form->Eingabe->toPlainText(), QStringLiteral("bleibt"));
}

void TranscriptCommandsTest::failuresKeepTheText()
{
    QTemporaryDir dir;
    Harness h;
    h.form->Eingabe->setPlainText(QStringLiteral("Zeile eins\nWrocław"));

    const QString missing = dir.filePath(QStringLiteral("fehlt.txt"));
    answer(h.form->OpenTxt, missing);
    FailureDisplay::run([&] { h.form->Laden1Click(); });
    QCOMPARE(h.messages.size(), 1);
    QVERIFY2(h.messages.first().startsWith(QStringLiteral("Datei %1 kann nicht geöffnet werden. ").arg(missing)),
             qPrintable(h.messages.first()));

    // A character that the file format cannot hold: nothing is written, the text stays.
    const QString target = dir.filePath(QStringLiteral("alt.txt"));
    QFile old(target);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("alter Stand");
    old.close();
    answer(h.form->SaveTxt, target);
    FailureDisplay::run([&] { h.form->Speichern1Click(); });
    QCOMPARE(h.messages.size(), 2);
    QVERIFY2(h.messages.last().contains(QStringLiteral("„ł“")) && h.messages.last().contains(QStringLiteral("Zeile 2")),
             qPrintable(h.messages.last()));
    QCOMPARE(contents(target), QByteArray("alter Stand"));
    QCOMPARE(h.form->Eingabe->toPlainText(), QStringLiteral("Zeile eins\nWrocław"));
}

QTEST_MAIN(TranscriptCommandsTest)
#include "test_transcript_commands.moc"
