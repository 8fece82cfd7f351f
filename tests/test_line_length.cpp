/*
 * Checks that a line of more than 100,000 characters is refused on every way into the text area,
 * while one of exactly that length is taken. The measuring function is tested directly, then
 * through the transcript, draft and recovery loaders, and finally through pasting. Loaders report
 * by throwing Failure, which messageFor() turns into text; pasting reports through the presenter
 * set in FailureDisplay. The tests share one temporary folder, and a later row overwrites the file
 * an earlier one wrote under the same name.
 */
#include "app/FailureDisplay.h"
#include "app/TranscriptEdit.h"
#include "core/Failure.h"
#include "transcript/DraftImport.h"
#include "transcript/LineLength.h"
#include "transcript/RecoveryStore.h"
#include "transcript/TranscriptCommands.h"
#include "transcript/TranscriptFile.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <functional>

// A line longer than the text area can lay out in time is refused, the same way, from every file
// that brings text into the text area; one at the limit is taken.
class TestLineLength : public QObject {
    Q_OBJECT
private slots:
    void linesAreMeasuredBetweenParagraphBreaks_data();
    void linesAreMeasuredBetweenParagraphBreaks();
    void everySourceRefusesTheSameLine_data();
    void everySourceRefusesTheSameLine();
    void refusedTranscriptIsNotRead();
    void pasteIsMeasuredWithTheParagraphItJoins_data();
    void pasteIsMeasuredWithTheParagraphItJoins();

private:
    QString writeFile(const QString &name, const QByteArray &bytes);
    QTemporaryDir m_folder;
};

namespace {

QString lineOf(qsizetype length)
{
    return QString(length, u'a');
}

// The length comes ready formatted with German thousands separators. The arguments are filled in
// one after another, so a name that itself contained %2 or %3 would be altered by the later ones.
QString refusal(const QString &name, int line, const QString &length)
{
    return QStringLiteral("„%1“ kann nicht geladen werden: Zeile %2 hat %3 Zeichen; eine Zeile darf höchstens "
                          "100.000 Zeichen lang sein.")
        .arg(name)
        .arg(line)
        .arg(length);
}

// The message a text gets, or empty where it is taken.
QString messageFor(const std::function<void()> &load)
{
    // Only Failure becomes a message. Any other exception passes through and fails the test.
    try {
        load();
    } catch (const Failure &failure) {
        return failure.message();
    }
    return {};
}

} // namespace

QString TestLineLength::writeFile(const QString &name, const QByteArray &bytes)
{
    const QString path = m_folder.filePath(name);
    QFile file(path);
    // A short write counts as an error too, and qFatal ends the whole run, since a test on a
    // truncated file would prove nothing. The file is flushed and closed on return, before a
    // loader opens it.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

void TestLineLength::linesAreMeasuredBetweenParagraphBreaks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    const QString atLimit = lineOf(longestLine);
    const QString over = lineOf(longestLine + 1);
    QTest::addRow("at the limit") << atLimit << QString();
    QTest::addRow("over it") << over << refusal(QStringLiteral("x.txt"), 1, QStringLiteral("100.001"));
    QTest::addRow("CR LF is one break") << QStringLiteral("a\r\n") + atLimit + QStringLiteral("\r\n") + over
                                        << refusal(QStringLiteral("x.txt"), 3, QStringLiteral("100.001"));
    QTest::addRow("lone CR and LF") << QStringLiteral("a\rb\n") + over
                                    << refusal(QStringLiteral("x.txt"), 3, QStringLiteral("100.001"));
    // Two full lines pass only if U+2029 separates them. Taken as one line they would have 200,001
    // characters.
    QTest::addRow("paragraph separator") << atLimit + QChar(0x2029) + atLimit << QString();
    // A line separator (Umschalt+Enter) stays within the paragraph, which is laid out as a whole.
    QTest::addRow("line separator") << lineOf(60'000) + QChar(0x2028) + lineOf(60'000)
                                    << refusal(QStringLiteral("x.txt"), 1, QStringLiteral("120.001"));
    // The last line has no break after it and must still be measured. Its length also needs two
    // thousands separators.
    QTest::addRow("last line") << QStringLiteral("a\r\n") + lineOf(6'000'000)
                               << refusal(QStringLiteral("x.txt"), 2, QStringLiteral("6.000.000"));
}

void TestLineLength::linesAreMeasuredBetweenParagraphBreaks()
{
    QFETCH(QString, text);
    QFETCH(QString, message);
    // The path need not exist, as only the text is measured; the message names just the last part,
    // x.txt.
    QCOMPARE(messageFor([&] { requireLayableLines(text, QStringLiteral("/irgendwo/x.txt")); }), message);
}

