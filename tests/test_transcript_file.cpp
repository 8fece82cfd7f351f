/*
 * Tests reading transcripts from disk and saving them back, mostly by comparing raw bytes,
 * directory entries and complete German error messages. The usual path is bytes written to a
 * scratch folder, readTranscript, a QPlainTextEdit, writeTranscript, and bytes read back. Qt Test
 * calls init() before and cleanup() after every test function and data row, so rows share no
 * files. What they do share is process state: umask, file size limit, signal handler and locale,
 * which the tests that change it put back through scope guards. Tests that depend on privileges,
 * mounts or an installed locale skip themselves where these are not available.
 */
#include "core/Failure.h"
#include "core/LocalPath.h"
#include "core/SystemErrorText.h"
#include "transcript/TranscriptFile.h"

#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTest>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstring>
#include <memory>
#include <sys/mount.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/TranscriptBytes.h"
#include "support/ScratchDisk.h"

namespace {

// A file that cannot be opened gives a marker text instead of an empty array, so a comparison with
// an expected empty file fails rather than passing by accident.
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<unreadable>");
    return file.readAll();
}

// The mode is set by chmod after the content is written, so the umask has no say in it and even
// 0000 works for a new file. The flush comes first so that a write error held back by QFile's
// buffer still turns the result false.
bool writeBytes(const QString &path, const QByteArray &bytes, mode_t mode = 0644)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush()
        && ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

mode_t modeOf(const QString &path)
{
    // Zeroed first, so a path that stat cannot reach yields mode 0. stat follows links and reports
    // on the target; the mask drops the file type and keeps the permission, set-id and sticky
    // bits.
    struct stat info = {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 07777;
}

// In nanoseconds since the epoch.
qint64 modificationTimeOf(const QString &path)
{
    struct stat info = {};
    ::stat(QFile::encodeName(path).constData(), &info);
    // The cast comes before the multiplication so that the product is computed in 64 bits whatever
    // the width of time_t.
    return qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}

// What a symbolic link holds, as written; empty when the path is no link.
QString linkTextOf(const QString &path)
{
    char buffer[4096];
    // readlink adds no terminating NUL, so the text has to be built from the returned length. A
    // negative length, as for a regular file, becomes the empty string.
    const ssize_t length = ::readlink(QFile::encodeName(path).constData(), buffer, sizeof buffer);
    return length < 0 ? QString() : QFile::decodeName(QByteArray(buffer, length));
}

// Everything in a folder, hidden files and broken links included: a save leaves no stray files.
QStringList entriesOf(const QString &folder)
{
    // QDir::System is the flag that brings in broken links. Sorting by name makes two listings
    // comparable whatever order the file system returns.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// The message of the Failure that an action throws, or "<no failure>".
template <typename Action>
QString failureOf(Action action)
{
    // Only Failure is turned into text; an exception of another type leaves this function and is
    // not mistaken for the expected refusal.
    try {
        action();
    } catch (const Failure &failure) {
        return failure.message();
    }
    return QStringLiteral("<no failure>");
}

// The reason goes through systemErrorText, so the expectation follows the locale the test runs in.
// Here the path stands without quotes, whereas cannotCreateMessage puts it in quotes; the tests
// compare the whole string, so that difference counts.
QString cannotOpenMessage(const QString &path, int errorNumber)
{
    return QStringLiteral("Datei ") + path + QStringLiteral(" kann nicht geöffnet werden. ")
        + systemErrorText(errorNumber);
}

QString cannotCreateMessage(const QString &path, int errorNumber)
{
    return QStringLiteral("Datei \"") + path + QStringLiteral("\" kann nicht erstellt werden. ")
        + systemErrorText(errorNumber);
}

// Lines of every byte value, rotated from line to line, up to about the given size.
QByteArray manyLinesOfAllBytes(qsizetype size)
{
    const QByteArray line = allBytesExceptBreaks();
    QByteArray bytes;
    bytes.reserve(size + line.size());
    // Each round moves the start of the line on by one byte: a line "abc" would give "abc", "bca",
    // "cab", then "abc" again. Different bytes thus meet at the line breaks and at any block
    // boundary. Only whole lines are added, so the result may exceed the requested size by less
    // than one line with its break.
    for (int shift = 0; bytes.size() < size; ++shift)
        bytes.append(line.mid(shift % line.size())).append(line.left(shift % line.size())).append("\r\n");
    return bytes;
}

bool isRoot()
{
    // The effective user counts, since file permission checks go by it and not by the user who
    // started the program.
    return ::geteuid() == 0;
}

} // namespace

// Each private slot is a test, run in the order declared here; a slot ending in _data fills the
// table of rows for the test of the same name. moc finds them by this declaration, so a new test
// has to be listed here as well as defined.
class TestTranscriptFile : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void roundTripsThroughTextArea_data();
    void roundTripsThroughTextArea();
    void savesTypedText();
    void roundTripsEitherEncodingThroughTextArea_data();
    void roundTripsEitherEncodingThroughTextArea();
    void loadsTextOfFullCapacity();
    void keepsUtf16_data();
    void keepsUtf16();
    void refusesTextOverCapacity_data();
    void refusesTextOverCapacity();
    void reportsUnreadableFile_data();
    void reportsUnreadableFile();
    void refusesNameThatIsNotUtf8();
    void reportsUncreatableFile_data();
    void reportsUncreatableFile();

    void refusesUnencodableText();
    void keepsPermissions_data();
    void keepsPermissions();
    void newFileFollowsUmask();
    void savesThroughSymbolicLink_data();
    void savesThroughSymbolicLink();
    void savesThroughDanglingLink();
    void fileSizeLimitKeepsOldFile();
    void fullDiskKeepsOldFile();
    void namesTheAttributeThatRefusesTheSave_data();
    void namesTheAttributeThatRefusesTheSave();
    void unwritableFolderKeepsOldFile();

    void trimsSystemText_data();
    void trimsSystemText();
    void systemTextIsStrerror();
    void systemTextIsGermanInGermanLocale();

private:
    // Valid only between init() and cleanup(), while m_folder is set. Nothing is created or
    // checked; the name may contain subfolders or point to something missing.
    QString path(const QString &name) const { return m_folder->filePath(name); }
    void verifySaveFailsKeepingOldFile(const QString &folder, int errorNumber);

    // Held by pointer so that init() can make a new folder for every run; destroying the object
    // deletes the folder with its contents.
    std::unique_ptr<QTemporaryDir> m_folder;
};

