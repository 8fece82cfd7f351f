// Paths that keep their bytes: names that are not UTF-8 go from the system to text and back unchanged.
#include <QtTest>

#include "core/LocalPath.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using MaybePath = std::optional<QString>;
// Allows the optional path as a test column. An empty optional stands for a URL that gives no
// local path.
Q_DECLARE_METATYPE(MaybePath)

namespace {
// Builds text from single UTF-16 units, since a string literal cannot spell a lone surrogate, and
// those are what escaped bytes become.
QString units(std::initializer_list<char16_t> codeUnits)
{
    QString text;
    for (const char16_t unit : codeUnits)
        text.append(QChar(unit));
    return text;
}
} // namespace

class LocalPathTest : public QObject {
    Q_OBJECT
private slots:
    void roundTrip_data();
    void roundTrip();
    void textOfOtherSources_data();
    void textOfOtherSources();
    void fileUrl_data();
    void fileUrl();
    void findsFileByItsBytes();
    void absolutePathKeepsBytes();
};

// Each row gives the raw bytes, the decoded text and the form for display. A byte that is not part
// of valid UTF-8 becomes the lone surrogate 0xDC00 plus its value, so 0xFF becomes 0xDCFF, and is
// displayed as U+FFFD.
void LocalPathTest::roundTrip_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::addRow("ASCII") << QByteArray("/tmp/a b.wav") << "/tmp/a b.wav" << "/tmp/a b.wav";
    // The literal is split after \xa4 because a hex escape takes in all hex digits that follow,
    // and the "c" of "ch" is one.
    QTest::addRow("UTF-8 umlauts") << QByteArray("Gespr\xc3\xa4" "ch.mp3") << "Gespräch.mp3" << "Gespräch.mp3";
    QTest::addRow("four-byte character") << QByteArray("\xf0\x9f\x8e\xa4") << QString::fromUcs4(U"\U0001F3A4")
                                          << QString::fromUcs4(U"\U0001F3A4");
    // The low half of U+10080 lies in the range of escaped bytes; the byte after it is escaped.
    QTest::addRow("pair, then an invalid byte") << QByteArray("\xf0\x90\x82\x80\xff")
                                                << QString::fromUcs4(U"\U00010080") + units({0xDCFF})
                                                << QString::fromUcs4(U"\U00010080\uFFFD");
    QTest::addRow("invalid bytes") << QByteArray("bad\xff\xfename.mp3") << QStringLiteral("bad") + units({0xDCFF, 0xDCFE}) + QStringLiteral("name.mp3")
                                   << "bad\uFFFD\uFFFDname.mp3";
    QTest::addRow("Latin-1 umlaut") << QByteArray("J\xf6rg") << QStringLiteral("J") + units({0xDCF6}) + QStringLiteral("rg") << "J\uFFFDrg";
    QTest::addRow("lone continuation byte") << QByteArray("a\x80") << QStringLiteral("a") + units({0xDC80}) << "a\uFFFD";
    // 0xE2 announces three bytes, but "A" cannot continue the sequence. The two bytes before it
    // are escaped one by one and "A" is kept.
    QTest::addRow("truncated sequence") << QByteArray("\xe2\x82" "A") << units({0xDCE2, 0xDC82}) + QStringLiteral("A")
                                        << "\uFFFD\uFFFDA";
    QTest::addRow("truncated at the end") << QByteArray("x\xc3") << QStringLiteral("x") + units({0xDCC3}) << "x\uFFFD";
    // These bytes are a two-byte spelling of "/". Accepting them would encode back as the single
    // byte 0x2F, so the name would no longer match the one on disk.
    QTest::addRow("overlong slash") << QByteArray("\xc0\xaf") << units({0xDCC0, 0xDCAF}) << "\uFFFD\uFFFD";
    QTest::addRow("overlong three bytes") << QByteArray("\xe0\x80\xaf") << units({0xDCE0, 0xDC80, 0xDCAF})
                                          << "\uFFFD\uFFFD\uFFFD";
    // The bytes spell U+D800, which UTF-8 does not allow, so each of them is escaped.
    QTest::addRow("encoded surrogate") << QByteArray("\xed\xa0\x80") << units({0xDCED, 0xDCA0, 0xDC80})
                                       << "\uFFFD\uFFFD\uFFFD";
    // An escaped byte's own surrogate as UTF-8 must not come back as that byte.
    QTest::addRow("encoded escape surrogate") << QByteArray("\xed\xb3\xbf") << units({0xDCED, 0xDCB3, 0xDCBF})
                                              << "\uFFFD\uFFFD\uFFFD";
    QTest::addRow("beyond U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << units({0xDCF4, 0xDC90, 0xDC80, 0xDC80})
                                     << "\uFFFD\uFFFD\uFFFD\uFFFD";
    // A genuine U+FFFD is valid text. It must not be reported as undecodable, although it looks
    // the same as a displayed escape.
    QTest::addRow("real U+FFFD stays") << QByteArray("a\xef\xbf\xbd" "b") << "a\uFFFDb" << "a\uFFFDb";
    QTest::addRow("empty") << QByteArray() << QString() << QString();
}

void LocalPathTest::roundTrip()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QFETCH(QString, shown);
    const QString decoded = decodeLocalPath(bytes);
    QCOMPARE(decoded, text);
    // Encoding has to give back the exact bytes, or the file could not be opened under its decoded
    // name.
    QCOMPARE(encodeLocalPath(decoded), bytes);
    QCOMPARE(displayLocalPath(decoded), shown);
    // Display changes a text only by replacing escaped bytes, so a difference between the two
    // columns serves as the expected answer.
    QCOMPARE(holdsUndecodableBytes(decoded), shown != text);
}

