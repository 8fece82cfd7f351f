#pragma once

#include <QString>
#include <QStringList>

class FileDescriptor;

// The program's state folder, where it keeps what must survive a crash: the recovery copy of unsaved
// text and the old content of a file being written in place. Personal data: the folder is the user's
// alone (0700), and one that another user could have put there is never used.

// $XDG_STATE_HOME/hearback when XDG_STATE_HOME is an absolute path, else ~/.local/state/hearback.
QString stateFolder();

// Creates every missing folder of an absolute path with 0700. False with errno set.
bool makeStateFolders(const QString &folder);

// Opens the folder if it is the user's own and no symbolic link; narrow: a wider one is set to 0700.
// Returns the descriptor, or -1 with the reason (German, for the end of a message).
int openOwnStateFolder(const QString &folder, bool narrow, QString *why);

// The paths of the files named prefix*suffix in the folder, if it is the user's own (see above), which
// stays open in `folderFd`; none otherwise.
QStringList filesInOwnStateFolder(const QString &folder, const QString &prefix, const QString &suffix,
                                  FileDescriptor &folderFd);
