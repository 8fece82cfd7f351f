#include "transcript/SaveTarget.h"

#include <QFile>
#include <QFileInfo>

#include "core/LocalPath.h"

#include <optional>

namespace {

constexpr qint64 inspectedBytes = 64 * 1024;

bool startsWith(QByteArrayView bytes, qsizetype at, QByteArrayView magic)
{
    return bytes.size() >= at + magic.size() && bytes.sliced(at, magic.size()) == magic;
}

// A literal signature with every byte, NUL included.
template <qsizetype size>
bool startsWith(QByteArrayView bytes, qsizetype at, const char (&magic)[size])
{
    return startsWith(bytes, at, QByteArrayView(magic, size - 1));
}

uchar byteAt(QByteArrayView bytes, qsizetype at)
{
    return at < bytes.size() ? uchar(bytes[at]) : 0;
}

// An MPEG audio frame header (MP1/2/3: sync, a layer, a bitrate index and a sample rate that exist)
// or an AAC ADTS header, which recorders write without any tag before it.
bool isMpegAudioFrame(QByteArrayView bytes)
{
    if (bytes.size() < 4 || byteAt(bytes, 0) != 0xFF || (byteAt(bytes, 1) & 0xE0) != 0xE0)
        return false;
    if ((byteAt(bytes, 1) & 0xF6) == 0xF0)
        return true; // ADTS: layer bits 00
    const bool hasLayer = (byteAt(bytes, 1) & 0x06) != 0;
    const bool hasVersion = (byteAt(bytes, 1) & 0x18) != 0x08;
    const bool hasBitrate = (byteAt(bytes, 2) & 0xF0) != 0xF0;
    const bool hasRate = (byteAt(bytes, 2) & 0x0C) != 0x0C;
    return hasLayer && hasVersion && hasBitrate && hasRate;
}

// An MPEG transport stream: 188-byte packets each starting with 0x47, or 192-byte ones (M2TS) with a
// 4-byte time code before it. Three packets in a row, so that a text starting with "G" is not one.
bool isTransportStream(QByteArrayView bytes)
{
    for (const qsizetype packet : {188, 192}) {
        const qsizetype first = packet == 192 ? 4 : 0;
        if (bytes.size() > first + 2 * packet && byteAt(bytes, first) == 0x47
            && byteAt(bytes, first + packet) == 0x47 && byteAt(bytes, first + 2 * packet) == 0x47)
            return true;
    }
    return false;
}

SaveTarget::Kind riffKind(QByteArrayView bytes)
{
    if (startsWith(bytes, 8, "WAVE"))
        return SaveTarget::Kind::Audio;
    if (startsWith(bytes, 8, "AVI "))
        return SaveTarget::Kind::Video;
    if (startsWith(bytes, 8, "WEBP"))
        return SaveTarget::Kind::Image;
    return SaveTarget::Kind::Binary;
}

// The first packet of an Ogg stream names its codec within the first page.
SaveTarget::Kind oggKind(QByteArrayView bytes)
{
    const QByteArrayView firstPage = bytes.first(qMin<qsizetype>(bytes.size(), 128));
    if (firstPage.contains(QByteArrayView("theora")))
        return SaveTarget::Kind::Video;
    for (const char *audio : {"vorbis", "OpusHead", "FLAC", "Speex"}) {
        if (firstPage.contains(QByteArrayView(audio)))
            return SaveTarget::Kind::Audio;
    }
    return SaveTarget::Kind::AudioOrVideo;
}

// ISO base media (MP4, M4A, MOV, 3GP): the "ftyp" box names the major brand; old QuickTime files
// start with a movie or data box instead.
SaveTarget::Kind isoMediaKind(QByteArrayView bytes)
{
    for (const char *audioBrand : {"M4A ", "M4B ", "M4P ", "F4A "}) {
        if (startsWith(bytes, 8, audioBrand))
            return SaveTarget::Kind::Audio;
    }
    return SaveTarget::Kind::Video;
}

// Formats that have a signature at their start.
std::optional<SaveTarget::Kind> signatureKind(QByteArrayView bytes)
{
    using Kind = SaveTarget::Kind;
    // A UTF-16 byte-order mark would pass for an MPEG frame below.
    if (startsWith(bytes, 0, "\xFF\xFE") || startsWith(bytes, 0, "\xFE\xFF"))
        return Kind::Text;
    if (startsWith(bytes, 0, "RIFF"))
        return riffKind(bytes);
    if (startsWith(bytes, 0, "ID3") || startsWith(bytes, 0, "fLaC") || isMpegAudioFrame(bytes))
        return Kind::Audio;
    if (startsWith(bytes, 0, "OggS"))
        return oggKind(bytes);
    if (startsWith(bytes, 4, "ftyp"))
        return isoMediaKind(bytes);
    for (const char *quickTimeBox : {"moov", "mdat", "wide"}) {
        if (startsWith(bytes, 4, quickTimeBox))
            return Kind::Video;
    }
    if (startsWith(bytes, 0, "\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C"))
        return Kind::AudioOrVideo; // the ASF header object: WMA or WMV
    if (startsWith(bytes, 0, "\x1A\x45\xDF\xA3"))
        return Kind::AudioOrVideo; // EBML: Matroska or WebM
    if (startsWith(bytes, 0, "\x00\x00\x01\xBA") || startsWith(bytes, 0, "\x00\x00\x01\xB3"))
        return Kind::Video; // MPEG program stream pack, or a bare MPEG video sequence
    if (startsWith(bytes, 0, "\x89PNG\r\n\x1A\n") || startsWith(bytes, 0, "\xFF\xD8\xFF")
        || startsWith(bytes, 0, "GIF87a") || startsWith(bytes, 0, "GIF89a"))
        return Kind::Image;
    if (startsWith(bytes, 0, "%PDF-") || startsWith(bytes, 0, "{\\rtf") || startsWith(bytes, 0, "PK\x03\x04")
        || startsWith(bytes, 0, "PK\x05\x06") || startsWith(bytes, 0, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"))
        return Kind::Document;
    if (startsWith(bytes, 0, "\x7F" "ELF"))
        return Kind::Binary;
    return std::nullopt;
}

} // namespace

SaveTarget::Kind contentKind(QByteArrayView firstBytes)
{
    if (const std::optional<SaveTarget::Kind> kind = signatureKind(firstBytes))
        return *kind;
    // Every other byte decodes as Windows-1252 text; a NUL byte does not occur in text.
    if (!firstBytes.contains('\0'))
        return SaveTarget::Kind::Text;
    return isTransportStream(firstBytes) ? SaveTarget::Kind::Video : SaveTarget::Kind::Binary;
}

SaveTarget inspectSaveTarget(const QString &path, const QString &currentTranscriptPath)
{
    SaveTarget target;
    const QFileInfo info(path);
    target.exists = info.exists();
    if (!target.exists)
        return target;
    if (!currentTranscriptPath.isEmpty())
        target.sameAsCurrentTranscript = info.canonicalFilePath() == QFileInfo(currentTranscriptPath).canonicalFilePath();
    // Only a regular file is opened: opening a pipe for reading would wait for a writer.
    if (!info.isFile()) {
        target.kind = SaveTarget::Kind::Special;
        return target;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        target.kind = SaveTarget::Kind::Unknown;
        return target;
    }
    target.kind = contentKind(file.read(inspectedBytes));
    return target;
}

SaveProposal proposeSavePath(const QString &currentTranscriptPath, const QString &recordingPath,
                             const QString &lastFolder)
{
    if (!currentTranscriptPath.isEmpty()) {
        const QFileInfo transcript(currentTranscriptPath);
        return {transcript.absolutePath(), transcript.fileName()};
    }
    if (!recordingPath.isEmpty()) {
        // A recording's name that is not UTF-8 is proposed as shown: a transcript is saved under UTF-8 only.
        const QFileInfo recording(displayLocalPath(recordingPath));
        return {recording.absolutePath(), recording.completeBaseName() + QStringLiteral(".txt")};
    }
    return {lastFolder, QString()};
}
