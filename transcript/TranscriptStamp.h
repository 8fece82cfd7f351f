#pragma once

#include <QByteArray>
#include <QString>

// What a transcript file was like when it was loaded or last saved, to notice that another program
// changed it since. Size and times tell most changes at once; the checksum of the content tells one that
// kept them (a rewrite within the same tick of a coarse file system's clock, or a restored time stamp,
// which changes the status time). A file that was only touched counts as unchanged.
struct TranscriptStamp {
    bool exists = false;
    qint64 size = 0;
    qint64 modifiedNs = 0;      // since the epoch
    qint64 statusChangedNs = 0; // set by the system at every write, and when the times are set
    qint64 takenNs = 0;         // when the stamp was taken, by this machine's clock
    QByteArray checksum;
};

// The stamp of the file as it is now; one that is missing or cannot be read gives a stamp without
// content (exists false). Reads the whole file: about a millisecond for a day of typing.
TranscriptStamp stampTranscriptFile(const QString &path);

// Whether the file differs from the stamp: another size or content, gone, or there when it was not.
// Where size and times are as stamped, and the stamp was taken after the file system's clock had moved on
// from them, nothing is read: a window coming to the front must not wait for a large file. Content found
// unchanged (a touch, or a stamp taken too soon) is stamped anew, so that the next check reads nothing.
bool changedOnDisk(TranscriptStamp &stamp, const QString &path);