void LocalPathTest::textOfOtherSources_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("undecodable");
    // U+10080 is a surrogate pair whose second half lies in the range of escaped bytes.
    QTest::addRow("pair with low half in escape range") << QString::fromUcs4(U"\U00010080") << QByteArray("\xf0\x90\x82\x80")
                                                        << false;
    // Decoding does not produce this unit, but text from elsewhere may hold it. It is encoded as
    // EF BF BD, the UTF-8 form of U+FFFD, and does not count as an escaped byte.
    QTest::addRow("lone high surrogate") << units({0xD800}) << QByteArray("\xef\xbf\xbd") << false;
    // Escapes cover 0xDC80 to 0xDCFF, for the bytes 0x80 to 0xFF. 0xDC10 lies below that and is
    // replaced like any other stray surrogate.
    QTest::addRow("lone low surrogate outside the range") << units({0xDC10}) << QByteArray("\xef\xbf\xbd") << false;
}

void LocalPathTest::textOfOtherSources()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, undecodable);
    QCOMPARE(encodeLocalPath(text), bytes);
    QCOMPARE(holdsUndecodableBytes(text), undecodable);
}

void LocalPathTest::fileUrl_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<MaybePath>("path");
    QTest::addRow("empty host") << "file:///tmp/a%20b.wav" << MaybePath("/tmp/a b.wav");
    QTest::addRow("localhost") << "file://localhost/tmp/a.wav" << MaybePath("/tmp/a.wav");
    QTest::addRow("no authority") << "file:/tmp/a.wav" << MaybePath("/tmp/a.wav");
    QTest::addRow("upper-case scheme") << "FILE:///tmp/a.wav" << MaybePath("/tmp/a.wav");
    QTest::addRow("UTF-8 escaped") << "file:///tmp/J%C3%B6rg.mp3" << MaybePath("/tmp/Jörg.mp3");
    // The percent escapes must be turned into bytes first and only then decoded as a path, so that
    // %FF ends up as 0xDCFF.
    QTest::addRow("bytes escaped") << "file:///tmp/bad%FF%FE.mp3" << MaybePath(QStringLiteral("/tmp/bad") + units({0xDCFF, 0xDCFE}) + QStringLiteral(".mp3"));
    // An escaped question mark belongs to the file name and must not start a query, whereas the
    // bare # in the next row ends the path.
    QTest::addRow("escaped question mark") << "file:///tmp/wer%3F.mp3" << MaybePath("/tmp/wer?.mp3");
    QTest::addRow("fragment dropped") << "file:///tmp/a.mp3#t=10" << MaybePath("/tmp/a.mp3");
    // A file on a named server is not local; only an empty host, localhost or no authority at all
    // gives a path.
    QTest::addRow("other host") << "file://server/share/a.mp3" << MaybePath();
    QTest::addRow("no path") << "file://localhost" << MaybePath();
    QTest::addRow("relative") << "file:a.mp3" << MaybePath();
    QTest::addRow("web address") << "https://example.org/a.mp3" << MaybePath();
}

void LocalPathTest::fileUrl()
{
    QFETCH(QString, url);
    QFETCH(MaybePath, path);
    QCOMPARE(localPathOfFileUrl(url), path);
}

void LocalPathTest::findsFileByItsBytes()
{
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    const QByteArray folder = QFile::encodeName(scratch.path());
    const QByteArray name = folder + "/bad\xff\xfename.mp3";
    // Created through the system call, because the name has to reach the disk with its invalid
    // bytes intact. O_EXCL makes the call fail if the file already exists.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, "abc", 3), 3);
    ::close(fd);

    const LocalFileInfo info(decodeLocalPath(name));
    QVERIFY(info.exists());
    QVERIFY(info.isFile());
    QVERIFY(!info.isDir());
    QVERIFY(info.isReadable());
    QCOMPARE(info.size(), 3);
    QCOMPARE(encodeLocalPath(info.fileName()), QByteArray("bad\xff\xfename.mp3"));
    // What Qt makes of the name finds nothing.
    QVERIFY(!QFileInfo(QFile::decodeName(name)).exists());
    QVERIFY(!LocalFileInfo(QFile::decodeName(name)).exists());
    // The folder's own name survives Qt's decoding, so the failed lookups above come from the two
    // invalid bytes alone.
    QVERIFY(LocalFileInfo(QFile::decodeName(folder)).isDir());
    ::unlink(name.constData()); // Qt could not remove it with the folder
}

void LocalPathTest::absolutePathKeepsBytes()
{
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    const QByteArray folder = QFile::encodeName(scratch.path()) + "/\xe4rger";
    QVERIFY(::mkdir(folder.constData(), 0700) == 0);
    // The working directory belongs to the whole process, so it is noted here and restored before
    // the results are compared; a failed comparison then cannot leave later tests in the scratch
    // folder.
    const QByteArray previous = QFile::encodeName(QDir::currentPath());
    QVERIFY(::chdir(folder.constData()) == 0);
    // Must run while the new directory is current, as the relative path is resolved against it.
    // "sub" does not exist, so "sub/.." has to be removed from the text without asking the file
    // system.
    const QString absolute = LocalFileInfo(QStringLiteral("./sub/../a.wav")).absoluteFilePath();
    QVERIFY(::chdir(previous.constData()) == 0);
    QCOMPARE(encodeLocalPath(absolute), folder + "/a.wav");
    QCOMPARE(LocalFileInfo(QStringLiteral("/x/./y/../z")).absoluteFilePath(), QStringLiteral("/x/z"));
    ::rmdir(folder.constData()); // Qt could not remove it with its parent
}

// These tests need no application object, so none is created.
QTEST_APPLESS_MAIN(LocalPathTest)
#include "test_local_path.moc"