// Each test gets a fresh folder: text.txt (an old transcript), gesperrt.txt (no rights),
// schreibgeschuetzt.txt (read-only), ordner/ and schleife.txt (a link to itself).
void TestTranscriptFile::init()
{
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
    QVERIFY(writeBytes(path("text.txt"), "alt\r\n"));
    // Mode 0000 shuts out the owner too, but not root, which is why the row using this file is
    // skipped for root.
    QVERIFY(writeBytes(path("gesperrt.txt"), "geheim", 0000));
    QVERIFY(writeBytes(path("schreibgeschuetzt.txt"), "alt", 0444));
    QVERIFY(QDir(m_folder->path()).mkdir("ordner"));
    // The first argument is stored as the link's text and is resolved from the link's own folder,
    // so the link leads back to itself and opening it ends in ELOOP.
    QVERIFY(QFile::link("schleife.txt", path("schleife.txt")));
}

void TestTranscriptFile::cleanup()
{
    // Scope guards of a test have already run by now, so folder permissions and file attributes
    // they restore no longer stand in the way of the deletion.
    m_folder.reset();
}

// File → readTranscript → setPlainText → the area's document → writeTranscript → file,
// as the menu commands do it.
void TestTranscriptFile::roundTripsThroughTextArea_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("saved");

    // Starts with a break and has an empty line in the middle but no break at the end, so lost or
    // added empty paragraphs would show.
    const QByteArray breaksBetweenAllBytes = QByteArray("\r\n") + allBytesExceptBreaks() + "\r\n\r\n"
        + allBytesExceptBreaks();

    QTest::addRow("empty file") << QByteArray() << QByteArray();
    QTest::addRow("all bytes but CR and LF") << allBytesExceptBreaks() << allBytesExceptBreaks();
    QTest::addRow("all bytes between CR LF") << breaksBetweenAllBytes << breaksBetweenAllBytes;
    // In byte order LF (0x0A) and CR (0x0D) do not touch, so each is a lone break and is saved as
    // CR LF; hence the separate expected value.
    QTest::addRow("all 256 bytes in order") << everyByte() << everyByteNormalised();
    QTest::addRow("no final break") << QByteArray("eins\r\nzwei") << QByteArray("eins\r\nzwei");
    QTest::addRow("final break") << QByteArray("eins\r\n") << QByteArray("eins\r\n");
    QTest::addRow("only breaks") << QByteArray("\r\n\r\n") << QByteArray("\r\n\r\n");
    QTest::addRow("LF file, as from Linux") << QByteArray("eins\nzwei\n") << QByteArray("eins\r\nzwei\r\n");
    QTest::addRow("CR file, as from old Macs") << QByteArray("eins\rzwei") << QByteArray("eins\r\nzwei");
    // Only CR followed by LF is one break. After "d", LF CR counts as two breaks, and after "e",
    // CR CR LF is a lone CR plus a pair, also two; each gives an empty line in the saved file.
    QTest::addRow("mixed breaks") << QByteArray("a\r\nb\nc\rd\n\re\r\r\nf")
                                  << QByteArray("a\r\nb\r\nc\r\nd\r\n\r\ne\r\n\r\nf");
    // The length 5 is given because the literal contains a NUL, at which the plain constructor
    // would stop. The literal is split before "c" since that letter would otherwise be read as
    // part of the hex escape.
    QTest::addRow("NUL and no-break space") << QByteArray("a\0b\xa0" "c", 5) << QByteArray("a\0b\xa0" "c", 5);
    const QByteArray megabytes = manyLinesOfAllBytes(4 * 1024 * 1024);
    QTest::addRow("multi-megabyte file") << megabytes << megabytes;
}

