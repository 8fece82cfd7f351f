// The command line: which file is the recording and which the transcript, and when the program ends early.
#include <QtTest>

#include "app/CommandLine.h"
#include "core/LocalPath.h"

using Path = std::optional<QString>;
// Test columns are stored and fetched through Qt's meta-type system, which has to know the
// optional type.
Q_DECLARE_METATYPE(Path)

class CommandLineTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test pairs the slots by name: files_data() fills the table and files() runs once per row.
    // Both names must change together.
    void files_data();
    void files();
    void endsEarly_data();
    void endsEarly();
    void addressThatIsALocalFile();
    void recognise_data();
    void recognise();
};

// Arguments come without the program name. The rows expect the extension .txt, in any case, to
// decide what is a transcript, whatever the order of the arguments.
void CommandLineTest::files_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Path>("recording");
    QTest::addColumn<Path>("transcript");
    // An unset optional, which differs from an empty path.
    const Path none;
    QTest::addRow("none") << QStringList{} << none << none;
    QTest::addRow("recording") << QStringList{"interview.mp3"} << Path("interview.mp3") << none;
    QTest::addRow("recording and transcript") << QStringList{"/tmp/a b.wav", "abschrift.txt"} << Path("/tmp/a b.wav")
                                              << Path("abschrift.txt");
    QTest::addRow("transcript first") << QStringList{"abschrift.TXT", "video.mp4"} << Path("video.mp4")
                                      << Path("abschrift.TXT");
    QTest::addRow("transcript only") << QStringList{"Abschrift.Txt"} << none << Path("Abschrift.Txt");
    // Existence is not the parser's concern here: a missing file is passed on as the recording.
    QTest::addRow("missing file is still taken") << QStringList{"/gibt/es/nicht.wma"} << Path("/gibt/es/nicht.wma") << none;
    QTest::addRow("no extension") << QStringList{"aufnahme"} << Path("aufnahme") << none;
    QTest::addRow("umlauts") << QStringList{"Gespräch mit Jörg.mp3"} << Path("Gespräch mit Jörg.mp3") << none;
    // After "--" a leading dash no longer makes an option, and the "--" itself is not taken for a
    // file.
    QTest::addRow("dash file after --") << QStringList{"--", "-seltsam.mp3"} << Path("-seltsam.mp3") << none;
    QTest::addRow("lone dash is a name") << QStringList{"-"} << Path("-") << none;
    // As main() decodes argv: the bytes that are not UTF-8 stay, for the recording to be found by them.
    const QString notUtf8 = decodeLocalPath("bad\xff\xfename.mp3");
    QTest::addRow("name not UTF-8") << QStringList{notUtf8} << Path(notUtf8) << none;
    QTest::addRow("file URL") << QStringList{"file:///tmp/a%20b.wav"} << Path("/tmp/a b.wav") << none;
    QTest::addRow("file URL of localhost") << QStringList{"file://localhost/tmp/Abschrift.txt"} << none
                                           << Path("/tmp/Abschrift.txt");
    // The escapes %FF and %FE must lead to the same string as the raw bytes do, so that both
    // spellings name one file.
    QTest::addRow("file URL not UTF-8") << QStringList{"file:///tmp/bad%FF%FEname.mp3"}
                                        << Path(decodeLocalPath("/tmp/bad\xff\xfename.mp3")) << none;
    // "-platform" takes the next argument as its value, so "offscreen" must not become the
    // recording. "-reverse" takes none, so the name after it does.
    QTest::addRow("Qt's options pass") << QStringList{"-platform", "offscreen", "--style=Fusion", "-reverse", "a.mp3"}
                                       << Path("a.mp3") << none;
}

void CommandLineTest::files()
{
    QFETCH(QStringList, arguments);
    QFETCH(Path, recording);
    QFETCH(Path, transcript);
    const CommandLine parsed = parseCommandLine(arguments);
    // An unset exit code means that the program goes on; the message explains a failure.
    QVERIFY2(!parsed.exitCode, qPrintable(parsed.message));
    QCOMPARE(parsed.recording, recording);
    QCOMPARE(parsed.transcript, transcript);
}

