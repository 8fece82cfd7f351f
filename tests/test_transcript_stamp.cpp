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
    const struct timespec times[2] = {time, time};
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

} // namespace

class TestTranscriptStamp : public QObject {
    Q_OBJECT

private slots:
    void tellsAChangeOnDisk_data();
    void tellsAChangeOnDisk();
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
    const bool existsAtFirst = change != "created" && change != "still none";
    if (existsAtFirst)
        QVERIFY(writeBytes(path, "Interview\r\nI: Guten Tag"));
    const TranscriptStamp stamp = stampTranscriptFile(path);
    QCOMPARE(stamp.exists, existsAtFirst);

    if (change == "touched") {
        setModificationTime(path, {modificationTimeOf(path).tv_sec + 60, 0});
    } else if (change == "appended") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::Append));
        file.write("\r\nB: Hallo");
    } else if (change == "same size and time") {
        const struct timespec before = modificationTimeOf(path);
        QVERIFY(writeBytes(path, "Interview\r\nI: Guten Tab"));
        setModificationTime(path, before);
    } else if (change == "removed") {
        QVERIFY(QFile::remove(path));
    } else if (change == "created") {
        QVERIFY(writeBytes(path, "neu"));
    }
    QCOMPARE(changedOnDisk(stamp, path), changed);
}

QTEST_GUILESS_MAIN(TestTranscriptStamp)
#include "test_transcript_stamp.moc"
