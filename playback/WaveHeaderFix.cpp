#include "playback/WaveHeaderFix.h"

#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The chunks before "data" (format, facts, broadcast extension, lists) fit in this with room to spare.
constexpr qint64 headLength = 64 * 1024;
// Chunks after the data are few (lists, cue points, ID3); more than this and it is not a chunk chain.
constexpr int trailingChunksChecked = 16;
constexpr quint32 openEnded = 0xFFFFFFFF;

struct ChunkHeader {
    QByteArray id;
    quint32 size = 0;
};

std::optional<ChunkHeader> chunkAt(int fd, qint64 offset)
{
    char bytes[8];
    if (::pread(fd, bytes, sizeof bytes, offset) != qint64(sizeof bytes))
        return std::nullopt;
    return ChunkHeader{QByteArray(bytes, 4), qFromLittleEndian<quint32>(bytes + 4)};
}

bool isChunkId(const QByteArray &id)
{
    return std::all_of(id.begin(), id.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

qint64 afterChunk(qint64 offset, quint32 size)
{
    return offset + 8 + size + (size & 1);
}

// Whether the chunks after the stated end of the data lead exactly to the end of the file, as the
// lists and cue points some recorders append do. Zeros or sound there are no chunks.
bool chunksReachEnd(int fd, qint64 offset, qint64 fileSize)
{
    for (int i = 0; i < trailingChunksChecked; ++i) {
        if (offset == fileSize || (offset == fileSize - 1))
            return true;
        const std::optional<ChunkHeader> chunk = chunkAt(fd, offset);
        if (!chunk || !isChunkId(chunk->id))
            return false;
        offset = afterChunk(offset, chunk->size);
        if (offset > fileSize + 1)
            return false;
    }
    return false;
}

} // namespace

std::optional<WaveHeaderFix> WaveHeaderFix::forFile(int fd)
{
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    const qint64 fileSize = info.st_size;
    char riff[12];
    if (::pread(fd, riff, sizeof riff, 0) != qint64(sizeof riff) || QByteArray(riff, 4) != "RIFF"
        || QByteArray(riff + 8, 4) != "WAVE")
        return std::nullopt;

    qint64 offset = sizeof riff;
    while (offset + 8 <= std::min(fileSize, headLength)) {
        const std::optional<ChunkHeader> chunk = chunkAt(fd, offset);
        if (!chunk)
            return std::nullopt;
        if (chunk->id != "data") {
            offset = afterChunk(offset, chunk->size);
            continue;
        }
        const qint64 dataStart = offset + 8;
        const qint64 held = fileSize - dataStart;
        const qint64 statedEnd = afterChunk(offset, chunk->size);
        if (chunk->size == 0 || chunk->size == openEnded || held <= qint64(chunk->size)
            || chunksReachEnd(fd, statedEnd, fileSize))
            return std::nullopt;
        WaveHeaderFix fix;
        fix.m_sizeFieldOffset = offset + 4;
        fix.m_statedSize = chunk->size;
        // Past 4 GiB no size fits: the open-ended value lets readers take the data up to the end.
        fix.m_correctedSize = held < qint64(openEnded) ? quint32(held) : openEnded;
        return fix;
    }
    return std::nullopt;
}

void WaveHeaderFix::apply(qint64 offset, char *bytes, qint64 count) const
{
    char field[4];
    qToLittleEndian(m_correctedSize, field);
    for (qint64 i = 0; i < qint64(sizeof field); ++i) {
        const qint64 at = m_sizeFieldOffset + i - offset;
        if (at >= 0 && at < count)
            bytes[at] = field[i];
    }
}

FixedWaveReader::FixedWaveReader(int fd, WaveHeaderFix fix) : m_fd(fd), m_fix(fix)
{
    struct stat info;
    if (::fstat(fd, &info) == 0)
        m_size = info.st_size;
}

FixedWaveReader::~FixedWaveReader()
{
    ::close(m_fd);
}

std::unique_ptr<FixedWaveReader> FixedWaveReader::open(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return nullptr;
    const std::optional<WaveHeaderFix> fix = WaveHeaderFix::forFile(fd);
    if (!fix) {
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<FixedWaveReader>(fd, *fix);
}

qint64 FixedWaveReader::read(char *bytes, qint64 count)
{
    qint64 got;
    do {
        got = ::pread(m_fd, bytes, size_t(count), m_position);
    } while (got < 0 && errno == EINTR);
    if (got <= 0)
        return got < 0 ? -1 : 0;
    m_fix.apply(m_position, bytes, got);
    m_position += got;
    return got;
}

qint64 FixedWaveReader::seek(qint64 position)
{
    if (position < 0 || position > m_size)
        return -1;
    m_position = position;
    return position;
}