void TestLineLength::everySourceRefusesTheSameLine_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<qsizetype>("length");
    for (const char *source : {"transcript", "draft", "recovery copy"}) {
        // The column is declared as qsizetype, and QTest insists on exactly that type in each row,
        // so a plain int would not do here.
        QTest::addRow("%s at the limit", source) << QString::fromLatin1(source) << longestLine;
        QTest::addRow("%s over it", source) << QString::fromLatin1(source) << longestLine + 1;
    }
}

void TestLineLength::everySourceRefusesTheSameLine()
{
    QFETCH(QString, source);
    QFETCH(qsizetype, length);
    const QByteArray line(length, 'a');
    // Each branch captures its path by value, because the local variable is gone by the time the
    // function is called.
    std::function<QString()> load;
    QString name;
    if (source == QLatin1String("transcript")) {
        name = QStringLiteral("lang.txt");
        const QString path = writeFile(name, "Erste Zeile\r\n" + line);
        load = [path] { return readTranscript(path).text; };
    } else if (source == QLatin1String("draft")) {
        name = QStringLiteral("lang.srt");
        // The segment's text follows its time mark on the same line: "#00:00:01-0# " is 13 characters.
        const QString path = writeFile(name, "1\n00:00:00,500 --> 00:00:02,000\nErste Zeile\n\n2\n"
                                             "00:00:03,000 --> 00:00:04,000\n" + line.sliced(13) + "\n");
        load = [path] { return importDraftFile(path); };
    } else {
        name = QStringLiteral("hearback-1-lang.txt");
        const QString path = writeFile(name, "Erste Zeile\r\n" + line);
        load = [path] { return RecoveryStore::restore({path, 0, {}}); };
    }

    QString text;
    // When loading throws, the assignment never happens and `text` stays empty, so it is examined
    // only in the accepted case.
    const QString message = messageFor([&] { text = load(); });
    if (length <= longestLine) {
        QCOMPARE(message, QString());
        // The end of the text is checked to show that a line at the limit arrives without being
        // cut off.
        QVERIFY(text.endsWith(QString(100, u'a')));
    } else {
        QCOMPARE(message, refusal(name, 2, QStringLiteral("100.001")));
    }
}

void TestLineLength::refusedTranscriptIsNotRead()
{
    const QString path = writeFile(QStringLiteral("eine-zeile.txt"), QByteArray(longestLine + 1, 'a'));
    QVERIFY_THROWS_EXCEPTION(Failure, readTranscript(path));
}

void TestLineLength::pasteIsMeasuredWithTheParagraphItJoins_data()
{
    QTest::addColumn<qsizetype>("pasted");
    QTest::addColumn<QString>("message");
    // The paragraph holds 1,000 characters already.
    QTest::addRow("fits") << longestLine - 1000 << QString();
    QTest::addRow("one too many") << longestLine - 999
                                  << QStringLiteral("Der Text kann nicht eingefügt werden: Zeile 1 hat 100.001 Zeichen; "
                                                    "eine Zeile darf höchstens 100.000 Zeichen lang sein.");
}

void TestLineLength::pasteIsMeasuredWithTheParagraphItJoins()
{
    QFETCH(qsizetype, pasted);
    QFETCH(QString, message);
    QStringList shown;
    // The presenter holds a reference to the local list, so it must be removed before this
    // function ends. The comparisons, which may return early, therefore come after the reset.
    FailureDisplay::setPresenter([&shown](const QString &, const QString &text) { shown << text; });
    TranscriptEdit edit;
    const QString before = QStringLiteral("Erste Zeile\n") + lineOf(500);
    edit.setPlainText(before + lineOf(500) + QStringLiteral("\nLetzte Zeile"));
    QTextCursor cursor = edit.textCursor();
    // "Erste Zeile" and its break take 12 characters, so the cursor stands at 512, halfway through
    // the second paragraph. The paste then joins text on both sides, and both halves must count.
    cursor.setPosition(int(before.size()));
    edit.setTextCursor(cursor);
    QGuiApplication::clipboard()->setText(QString(pasted, u'b'));
    edit.paste();
    FailureDisplay::setPresenter({});
    QCOMPARE(shown, message.isEmpty() ? QStringList() : QStringList{message});
    // A block's length includes its paragraph separator, hence the subtraction. A refused paste
    // must leave the paragraph at its 1,000 characters.
    QCOMPARE(edit.document()->findBlockByNumber(1).length() - 1, message.isEmpty() ? longestLine : 1000);
}

QTEST_MAIN(TestLineLength)
#include "test_line_length.moc"