void TestTranscriptFile::roundTripsThroughTextArea()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, saved);
    QVERIFY(writeBytes(path("geladen.txt"), file));

    QPlainTextEdit area;
    area.setPlainText(readTranscript(path("geladen.txt")).text);
    // The area's document, paragraph by paragraph, and its raw text in one piece save alike.
    writeTranscript(path("gespeichert.txt"), *area.document());
    // toRawText keeps paragraph separators (U+2029) and no-break spaces, which toPlainText would
    // turn into newlines and ordinary spaces. The writer therefore has to map the separators to CR
    // LF itself.
    writeTranscript(path("roh.txt"), area.document()->toRawText());

    for (const char *name : {"gespeichert.txt", "roh.txt"}) {
        const QByteArray written = readBytes(path(name));
        // Lengths are compared first, so a lost or added byte is reported as two numbers; the
        // contents are then compared without printing megabytes.
        QCOMPARE(written.size(), saved.size());
        QVERIFY(written == saved);
    }
}

// A UTF-8 file comes back byte for byte as UTF-8, a Windows-1252 one as Windows-1252, also where the
// file shows what it is only after the first megabytes, which are read and decoded before.
void TestTranscriptFile::roundTripsEitherEncodingThroughTextArea_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<TranscriptEncoding>("encoding");
    QTest::addColumn<QString>("start");

    const QByteArray ascii = QByteArray("Frau Mueller: Ja.\r\n").repeated(150 * 1000); // about 3 MB
    // The second line holds ł, which Windows-1252 lacks, so this file can only come back intact as
    // UTF-8. The expected start is "Frau", which means the mark must not turn up as a character in
    // the loaded text.
    QTest::addRow("UTF-8 with mark") << QByteArray("\xef\xbb\xbf" "Frau M\xc3\xbcller: Gr\xc3\xbc\xc3\x9f" "e\r\n\xc5\x82\r\n")
                                     << TranscriptEncoding::Utf8WithBom << QStringLiteral("Frau Müller");
    QTest::addRow("UTF-8 without mark") << QByteArray("Frau M\xc3\xbcller\r\n\xe2\x80\x9eja\xe2\x80\x9c")
                                        << TranscriptEncoding::Utf8 << QStringLiteral("Frau Müller");
    // The byte FC never occurs in valid UTF-8, so a single umlaut is enough to settle the
    // encoding.
    QTest::addRow("Windows-1252") << QByteArray("Frau M\xfcller\r\n") << TranscriptEncoding::Windows1252
                                  << QStringLiteral("Frau Müller");
    QTest::addRow("UTF-8 first after megabytes of ASCII") << ascii + "Gr\xc3\xbc\xc3\x9f" "e"
                                                          << TranscriptEncoding::Utf8 << QStringLiteral("Frau Mueller");
    // The early ü is valid UTF-8, but FC DF at the very end is not, so the whole file counts as
    // Windows-1252. Its first bytes C3 BC must then read as the two characters "Ã¼": text already
    // decoded as UTF-8 may not be kept.
    QTest::addRow("invalid UTF-8 after megabytes of UTF-8") << "M\xc3\xbcller\r\n" + ascii + "Gr\xfc\xdf" "e"
                                                            << TranscriptEncoding::Windows1252
                                                            << QStringLiteral("MÃ¼ller");
}

void TestTranscriptFile::roundTripsEitherEncodingThroughTextArea()
{
    QFETCH(QByteArray, file);
    QFETCH(TranscriptEncoding, encoding);
    QFETCH(QString, start);
    QVERIFY(writeBytes(path("geladen.txt"), file));

    const DecodedTranscript loaded = readTranscript(path("geladen.txt"));
    QCOMPARE(loaded.encoding, encoding);
    QVERIFY(loaded.text.startsWith(start));
    QPlainTextEdit area;
    area.setPlainText(loaded.text);
    // The encoding found on loading is handed back to the writer. Without this argument the text
    // is saved as Windows-1252, which could not hold the ł of the first row.
    writeTranscript(path("gespeichert.txt"), *area.document(), loaded.encoding);
    writeTranscript(path("roh.txt"), area.document()->toRawText(), loaded.encoding);

    for (const char *name : {"gespeichert.txt", "roh.txt"}) {
        const QByteArray written = readBytes(path(name));
        QCOMPARE(written.size(), file.size());
        QVERIFY(written == file);
    }
}

