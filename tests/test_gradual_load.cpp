// A long text put into a document piece by piece between events: the same text as at once, one undo step,
// never counted as modified while it goes in, pieces that end after a line break.
#include <QSignalSpy>
#include <QTextCursor>
#include <QTextDocument>
#include <QtTest>

#include "transcript/GradualLoad.h"

namespace {
QString lines(int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += QStringLiteral("Zeile %1 mit Ümlaut und 😀\n").arg(i);
    return text;
}

void runEvents(GradualLoad &load)
{
    while (load.isRunning())
        QCoreApplication::processEvents();
}
} // namespace

class GradualLoadTest : public QObject {
    Q_OBJECT
private slots:
    void replacesTheTextInPieces_data();
    void replacesTheTextInPieces();
    void isOneUndoStepAndNeverModified();
    void finishPutsTheRestInAtOnce();
    void anEditBetweenPiecesKeepsBoth();
    void aLongOldTextGoesInPiecesToo();
    void aTextInNoFileCountsAsModifiedOnceIn();
};

void GradualLoadTest::replacesTheTextInPieces_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qsizetype>("pieceSize");
    QTest::addColumn<int>("pieces");
    QTest::newRow("empty: the old text goes") << QString() << qsizetype(10) << 1;
    QTest::newRow("shorter than a piece") << QStringLiteral("kurz\nText") << qsizetype(100) << 1;
    QTest::newRow("lines, pieces after line breaks") << lines(50) << qsizetype(100) << 17; // three lines a piece
    QTest::newRow("one line longer than a piece") << QString(500, u'a') + u'\n' + QString(10, u'b') << qsizetype(100) << 2;
    QTest::newRow("no final line break") << QStringLiteral("a\nb\nc\nd") << qsizetype(1) << 4;
}

void GradualLoadTest::replacesTheTextInPieces()
{
    QFETCH(QString, text);
    QFETCH(qsizetype, pieceSize);
    QFETCH(int, pieces);
    QTextDocument document(QStringLiteral("Alter Text\nder ersetzt wird"));
    GradualLoad load(document);
    load.setFixedPieceSize(pieceSize);
    QSignalSpy progress(&load, &GradualLoad::progressed);
    QSignalSpy finished(&load, &GradualLoad::finished);
    QStringList seen;
    connect(&load, &GradualLoad::progressed, this, [&] { seen << document.toPlainText(); });

    load.start(text);
    runEvents(load);
    QCOMPARE(document.toPlainText(), text);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(progress.size(), pieces - 1);
    for (const QString &part : seen) {
        QVERIFY(text.startsWith(part));
        QVERIFY2(part.endsWith(u'\n'), qPrintable(part.right(20))); // never half a line or a surrogate
    }
    QCOMPARE(load.percent(), 100);
}

void GradualLoadTest::isOneUndoStepAndNeverModified()
{
    QTextDocument document;
    QTextCursor(&document).insertText(QStringLiteral("vorher getippt"));
    QVERIFY(document.isModified());
    GradualLoad load(document);
    load.setFixedPieceSize(64);
    // Counted as modified at any event, half of the file would be taken for unsaved text.
    bool everModified = false;
    connect(&load, &GradualLoad::progressed, this, [&] { everModified = everModified || document.isModified(); });
    load.start(lines(30));
    QVERIFY(load.isRunning());
    QVERIFY(!document.isModified());
    runEvents(load);
    QVERIFY(!everModified);
    QVERIFY(!document.isModified());

    document.undo();
    QCOMPARE(document.toPlainText(), QStringLiteral("vorher getippt"));
    document.redo();
    QCOMPARE(document.toPlainText(), lines(30));
}

void GradualLoadTest::finishPutsTheRestInAtOnce()
{
    QTextDocument document;
    GradualLoad load(document);
    load.setFixedPieceSize(40);
    load.start(lines(100));
    QVERIFY(load.isRunning());
    QVERIFY(load.percent() < 10);
    load.finish();
    QVERIFY(!load.isRunning());
    QCOMPARE(document.toPlainText(), lines(100));

    // A second load while one runs: the first is finished, then replaced.
    load.start(lines(100));
    load.start(QStringLiteral("neu"));
    QCOMPARE(document.toPlainText(), QStringLiteral("neu"));
    QVERIFY(!load.isRunning());
}

