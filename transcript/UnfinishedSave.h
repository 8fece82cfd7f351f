#pragma once

#include "transcript/StateFolder.h"

#include <QDateTime>
#include <QList>
#include <QString>

// What the next start finds of a save in place whose program ended before it was complete: the copy
// of the old content that the save left in the state folder (see OldContentCopy.h), and the file as
// it is now, beside what the save was writing. The old version is offered over the file only where
// the file is what the save left; a copy that cannot prove itself whole is never offered.
struct UnfinishedSave {
    // The file now, beside the old content and what the save was writing.
    enum class File {
        LeftIncomplete, // part new, part old: what the interrupted save left
        NewComplete,    // the new content, whole: the save had written all of it
        Unchanged,      // the old content still: the save wrote nothing
        ChangedSince,   // neither: written by someone else later, replaced, or not readable
        Missing,
    };

    QString target;   // the file the save wrote
    QString copyPath; // where its old content waits
    QDateTime startedAt;
    // The copy holds its old content whole, as its checksum proves.
    bool whole = false;
    // For a copy that is not whole: every old byte it holds is in the file too, so it is of no use.
    bool useless = false;
    File file = File::ChangedSince;
    // Where a restore writes the old version: over the file where it is broken or gone, else beside it,
    // so that both are kept.
    QString restorePath;

    bool restoresBeside() const { return restorePath != target; }
};

// The copies left by saves of programs that have ended, oldest first. A save still running is not
// listed, nor a copy of another user's.
QList<UnfinishedSave> unfinishedSaves(const QString &folder = stateFolder());

// Writes the old bytes exactly as they were to save.restorePath (itself a safe save: replaced, or in
// place with a copy of its own), and only then removes the copy. Throws Failure (German message),
// with the copy kept, when the copy is not whole or cannot be read, or the file cannot be written.
void restoreOldVersion(const UnfinishedSave &save);

// Removes the copy once the user has decided; false when it cannot be removed.
bool discardUnfinishedSave(const UnfinishedSave &save);

// A copy that is not whole but may hold bytes found nowhere else: renamed so that it is not looked at
// again at every start. Returns where it is now (its old path when it cannot be renamed).
QString setAsideUnfinishedSave(const UnfinishedSave &save);
