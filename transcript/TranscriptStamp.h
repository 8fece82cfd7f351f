#pragma once

#include <QByteArray>
#include <QString>

// What a transcript file was like when it was loaded or last saved, to notice that another program
// changed it since. Size and modification time tell most changes at once; the checksum of the content
// tells one that kept both (a rewrite within the same second on a coarse file system, or a restored
// time stamp). A file that was only touched counts as unchanged.
struct TranscriptStamp {
    bool exists = false;
    qint64 size = 0;
    qint64 modifiedNs = 0; // since the epoch
    QByteArray checksum;

    bool operator==(const TranscriptStamp &other) const = default;
};

// The stamp of the file as it is now; one that is missing or cannot be read gives a stamp without
// content (exists false). Reads the whole file: about a millisecond for a day of typing.
TranscriptStamp stampTranscriptFile(const QString &path);

// Whether the file differs from the stamp: another size or content, gone, or there when it was not.
bool changedOnDisk(const TranscriptStamp &stamp, const QString &path);