void GradualLoadTest::anEditBetweenPiecesKeepsBoth()
{
    QTextDocument document;
    GradualLoad load(document);
    load.setFixedPieceSize(40);
    load.start(lines(10));
    QTextCursor(&document).insertText(QStringLiteral("davor "));
    runEvents(load);
    QCOMPARE(document.toPlainText(), QStringLiteral("davor ") + lines(10));
    QVERIFY(document.isModified()); // the edit is unsaved
    // The rest is a step of its own: undoing it leaves the edit and the first piece.
    document.undo();
    QVERIFY(document.toPlainText().startsWith(QStringLiteral("davor Zeile 0")));
    QVERIFY(document.toPlainText().size() < lines(10).size());
}

void GradualLoadTest::aLongOldTextGoesInPiecesToo()
{
    const QString old = lines(20000); // some 600,000 characters, more than goes with the first piece
    QTextDocument document(old);
    document.setModified(false);
    GradualLoad load(document);
    load.setFixedPieceSize(100000);
    QStringList seen;
    QList<int> percents;
    bool everModified = false;
    connect(&load, &GradualLoad::progressed, this, [&](int percent) {
        seen << document.toPlainText();
        percents << percent;
        everModified = everModified || document.isModified();
    });
    const QString text = QStringLiteral("Neu\n").repeated(10);
    load.start(text);
    QVERIFY(load.isRunning());
    QVERIFY(document.toPlainText().size() < old.size()); // the last lines went at once
    runEvents(load);
    QCOMPARE(document.toPlainText(), text);
    QVERIFY(!everModified);

    // Whole lines from the end, then the new text; nothing of it counts as loaded meanwhile.
    QVERIFY(seen.size() >= 3);
    QVERIFY(old.startsWith(seen.constFirst()));
    QVERIFY(seen.constFirst().endsWith(u'\n'));
    QCOMPARE(percents.constFirst(), 0);

    // One undo step brings the whole old text back.
    document.undo();
    QCOMPARE(document.toPlainText(), old);

    // Emptied: nothing of the long text is left, and undo brings it back.
    load.start(QString());
    QVERIFY(load.isRunning());
    runEvents(load);
    QCOMPARE(document.toPlainText(), QString());
    document.undo();
    QCOMPARE(document.toPlainText(), old);

    // Finished while the old text goes: the new one is in at once.
    document.redo();
    QTextCursor(&document).insertText(old);
    load.start(QStringLiteral("neu\n"));
    QVERIFY(load.isRunning());
    load.finish();
    QVERIFY(!load.isRunning());
    QCOMPARE(document.toPlainText(), QStringLiteral("neu\n"));
}

// An imported draft: half of it is never taken for unsaved text, all of it is.
void GradualLoadTest::aTextInNoFileCountsAsModifiedOnceIn()
{
    QTextDocument document(QStringLiteral("gespeichert"));
    document.setModified(false);
    GradualLoad load(document);
    load.setFixedPieceSize(64);
    bool everModified = false;
    connect(&load, &GradualLoad::progressed, this, [&] { everModified = everModified || document.isModified(); });
    QSignalSpy modified(&document, &QTextDocument::modificationChanged);
    load.start(lines(30), GradualLoad::Outcome::Unsaved);
    runEvents(load);
    QVERIFY(!everModified);
    QCOMPARE(document.toPlainText(), lines(30));
    QVERIFY(document.isModified());
    QCOMPARE(modified.last().first().toBool(), true);

    // The old text comes back as one step, and is no longer what any file holds either.
    document.undo();
    QCOMPARE(document.toPlainText(), QStringLiteral("gespeichert"));
    QVERIFY(document.isModified());
}

QTEST_MAIN(GradualLoadTest)
#include "test_gradual_load.moc"
