// The foot pedal reader against recorded reports, sent through a socket pair that keeps each report apart
// as a hidraw node does: presses, holds, chords, garbage, floods, and the device going away.
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "input/PedalModels.h"
#include "input/PedalMonitor.h"
#include "input/PedalReader.h"

Q_DECLARE_METATYPE(Pedal)

namespace {

const PedalModel &vec()
{
    return *findPedalModel(0x05f3, 0x00ff);
}

// A stand-in for a hidraw node: the reader's end is non-blocking, the test writes reports into the other.
struct FakeNode {
    FakeNode()
    {
        int fds[2];
        QVERIFY(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) == 0);
        readEnd = fds[0];
        writeEnd = fds[1];
        ::fcntl(readEnd, F_SETFL, O_NONBLOCK);
    }
    ~FakeNode() { unplug(); }
    bool send(const QByteArray &report) const
    {
        return ::write(writeEnd, report.constData(), size_t(report.size())) == report.size();
    }
    void unplug()
    {
        if (writeEnd >= 0)
            ::close(writeEnd);
        writeEnd = -1;
    }
    int readEnd = -1;
    int writeEnd = -1;
};

QByteArray report(std::initializer_list<int> bytes)
{
    QByteArray result;
    for (int byte : bytes)
        result.append(char(byte));
    return result;
}

// The changes as "left down", "middle up", …
QStringList changes(const QSignalSpy &spy)
{
    static const char *names[] = {"left", "middle", "right"};
    QStringList result;
    for (const QList<QVariant> &change : spy)
        result << QStringLiteral("%1 %2").arg(QLatin1String(names[int(change[0].value<Pedal>())]),
                                              change[1].toBool() ? QStringLiteral("down") : QStringLiteral("up"));
    return result;
}

} // namespace

class PedalReaderTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qRegisterMetaType<Pedal>(); }
    void reportsAreDecoded_data();
    void reportsAreDecoded();
    void pressHoldAndRelease();
    void chordsAreEachPedal();
    void unpluggedWhileHeldReleases();
    void readErrorEndsAndReleases();
    void garbageIsIgnored();
    void floodIsBoundedAndTheLoopRuns();
    void twoDevicesAreMerged();
    void unreadableNodeSaysWhy();
    void udevRuleNamesExactlyTheKnownPedals();
};

void PedalReaderTest::reportsAreDecoded_data()
{
    QTest::addColumn<int>("vendor");
    QTest::addColumn<int>("product");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("held"); // -1: not a report of this model

    // VEC Infinity: two bytes, left 0x01, middle 0x02, right 0x04 in the first.
    QTest::newRow("vec none") << 0x05f3 << 0x00ff << report({0x00, 0x00}) << 0;
    QTest::newRow("vec left") << 0x05f3 << 0x00ff << report({0x01, 0x00}) << 0b001;
    QTest::newRow("vec middle") << 0x05f3 << 0x00ff << report({0x02, 0x00}) << 0b010;
    QTest::newRow("vec right") << 0x05f3 << 0x00ff << report({0x04, 0x00}) << 0b100;
    QTest::newRow("vec all, other bits") << 0x05f3 << 0x00ff << report({0xff, 0xff}) << 0b111;
    QTest::newRow("vec numbered") << 0x05f3 << 0x00ff << report({0x01, 0x04, 0x00}) << 0b100;
    QTest::newRow("vec short") << 0x05f3 << 0x00ff << report({0x01}) << -1;
    QTest::newRow("vec long") << 0x05f3 << 0x00ff << QByteArray(9, '\x01') << -1;
    // Olympus RS series: 64 bytes, buttons 17 to 19 in the third: right 0x01, middle 0x02, left 0x04.
    QByteArray olympus(64, '\0');
    olympus[2] = 0x04;
    QTest::newRow("olympus left") << 0x07b4 << 0x0218 << olympus << 0b001;
    olympus[2] = 0x06;
    QTest::newRow("olympus left and middle") << 0x07b4 << 0x0218 << olympus << 0b011;
    olympus[2] = 0x01;
    QTest::newRow("olympus right") << 0x07b4 << 0x0218 << olympus << 0b100;
    QTest::newRow("olympus short") << 0x07b4 << 0x0218 << QByteArray(8, '\x01') << -1;
    // Philips: one byte, rewind 0x01, play 0x02, forward 0x04; the top switch (0x08) is no pedal.
    QTest::newRow("philips play") << 0x0911 << 0x1844 << report({0x02}) << 0b010;
    QTest::newRow("philips top switch") << 0x0911 << 0x1844 << report({0x08}) << 0;
    QTest::newRow("philips 2330 forward") << 0x0911 << 0x091a << report({0x04}) << 0b100;
    QTest::newRow("philips numbered rewind") << 0x0911 << 0x1844 << report({0x01, 0x01}) << 0b001;
}

