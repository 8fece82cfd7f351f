// Hostile files for "Laden" and "Speichern", through the menu into and out of the real text area. A file
// is loaded as the format says or refused with the message, without waiting forever; a failed save leaves
// the old file as it was and the text in the area.

#include "app/FailureDisplay.h"
#include "app/TranscriptEdit.h"
#include "support/Harness.h"
#include "support/WavFile.h"
#include "core/SystemErrorText.h"
#include "transcript/TranscriptCodec.h"
#include "transcript/TranscriptFile.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/ScratchDisk.h"

namespace {

const QString typedText = QStringLiteral("Frau Müller: Das war 1990.\nHerr Weiß: Ja.");

// The marker keeps a file that cannot be opened from passing as an empty one.
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// The QFile closes on return, which flushes its buffer, so the bytes are there for whoever opens
// the path next.
bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Pseudo-random bytes of every value, breaks included, the same on every run.
QByteArray binaryBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 state = 0x12345678;
    for (qsizetype i = 0; i < size; ++i) {
        // Unsigned arithmetic wraps at 2^32. The top byte is taken because the low bits of such a
        // generator repeat after short periods, the lowest byte after at most 256 steps.
        state = state * 1664525u + 1013904223u;
        bytes[i] = char(state >> 24);
    }
    return bytes;
}

QStringList entriesOf(const QString &folder)
{
    // QDir::System is what makes a pipe show up, and Hidden shows dot files, so a leftover of a
    // failed save cannot go unnoticed. Sorting by name makes two listings comparable.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

class TestHostileTranscripts : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void loadsBinaryAsTheFormatSays();
    void savesUtf8BackAsUtf8();
    void refusesWhatExceedsTheArea_data();
    void refusesWhatExceedsTheArea();
    void refusesWhatIsNoRegularFile_data();
    void refusesWhatIsNoRegularFile();
    void refusesWhatIsPlainlyNoText_data();
    void refusesWhatIsPlainlyNoText();
    void failedSaveKeepsFileAndText_data();
    void failedSaveKeepsFileAndText();

private:
    QString path(const QString &name) const { return m_folder->filePath(name); }
    void load(const QString &path);
    void save(const QString &path);
    // The raw text keeps paragraph separators and no-break spaces, which toPlainText() would turn
    // into plain line feeds and spaces.
    QString areaText() const { return m_harness->transcript()->document()->toRawText(); }

    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<Harness> m_harness;
};

void TestHostileTranscripts::init()
{
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
    m_harness = std::make_unique<Harness>();
    m_harness->transcript()->setPlainText(typedText);
}

void TestHostileTranscripts::cleanup()
{
    // The window goes before the folder whose files it worked with.
    m_harness.reset();
    m_folder.reset();
}

void TestHostileTranscripts::load(const QString &file)
{
    m_harness->answer("transcriptOpenChooser", file);
    FailureDisplay::run([this] { m_harness->window->loadTranscript(); });
    // The text may still be going in when the handler returns; without the wait the tests would
    // compare a half-filled area.
    m_harness->waitForTranscript();
}

void TestHostileTranscripts::save(const QString &file)
{
    m_harness->answer("transcriptSaveChooser", file);
    FailureDisplay::run([this] { m_harness->window->saveTranscript(); });
}

// Megabytes of random bytes: every byte becomes a character, breaks become CR LF, and saving gives back
// the file with its breaks normalised.
void TestHostileTranscripts::loadsBinaryAsTheFormatSays()
{
    const QByteArray binary = binaryBytes(3 * 1024 * 1024);
    QVERIFY(writeBytes(path("binaer.txt"), binary));

    load(path("binaer.txt"));
    save(path("gespeichert.txt"));

    QCOMPARE(m_harness->messages, QStringList());
    const QByteArray saved = readBytes(path("gespeichert.txt"));
    // The expectation comes from the codec, not from the input, because a lone CR or LF grows to
    // two bytes. Sizes are compared first, as a mismatch then prints two numbers; QVERIFY keeps
    // megabytes out of the log.
    QCOMPARE(saved.size(), encodeTranscript(decodeTranscript(binary).text)->size());
    QVERIFY(saved == *encodeTranscript(decodeTranscript(binary).text));
    QVERIFY(decodeTranscript(saved).text == decodeTranscript(binary).text);
}

