/*
 * Checks how a stamp taken from a file is later held against the file on disk: first the verdict
 * for several kinds of change, then which cases need the contents read to reach it. Both tests
 * work in a temporary folder of their own: they stamp a path, alter the file or the stamp, and ask
 * changedOnDisk. The stamp passed in may come back renewed, as the touched row shows.
 */
#include "transcript/TranscriptStamp.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

struct timespec modificationTimeOf(const QString &path)
{
    struct stat info = {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_mtim;
}

void setModificationTime(const QString &path, const struct timespec &time)
{
    // The first entry is the access time, the second the modification time. The status time cannot
    // be set this way: the system moves it to the present, which leaves a trace even when the old
    // modification time is restored.
    const struct timespec times[2] = {time, time};
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

} // namespace

class TestTranscriptStamp : public QObject {
    Q_OBJECT

private slots:
    void tellsAChangeOnDisk_data();
    void tellsAChangeOnDisk();
    void readsOnlyWhereTheTimesCannotTell_data();
    void readsOnlyWhereTheTimesCannotTell();
};

void TestTranscriptStamp::tellsAChangeOnDisk_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("changed");

    QTest::addRow("unchanged") << "none" << false;
    QTest::addRow("only touched") << "touched" << false;
    QTest::addRow("appended") << "appended" << true;
    QTest::addRow("rewritten with the same size and time") << "same size and time" << true;
    QTest::addRow("removed") << "removed" << true;
    QTest::addRow("created where there was none") << "created" << true;
    QTest::addRow("still none") << "still none" << false;
}

void TestTranscriptStamp::tellsAChangeOnDisk()
{
    QFETCH(QString, change);
    QFETCH(bool, changed);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("f.txt"));
    // Two rows stamp a path with no file behind it, so the stamp must record the absence.
    const bool existsAtFirst = change != "created" && change != "still none";
    if (existsAtFirst)
        QVERIFY(writeBytes(path, "Interview\r\nI: Guten Tag"));
    TranscriptStamp stamp = stampTranscriptFile(path);
    QCOMPARE(stamp.exists, existsAtFirst);

    if (change == "touched") {
        // Whole seconds with no nanoseconds let the check at the end expect exactly tv_sec times
        // 1000000000.
        setModificationTime(path, {modificationTimeOf(path).tv_sec + 60, 0});
    } else if (change == "appended") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::Append));
        file.write("\r\nB: Hallo");
    } else if (change == "same size and time") {
        const struct timespec before = modificationTimeOf(path);
        // One letter differs and the length stays at 23 bytes, so neither size nor modification
        // time gives the change away.
        QVERIFY(writeBytes(path, "Interview\r\nI: Guten Tab"));
        setModificationTime(path, before);
    } else if (change == "removed") {
        QVERIFY(QFile::remove(path));
    } else if (change == "created") {
        QVERIFY(writeBytes(path, "neu"));
    }
    QCOMPARE(changedOnDisk(stamp, path), changed);
    if (change == "touched")
        QCOMPARE(stamp.modifiedNs, modificationTimeOf(path).tv_sec * 1000000000LL); // stamped anew
}

// The stamp's checksum is made wrong on purpose: it is consulted only where size and times cannot tell.
void TestTranscriptStamp::readsOnlyWhereTheTimesCannotTell_data()
{
    QTest::addColumn<bool>("settled");
    QTest::addColumn<bool>("rewritten");
    QTest::addColumn<bool>("changed");

    // The file is untouched here and the checksum wrong, so a verdict of unchanged proves that the
    // contents were not read; the same setup without the three seconds must come out as changed.
    QTest::addRow("stamped long after the last write: nothing read") << true << false << false;
    QTest::addRow("stamped within the clock step of the last write: read") << false << false << true;
    QTest::addRow("rewritten, times restored: read") << true << true << true;
}

void TestTranscriptStamp::readsOnlyWhereTheTimesCannotTell()
{
    QFETCH(bool, settled);
    QFETCH(bool, rewritten);
    QFETCH(bool, changed);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("f.txt"));
    QVERIFY(writeBytes(path, "Interview\r\nI: Guten Tag"));
    TranscriptStamp stamp = stampTranscriptFile(path);
    if (settled)
        stamp.takenNs += 3'000'000'000; // as if stamped three seconds later
    // The checksum is left right in this branch, as the contents really differ and reading them
    // has to show it.
    if (rewritten) {
        const struct timespec before = modificationTimeOf(path);
        QVERIFY(writeBytes(path, "Interview\r\nI: Guten Tab"));
        setModificationTime(path, before);
        // The system sets the status time anew; its coarse clock may not have moved on since the stamp was
        // taken, so the stamp's is made older instead.
        stamp.statusChangedNs -= 1;
    } else {
        stamp.checksum = "wrong";
    }
    QCOMPARE(changedOnDisk(stamp, path), changed);
}

QTEST_GUILESS_MAIN(TestTranscriptStamp)
#include "test_transcript_stamp.moc"