void PedalReaderTest::reportsAreDecoded()
{
    QFETCH(int, vendor);
    QFETCH(int, product);
    QFETCH(QByteArray, bytes);
    QFETCH(int, held);
    const PedalModel *model = findPedalModel(quint16(vendor), quint16(product));
    QVERIFY(model);
    const std::optional<PedalsHeld> decoded = pedalsHeld(*model, bytes);
    QCOMPARE(decoded ? int(*decoded) : -1, held);
}

void PedalReaderTest::pressHoldAndRelease()
{
    FakeNode node;
    PedalReader reader(node.readEnd, vec(), QStringLiteral("/dev/hidraw7"));
    QSignalSpy spy(&reader, &PedalReader::pedalChanged);
    QVERIFY(node.send(report({0x02, 0x00})));
    QVERIFY(spy.wait(30000));
    // Held: the device repeats its state; nothing new.
    for (int i = 0; i < 5; ++i)
        QVERIFY(node.send(report({0x02, 0x00})));
    QVERIFY(node.send(report({0x00, 0x00})));
    QTRY_COMPARE_WITH_TIMEOUT(spy.size(), 2, 30000);
    QCOMPARE(changes(spy), (QStringList{"middle down", "middle up"}));
    QCOMPARE(reader.held(), PedalsHeld(0));
    QCOMPARE(reader.ignoredReports(), 0);
}

void PedalReaderTest::chordsAreEachPedal()
{
    FakeNode node;
    PedalReader reader(node.readEnd, vec(), QStringLiteral("/dev/hidraw7"));
    QSignalSpy spy(&reader, &PedalReader::pedalChanged);
    for (int state : {0x01, 0x05, 0x07, 0x04, 0x00})
        QVERIFY(node.send(report({state, 0x00})));
    QTRY_COMPARE_WITH_TIMEOUT(spy.size(), 6, 30000);
    QCOMPARE(changes(spy),
             (QStringList{"left down", "right down", "middle down", "left up", "middle up", "right up"}));
}

void PedalReaderTest::unpluggedWhileHeldReleases()
{
    FakeNode node;
    PedalReader reader(node.readEnd, vec(), QStringLiteral("/dev/hidraw7"));
    QSignalSpy spy(&reader, &PedalReader::pedalChanged);
    QSignalSpy ended(&reader, &PedalReader::ended);
    QVERIFY(node.send(report({0x03, 0x00})));
    QTRY_COMPARE_WITH_TIMEOUT(spy.size(), 2, 30000);
    node.unplug(); // end of file, as when the device goes
    QVERIFY(ended.wait(30000));
    QCOMPARE(changes(spy), (QStringList{"left down", "middle down", "left up", "middle up"}));
    QVERIFY(!reader.isOpen());
    QCOMPARE(ended.size(), 1);
}

