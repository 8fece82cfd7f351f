#pragma once

#include <QObject>
#include <QString>

#include "transcript/TranscriptCodec.h"

class FileChooser;
class QTextDocument;
class QWidget;

// The transcript's file: which file the text was loaded from or last saved to, and the encoding it is saved
// in; the commands of the Text menu that read and write it. The text itself is the text area's document.
// The commands throw Failure with the message for the user.
class TranscriptSession : public QObject {
    Q_OBJECT
public:
    TranscriptSession(QTextDocument &document, QWidget *window);

    // Laden: a file chosen in the dialog; nothing when the user cancels.
    void load();
    // Replaces the text with the file's, as one undo step; the text then counts as saved to that file.
    void loadFile(const QString &path);
    // Speichern: whether the text was written; false when the user cancelled.
    bool save();
    // Textfeld leeren: a new, empty text with no file.
    void clear();

    // The file the text was loaded from or last saved to; empty for a new text.
    QString path() const { return m_path; }
    TranscriptEncoding encoding() const { return m_encoding; }

signals:
    void pathChanged(const QString &path);

private:
    void setPath(const QString &path);

    QTextDocument &m_document;
    QWidget *m_window;
    FileChooser *m_openChooser;
    FileChooser *m_saveChooser;
    QString m_path;
    // What it is saved as: what it was loaded as, else Windows-1252.
    TranscriptEncoding m_encoding = TranscriptEncoding::Windows1252;
};