// Code 0 stands for information that was asked for, 2 for a wrong call. Only the start of each
// message is compared, which leaves the rest free to change.
void CommandLineTest::endsEarly_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("messageStart");
    QTest::addRow("--help") << QStringList{"--help"} << 0 << "Aufruf: hearback [AUFNAHME] [TRANSKRIPT.txt]\n";
    // Help wins even though a usable recording comes first.
    QTest::addRow("-h after a file") << QStringList{"a.mp3", "-h"} << 0 << "Aufruf: hearback";
    QTest::addRow("--version") << QStringList{"--version"} << 0 << "Hearback 3.0";
    QTest::addRow("unknown option") << QStringList{"--laut"} << 2 << "hearback: unbekannte Option „--laut“.";
    QTest::addRow("unknown short option") << QStringList{"a.mp3", "-x"} << 2 << "hearback: unbekannte Option „-x“.";
    QTest::addRow("two recordings") << QStringList{"a.mp3", "b.mp3"} << 2 << "hearback: nur eine Aufnahme möglich";
    QTest::addRow("two transcripts") << QStringList{"a.txt", "b.txt"} << 2 << "hearback: nur ein Transkript";
    // The third argument is a second recording, so the complaint is about recordings although a
    // transcript is present too.
    QTest::addRow("too many") << QStringList{"a.mp3", "a.txt", "c.wav"} << 2 << "hearback: nur eine Aufnahme möglich";
    QTest::addRow("web address") << QStringList{"https://example.org/a.mp3"} << 2
                                 << "hearback: „https://example.org/a.mp3“ ist eine Webadresse. Hearback öffnet nur "
                                    "Dateien auf diesem Rechner.";
    QTest::addRow("stream address") << QStringList{"a.txt", "rtmp://example.org/live"} << 2
                                    << "hearback: „rtmp://example.org/live“ ist eine Webadresse.";
    // Only a file URL without a host or with localhost is local; another host is refused like a
    // web address.
    QTest::addRow("file URL of another host") << QStringList{"file://server/share/a.mp3"} << 2
                                              << "hearback: „file://server/share/a.mp3“ ist eine Webadresse.";
    QTest::addRow("--erkennen without a recording") << QStringList{"--erkennen"} << 2
                                                    << "hearback: „--erkennen“ braucht eine Aufnahme.";
    QTest::addRow("--erkennen of a web address") << QStringList{"--erkennen", "https://example.org/a.mp3"} << 2
                                                 << "hearback: „--erkennen“ braucht eine Aufnahme auf diesem Rechner";
    // The option's file is the recording itself, so one named beside it is one too many.
    QTest::addRow("--erkennen beside another recording") << QStringList{"a.mp3", "--erkennen", "b.mp3"} << 2
                                                         << "hearback: „--erkennen“ braucht eine Aufnahme";
    // The separate and the joined spelling count as the same option.
    QTest::addRow("--erkennen twice") << QStringList{"--erkennen", "a.mp3", "--erkennen=b.mp3"} << 2
                                      << "hearback: „--erkennen“ nur einmal möglich.";
    // The literal is split because a hex escape takes all hex digits that follow: "\xffc" would be
    // read as a single character. In the message the undecodable byte appears as U+FFFD.
    QTest::addRow("second name not UTF-8 shown") << QStringList{"a.mp3", decodeLocalPath("b\xff" "c.mp3")} << 2
                                                 << "hearback: nur eine Aufnahme möglich, „b\uFFFDc.mp3“ ist zu viel.";
}

void CommandLineTest::endsEarly()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, messageStart);
    const CommandLine parsed = parseCommandLine(arguments);
    // Compared as an optional, so that an unset code fails the row instead of passing for 0.
    QCOMPARE(parsed.exitCode, std::optional<int>(exitCode));
    QVERIFY2(parsed.message.startsWith(messageStart), qPrintable(parsed.message));
    if (exitCode != 0) {
        QVERIFY(!parsed.message.contains(u'\n')); // one line
        QVERIFY(parsed.message.endsWith(QStringLiteral("Aufruf: hearback [AUFNAHME] [TRANSKRIPT.txt]")));
    } else {
        // Help and version texts may have several lines but do not end with a line break.
        QVERIFY(!parsed.message.endsWith(u'\n'));
    }
}

// "a://b" is a file b in a folder "a:" where there is one, not an address.
void CommandLineTest::addressThatIsALocalFile()
{
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    QVERIFY(QDir(scratch.path()).mkdir(QStringLiteral("a:")));
    QFile file(scratch.filePath(QStringLiteral("a:/b")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const QString previousFolder = QDir::currentPath();
    // The argument is relative, so it names the file only from within the scratch folder.
    QVERIFY(QDir::setCurrent(scratch.path()));
    const CommandLine parsed = parseCommandLine({QStringLiteral("a://b")});
    // The current folder belongs to the whole process. It is restored before the checks, because a
    // failing one returns at once and would leave later tests in a folder that is being deleted.
    QDir::setCurrent(previousFolder);
    QVERIFY2(!parsed.exitCode, qPrintable(parsed.message));
    // The path keeps the spelling it was given, double slash included.
    QCOMPARE(parsed.recording, Path("a://b"));
}

// These rows all start recognition; the recording is the option's value, separate or joined with
// "=".
void CommandLineTest::recognise_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Path>("recording");
    QTest::addColumn<Path>("transcript");
    QTest::addRow("recording") << QStringList{"--erkennen", "Interview.wav"} << Path("Interview.wav") << Path();
    QTest::addRow("joined") << QStringList{"--erkennen=/tmp/a b.mp3"} << Path("/tmp/a b.mp3") << Path();
    // What follows the option is its value even with a leading dash, so no "--" is needed here.
    QTest::addRow("a name like an option") << QStringList{"--erkennen", "-seltsam.mp3"} << Path("-seltsam.mp3") << Path();
    QTest::addRow("file URL") << QStringList{"--erkennen", "file:///tmp/a%20b.wav"} << Path("/tmp/a b.wav") << Path();
    // A transcript may stand beside the option, unlike a second recording.
    QTest::addRow("with a transcript") << QStringList{"abschrift.txt", "--erkennen", "a.wav"} << Path("a.wav")
                                       << Path("abschrift.txt");
}

void CommandLineTest::recognise()
{
    QFETCH(QStringList, arguments);
    QFETCH(Path, recording);
    QFETCH(Path, transcript);
    const CommandLine parsed = parseCommandLine(arguments);
    QVERIFY2(!parsed.exitCode, qPrintable(parsed.message));
    QVERIFY(parsed.recognise);
    QCOMPARE(parsed.recording, recording);
    QCOMPARE(parsed.transcript, transcript);
    // The counterpart: a plain recording must not start recognition. This and the help check do
    // not depend on the row.
    QVERIFY(!parseCommandLine({QStringLiteral("a.wav")}).recognise);
    QVERIFY(parseCommandLine({QStringLiteral("--help")}).message.contains(QStringLiteral("--erkennen AUFNAHME")));
}

// Runs the tests without creating an application object. The moc output is included below because
// the Q_OBJECT class is defined in this source file, not in a header.
QTEST_APPLESS_MAIN(CommandLineTest)
#include "test_command_line.moc"