// Enter and Shift+Enter both save as CR LF; an umlaut and the euro sign as their Windows-1252 bytes.
void TestTranscriptFile::savesTypedText()
{
    QPlainTextEdit area;
    area.show();
    // The key events below are meant for a window that is really shown; the test fails here if
    // that takes longer than 30 seconds.
    QVERIFY(QTest::qWaitForWindowExposed(&area, 30000));
    QTest::keyClicks(&area, QStringLiteral("eins"));
    // Shift+Enter puts a line separator (U+2028) inside the paragraph instead of starting a new
    // one, so the writer must look for breaks within paragraphs as well as between them.
    QTest::keyClick(&area, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(&area, QStringLiteral("zwei"));
    QTest::keyClick(&area, Qt::Key_Return);
    QTest::keyClicks(&area, QStringLiteral("drei "));
    // keyClicks() knows only ASCII keys; these carry their character as the event text.
    QTest::sendKeyEvent(QTest::Click, &area, Qt::Key_Adiaeresis, QStringLiteral("ä"), Qt::NoModifier);
    // No key code stands for the euro sign here; the text area inserts the event's text, so the
    // code itself does not matter. The sign is expected as the single byte 80.
    QTest::sendKeyEvent(QTest::Click, &area, Qt::Key_unknown, QStringLiteral("€"), Qt::NoModifier);

    writeTranscript(path("getippt.txt"), *area.document());

    QCOMPARE(readBytes(path("getippt.txt")), QByteArray("eins\r\nzwei\r\ndrei \xe4\x80"));
}

// A transcript of the full capacity loads into a real text area and still takes typing.
void TestTranscriptFile::loadsTextOfFullCapacity()
{
    // 98 characters and a break make 100 bytes, which the block count below relies on. The
    // capacity must not be a multiple of 100: the cut would then fall right after an LF, and
    // overwriting that LF would leave a lone CR that grows the text.
    const QByteArray line = QByteArray(98, 'x') + "\r\n";
    QByteArray file = line.repeated(transcriptCapacity / line.size() + 1);
    file.truncate(transcriptCapacity);
    file.back() = 'x'; // no CR cut off from its LF
    QVERIFY(writeBytes(path("gross.txt"), file));
    // Frees the file's bytes before the text is loaded, so the two large copies are not in memory
    // together.
    file.clear();

    const QString text = readTranscript(path("gross.txt")).text;
    // The capacity counts characters with CR and LF as two, so a file of single-byte characters
    // and CR LF breaks may fill it exactly.
    QCOMPARE(text.size(), transcriptCapacity);

    QPlainTextEdit area;
    area.setPlainText(text);
    // Each CR LF starts one new block, so the count is the number of whole 100-byte lines plus the
    // cut-off last one.
    QCOMPARE(area.blockCount(), int(transcriptCapacity / line.size() + 1));
    // The capacity limits loading, not the text area: four more characters at the end must still
    // be accepted.
    area.moveCursor(QTextCursor::End);
    QTest::keyClicks(&area, QStringLiteral("Ende"));
    QVERIFY(area.document()->toRawText().endsWith(QStringLiteral("xEnde")));
}

// Little-endian UTF-16 of Latin-1 text, two bytes a character.
QByteArray utf16LittleEndian(const QByteArray &latin1)
{
    QByteArray bytes;
    // Latin-1 codes equal the first 256 Unicode code points, so the high byte is always zero and
    // comes second in little-endian order. No byte-order mark is added; callers put it in front
    // themselves.
    for (const char byte : latin1)
        bytes.append(byte).append('\0');
    return bytes;
}

void TestTranscriptFile::keepsUtf16_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("text"); // empty: refused
    QTest::addColumn<QByteArray>("saved");

    const QByteArray little = "\xFF\xFE" + utf16LittleEndian("W\xF6rter\r\nEnde");
    QTest::addRow("little-endian") << little << QStringLiteral("Wörter\r\nEnde") << little;
    // The length is needed because of the NUL bytes: 2 for the mark, 8 for four characters and 4
    // for the surrogate pair D83D DE00, which is U+1F600.
    const QByteArray big("\xFE\xFF\0W\0\xF6\0\r\0\n\xD8\x3D\xDE\x00", 14);
    QTest::addRow("big-endian, a pair") << big << QStringLiteral("Wö\r\n😀") << big;
    QTest::addRow("LF becomes CR LF") << "\xFF\xFE" + utf16LittleEndian("a\nb") << QStringLiteral("a\r\nb")
                                      << "\xFF\xFE" + utf16LittleEndian("a\r\nb");
    // This row and the next mark out the rule for files with NULs but no mark: one after every
    // character means UTF-16 and is refused, a single one between letters is an ordinary character
    // that survives loading and saving.
    QTest::addRow("without byte-order mark") << utf16LittleEndian("Interview mit Frau M\xFCller") << QString()
                                             << QByteArray();
    QTest::addRow("Windows-1252 with a NUL") << QByteArray("ab\0cd", 5) << QStringLiteral("ab%1cd").arg(QChar(0))
                                             << QByteArray("ab\0cd", 5);
}

