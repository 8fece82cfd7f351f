#include "app/TimingKeeper.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextDocument>
#include <utility>

#include "app/NoticeLine.h"
#include "app/TranscriptSession.h"
#include "core/LocalPath.h"
#include "transcript/StateFolder.h"
#include "transcript/TimingLayer.h"

namespace {
const QString kTopic = QStringLiteral("timings");
} // namespace

TimingKeeper::TimingKeeper(QTextDocument &document, TranscriptSession &session, NoticeLine &notices, QObject *parent)
    : QObject(parent), m_document(document), m_session(session), m_notices(notices)
{
    setObjectName(QStringLiteral("timingKeeper"));
    // A transcript's text is all in: its timings go back under it. A draft has no path yet.
    connect(&session, &TranscriptSession::loadingEnded, this, [this] {
        if (!m_session.path().isEmpty())
            restore(m_session.path());
    });
    // Loaded or saved: what is under the text now is what belongs to the file. Not while a long text is
    // still going in, whose timings are not back yet.
    connect(&session, &TranscriptSession::fileUsed, this, [this](const QString &path) {
        if (!m_session.isLoading())
            keep(path);
    });
}

QString TimingKeeper::storePath(const QString &transcriptPath)
{
    const QByteArray key = QCryptographicHash::hash(QFileInfo(transcriptPath).absoluteFilePath().toUtf8(),
                                                    QCryptographicHash::Sha1).toHex();
    return stateFolder() + QStringLiteral("/zeiten/") + QString::fromLatin1(key) + QStringLiteral(".json");
}

void TimingKeeper::keep(const QString &transcriptPath)
{
    const QString store = storePath(transcriptPath);
    if (timedSegments(m_document).isEmpty()) {
        QFile::remove(store); // the text no longer has any: none come back either
        return;
    }
    QSaveFile file(store);
    // Personal data, as the text it belongs to: the user's alone.
    const bool written = makeStateFolders(QFileInfo(store).absolutePath()) && file.open(QIODevice::WriteOnly)
                         && file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
                         && file.write(timingsToJson(m_document)) >= 0 && file.commit();
    if (!written)
        m_notices.post(kTopic, QStringLiteral("Die Zeiten der Segmente von „%1“ konnten nicht in %2 aufbewahrt werden: %3")
                                   .arg(displayLocalPath(QFileInfo(transcriptPath).fileName()),
                                        QDir::toNativeSeparators(store), file.errorString()));
    else if (!std::exchange(m_justRestored, false))
        m_notices.clear(kTopic); // said when the transcript came in, and true until it is saved
}

void TimingKeeper::restore(const QString &transcriptPath)
{
    QFile file(storePath(transcriptPath));
    if (!file.open(QIODevice::ReadOnly))
        return; // none kept: a transcript typed by hand
    m_justRestored = true;
    const bool wasModified = m_document.isModified();
    const RestoredTimings restored = restoreTimings(m_document, file.readAll());
    m_document.setModified(wasModified); // the times are no change to the text
    const QString name = displayLocalPath(QFileInfo(transcriptPath).fileName());
    if (restored.found == restored.segments)
        m_notices.clear(kTopic);
    else if (restored.found == 0)
        m_notices.post(kTopic, QStringLiteral("„%1“ wurde außerhalb von Hearback geändert: die Zeiten seiner Segmente "
                                              "passen nicht mehr und fehlen.").arg(name));
    else
        m_notices.post(kTopic, QStringLiteral("„%1“ wurde außerhalb von Hearback geändert: %2 von %3 Segmenten haben ihre "
                                              "Zeiten wieder, den übrigen fehlen sie.")
                                   .arg(name).arg(restored.found).arg(restored.segments));
}
