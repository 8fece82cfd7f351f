// The watch over the open recording's file: which changes by another program it reports, and that its
// looks run beside the GUI thread, one at a time.

#include "playback/MediumWatch.h"
#include "playback/StampReader.h"

#include <QFile>
#include <QHash>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Stamps handed out by path; while closed, a look waits at the gate as one on a stalled network drive would.
class FakeFiles {
public:
    FileStamp take(const QString &path)
    {
        ++m_looks;
        m_lookThread = QThread::currentThread();
        m_entered.release();
        if (m_closed)
            m_gate.acquire();
        const std::lock_guard lock(m_mutex);
        return m_stamps.value(path);
    }
    void set(const QString &path, qint64 size)
    {
        const std::lock_guard lock(m_mutex);
        m_stamps[path] = FileStamp{true, 1, qint64(qHash(path)), size, 1};
    }
    void close() { m_closed = true; }
    void open()
    {
        m_closed = false;
        m_gate.release(100);
    }
    // Waits until a look has begun.
    bool lookBegun() { return m_entered.tryAcquire(1, 30000); }
    int looks() const { return m_looks; }
    QThread *lookThread() const { return m_lookThread; }

private:
    std::mutex m_mutex;
    QHash<QString, FileStamp> m_stamps;
    std::atomic<bool> m_closed = false;
    std::atomic<int> m_looks = 0;
    std::atomic<QThread *> m_lookThread = nullptr;
    QSemaphore m_entered;
    QSemaphore m_gate;
};

// The watch's own timer stopped: the test decides when it looks.
void lookOnlyWhenAsked(MediumWatch &watch)
{
    watch.findChild<QTimer *>(QStringLiteral("mediumWatchTimer"))->stop();
}

bool lookAndWait(MediumWatch &watch)
{
    QSignalSpy looks(&watch, &MediumWatch::looked);
    watch.look();
    return looks.wait(30000);
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A time of its own for the file, so that a change within the file system's clock step still shows.
bool setModified(const QString &path, time_t seconds)
{
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

} // namespace

class TestMediumWatch : public QObject {
    Q_OBJECT
private slots:
    void reportsChangesOfTheFile_data();
    void reportsChangesOfTheFile();
    void reportsAChangeOnlyOnceItHasSettled();
    void looksBesideTheGuiThreadOneAtATime();
    void aLookAtTheFileWatchedBeforeIsNotTaken();
    void goesWithoutWaitingForALook();
};

void TestMediumWatch::reportsChangesOfTheFile_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("reported");
    QTest::addRow("unchanged") << "none" << false;
    QTest::addRow("cut short") << "cut" << true;
    QTest::addRow("written over in place, same size") << "overwritten" << true;
    QTest::addRow("another file put in its place") << "replaced" << true;
    QTest::addRow("deleted: the player still holds it") << "deleted" << false;
}

void TestMediumWatch::reportsChangesOfTheFile()
{
    QFETCH(QString, change);
    QFETCH(bool, reported);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("Gespräch.wav"));
    QVERIFY(writeFile(path, QByteArray(4096, 'a')));
    QVERIFY(setModified(path, 1000000000));
    MediumWatch watch;
    QSignalSpy looks(&watch, &MediumWatch::looked);
    watch.watch(path);
    lookOnlyWhenAsked(watch);
    QVERIFY(looks.wait(30000));
    QSignalSpy changes(&watch, &MediumWatch::changed);

    if (change == "cut") {
        QCOMPARE(::truncate(QFile::encodeName(path).constData(), 1024), 0);
    } else if (change == "overwritten") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QCOMPARE(file.write(QByteArray(4096, 'b')), 4096);
        file.close();
        QVERIFY(setModified(path, 1000000100));
    } else if (change == "replaced") {
        const QString other = folder.filePath(QStringLiteral("neu.wav"));
        QVERIFY(writeFile(other, QByteArray(4096, 'a')));
        QVERIFY(setModified(other, 1000000000)); // only where it lives tells it from the old one
        QCOMPARE(::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()), 0);
    } else if (change == "deleted") {
        QVERIFY(QFile::remove(path));
    }

    for (int look = 0; look < 4; ++look)
        QVERIFY(lookAndWait(watch));
    QCOMPARE(changes.count(), reported ? 1 : 0);
}