// A UTF-16 file comes back as it was; one without its mark is refused rather than shown as garbage.
void TestTranscriptFile::keepsUtf16()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, text);
    QFETCH(QByteArray, saved);
    const QString name = path("utf16.txt");
    QVERIFY(writeBytes(name, file));
    if (text.isEmpty()) {
        const QString message = failureOf([&] { readTranscript(name); });
        // Only the path and the word UTF-16 are required, so the rest of the wording may change
        // without breaking this test.
        QVERIFY2(message.contains(name) && message.contains(QStringLiteral("UTF-16")), qPrintable(message));
        return;
    }
    const DecodedTranscript decoded = readTranscript(name);
    QCOMPARE(decoded.text, text);
    QPlainTextEdit area;
    area.setPlainText(decoded.text);
    // Saved over the file it was loaded from, so the comparison also covers replacing existing
    // UTF-16 content.
    writeTranscript(name, *area.document(), decoded.encoding);
    QCOMPARE(readBytes(name), saved);
}

void TestTranscriptFile::refusesTextOverCapacity_data()
{
    QTest::addColumn<QByteArray>("file");

    QTest::addRow("file one byte too large") << QByteArray(transcriptCapacity + 1, 'x');
    // The file has exactly the capacity in bytes, but each LF becomes CR LF and the text ends up
    // two characters over. Checking the file size alone would let it through.
    QTest::addRow("lone breaks grow it too large") << QByteArray(transcriptCapacity - 2, 'x') + "\n\n";
}

void TestTranscriptFile::refusesTextOverCapacity()
{
    QFETCH(QByteArray, file);
    QVERIFY(writeBytes(path("gross.txt"), file));
    file.clear();

    QCOMPARE(failureOf([&] { readTranscript(path("gross.txt")); }),
             QStringLiteral("Text überschreitet Memo-Kapazität"));
}

void TestTranscriptFile::reportsUnreadableFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("errorNumber");
    QTest::addColumn<bool>("rootCanRead");

    // The last column marks rows where root would meet no error; the other errors come from the
    // path itself and hit every user.
    QTest::addRow("missing file") << "fehlt.txt" << ENOENT << false;
    QTest::addRow("missing folder") << "fehlt/text.txt" << ENOENT << false;
    QTest::addRow("folder") << "ordner" << EISDIR << false;
    QTest::addRow("path through a file") << "text.txt/x.txt" << ENOTDIR << false;
    QTest::addRow("link to itself") << "schleife.txt" << ELOOP << false;
    QTest::addRow("no rights") << "gesperrt.txt" << EACCES << true;
}

void TestTranscriptFile::reportsUnreadableFile()
{
    QFETCH(QString, name);
    QFETCH(int, errorNumber);
    QFETCH(bool, rootCanRead);
    if (rootCanRead && isRoot())
        QSKIP("root reads files without read permission");

    QCOMPARE(failureOf([&] { readTranscript(path(name)); }), cannotOpenMessage(path(name), errorNumber));
}

// Named by the bytes it has, it exists, yet could neither be saved back nor listed: refused by name, not
// as missing.
void TestTranscriptFile::refusesNameThatIsNotUtf8()
{
    const QByteArray folder = QFile::encodeName(m_folder->path());
    const QByteArray name = folder + "/bad\xff\xfename.txt";
    // The name is passed as raw bytes to link(), because encoding a QString as UTF-8 cannot
    // produce FF or FE. The hard link is a second name for text.txt, so the content is readable
    // and only the name can be the reason for the refusal.
    QVERIFY(::link(QFile::encodeName(path("text.txt")).constData(), name.constData()) == 0);
    // decodeLocalPath is what carries such a name into a QString. In the message each of the two
    // bad bytes must appear as one U+FFFD.
    QCOMPARE(failureOf([&] { readTranscript(decodeLocalPath(name)); }),
             QStringLiteral("Datei \"%1/bad\uFFFD\uFFFDname.txt\" kann nicht geladen werden. Ihr Name ist kein gültiges "
                            "UTF-8 (angezeigt als „\uFFFD“); Hearback lädt und speichert Texte nur unter Namen in UTF-8, "
                            "bitte die Datei umbenennen")
                 .arg(m_folder->path()));
}

void TestTranscriptFile::reportsUncreatableFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("errorNumber");
    QTest::addColumn<bool>("rootCanWrite");

    QTest::addRow("missing folder") << "fehlt/neu.txt" << ENOENT << false;
    QTest::addRow("folder") << "ordner" << EISDIR << false;
    QTest::addRow("path through a file") << "text.txt/neu.txt" << ENOTDIR << false;
    QTest::addRow("link to itself") << "schleife.txt" << ELOOP << false;
    // The folder is writable here, so replacing the file by renaming a new one over it would
    // succeed. The refusal must therefore come from the file's own permissions.
    QTest::addRow("read-only file") << "schreibgeschuetzt.txt" << EACCES << true;
}

