/*
 * Builds the set of test recordings and decodes them back to samples. A table lists the recordings
 * with their encoder arguments; makeCorpus walks it, writes the synthetic signal as WAV and has
 * ffmpeg encode the other formats from such a WAV. decodeSequentially runs ffmpeg the other way
 * and returns the PCM. Files already in the folder are kept, so a changed encoder setting takes
 * effect only once the old file is gone.
 */
#include "support/Corpus.h"

#include "support/Signal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtEndian>

namespace {

QStringList mp3Vbr()
{
    return {"-c:a", "libmp3lame", "-q:a", "2"};
}

// A WAV file of the signal's first sampleCount samples, written in blocks.
bool writeWav(const QString &path, qint64 sampleCount)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const auto le32 = [](quint32 v) { QByteArray b(4, 0); qToLittleEndian(v, b.data()); return b; };
    const auto le16 = [](quint16 v) { QByteArray b(2, 0); qToLittleEndian(v, b.data()); return b; };
    // Mono 16 bit takes 2 bytes per sample. The RIFF size is the file size less 8: 1000 samples
    // give 2000 data bytes, a RIFF size of 2036 and a file of 2044 bytes. Both sizes must fit in
    // 32 bits.
    const quint32 dataBytes = quint32(sampleCount * 2);
    QByteArray header = "RIFF" + le32(36 + dataBytes) + "WAVEfmt " + le32(16) + le16(1) + le16(1)
        + le32(Signal::sampleRate) + le32(Signal::sampleRate * 2) + le16(2) + le16(16) + "data" + le32(dataBytes);
    file.write(header);
    std::vector<qint16> block(1 << 16);
    for (qint64 first = 0; first < sampleCount; first += qint64(block.size())) {
        const qint64 count = std::min<qint64>(qint64(block.size()), sampleCount - first);
        for (qint64 i = 0; i < count; ++i)
            block[size_t(i)] = qToLittleEndian(Signal::sample(first + i));
        if (file.write(reinterpret_cast<const char *>(block.data()), count * 2) != count * 2)
            return false;
    }
    return true;
}

// -y lets a .part file left by an interrupted run be overwritten, and the error log level keeps
// the output down to text worth returning to the caller.
QStringList ffmpegPrefix()
{
    return {"-nostdin", "-hide_banner", "-loglevel", "error", "-y"};
}

} // namespace

// The file name's suffix also picks the container in makeCorpus, so a new suffix must be an ffmpeg
// format name or be mapped there. decodedRate must be the rate of the encoded file, because sample
// positions are turned into milliseconds with it; Opus is therefore listed with 48000.
QList<Recording> corpus()
{
    const int hour = 3600;
    const int rate = Signal::sampleRate;
    return {
        {"WAV", "hour.wav", hour, rate, {}},
        {"FLAC", "hour.flac", hour, rate, {"-c:a", "flac"}},
        {"OGG Vorbis", "hour.ogg", hour, rate, {"-c:a", "libvorbis", "-q:a", "6"}},
        {"Opus", "hour.opus", hour, 48000, {"-c:a", "libopus", "-b:a", "128k", "-ar", "48000"}},
        {"M4A/AAC", "hour.m4a", hour, rate, {"-c:a", "aac", "-b:a", "128k", "-aac_pns", "0"}},
        {"WMA", "hour.wma", hour, rate, {"-c:a", "wmav2", "-b:a", "128k"}},
        {"MP3 CBR", "hour-cbr.mp3", hour, rate, {"-c:a", "libmp3lame", "-b:a", "128k"}},
        {"MP3 VBR, LAME tag", "hour-vbr.mp3", hour, rate, mp3Vbr()},
        {"MP3 VBR, no tag", "hour-vbr-notag.mp3", hour, rate, mp3Vbr() + QStringList{"-write_xing", "0"}},
        {"MP3 VBR 3 h", "three-hours-vbr.mp3", 3 * hour, rate, mp3Vbr()},
    };
}

QString makeCorpus(const QString &folder)
{
    QDir().mkpath(folder);
    const QDir dir(folder);
    // One source per length; the encodes run two at a time.
    QList<QProcess *> running;
    QString error;
    // Waits for the oldest encode, even if the other ends sooner. A failed one adds its output to
    // error and the remaining encodes still run.
    const auto finishOne = [&]() {
        QProcess *process = running.takeFirst();
        if (!process->waitForFinished(-1) || process->exitCode() != 0)
            error += QString::fromLocal8Bit(process->readAll());
        delete process;
    };
    QStringList temporary;
    for (const Recording &recording : corpus()) {
        const QString target = dir.filePath(recording.fileName);
        if (QFileInfo::exists(target))
            continue;
        const QString source = dir.filePath(QStringLiteral("source-%1s.wav").arg(recording.seconds));
        if (recording.encoder.isEmpty()) {
            if (!writeWav(target, qint64(recording.seconds) * Signal::sampleRate))
                return QStringLiteral("cannot write %1").arg(target);
            continue;
        }
        if (!QFileInfo::exists(source)) {
            if (!writeWav(source, qint64(recording.seconds) * Signal::sampleRate))
                return QStringLiteral("cannot write %1").arg(source);
            temporary.append(source);
        }
        if (running.size() == 2)
            finishOne();
        auto *process = new QProcess;
        process->setProcessChannelMode(QProcess::MergedChannels);
        // Encoded under a temporary name, so that an interrupted run leaves no half file behind.
        const QString partial = target + QStringLiteral(".part");
        // The .part ending hides the container from ffmpeg, so it is passed with -f.
        QString format = QFileInfo(target).suffix();
        if (format == QLatin1String("m4a"))
            format = QStringLiteral("ipod");
        else if (format == QLatin1String("wma"))
            format = QStringLiteral("asf");
        process->start(QStringLiteral(BENCH_FFMPEG),
                       ffmpegPrefix() + QStringList{"-i", source} + recording.encoder
                           + QStringList{"-f", format, partial});
        // waitForFinished() emits this signal itself, so the rename happens inside finishOne,
        // without an event loop and before the process is deleted.
        QObject::connect(process, &QProcess::finished, process, [partial, target](int code) {
            if (code == 0)
                QFile::rename(partial, target);
        });
        running.append(process);
    }
    while (!running.isEmpty())
        finishOne();
    // Only now has every encode stopped reading its source. Sources that were already there are
    // not in this list and stay.
    for (const QString &path : temporary)
        QFile::remove(path);
    return error;
}

// Gives no output rate, so samples arrive at the file's own. The whole result is held in memory:
// an hour at 48000 Hz is 345.6 million bytes. On a failing exit code the result is empty and
// *error is set, so error must not be null.
std::vector<qint16> decodeSequentially(const QString &path, QString *error)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral(BENCH_FFMPEG),
                 ffmpegPrefix() + QStringList{"-i", path, "-f", "s16le", "-ac", "1", "-"});
    QByteArray bytes;
    while (ffmpeg.waitForReadyRead(-1))
        bytes += ffmpeg.readAllStandardOutput();
    ffmpeg.waitForFinished(-1);
    bytes += ffmpeg.readAllStandardOutput();
    if (ffmpeg.exitCode() != 0) {
        *error = QString::fromLocal8Bit(ffmpeg.readAllStandardError());
        return {};
    }
    return samplesOf(bytes);
}
