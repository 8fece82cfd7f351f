#pragma once

#include "transcript/StateFolder.h"
#include "transcript/TranscriptCodec.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include "core/FileToolkit.h"

// While a file is written in place (see writeTranscript()), its old content waits in the state folder,
// so that a kill or a power cut in the middle, which leaves the file part old and part new, loses
// nothing: the next start finds the copy, says that the file may be incomplete and can offer the old
// version back.

// A save in place whose program ended before it was complete.
struct UnfinishedSave {
    QString target;   // the file that may now be incomplete
    QString copyPath; // where its old content waits
    QDateTime startedAt;
};

// The copies left by saves of programs that have ended, oldest first. A save still running is not
// listed.
QList<UnfinishedSave> unfinishedSaves(const QString &folder = stateFolder());
// The old content of the file, read as readTranscript() reads a file. Throws Failure (German message)
// when the copy cannot be read.
DecodedTranscript oldVersion(const UnfinishedSave &save);
// Removes the copy once the user has decided; false when it cannot be removed.
bool discardUnfinishedSave(const UnfinishedSave &save);

// For writeTranscript(): the old content of a file about to be written in place, kept (0600, synced)
// in the state folder until remove(). Best effort: without a state folder of the user's own, or for a
// file that cannot be read, there is no copy and the save goes on.
class OldContentCopy {
public:
    OldContentCopy(const QByteArray &target, qint64 size, const QString &folder = stateFolder());
    OldContentCopy(const OldContentCopy &) = delete;
    OldContentCopy &operator=(const OldContentCopy &) = delete;

    bool exists() const { return m_file.isOpen(); }
    // The write is complete and synced: the copy goes.
    void remove();

private:
    FileDescriptor m_folder;
    FileDescriptor m_file; // locked while the save runs
    QByteArray m_name;
};
