#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <memory>
#include <optional>

// A RIFF WAVE file whose "data" chunk is longer than its size field says: a recording past 4 GiB, whose
// 32-bit field wrapped round, or one whose writer never updated the field. Read as it stands, only the
// stated part would play, and FFmpeg, looking for chunks after it, would walk the rest of the file eight
// bytes at a time (minutes for gigabytes). Read through this fix, the field says what the file holds.
class WaveHeaderFix {
public:
    // Nothing for every other file, including WAVE files that state their length correctly or leave it
    // open (0 or 0xFFFFFFFF, which readers take as "up to the end").
    static std::optional<WaveHeaderFix> forFile(int fd);

    // Corrects the field where it lies within `count` bytes read from `offset`.
    void apply(qint64 offset, char *bytes, qint64 count) const;

    qint64 sizeFieldOffset() const { return m_sizeFieldOffset; }
    quint32 statedSize() const { return m_statedSize; }
    quint32 correctedSize() const { return m_correctedSize; }

private:
    qint64 m_sizeFieldOffset = 0;
    quint32 m_statedSize = 0;
    quint32 m_correctedSize = 0;
};

// Reads a file as if its WAVE size field had been corrected, for libraries that read through callbacks.
// Each reader has a descriptor and a position of its own; reads never change the file.
class FixedWaveReader {
public:
    FixedWaveReader(int fd, WaveHeaderFix fix);
    ~FixedWaveReader();
    FixedWaveReader(const FixedWaveReader &) = delete;
    FixedWaveReader &operator=(const FixedWaveReader &) = delete;

    // Opens `path` for reading; nothing when it cannot be opened or needs no fix.
    static std::unique_ptr<FixedWaveReader> open(const QByteArray &path);

    // Bytes read, 0 at the end, -1 on error.
    qint64 read(char *bytes, qint64 count);
    // The new position, or -1 when it lies outside the file.
    qint64 seek(qint64 position);
    qint64 size() const { return m_size; }

private:
    int m_fd;
    WaveHeaderFix m_fix;
    qint64 m_position = 0;
    qint64 m_size = 0;
};
