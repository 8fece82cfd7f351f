/*
 * Converts between the raw bytes of Linux paths and QString so that bytes survive the round trip,
 * even where they are not UTF-8. decodeLocalPath() turns well-formed sequences into characters and
 * each other byte into a lone low surrogate, 0xDC00 plus the byte; encodeLocalPath() reverses
 * that. The same escapes let the code find or mask undecodable names. Paths are encoded before
 * they reach stat, access or opendir, and names from the system are decoded before they are
 * returned.
 */
#include "core/LocalPath.h"

#include <QDir>

#include <cerrno>
#include <climits>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char16_t firstEscape = 0xDC80; // stands for the byte 0x80
constexpr char16_t lastEscape = 0xDCFF;  // stands for the byte 0xFF

bool isContinuation(uchar byte)
{
    return (byte & 0xC0) == 0x80;
}

// The code point of the well-formed UTF-8 sequence at the start of bytes, and its length; a length of 0
// where none starts there. The ranges of the second byte keep out overlong forms, surrogates and code
// points beyond U+10FFFF (the Unicode Standard's table of well-formed UTF-8 byte sequences).
std::pair<char32_t, int> wellFormedSequence(const uchar *bytes, qsizetype available)
{
    // Read without a check, so at least one byte must be available; decodeLocalPath() calls this
    // only while i is inside its array.
    const uchar lead = bytes[0];
    if (lead < 0x80)
        return {lead, 1};
    int length = 0;
    uchar secondLow = 0x80, secondHigh = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            secondLow = 0xA0;
        else if (lead == 0xED)
            secondHigh = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            secondLow = 0x90;
        else if (lead == 0xF4)
            secondHigh = 0x8F;
    }
    // The length is compared before bytes[1] is read, so a sequence cut off by the end of the
    // input is refused without reading past it. Stray continuation bytes and the leads 0xC0, 0xC1
    // and 0xF5 upward arrive with length 0.
    if (length == 0 || available < length || bytes[1] < secondLow || bytes[1] > secondHigh)
        return {0, 0};
    // The mask keeps the lead's payload bits, 0x1F for a length of 2. For 0xC3 0xA4 that leaves 3,
    // and the loop makes it (3 << 6) | 0x24 = 0xE4, "ä".
    char32_t codePoint = lead & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
        if (!isContinuation(bytes[i]))
            return {0, 0};
        codePoint = (codePoint << 6) | (bytes[i] & 0x3F);
    }
    return {codePoint, length};
}

void appendUtf8(QByteArray &bytes, char32_t codePoint)
{
    if (codePoint < 0x80) {
        bytes.append(char(codePoint));
    } else if (codePoint < 0x800) {
        bytes.append(char(0xC0 | (codePoint >> 6)));
        bytes.append(char(0x80 | (codePoint & 0x3F)));
    } else if (codePoint < 0x10000) {
        bytes.append(char(0xE0 | (codePoint >> 12)));
        bytes.append(char(0x80 | ((codePoint >> 6) & 0x3F)));
        bytes.append(char(0x80 | (codePoint & 0x3F)));
    } else {
        bytes.append(char(0xF0 | (codePoint >> 18)));
        bytes.append(char(0x80 | ((codePoint >> 12) & 0x3F)));
        bytes.append(char(0x80 | ((codePoint >> 6) & 0x3F)));
        bytes.append(char(0x80 | (codePoint & 0x3F)));
    }
}

// Whether the code unit at i is a lone surrogate standing for a byte, not half of a pair.
bool isEscapedByte(const QString &text, qsizetype i)
{
    const char16_t unit = text[i].unicode();
    // U+1F480 is the pair 0xD83D 0xDC80: its second unit lies in the escape range but stands for
    // no byte, which only the unit before it shows.
    return unit >= firstEscape && unit <= lastEscape && (i == 0 || !text[i - 1].isHighSurrogate());
}

QString currentFolder()
{
    QByteArray buffer(PATH_MAX, Qt::Uninitialized);
    // ERANGE means that the path is longer than the buffer, which is doubled until it fits.
    while (!::getcwd(buffer.data(), size_t(buffer.size()))) {
        if (errno != ERANGE)
            return QStringLiteral("/"); // the folder is gone: its name tells nothing any more
        buffer.resize(buffer.size() * 2);
    }
    return decodeLocalPath(QByteArray(buffer.constData()));
}

} // namespace

QString decodeLocalPath(const QByteArray &bytes)
{
    QString text;
    text.reserve(bytes.size());
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
    for (qsizetype i = 0; i < bytes.size();) {
        const auto [codePoint, length] = wellFormedSequence(data + i, bytes.size() - i);
        if (length == 0) {
            // Bytes below 0x80 are sequences of their own, so only 0x80 to 0xFF get here and the
            // unit stays in the escape range: a Latin-1 0xE4 becomes 0xDCE4. Just one byte is
            // passed over, so a good character right after a broken lead is still decoded.
            text.append(QChar(char16_t(0xDC00 + data[i])));
            ++i;
            continue;
        }
        text.append(QChar::fromUcs4(codePoint));
        i += length;
    }
    return text;
}