void PedalReaderTest::readErrorEndsAndReleases()
{
    // A node whose reads fail (as ENODEV does for an unplugged hidraw device): a directory gives EISDIR.
    QTemporaryDir folder;
    const int fd = ::open(QFile::encodeName(folder.path()).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    QVERIFY(fd >= 0);
    PedalReader reader(fd, vec(), folder.path());
    QSignalSpy ended(&reader, &PedalReader::ended);
    QVERIFY(ended.wait(30000));
    QVERIFY(!ended.first().first().toString().isEmpty()); // the system's reason
    QVERIFY(!reader.isOpen());
    // Ended from outside too (udev said it went), once.
    reader.end();
    QCOMPARE(ended.size(), 1);
}

void PedalReaderTest::garbageIsIgnored()
{
    FakeNode node;
    PedalReader reader(node.readEnd, vec(), QStringLiteral("/dev/hidraw7"));
    QSignalSpy spy(&reader, &PedalReader::pedalChanged);
    QVERIFY(node.send(report({0x07})));
    QVERIFY(node.send(QByteArray(300, '\xff')));
    QVERIFY(node.send(QByteArray(5, '\x01')));
    QVERIFY(node.send(report({0x04, 0x00})));
    QVERIFY(spy.wait(30000));
    QCOMPARE(changes(spy), QStringList{"right down"});
    QCOMPARE(reader.ignoredReports(), 3);
}

void PedalReaderTest::floodIsBoundedAndTheLoopRuns()
{
    FakeNode node;
    ::fcntl(node.writeEnd, F_SETFL, O_NONBLOCK);
    PedalReader reader(node.readEnd, vec(), QStringLiteral("/dev/hidraw7"));
    QSignalSpy spy(&reader, &PedalReader::pedalChanged);
    // As many press and release reports as the socket takes at once, ending on a release.
    int sent = 0;
    while (sent < 20000 && node.send(report({(sent % 2) ? 0x00 : 0x01, 0x00})))
        ++sent;
    if (sent % 2 == 1)
        --sent; // the last press is released below
    QVERIFY2(sent > 2 * PedalReader::reportsPerWake, qPrintable(QString::number(sent)));
    qint64 readAtTimer = -1;
    QTimer::singleShot(0, &reader, [&] { readAtTimer = reader.reportsRead(); });
    QTRY_VERIFY_WITH_TIMEOUT(readAtTimer >= 0, 30000);
    // The loop ran before the reports were all read: a batch per wake.
    QVERIFY2(readAtTimer < sent, qPrintable(QStringLiteral("%1 of %2").arg(readAtTimer).arg(sent)));
    if (sent % 2 == 0 && reader.reportsRead() < sent + 1)
        QTRY_VERIFY_WITH_TIMEOUT(node.send(report({0x00, 0x00})), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(reader.reportsRead() > sent, 30000);
    QCOMPARE(reader.held(), PedalsHeld(0));
    // Presses beyond the burst are dropped; every press that went through is released.
    const qsizetype presses = changes(spy).count(QStringLiteral("left down"));
    QVERIFY(presses >= 1);
    QVERIFY2(presses < sent / 2, qPrintable(QStringLiteral("%1 of %2").arg(presses).arg(sent / 2)));
    QCOMPARE(changes(spy).count(QStringLiteral("left up")), presses);
    QVERIFY(reader.droppedPresses() > 0);
}

void PedalReaderTest::twoDevicesAreMerged()
{
    FakeNode first;
    FakeNode second;
    PedalMonitor monitor;
    QSignalSpy spy(&monitor, &PedalMonitor::pedalChanged);
    PedalReader *firstReader = monitor.addDevice(first.readEnd, vec(), QStringLiteral("/dev/hidraw3"));
    PedalReader *secondReader =
        monitor.addDevice(second.readEnd, *findPedalModel(0x0911, 0x1844), QStringLiteral("/dev/hidraw4"));
    QCOMPARE(monitor.devices().size(), 2);
    // One report at a time, each read before the next, as two feet would do it.
    const auto send = [](const FakeNode &node, PedalReader *reader, const QByteArray &bytes) {
        const qint64 before = reader->reportsRead();
        QVERIFY(node.send(bytes));
        QTRY_COMPARE_WITH_TIMEOUT(reader->reportsRead(), before + 1, 30000);
    };
    send(first, firstReader, report({0x02, 0x00}));
    send(second, secondReader, report({0x02}));
    send(first, firstReader, report({0x00, 0x00}));
    send(second, secondReader, report({0x06}));
    QCOMPARE(spy.size(), 2);
    QCOMPARE(changes(spy), (QStringList{"middle down", "right down"}));
    QVERIFY(monitor.isDown(Pedal::Middle));
    // The second one unplugged while held: both pedals are let go, and it is no longer listed.
    second.unplug();
    QTRY_COMPARE_WITH_TIMEOUT(spy.size(), 4, 30000);
    QCOMPARE(changes(spy).mid(2), (QStringList{"middle up", "right up"}));
    QTRY_COMPARE_WITH_TIMEOUT(monitor.devices().size(), 1, 30000);
    QCOMPARE(monitor.devices().first().path, QStringLiteral("/dev/hidraw3"));
}

void PedalReaderTest::unreadableNodeSaysWhy()
{
    PedalMonitor monitor;
    QTemporaryDir folder;
    const QString missing = folder.filePath(QStringLiteral("hidraw9"));
    monitor.openDevice(missing, vec());
    QCOMPARE(monitor.devices().size(), 1);
    QVERIFY(monitor.devices().first().problem.contains(missing));
    QVERIFY(monitor.devices().first().problem.startsWith(QStringLiteral("Der Fußschalter")));

    const QString denied = pedalOpenProblem(QStringLiteral("/dev/hidraw5"), vec(), EACCES);
    QVERIFY2(denied.startsWith(QStringLiteral("Kein Zugriff auf den Fußschalter /dev/hidraw5 (VEC Infinity IN-USB): ")),
             qPrintable(denied));
    QVERIFY(denied.contains(QStringLiteral("70-hearback-pedals.rules")));
    QVERIFY(denied.contains(QStringLiteral("udevadm")));

    if (::geteuid() == 0)
        QSKIP("root reads every node");
    const QString locked = folder.filePath(QStringLiteral("hidraw5"));
    QFile file(locked);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QVERIFY(file.setPermissions(QFileDevice::WriteOwner));
    monitor.openDevice(locked, vec());
    const QString problem = monitor.devices().last().problem;
    QVERIFY2(problem.startsWith(QStringLiteral("Kein Zugriff auf den Fußschalter %1").arg(locked)), qPrintable(problem));
    QVERIFY(problem.contains(QStringLiteral("udevadm")));
    // The same node again (plugged in anew) replaces its entry.
    monitor.openDevice(locked, vec());
    QCOMPARE(monitor.devices().size(), 2);
}

void PedalReaderTest::udevRuleNamesExactlyTheKnownPedals()
{
    QFile rules(QStringLiteral(HEARBACK_DATA_DIR "/70-hearback-pedals.rules"));
    QVERIFY(rules.open(QIODevice::ReadOnly | QIODevice::Text));
    QStringList named;
    const QRegularExpression rule(QStringLiteral(R"re(^SUBSYSTEM=="hidraw", ATTRS\{idVendor\}=="([0-9a-f]{4})", )re"
                                                 R"re(ATTRS\{idProduct\}=="([0-9a-f]{4})", TAG\+="uaccess"$)re"));
    for (const QByteArray &line : rules.readAll().split('\n')) {
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QRegularExpressionMatch match = rule.match(QString::fromUtf8(line));
        QVERIFY2(match.hasMatch(), line.constData());
        named << match.captured(1) + QLatin1Char(':') + match.captured(2);
    }
    QStringList known;
    for (const PedalModel &model : knownPedalModels())
        known << QStringLiteral("%1:%2")
                     .arg(model.vendorId, 4, 16, QLatin1Char('0'))
                     .arg(model.productId, 4, 16, QLatin1Char('0'));
    QCOMPARE(named, known);
}

QTEST_GUILESS_MAIN(PedalReaderTest)
#include "test_pedal_reader.moc"
