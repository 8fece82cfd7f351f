/*
 * Computes a noise signal sample by sample, packs it as WAV and has ffmpeg turn it into the other
 * formats, all inside the object's temporary folder. File names double as a cache: a request first
 * looks for a file named after its format, length and size, so a failed encoding has to remove its
 * target. Failures come back as an empty path with the reason in m_error, which a later success
 * does not clear. In the other direction, decoded PCM is read back and matched against the signal,
 * which is computed again from the index alone.
 */
#include "support/Recordings.h"

#include "support/WavFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtEndian>

#include <cmath>

namespace {

// Encoder settings per format; "wav" is written directly.
QStringList encoderArguments(const QString &format)
{
    if (format == QLatin1String("mp3"))
        return {"-c:a", "libmp3lame", "-b:a", "128k"};
    if (format == QLatin1String("ogg"))
        return {"-c:a", "libvorbis", "-q:a", "5"};
    if (format == QLatin1String("flac"))
        return {"-c:a", "flac"};
    if (format == QLatin1String("wma"))
        return {"-c:a", "wmav2", "-b:a", "128k"};
    if (format == QLatin1String("m4a"))
        return {"-c:a", "aac", "-b:a", "128k"};
    // Empty for "wav" as well as for unknown names; encode() takes this as its error case before
    // starting ffmpeg.
    return {};
}

// splitmix64: a well-mixed hash, so that each sample can be computed on its own.
quint64 mix(quint64 x)
{
    // The steps rely on unsigned arithmetic wrapping at 2^64. Without this addition, index 0 would
    // hash to 0.
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

} // namespace

Recordings::Recordings() = default;

QString Recordings::path(const QString &name) const
{
    return m_dir.filePath(name);
}

// The remainder is 0 to 16000, so samples run from -8000 to 8000, about a quarter of full scale.
// It becomes an int before the subtraction, as an unsigned difference would wrap instead of going
// negative.
qint16 Recordings::sample(qint64 index)
{
    // Noise well below full scale, so that lossy encoders and resampling never clip it.
    return qint16(int(mix(quint64(index)) % 16001) - 8000);
}

// Half-open range: samples(3, 2) holds the samples 3 and 4, and a count of 0 gives an empty list.
QList<qint16> Recordings::samples(qint64 first, qint64 count)
{
    QList<qint16> result;
    result.reserve(count);
    for (qint64 i = first; i < first + count; ++i)
        result.append(sample(i));
    return result;
}

QByteArray Recordings::wav(qint64 sampleCount)
{
    return monoWav(samples(0, sampleCount), sampleRate);
}

QString Recordings::write(const QString &name, const QByteArray &contents)
{
    const QString target = path(name);
    // QFile creates no folders, so a name such as "sub/a.wav" needs its folder made first.
    QDir().mkpath(QFileInfo(target).absolutePath());
    QFile file(target);
    // A short write counts as a failure too.
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size()) {
        m_error = QStringLiteral("cannot write %1: %2").arg(target, file.errorString());
        return {};
    }
    return target;
}

bool Recordings::runFfmpeg(const QStringList &arguments)
{
    QProcess ffmpeg;
    // ffmpeg reports errors on stderr; merging the channels lets readAll() below put them into
    // m_error.
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    // With no terminal to answer, ffmpeg must neither read stdin nor ask before overwriting a
    // file.
    ffmpeg.start(QStringLiteral(HEARBACK_FFMPEG),
                 QStringList{"-nostdin", "-hide_banner", "-loglevel", "error", "-y"} + arguments);
    // False after 60 seconds and also when the program could not start. The exit code means
    // something only after a normal exit, so it is checked last.
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0) {
        m_error =
            QStringLiteral("ffmpeg %1 failed: %2").arg(arguments.join(' '), QString::fromLocal8Bit(ffmpeg.readAll()));
        return false;
    }
    return true;
}

QString Recordings::generate(const QString &format, double seconds)
{
    // The length is written in its shortest form: 0.5 gives "signal-0.5s.mp3", 2.0 gives
    // "signal-2s.mp3".
    const QString name = QStringLiteral("signal-%1s.%2").arg(seconds).arg(format);
    if (QFileInfo::exists(path(name)))
        return path(name);
    // Rounded, since a product just below a whole number would lose a sample if truncated.
    const qint64 sampleCount = std::llround(seconds * sampleRate);
    if (format == QLatin1String("wav"))
        return write(name, wav(sampleCount));

    // Recurses once at most, as "wav" returned above. encode() derives its target from the WAV
    // file's name, which yields `name` again, so the next call finds the file.
    const QString source = generate(QStringLiteral("wav"), seconds);
    return source.isEmpty() ? QString() : encode(source, format);
}

QString Recordings::encode(const QString &source, const QString &format)
{
    const QStringList encoder = encoderArguments(format);
    if (encoder.isEmpty()) {
        m_error = QStringLiteral("no encoder for format %1").arg(format);
        return {};
    }
    const QFileInfo wavFile(source);
    // completeBaseName() strips the last extension only: "signal-0.5s.wav" becomes "signal-0.5s",
    // where baseName() would stop at "signal-0".
    const QString target = wavFile.path() + QLatin1Char('/') + wavFile.completeBaseName() + QLatin1Char('.') + format;
    if (!runFfmpeg(QStringList{"-i", source} + encoder + QStringList{target})) {
        QFile::remove(target); // no half-written file for the next call to find
        return {};
    }
    return target;
}