void TestTranscriptFile::reportsUncreatableFile()
{
    QFETCH(QString, name);
    QFETCH(int, errorNumber);
    QFETCH(bool, rootCanWrite);
    if (rootCanWrite && isRoot())
        QSKIP("root writes files without write permission");
    // Taken before the attempt so that a leftover temporary or half-made file shows up as a
    // difference afterwards.
    const QStringList entriesBefore = entriesOf(m_folder->path());

    QCOMPARE(failureOf([&] { writeTranscript(path(name), u"neu"); }), cannotCreateMessage(path(name), errorNumber));

    QCOMPARE(entriesOf(m_folder->path()), entriesBefore);
    QCOMPARE(readBytes(path("schreibgeschuetzt.txt")), QByteArray("alt"));
}

// A character that Windows-1252 lacks is named with its line; nothing is written.
void TestTranscriptFile::refusesUnencodableText()
{
    // Separated by U+2029 as in a document's raw text; the document below has the same two lines
    // and one more. Both must name the same place: ł follows the 15 characters "Zeile zwei mit ",
    // so it is column 16, with lines and columns counted from 1.
    const QString text = QString::fromUtf16(u"Zeile eins\u2029Zeile zwei mit ł");
    QTextDocument document;
    document.setPlainText(QStringLiteral("Zeile eins\nZeile zwei mit ł\nZeile drei"));
    const QStringList entriesBefore = entriesOf(m_folder->path());

    // One name exists and the other does not: the first must keep its old content, the second must
    // not come into being.
    for (const QString &name : {QStringLiteral("text.txt"), QStringLiteral("neu.txt")}) {
        const QString expected = QStringLiteral("Datei \"") + path(name)
            + QStringLiteral("\" wurde nicht gespeichert. Das Zeichen „ł“ (U+0142) in Zeile 2, "
                             "Spalte 16 gibt es im Zeichensatz Windows-1252 nicht");
        QCOMPARE(failureOf([&] { writeTranscript(path(name), text); }), expected);
        QCOMPARE(failureOf([&] { writeTranscript(path(name), document); }), expected);
    }
    QCOMPARE(entriesOf(m_folder->path()), entriesBefore);
    QCOMPARE(readBytes(path("text.txt")), QByteArray("alt\r\n"));
}

void TestTranscriptFile::keepsPermissions_data()
{
    QTest::addColumn<uint>("mode");

    QTest::addRow("private") << 0600u;
    QTest::addRow("group readable") << 0640u;
    // With a usual umask of 022 a newly created file would get no group write bit, so this row
    // fails if a replacement file merely takes default permissions.
    QTest::addRow("group writable") << 0664u;
    QTest::addRow("executable") << 0755u;
}

void TestTranscriptFile::keepsPermissions()
{
    QFETCH(uint, mode);
    QVERIFY(writeBytes(path("text.txt"), "alt", mode_t(mode)));

    writeTranscript(path("text.txt"), u"neu");

    QCOMPARE(readBytes(path("text.txt")), QByteArray("neu"));
    QCOMPARE(uint(modeOf(path("text.txt"))), mode);
}

void TestTranscriptFile::newFileFollowsUmask()
{
    // New files start from 0666, and removing 027 leaves 0640. The umask belongs to the whole
    // process, so the guard must restore it even when a check ends the test early.
    const mode_t mask = ::umask(027);
    const auto restoreMask = qScopeGuard([mask] { ::umask(mask); });

    writeTranscript(path("neu.txt"), u"neu");

    QCOMPARE(uint(modeOf(path("neu.txt"))), 0640u);
}

// Saving through a link replaces the file at the end of the chain and leaves every link as it was.
void TestTranscriptFile::savesThroughSymbolicLink_data()
{
    QTest::addColumn<QString>("link");

    QTest::addRow("relative link") << "relativ.txt";
    QTest::addRow("absolute link") << "absolut.txt";
    QTest::addRow("link to a link") << "kette.txt";
}

void TestTranscriptFile::savesThroughSymbolicLink()
{
    QFETCH(QString, link);
    QVERIFY(QDir(m_folder->path()).mkpath("echt"));
    QVERIFY(QDir(m_folder->path()).mkpath("links"));
    QVERIFY(writeBytes(path("echt/ziel.txt"), "alt", 0640));
    const QString relative = QStringLiteral("../echt/ziel.txt");
    const QString absolute = path("links/relativ.txt");
    // kette.txt leads to absolut.txt, that to relativ.txt, and that to echt/ziel.txt, so the three
    // rows pass through three, two and one link when read from the last to the first. The relative
    // texts are resolved from the folder links, not from the working directory.
    const QString chained = QStringLiteral("absolut.txt");
    QVERIFY(QFile::link(relative, path("links/relativ.txt")));
    QVERIFY(QFile::link(absolute, path("links/absolut.txt")));
    QVERIFY(QFile::link(chained, path("links/kette.txt")));

    writeTranscript(path("links/" + link), u"neu");

    QCOMPARE(readBytes(path("echt/ziel.txt")), QByteArray("neu"));
    QCOMPARE(uint(modeOf(path("echt/ziel.txt"))), 0640u);
    // Both folders are listed, since a temporary file could be left beside the target or beside
    // the link.
    QCOMPARE(entriesOf(path("echt")), QStringList{"ziel.txt"});
    QCOMPARE(entriesOf(path("links")), (QStringList{"absolut.txt", "kette.txt", "relativ.txt"}));
    QCOMPARE(linkTextOf(path("links/relativ.txt")), relative);
    QCOMPARE(linkTextOf(path("links/absolut.txt")), absolute);
    QCOMPARE(linkTextOf(path("links/kette.txt")), chained);
}

