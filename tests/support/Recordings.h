#pragma once

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QString>
#include <QTemporaryDir>

// Small recordings made at test time in a temporary folder: a WAV file of a known signal written directly,
// other formats encoded from it with ffmpeg. The signal is pseudo-random noise, so that a few milliseconds
// of it occur nowhere else and tell where in the recording they come from.
class Recordings {
public:
    static constexpr int sampleRate = 44100; // 16-bit mono

    Recordings();

    // `seconds` of the signal as "wav", "mp3", "ogg", "flac", "wma" or "m4a"; made once per format and
    // length. Returns the path, or an empty string when it failed (see error()).
    QString generate(const QString &format, double seconds);
    // The WAV file at `source` encoded as one of those formats but "wav", beside it under the same name with
    // the format's extension. Returns the path, or an empty string (see error()).
    QString encode(const QString &source, const QString &format);
    // `seconds` of a moving test picture of the given size with a tone, as "mp4" (H.264/AAC), "avi" (MPEG-4
    // part 2/MP3), "wmv" (WMV8/WMA), "mpg" (MPEG-2/MP2) or "h264" (a raw H.264 stream without sound). Returns the path, or an empty string (see error()).
    QString video(const QString &format, double seconds, QSize size = QSize(320, 180));
    // The signal as MP3 with an embedded cover picture (an attached picture, as taggers store it).
    QString mp3WithCover(double seconds);
    // A tiny PNG picture stored under the given name.
    QString picture(const QString &name);
    // A file with the given bytes, in the folder or a subfolder of it (created as needed).
    QString write(const QString &name, const QByteArray &contents);
    QString path(const QString &name) const;
    QString error() const { return m_error; }

    // The signal, sample by sample from its start.
    static qint16 sample(qint64 index);
    static QList<qint16> samples(qint64 first, qint64 count);
    // A complete WAV file of the signal's first sampleCount samples.
    static QByteArray wav(qint64 sampleCount);
    // Raw 16-bit little-endian samples, as mpv's ao=pcm writes them with ao-pcm-waveheader=no.
    static QList<qint16> readRawPcm(const QString &path);

    struct Match {
        qint64 offset = -1;     // sample index in the signal where the excerpt starts
        double correlation = 0; // normalised, 1 for an exact copy
    };
    // Where the excerpt best matches the signal, by cross-correlation within radius samples of expected.
    static Match locate(const QList<qint16> &excerpt, qint64 expected, qint64 radius);

private:
    bool runFfmpeg(const QStringList &arguments);

    QTemporaryDir m_dir;
    QString m_error;
};