// "Laden" of a UTF-8 file and "Speichern" give it back byte for byte, with characters that
// Windows-1252 lacks; after "Textfeld leeren" a new text is Windows-1252 again.
void TestHostileTranscripts::savesUtf8BackAsUtf8()
{
    // The literal is split before "F" and "d" because both are hex digits and would be read as
    // part of the preceding \x escape.
    const QByteArray file = "\xef\xbb\xbf" "Frau M\xc3\xbcller: \xc5\x81\xc3\xb3" "d\xc5\xba\r\n";
    QVERIFY(writeBytes(path("utf8.txt"), file));

    load(path("utf8.txt"));
    // The byte order mark does not reach the area, and CR LF becomes a single paragraph separator.
    QCOMPARE(areaText(), QStringLiteral("Frau Müller: Łódź") + QChar::ParagraphSeparator);
    save(path("zurueck.txt"));
    QCOMPARE(m_harness->messages, QStringList());
    QCOMPARE(readBytes(path("zurueck.txt")), file);

    FailureDisplay::run([this] { m_harness->window->clearTranscript(); });
    m_harness->transcript()->setPlainText(QStringLiteral("Grüße"));
    save(path("neu.txt"));
    // One byte each for ü and ß; had the UTF-8 of the loaded file stuck, they would take two each.
    QCOMPARE(readBytes(path("neu.txt")), QByteArray("Gr\xfc\xdf" "e"));
}

void TestHostileTranscripts::refusesWhatExceedsTheArea_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addRow("sparse file of 8 GiB") << "sparse";
    QTest::addRow("file of 200 MiB") << "large";
}

// Too much to load: refused before the area changes, without reading gigabytes or forever.
void TestHostileTranscripts::refusesWhatExceedsTheArea()
{
    QFETCH(QString, kind);
    const QString file = path("riesig.txt");
    QFile sparse(file);
    QVERIFY(sparse.open(QIODevice::WriteOnly));
    // The cast covers the first factor, so the product is computed in 64 bits: 8192 * 1024 * 1024
    // is 2^33, too large for an int. Resizing writes no data, so file systems with sparse files
    // hardly use any space.
    QVERIFY(sparse.resize(qint64(kind == "sparse" ? 8 * 1024 : 200) * 1024 * 1024));
    sparse.close();

    load(file);

    QCOMPARE(m_harness->messages, QStringList{QStringLiteral("Text überschreitet Memo-Kapazität.")});
    QCOMPARE(m_harness->transcript()->toPlainText(), typedText);
}

void TestHostileTranscripts::refusesWhatIsNoRegularFile_data()
{
    QTest::addColumn<bool>("saving");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("what");

    QTest::addRow("load a pipe nobody writes into") << false << "pipe" << "eine benannte Pipe";
    QTest::addRow("load a pipe with a silent writer") << false << "pipe with peer" << "eine benannte Pipe";
    QTest::addRow("load an endless device") << false << "/dev/zero" << "ein Gerät";
    QTest::addRow("save to a pipe nobody reads") << true << "pipe" << "eine benannte Pipe";
    QTest::addRow("save to a pipe with a stalled reader") << true << "pipe with peer" << "eine benannte Pipe";
    QTest::addRow("save to a device") << true << "/dev/null" << "ein Gerät";
}

// Pipes and devices are refused at once, before anything could wait on them, and stay what they were.
void TestHostileTranscripts::refusesWhatIsNoRegularFile()
{
    QFETCH(bool, saving);
    QFETCH(QString, kind);
    QFETCH(QString, what);
    // For the devices the kind is itself the path; only pipes get a path in the test folder.
    QString target = kind;
    // Stays -1 without a peer. The silent writer is opened with O_RDWR because a FIFO without a
    // reader refuses O_WRONLY | O_NONBLOCK with ENXIO.
    int peer = -1;
    if (kind.startsWith("pipe")) {
        target = path("pipe.txt");
        QCOMPARE(::mkfifo(QFile::encodeName(target).constData(), 0600), 0);
        // The other end, opened and then never used: a plain open would wait forever for its data
        // or its reading.
        if (kind == "pipe with peer")
            peer = ::open(QFile::encodeName(target).constData(), (saving ? O_RDONLY : O_RDWR) | O_NONBLOCK);
    }
    // A failing QCOMPARE returns from the test early; the guard closes the descriptor then too. It
    // copies peer, so it has to come after the open.
    const auto closePeer = qScopeGuard([peer] {
        if (peer >= 0)
            ::close(peer);
    });
    const QString text = areaText();

    if (saving)
        save(target);
    else
        load(target);

    QCOMPARE(m_harness->messages, QStringList{QStringLiteral("\"%1\" (%2) ist keine gewöhnliche Datei.").arg(target, what)});
    QCOMPARE(areaText(), text);
    if (kind.startsWith("pipe")) {
        struct stat info;
        // A save that wrote a new file and renamed it over the pipe would leave a regular file
        // here.
        QCOMPARE(::lstat(QFile::encodeName(target).constData(), &info), 0);
        QVERIFY(S_ISFIFO(info.st_mode));
        QCOMPARE(entriesOf(m_folder->path()), QStringList{"pipe.txt"});
    }
}

