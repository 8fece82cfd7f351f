// WAVE files whose data run on past what their size field says: past 4 GiB the 32-bit field wraps round,
// and some recorders never update it. They must open at once and play to their real end.

#include "playback/LoudnessProfile.h"
#include "playback/MpvEngine.h"
#include "playback/WaveHeaderFix.h"
#include "support/Recordings.h"

#include <QSignalSpy>
#include <QTest>
#include <QtEndian>

#include <clocale>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qint64 dataSizeField = 40; // in the canonical 44-byte header that Recordings::wav writes
// Two bytes for each sample: 16 bits, one channel.
constexpr int bytesPerSecond = Recordings::sampleRate * 2;

// Builds a RIFF chunk: id, little-endian 32-bit size, body. An odd body gets a padding byte that
// the size does not count, as the format demands.
QByteArray chunk(const QByteArray &id, const QByteArray &body)
{
    QByteArray bytes = id;
    char size[4];
    qToLittleEndian(quint32(body.size()), size);
    bytes.append(size, 4).append(body);
    if (body.size() % 2)
        bytes.append('\0');
    return bytes;
}

// Takes the bytes by value, so the caller's recording keeps its true size and can serve for
// several cases.
QByteArray withStatedSize(QByteArray wav, quint32 statedSize)
{
    qToLittleEndian(statedSize, wav.data() + dataSizeField);
    return wav;
}

// The descriptor is closed before the result is used, so the fix has to carry its values itself. A
// file that cannot be opened gives nullopt, just like one that needs no correction.
std::optional<WaveHeaderFix> fixFor(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::optional<WaveHeaderFix> fix = WaveHeaderFix::forFile(fd);
    ::close(fd);
    return fix;
}

// Null outputs let the player run on a machine without sound device or display.
std::unique_ptr<MpvEngine> silentEngine()
{
    return std::make_unique<MpvEngine>(nullptr, MpvEngine::Options{{"ao", "null"}, {"vo", "null"}});
}

} // namespace

class TestLongWave : public QObject {
    Q_OBJECT

private slots:
    // libmpv needs the C locale for numbers. It is set here, after the application object exists,
    // because on Unix that object adopts the locale of the environment.
    void initTestCase() { std::setlocale(LC_NUMERIC, "C"); }
    void findsTheFieldToCorrect_data();
    void findsTheFieldToCorrect();
    void readsThroughTheCorrectedField();
    void playsAndAnalysesWhatTheFieldLeavesOut();
    void opensAndSeeksPastFourGibibytes();

private:
    Recordings m_recordings;
};

void TestLongWave::findsTheFieldToCorrect_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<qint64>("fieldOffset"); // -1: no correction
    QTest::addColumn<quint32>("corrected");

    const QByteArray wav = Recordings::wav(1000); // 2000 bytes of data
    const QByteArray list = chunk("LIST", "INFO" + chunk("ISFT", "Test"));
    QTest::addRow("stated correctly") << wav << qint64(-1) << 0u;
    // 0 and 0xFFFFFFFF count as sizes left open, not as wrong ones, and get no correction.
    QTest::addRow("left open: 0") << withStatedSize(wav, 0) << qint64(-1) << 0u;
    QTest::addRow("left open: all ones") << withStatedSize(wav, 0xFFFFFFFF) << qint64(-1) << 0u;
    QTest::addRow("too small") << withStatedSize(wav, 200) << dataSizeField << 2000u;
    // An odd size would put the next chunk one padding byte later, at 202; the result must be the
    // same 2000.
    QTest::addRow("too small, odd") << withStatedSize(wav, 201) << dataSizeField << 2000u;
    // The stated size leads straight to a well-formed chunk, so bytes after the data are no reason
    // to correct it.
    QTest::addRow("a list after the data") << wav + list << qint64(-1) << 0u;
    // Size 200 points into the middle of the samples, from where the list cannot be found. The
    // corrected size runs to the end of the file: 2000 + 24 = 2024 bytes, the list included.
    QTest::addRow("too small, a list after the data") << withStatedSize(wav, 200) + list << dataSizeField
                                                       << quint32(2000 + list.size());
    // The first 36 bytes are the RIFF header and the format chunk. The 24 bytes of the list go in
    // behind them, which moves the size field from 40 to 64.
    QTest::addRow("a chunk before the data")
        << wav.left(36) + list + withStatedSize(wav, 200).mid(36) << dataSizeField + list.size() << 2000u;
    QTest::addRow("cut short (more stated than held)") << withStatedSize(wav, 4000) << qint64(-1) << 0u;
    QTest::addRow("no RIFF") << "RF64" + withStatedSize(wav, 200).mid(4) << qint64(-1) << 0u;
    QTest::addRow("no WAVE") << withStatedSize(wav, 200).replace(8, 4, "AVI ") << qint64(-1) << 0u;
    // 20 bytes end inside the format chunk, before there is a data chunk at all.
    QTest::addRow("header only") << wav.left(20) << qint64(-1) << 0u;
}

