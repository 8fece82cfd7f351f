#include "app/TranscriptSession.h"

#include <QFileInfo>
#include <QTextDocument>
#include <QWidget>

#include "app/FileChooser.h"
#include "transcript/TranscriptCommands.h"

TranscriptSession::TranscriptSession(QTextDocument &document, QWidget *window)
    : QObject(window), m_document(document), m_window(window),
      m_openChooser(new FileChooser(FileChooser::Kind::Open, QStringLiteral("Textdateien (txt)|*.txt"), QString(), this)),
      m_saveChooser(new FileChooser(FileChooser::Kind::Save, QStringLiteral("Textdatei (txt)|*.txt"),
                                    QStringLiteral("txt"), this))
{
    m_openChooser->setObjectName(QStringLiteral("transcriptOpenChooser"));
    m_saveChooser->setObjectName(QStringLiteral("transcriptSaveChooser"));
}

void TranscriptSession::load()
{
    if (const std::optional<QString> path = m_openChooser->choose(m_window))
        loadFile(*path);
}

void TranscriptSession::loadFile(const QString &chosenPath)
{
    const QString path = QFileInfo(chosenPath).absoluteFilePath();
    loadTranscript(m_document, m_encoding, path);
    setPath(path);
}

bool TranscriptSession::save()
{
    std::optional<QString> written;
    const bool saved = saveTranscript(m_document, m_encoding, [&] { return written = m_saveChooser->choose(m_window); });
    if (saved)
        setPath(QFileInfo(*written).absoluteFilePath());
    return saved;
}

void TranscriptSession::clear()
{
    clearTranscript(m_document, m_encoding);
    setPath(QString());
}

void TranscriptSession::setPath(const QString &path)
{
    if (path == m_path)
        return;
    m_path = path;
    emit pathChanged(path);
}
