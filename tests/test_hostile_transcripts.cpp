// Hostile files for "Laden" and "Speichern", through the menu into and out of the real text area. A file
// is loaded as the format says or refused with the message, without waiting forever; a failed save leaves
// the old file as it was and the text in the area.

#include "app/FailureDisplay.h"
#include "app/TranscriptEdit.h"
#include "support/Harness.h"
#include "core/SystemErrorText.h"
#include "transcript/TranscriptCodec.h"
#include "transcript/TranscriptFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

#include <cerrno>
#include <cstring>
#include <memory>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/ScratchDisk.h"

namespace {

const QString typedText = QStringLiteral("Frau Müller: Das war 1990.\nHerr Weiß: Ja.");

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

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
        state = state * 1664525u + 1013904223u;
        bytes[i] = char(state >> 24);
    }
    return bytes;
}

QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

class TestHostileTranscripts : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void loadsBinaryAsTheFormatSays();
    void refusesWhatExceedsTheArea_data();
    void refusesWhatExceedsTheArea();
    void loadsPipeWithoutWaiting();
    void failedSaveKeepsFileAndText_data();
    void failedSaveKeepsFileAndText();

private:
    QString path(const QString &name) const { return m_folder->filePath(name); }
    void load(const QString &path);
    void save(const QString &path);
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
    m_harness.reset();
    m_folder.reset();
}

void TestHostileTranscripts::load(const QString &file)
{
    m_harness->answer("transcriptOpenChooser", file);
    FailureDisplay::run([this] { m_harness->window->loadTranscript(); });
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
    QCOMPARE(saved.size(), encodeTranscript(decodeTranscript(binary))->size());
    QVERIFY(saved == *encodeTranscript(decodeTranscript(binary)));
    QVERIFY(decodeTranscript(saved) == decodeTranscript(binary));
}

void TestHostileTranscripts::refusesWhatExceedsTheArea_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addRow("sparse file of 8 GiB") << "sparse";
    QTest::addRow("endless device") << "device";
}

// Too much to load: refused before the area changes, without reading gigabytes or forever.
void TestHostileTranscripts::refusesWhatExceedsTheArea()
{
    QFETCH(QString, kind);
    QString file = path("riesig.txt");
    if (kind == "sparse") {
        QFile sparse(file);
        QVERIFY(sparse.open(QIODevice::WriteOnly));
        QVERIFY(sparse.resize(qint64(8) * 1024 * 1024 * 1024));
    } else {
        file = QStringLiteral("/dev/zero");
    }

    load(file);

    QCOMPARE(m_harness->messages, QStringList{QStringLiteral("Text überschreitet Memo-Kapazität.")});
    QCOMPARE(m_harness->transcript()->toPlainText(), typedText);
}

// A named pipe that nobody writes into holds no text: it loads at once, as an empty file does.
void TestHostileTranscripts::loadsPipeWithoutWaiting()
{
    QCOMPARE(::mkfifo(QFile::encodeName(path("pipe.txt")).constData(), 0600), 0);

    load(path("pipe.txt"));

    QCOMPARE(m_harness->messages, QStringList());
    QCOMPARE(m_harness->transcript()->toPlainText(), QString());
}

void TestHostileTranscripts::failedSaveKeepsFileAndText_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("errorNumber");
    QTest::addRow("read-only folder") << "read-only" << (::geteuid() == 0 ? EROFS : EACCES);
    QTest::addRow("onto a folder") << "folder" << EISDIR;
    QTest::addRow("full disk") << "full" << ENOSPC;
    QTest::addRow("pipe that nobody reads") << "pipe" << ENXIO;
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
        if (!disk->isMounted())
            QSKIP(disk->whyNotMounted());
    } else {
        QVERIFY(QDir().mkpath(folder));
    }
    QVERIFY(writeBytes(target, old));

    if (kind == "read-only") {
        if (::geteuid() == 0)
            QVERIFY(disk->remountReadOnly()); // root writes into any folder of a writable file system
        else
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    } else if (kind == "folder") {
        target = folder;
    } else if (kind == "full") {
        m_harness->transcript()->setPlainText(typedText + QString(100 * 1024, QLatin1Char('x')));
    } else if (kind == "pipe") {
        target = folder + "/pipe.txt";
        QCOMPARE(::mkfifo(QFile::encodeName(target).constData(), 0600), 0);
    }
    const QString text = areaText();
    const QStringList entries = entriesOf(folder);

    save(target);

    QCOMPARE(m_harness->messages, QStringList{QStringLiteral("Datei \"%1\" kann nicht erstellt werden. %2.")
                                                  .arg(target, systemErrorText(errorNumber))});
    QCOMPARE(areaText(), text);
    QCOMPARE(entriesOf(folder), entries);
    QCOMPARE(readBytes(folder + "/text.txt"), old);
    if (kind == "read-only" && ::geteuid() != 0)
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QTEST_MAIN(TestHostileTranscripts)
#include "test_hostile_transcripts.moc"