void TestLongWave::findsTheFieldToCorrect()
{
    QFETCH(QByteArray, file);
    QFETCH(qint64, fieldOffset);
    QFETCH(quint32, corrected);
    const std::optional<WaveHeaderFix> fix = fixFor(m_recordings.write(QStringLiteral("case.wav"), file));
    QCOMPARE(fix.has_value(), fieldOffset >= 0);
    if (fix) {
        QCOMPARE(fix->sizeFieldOffset(), fieldOffset);
        QCOMPARE(fix->correctedSize(), corrected);
    }
}

void TestLongWave::readsThroughTheCorrectedField()
{
    const QByteArray wav = Recordings::wav(1000);
    const QString path = m_recordings.write(QStringLiteral("read.wav"), withStatedSize(wav, 200));
    // The file states 200 bytes of data, yet what the reader returns must equal the recording with
    // its correct 2000.
    const auto reader = FixedWaveReader::open(QFile::encodeName(path));
    QVERIFY(reader);
    QCOMPARE(reader->size(), wav.size());
    // Reads that start and end inside the field get exactly their part of the corrected value.
    QByteArray read(wav.size(), '\0');
    qint64 at = 0;
    // The field lies at bytes 40 to 43. The first read ends after byte 40, the second takes 41 and
    // 42, the third starts at 43 and runs on into the samples. The last asks for 5000 but is
    // limited to the 996 bytes left of 2044.
    for (const qint64 piece : {41, 2, 5, 1000, 5000}) {
        const qint64 got = reader->read(read.data() + at, qMin(piece, wav.size() - at));
        QVERIFY(got >= 0);
        at += got;
    }
    QCOMPARE(at, wav.size());
    QCOMPARE(read, wav);
    // At the end a read returns 0, which tells end of file from an error.
    QCOMPARE(reader->read(read.data(), 10), 0);
    // A seek into the middle of the field must give the right half of the corrected value too.
    QCOMPARE(reader->seek(dataSizeField + 2), dataSizeField + 2);
    QCOMPARE(reader->read(read.data(), 2), 2);
    QCOMPARE(read.left(2), wav.mid(dataSizeField + 2, 2));
    QCOMPARE(reader->seek(wav.size() + 1), -1);

    // A file whose size field is right gets no reader.
    QVERIFY(!FixedWaveReader::open(QFile::encodeName(m_recordings.write(QStringLiteral("fine.wav"), wav))));
}

void TestLongWave::playsAndAnalysesWhatTheFieldLeavesOut()
{
    // Two seconds of sound, of which the header admits half a second. A player that believed it
    // would report about 500 ms and could not reach 1800.
    const QString path = m_recordings.write(QStringLiteral("stale.wav"),
                                            withStatedSize(Recordings::wav(2 * Recordings::sampleRate),
                                                           bytesPerSecond / 2));
    auto engine = silentEngine();
    engine->open(path);
    QVERIFY2(qAbs(engine->length() - 2000) <= 10, qPrintable(QString::number(engine->length())));
    engine->seek(1800);
    QCOMPARE(engine->position(), 1800);

    LoudnessProfile profile;
    // The spy has to exist before the analysis starts, or it could miss the signal.
    QSignalSpy finished(&profile, &LoudnessProfile::finished);
    profile.analyse(path);
    QVERIFY(finished.wait(30000));
    QCOMPARE(profile.state(), LoudnessProfile::State::Complete);
    QVERIFY2(qAbs(profile.analysedMs() - 2000) <= 10, qPrintable(QString::number(profile.analysedMs())));
}