QByteArray encodeLocalPath(const QString &path)
{
    QByteArray bytes;
    bytes.reserve(path.size());
    for (qsizetype i = 0; i < path.size(); ++i) {
        const QChar unit = path[i];
        if (unit.isHighSurrogate() && i + 1 < path.size() && path[i + 1].isLowSurrogate()) {
            appendUtf8(bytes, QChar::surrogateToUcs4(unit, path[i + 1]));
            ++i;
        } else if (isEscapedByte(path, i)) {
            bytes.append(char(unit.unicode() - 0xDC00));
        } else {
            // A surrogate that is neither half of a pair nor an escape has no UTF-8 form and
            // becomes U+FFFD.
            appendUtf8(bytes, unit.isSurrogate() ? char32_t(QChar::ReplacementCharacter) : unit.unicode());
        }
    }
    return bytes;
}

bool holdsUndecodableBytes(const QString &path)
{
    for (qsizetype i = 0; i < path.size(); ++i) {
        if (isEscapedByte(path, i))
            return true;
    }
    return false;
}

QString displayLocalPath(const QString &path)
{
    QString shown = path;
    for (qsizetype i = 0; i < path.size(); ++i) {
        // For showing only: encoded again, the result holds the bytes of U+FFFD and no longer
        // names the file.
        if (isEscapedByte(path, i))
            shown[i] = QChar::ReplacementCharacter;
    }
    return shown;
}

QStringList undecodableFileNames(const QString &folder)
{
    QStringList names;
    const std::unique_ptr<DIR, int (*)(DIR *)> dir(::opendir(encodeLocalPath(folder).constData()), ::closedir);
    if (!dir)
        return names;
    while (const dirent *entry = ::readdir(dir.get())) {
        const QString name = decodeLocalPath(QByteArray(entry->d_name));
        struct stat status;
        // The flags of 0 make fstatat follow symbolic links, so a link to a regular file is listed
        // too. It gets the raw d_name, looked up in the open folder.
        if (holdsUndecodableBytes(name) && ::fstatat(::dirfd(dir.get()), entry->d_name, &status, 0) == 0
            && S_ISREG(status.st_mode))
            names << name;
    }
    names.sort();
    return names;
}

std::optional<QString> localPathOfFileUrl(const QString &url)
{
    if (!url.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
        return std::nullopt;
    QString rest = url.mid(5);
    if (rest.startsWith(QLatin1String("//"))) {
        const qsizetype pathStart = rest.indexOf(u'/', 2);
        if (pathStart < 0)
            return std::nullopt;
        const QStringView host = QStringView(rest).mid(2, pathStart - 2);
        if (!host.isEmpty() && host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0)
            return std::nullopt;
        rest = rest.mid(pathStart);
    }
    if (!rest.startsWith(u'/'))
        return std::nullopt;
    // A query or fragment is no part of a file's name; a "?" or "#" in the name is percent-encoded.
    for (const char16_t delimiter : {u'?', u'#'}) {
        if (const qsizetype at = rest.indexOf(delimiter); at >= 0)
            rest.truncate(at);
    }
    // Percent escapes stand for bytes, not characters, so they are resolved before decoding:
    // "%C3%A4" becomes "ä", while "%E4" alone becomes an escaped byte.
    return decodeLocalPath(QByteArray::fromPercentEncoding(encodeLocalPath(rest)));
}

LocalFileInfo::LocalFileInfo(const QString &path) : m_path(path)
{
    const QByteArray bytes = encodeLocalPath(path);
    struct stat status;
    // stat follows symbolic links, so a dangling link ends here like a missing file.
    if (bytes.isEmpty() || ::stat(bytes.constData(), &status) != 0)
        return;
    m_exists = true;
    m_isFile = S_ISREG(status.st_mode);
    m_isDir = S_ISDIR(status.st_mode);
    m_isReadable = ::access(bytes.constData(), R_OK) == 0;
    m_size = qint64(status.st_size);
}

QString LocalFileInfo::absoluteFilePath() const
{
    if (m_path.startsWith(u'/'))
        return QDir::cleanPath(m_path);
    // The current folder is read at each call, so the result for a relative path changes if the
    // program changes folder after construction.
    return QDir::cleanPath(currentFolder() + u'/' + m_path);
}

QString LocalFileInfo::fileName() const
{
    // Without a slash lastIndexOf gives -1, and mid(0) returns the whole path; a path that ends in
    // a slash gives an empty name.
    return m_path.mid(m_path.lastIndexOf(u'/') + 1);
}
