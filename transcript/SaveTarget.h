#pragma once

#include <QByteArrayView>
#include <QString>

// What saving a transcript at a path would replace, so that the window can ask before it replaces
// anything but the transcript itself.
struct SaveTarget {
    // What a file holds, told by its content, not by its name.
    enum class Kind {
        Text,
        Audio,
        Video,
        AudioOrVideo, // a container whose first bytes do not say which (ASF, Matroska, Ogg)
        Image,
        Document, // PDF, RTF, Office and OpenDocument files, ZIP archives
        Binary,   // any other file that is no text: a NUL byte, a program
        Unknown,  // a file that cannot be read
        Special,  // a folder, pipe or device: not read here, the save itself refuses it
    };

    bool exists = false;
    bool sameAsCurrentTranscript = false;
    Kind kind = Kind::Text;

    // Saving over the transcript that was loaded or last saved asks nothing, so that quick repeated
    // saves stay quick; any other file, and one that is not text, is replaced only when the user agrees.
    bool asksBeforeReplacing() const
    {
        return exists && kind != Kind::Special && (!sameAsCurrentTranscript || kind != Kind::Text);
    }
};

// Inspects the file at path (reading its first bytes only). currentTranscriptPath is the transcript
// loaded or last saved, empty for a new text; links to it count as the same file.
SaveTarget inspectSaveTarget(const QString &path, const QString &currentTranscriptPath);

// The kind of a file's content from its first bytes (64 KiB are plenty).
SaveTarget::Kind contentKind(QByteArrayView firstBytes);

// Where the save dialog opens: the current transcript itself, else a transcript named after the
// recording beside it ("interview.mp3" -> "interview.txt"), else the folder a dialog showed last.
struct SaveProposal {
    QString folder;
    QString fileName; // empty when only the folder is proposed
};
SaveProposal proposeSavePath(const QString &currentTranscriptPath, const QString &recordingPath,
                             const QString &lastFolder);