// A sparse file: 4.5 GiB of silence with the signal at 4.25 GiB, the size field wrapped round as a
// 32-bit writer leaves it.
void TestLongWave::opensAndSeeksPastFourGibibytes()
{
    const qint64 dataBytes = qint64(4608) * 1024 * 1024;
    const qint64 signalAt = qint64(4352) * 1024 * 1024;
    // 4.5 GiB modulo 2^32 leaves 536870912, so the header states just 512 MiB.
    const QByteArray header = withStatedSize(Recordings::wav(0), quint32(dataBytes & 0xFFFFFFFF));
    const QString path = m_recordings.write(QStringLiteral("long.wav"), header);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    // Growing the file by resize writes no data, so the silence takes up hardly any disk space
    // where sparse files are supported.
    QVERIFY(file.resize(header.size() + dataBytes));
    const QByteArray signal = Recordings::wav(Recordings::sampleRate).mid(header.size());
    QVERIFY(file.seek(header.size() + signalAt));
    QCOMPARE(file.write(signal), signal.size());
    file.close();
    struct stat info;
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
    // st_blocks counts units of 512 bytes. More than 64 MiB really allocated means the hole was
    // filled, and the test is skipped rather than taking up gigabytes.
    if (qint64(info.st_blocks) * 512 > 64 * 1024 * 1024)
        QSKIP("the temporary folder's file system does not keep files sparse");

    const QString capture = m_recordings.path(QStringLiteral("long-heard.raw"));
    // The output goes into a file as bare 16-bit mono samples at the recording's own rate, so that
    // what was heard can be compared with the signal sample by sample.
    auto engine = std::make_unique<MpvEngine>(
        nullptr, MpvEngine::Options{{"ao", "pcm"},
                                    {"ao-pcm-file", QFile::encodeName(capture)},
                                    {"ao-pcm-waveheader", "no"},
                                    {"audio-format", "s16"},
                                    {"audio-channels", "mono"},
                                    {"audio-samplerate", QByteArray::number(Recordings::sampleRate)},
                                    {"vo", "null"}});
    engine->open(path);
    QCOMPARE(engine->length(), int(dataBytes * 1000 / bytesPerSecond));
    // The division rounds down to a moment at or before the signal's start; one more millisecond
    // puts it inside.
    const int signalMs = int(signalAt * 1000 / bytesPerSecond) + 1; // just inside the signal
    engine->seek(signalMs);
    engine->play();
    QTRY_VERIFY_WITH_TIMEOUT(engine->position() > signalMs + 300, 30000);
    engine.reset(); // completes the capture
    const QList<qint16> heard = Recordings::readRawPcm(capture);
    QVERIFY(heard.size() >= 4096);
    // The place in the signal, in samples, where the capture should begin: the sample at signalMs
    // minus the samples before the signal, at two bytes each. It is at most one millisecond's
    // worth.
    const qint64 expected = qint64(signalMs) * Recordings::sampleRate / 1000 - signalAt / 2;
    const Recordings::Match match = Recordings::locate(heard.first(4096), expected, Recordings::sampleRate / 10);
    QVERIFY2(match.correlation > 0.99, qPrintable(QString::number(match.correlation)));
    // Two samples of tolerance: a seek that lands even a millisecond off fails.
    QVERIFY2(qAbs(match.offset - expected) <= 2, qPrintable(QString::number(match.offset)));
}

// No widgets are involved, so the test runs without a display.
QTEST_GUILESS_MAIN(TestLongWave)
#include "test_long_wave.moc"