// For "art/cover.jpg" ffmpeg writes "picture-for-art_cover.jpg.png" directly in the folder;
// write() then creates "art" and stores the same PNG bytes under the requested name.
QString Recordings::picture(const QString &name)
{
    // Written as .png first: ffmpeg picks the muxer by the name, which may be anything here.
    const QString png = path(QStringLiteral("picture-for-%1.png").arg(QString(name).replace('/', '_')));
    if (!runFfmpeg({"-f", "lavfi", "-i", "color=c=red:s=16x16", "-frames:v", "1", png}))
        return {};
    QFile file(png);
    if (!file.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("cannot read %1").arg(png);
        return {};
    }
    return write(name, file.readAll());
}

QString Recordings::video(const QString &format, double seconds, QSize size)
{
    QStringList codecs;
    if (format == QLatin1String("mp4"))
        codecs = {"-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-c:a", "aac"};
    else if (format == QLatin1String("avi"))
        codecs = {"-c:v", "mpeg4", "-c:a", "libmp3lame"};
    else if (format == QLatin1String("wmv"))
        codecs = {"-c:v", "wmv2", "-c:a", "wmav2"};
    else if (format == QLatin1String("mpg"))
        codecs = {"-c:v", "mpeg2video", "-c:a", "mp2"};
    else if (format == QLatin1String("h264")) // the bare stream: no container, no sound, no length
        codecs = {"-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-an", "-f", "h264"};
    if (codecs.isEmpty()) {
        m_error = QStringLiteral("no video encoder for format %1").arg(format);
        return {};
    }
    // Size and length are both part of the name, so that different requests do not share a cached
    // file.
    const QString name =
        QStringLiteral("video-%1s-%2x%3.%4").arg(seconds).arg(size.width()).arg(size.height()).arg(format);
    if (QFileInfo::exists(path(name)))
        return path(name);
    const QString duration = QString::number(seconds);
    const QString picture = QStringLiteral("testsrc2=size=%1x%2:rate=25:duration=%3")
                                .arg(size.width())
                                .arg(size.height())
                                .arg(duration);
    const QString tone = QStringLiteral("sine=frequency=440:sample_rate=44100:duration=%1").arg(duration);
    // ffmpeg applies options to the file that follows them, so the codecs must stand after both
    // inputs and before the target.
    if (!runFfmpeg(QStringList{"-f", "lavfi", "-i", picture, "-f", "lavfi", "-i", tone} + codecs
                   + QStringList{"-shortest", path(name)})) {
        QFile::remove(path(name));
        return {};
    }
    return path(name);
}

QString Recordings::mp3WithCover(double seconds)
{
    const QString name = QStringLiteral("signal-%1s-with-cover.mp3").arg(seconds);
    if (QFileInfo::exists(path(name)))
        return path(name);
    const QString sound = generate(QStringLiteral("mp3"), seconds);
    const QString cover = picture(QStringLiteral("cover.png"));
    // Audio comes from the first input and the picture from the second. Both are copied, not
    // encoded again, so the sound stays that of the plain MP3. The disposition marks the picture
    // as a cover rather than a video track.
    if (sound.isEmpty() || cover.isEmpty()
        || !runFfmpeg({"-i", sound, "-i", cover, "-map", "0:a", "-map", "1:v", "-c", "copy", "-id3v2_version", "3",
                       "-disposition:v", "attached_pic", path(name)})) {
        QFile::remove(path(name));
        return {};
    }
    return path(name);
}

QList<qint16> Recordings::readRawPcm(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    QList<qint16> result;
    result.reserve(bytes.size() / 2);
    // An odd last byte is dropped: 5 bytes give 2 samples.
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        result.append(qFromLittleEndian<qint16>(bytes.constData() + i));
    return result;
}

Recordings::Match Recordings::locate(const QList<qint16> &excerpt, qint64 expected, qint64 radius)
{
    // The signal starts at index 0, so the search does not go below it.
    const qint64 firstLag = qMax<qint64>(0, expected - radius);
    const qint64 lastLag = expected + radius;
    // Enough for a full window at the last lag: expected 1000, radius 100 and an excerpt of 441
    // need 200 + 441 = 641 samples from index 900.
    const QList<qint16> source = samples(firstLag, lastLag - firstLag + excerpt.size());

    double excerptEnergy = 0;
    for (qint16 value : excerpt)
        excerptEnergy += double(value) * value;

    Match best;
    for (qint64 lag = firstLag; lag <= lastLag; ++lag) {
        const qint16 *window = source.constData() + (lag - firstLag);
        double product = 0;
        double windowEnergy = 0;
        for (qsizetype i = 0; i < excerpt.size(); ++i) {
            product += double(excerpt[i]) * window[i];
            windowEnergy += double(window[i]) * window[i];
        }
        // Dividing by both energies cancels the volume: an excerpt at half level still reaches 1.
        // Silence would divide by zero and counts as 0 instead.
        const double correlation =
            excerptEnergy > 0 && windowEnergy > 0 ? product / std::sqrt(excerptEnergy * windowEnergy) : 0;
        // Only a positive correlation replaces the initial 0, so an empty or silent excerpt leaves
        // the offset at -1. Among equals the earliest lag stays.
        if (correlation > best.correlation)
            best = {lag, correlation};
    }
    return best;
}