void TestMediumWatch::reportsAChangeOnlyOnceItHasSettled()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("wächst.wav"));
    QVERIFY(writeFile(path, QByteArray(100, 'a')));
    MediumWatch watch;
    QSignalSpy looks(&watch, &MediumWatch::looked);
    watch.watch(path);
    lookOnlyWhenAsked(watch);
    QVERIFY(looks.wait(30000));
    QSignalSpy changes(&watch, &MediumWatch::changed);

    // Still being written: a new size at every look.
    for (int size = 200; size <= 500; size += 100) {
        QVERIFY(writeFile(path, QByteArray(size, 'a')));
        QVERIFY(lookAndWait(watch));
        QCOMPARE(changes.count(), 0);
    }
    // Done: the same at the next look.
    QVERIFY(lookAndWait(watch));
    QCOMPARE(changes.count(), 1);
    QVERIFY(lookAndWait(watch));
    QCOMPARE(changes.count(), 1);
}

void TestMediumWatch::looksBesideTheGuiThreadOneAtATime()
{
    FakeFiles files;
    files.set(QStringLiteral("/netz/a.wav"), 10);
    files.close();
    MediumWatch watch(nullptr, [&files](const QString &path) { return files.take(path); });
    QSignalSpy looks(&watch, &MediumWatch::looked);
    watch.watch(QStringLiteral("/netz/a.wav"));
    QVERIFY(files.lookBegun());
    QVERIFY(files.lookThread() != QThread::currentThread());

    // The file system does not answer: the window goes on, and no second look piles up behind the first,
    // neither the timer's nor one asked for.
    for (int look = 0; look < 5; ++look)
        watch.look();
    QCoreApplication::processEvents();
    QCOMPARE(files.looks(), 1);
    QVERIFY(!watch.isWatching());

    QThread *answeredOn = nullptr;
    connect(&watch, &MediumWatch::looked, this, [&answeredOn] { answeredOn = QThread::currentThread(); });
    files.open();
    QVERIFY(looks.wait(30000));
    QCOMPARE(answeredOn, QThread::currentThread());
    QVERIFY(watch.isWatching());

    // Once answered, the next looks go out and see the change.
    lookOnlyWhenAsked(watch);
    QSignalSpy changes(&watch, &MediumWatch::changed);
    files.set(QStringLiteral("/netz/a.wav"), 5);
    QVERIFY(lookAndWait(watch));
    QVERIFY(lookAndWait(watch));
    QCOMPARE(changes.count(), 1);
}

void TestMediumWatch::aLookAtTheFileWatchedBeforeIsNotTaken()
{
    FakeFiles files;
    files.set(QStringLiteral("/netz/alt.wav"), 10);
    files.set(QStringLiteral("/netz/neu.wav"), 20);
    files.close();
    MediumWatch watch(nullptr, [&files](const QString &path) { return files.take(path); });
    watch.watch(QStringLiteral("/netz/alt.wav"));
    QVERIFY(files.lookBegun());
    // Another recording opened while the old one's look hangs.
    watch.watch(QStringLiteral("/netz/neu.wav"));
    lookOnlyWhenAsked(watch);
    QSignalSpy looks(&watch, &MediumWatch::looked);
    QSignalSpy changes(&watch, &MediumWatch::changed);
    files.open();
    QVERIFY(looks.wait(30000));
    QCOMPARE(files.looks(), 2); // the new file looked at as soon as the old look came back
    // Its own stamp is the opened one: looking again finds no change.
    QVERIFY(lookAndWait(watch));
    QVERIFY(lookAndWait(watch));
    QCOMPARE(changes.count(), 0);
}

void TestMediumWatch::goesWithoutWaitingForALook()
{
    auto files = std::make_shared<FakeFiles>();
    files->set(QStringLiteral("/netz/a.wav"), 10);
    files->close();
    {
        MediumWatch watch(nullptr, [files](const QString &path) { return files->take(path); });
        watch.watch(QStringLiteral("/netz/a.wav"));
        QVERIFY(files->lookBegun());
    } // gone while its look hangs
    files->open();
    QCoreApplication::processEvents(); // a late answer has no one to go to
    QCOMPARE(files->looks(), 1);
}

QTEST_GUILESS_MAIN(TestMediumWatch)
#include "test_medium_watch.moc"