void TestTranscriptFile::savesThroughDanglingLink()
{
    // The link is made while its target folder does not exist yet. By the time of the save the
    // folder is there but the file is not, so the writer has to create the target and not replace
    // the link with a regular file.
    QVERIFY(QFile::link("neu/ziel.txt", path("verweis.txt")));
    QVERIFY(QDir(m_folder->path()).mkdir("neu"));

    writeTranscript(path("verweis.txt"), u"neu");

    QCOMPARE(readBytes(path("neu/ziel.txt")), QByteArray("neu"));
    QCOMPARE(linkTextOf(path("verweis.txt")), QStringLiteral("neu/ziel.txt"));
}

// Saves a text far larger than the old file into folder/text.txt, expecting the write to fail with
// errorNumber and the old file to stay as it was, with nothing left beside it.
void TestTranscriptFile::verifySaveFailsKeepingOldFile(const QString &folder, int errorNumber)
{
    const QString target = folder + "/text.txt";
    const QByteArray old = readBytes(target);
    const QStringList entriesBefore = entriesOf(folder);
    const qint64 changedBefore = modificationTimeOf(target);
    // 204800 characters of one byte each, well above both the 16 KiB file size limit and the 64
    // KiB disk used by the callers, so the write cannot fit.
    const QString text = QString(200 * 1024, QChar(u'x'));

    QCOMPARE(failureOf([&] { writeTranscript(target, text); }), cannotCreateMessage(target, errorNumber));

    QCOMPARE(readBytes(target), old);
    QCOMPARE(entriesOf(folder), entriesBefore);
    QCOMPARE(modificationTimeOf(target), changedBefore); // the refused save left no trace
}

// The write fails halfway: the file size limit is reached after some of the bytes are written.
void TestTranscriptFile::fileSizeLimitKeepsOldFile()
{
    struct rlimit original;
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &original), 0);
    struct rlimit limited = original;
    // Only the soft limit is lowered; with the hard limit untouched, an ordinary user may raise it
    // again afterwards.
    limited.rlim_cur = 16 * 1024;
    // By default SIGXFSZ ends the process. Ignored, it lets the write fail with EFBIG, so this has
    // to come before the limit is lowered, and the guard lifts the limit before it brings the old
    // handler back.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    const auto restore = qScopeGuard([&] {
        ::setrlimit(RLIMIT_FSIZE, &original);
        std::signal(SIGXFSZ, oldHandler);
    });

    verifySaveFailsKeepingOldFile(m_folder->path(), EFBIG);
}

// The write fails halfway: the disk fills up.
void TestTranscriptFile::fullDiskKeepsOldFile()
{
    ScratchDisk disk(path("platte"), "size=64k");
    if (!disk.isMounted())
        QSKIP(disk.whyNotMounted());
    // 8 KiB fit on the 64 KiB disk beside its own overhead, while the 200 KiB written next do not.
    QVERIFY(writeBytes(path("platte/text.txt"), QByteArray(8 * 1024, 'a')));

    verifySaveFailsKeepingOldFile(path("platte"), ENOSPC);
}

void TestTranscriptFile::namesTheAttributeThatRefusesTheSave_data()
{
    QTest::addColumn<int>("attribute");
    QTest::addColumn<QString>("why"); // empty: saved

    QTest::addRow("none") << 0 << QString();
    QTest::addRow("append-only") << int(FS_APPEND_FL)
                                 << "Die Datei darf nur ergänzt, nicht überschrieben werden (Attribut „a“)";
    QTest::addRow("immutable") << int(FS_IMMUTABLE_FL) << "Die Datei ist als unveränderlich markiert (Attribut „i“)";
}