void TestHostileTranscripts::refusesWhatIsPlainlyNoText_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("what");
    // Over 4 MiB: read on a thread of its own, as large transcripts are.
    QTest::addRow("a WAVE recording of 50 s") << sineWav(1, 0, 0.5, 50, 48000) << "eine Audiodatei";
    QTest::addRow("an MP3 with its tag") << "ID3\x04\0\0\0\0\0\x10" + binaryBytes(64 * 1024) << "eine Audiodatei";
    QTest::addRow("MP3 frames without a tag") << "\xFF\xFB\x90\x64" + binaryBytes(64 * 1024) << "eine Audiodatei";
    QTest::addRow("a Matroska video") << "\x1A\x45\xDF\xA3" + binaryBytes(1024) << "eine Audio- oder Videodatei";
    QTest::addRow("a PNG picture") << "\x89PNG\r\n\x1A\n" + binaryBytes(1024) << "ein Bild";
    QTest::addRow("a PDF document") << "%PDF-1.7\n" + binaryBytes(1024) << "ein Dokument";
}

// Content, not the name, tells a recording named .txt: refused with the words the save asks with.
void TestHostileTranscripts::refusesWhatIsPlainlyNoText()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, what);
    const QString file = path("aufnahme.txt");
    QVERIFY(writeBytes(file, content));

    load(file);

    QCOMPARE(m_harness->messages,
             QStringList{QStringLiteral("Datei \"%1\" kann nicht geladen werden. „aufnahme.txt“ ist %2, kein Text.").arg(file, what)});
    QCOMPARE(m_harness->transcript()->toPlainText(), typedText);
    QCOMPARE(readBytes(file), content);
}

void TestHostileTranscripts::failedSaveKeepsFileAndText_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("errorNumber");
    QTest::addRow("read-only file system") << "read-only" << EROFS;
    QTest::addRow("onto a folder") << "folder" << EISDIR;
    QTest::addRow("full disk") << "full" << ENOSPC;
}

void TestHostileTranscripts::failedSaveKeepsFileAndText()
{
    QFETCH(QString, kind);
    QFETCH(int, errorNumber);
    const QString folder = path("ordner");
    QString target = folder + "/text.txt";
    const QByteArray old = "alter Stand\r\n";
    std::unique_ptr<ScratchDisk> disk;
    if (kind == "read-only" || kind == "full") {
        disk = std::make_unique<ScratchDisk>(folder, "size=64k");
        // Where the disk cannot be mounted, the case is skipped rather than failed.
        if (!disk->isMounted())
            QSKIP(disk->whyNotMounted());
    } else {
        QVERIFY(QDir().mkpath(folder));
    }
    // Written while the disk is still writable and has room: 13 bytes on 64 KiB.
    QVERIFY(writeBytes(target, old));

    if (kind == "read-only") {
        QVERIFY(disk->remountReadOnly());
    } else if (kind == "folder") {
        // Only the target changes; text.txt inside the folder is still checked at the end.
        target = folder;
    } else if (kind == "full") {
        // 102400 characters of one byte each cannot fit on the 65536-byte disk.
        m_harness->transcript()->setPlainText(typedText + QString(100 * 1024, QLatin1Char('x')));
    }
    // Taken after the preparations above, since the full-disk case replaces the text in the area.
    const QString text = areaText();
    const QStringList entries = entriesOf(folder);

    save(target);

    QCOMPARE(m_harness->messages, QStringList{QStringLiteral("Datei \"%1\" kann nicht erstellt werden. %2.")
                                                  .arg(target, systemErrorText(errorNumber))});
    QCOMPARE(areaText(), text);
    // A temporary file left by the failed save would appear as an extra entry.
    QCOMPARE(entriesOf(folder), entries);
    QCOMPARE(readBytes(folder + "/text.txt"), old);
}

QTEST_MAIN(TestHostileTranscripts)
#include "test_hostile_transcripts.moc"