void TestTranscriptFile::namesTheAttributeThatRefusesTheSave()
{
    QFETCH(int, attribute);
    QFETCH(QString, why);
    const QString target = path("text.txt");
    // The ioctl replaces the whole set of flags, so 0 clears whatever was set. A read-only
    // descriptor is enough, and it is also the kind that still opens once the file is immutable or
    // append-only.
    const auto setAttributes = [&](int flags) {
        const int fd = ::open(QFile::encodeName(target).constData(), O_RDONLY);
        const bool done = fd >= 0 && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        ::close(fd);
        return done;
    };
    if (attribute && !setAttributes(attribute))
        QSKIP("this file system or user cannot set the attribute");
    // Without this, cleanup() could not delete the file, because neither an immutable nor an
    // append-only file can be unlinked.
    const auto clear = qScopeGuard([&] { setAttributes(0); });

    const QString message = failureOf([&] { writeTranscript(target, u"neu"); });
    if (why.isEmpty()) {
        QCOMPARE(message, QStringLiteral("<no failure>"));
        QCOMPARE(readBytes(target), QByteArray("neu"));
        return;
    }
    QCOMPARE(message, QStringLiteral("Datei \"%1\" kann nicht erstellt werden. %2").arg(target, why));
    QCOMPARE(readBytes(target), QByteArray("alt\r\n"));
    // The five entries are the ones init() makes: three files, one folder and the looping link.
    QCOMPARE(entriesOf(m_folder->path()).size(), 5); // nothing left beside it
}

void TestTranscriptFile::unwritableFolderKeepsOldFile()
{
    const QString folder = path("platte");
    if (isRoot()) {
        // Root writes into any folder; a read-only file system stops it.
        ScratchDisk disk(folder, "size=64k");
        if (!disk.isMounted())
            QSKIP(disk.whyNotMounted());
        // The old file has to be there before the remount, after which nothing can be created on
        // the disk.
        QVERIFY(writeBytes(folder + "/text.txt", "alt"));
        QVERIFY(disk.remountReadOnly());
        verifySaveFailsKeepingOldFile(folder, EROFS);
        return;
    }
    // A folder the user may not write, but the file in it may: written in place.
    QVERIFY(QDir(m_folder->path()).mkdir("platte"));
    QVERIFY(writeBytes(folder + "/text.txt", "alt"));
    // Without write permission on the folder no temporary file can be created there and none
    // renamed over the old one. This save is expected to succeed, with the new content in the
    // existing file.
    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    // Write permission has to return before cleanup(), or the file could not be removed from the
    // folder.
    const auto restore = qScopeGuard(
        [&] { QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); });
    writeTranscript(folder + "/text.txt", u"neu");
    QCOMPARE(readBytes(folder + "/text.txt"), QByteArray("neu"));
    QCOMPARE(entriesOf(folder), QStringList{"text.txt"});
}

void TestTranscriptFile::trimsSystemText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("trimmed");

    QTest::addRow("full stop and line break") << "Zugriff verweigert.\r\n" << "Zugriff verweigert";
    QTest::addRow("spaces and tabs") << "No such file or directory \t " << "No such file or directory";
    QTest::addRow("several full stops") << "Fehler..." << "Fehler";
    QTest::addRow("inner full stops stay") << "Version 1.2 ist kaputt" << "Version 1.2 ist kaputt";
    // Full stops and white space are stripped from the end in any mixture until another character
    // is met, so one pass for spaces and one for stops would not do.
    QTest::addRow("mixed tail") << "Text.\t.\n ." << "Text";
    QTest::addRow("nothing left") << ". \r\n" << "";
    QTest::addRow("empty") << "" << "";
}

void TestTranscriptFile::trimsSystemText()
{
    QFETCH(QString, text);
    QFETCH(QString, trimmed);

    QCOMPARE(trimmedSystemText(text), trimmed);
}

// The text comes from the C library in the current locale's language.
void TestTranscriptFile::systemTextIsStrerror()
{
    // The expectation is worked out from strerror at run time, so the test holds in any locale;
    // the local 8-bit decoding matches the encoding strerror uses.
    for (int errorNumber : {ENOENT, EACCES, ENOSPC, EISDIR, EROFS}) {
        QCOMPARE(systemErrorText(errorNumber),
                 trimmedSystemText(QString::fromLocal8Bit(std::strerror(errorNumber))));
    }
}

void TestTranscriptFile::systemTextIsGermanInGermanLocale()
{
    // Called with nullptr, setlocale only reports the current setting. The result is copied into a
    // QByteArray because the next call may overwrite the string it points to.
    const QByteArray original = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        QSKIP("the de_DE.UTF-8 locale is not installed");
    // Set up only after the switch has succeeded; a failed setlocale leaves the locale as it was,
    // so the skip above needs no restoring.
    const auto restore = qScopeGuard([&] { std::setlocale(LC_ALL, original.constData()); });

    QCOMPARE(systemErrorText(ENOENT), QStringLiteral("Datei oder Verzeichnis nicht gefunden"));
    QCOMPARE(systemErrorText(EACCES), QStringLiteral("Keine Berechtigung"));
}

// With Qt Widgets in use this main creates a QApplication, which the text areas need. The moc
// output is included after it because the Q_OBJECT class is defined in a source file, not in a
// header.
QTEST_MAIN(TestTranscriptFile)
#include "test_transcript_file.moc"
