#include "app/TimingKeeper.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTextDocument>

#include "app/NoticeLine.h"
#include "app/TranscriptSession.h"
#include "core/LocalPath.h"

namespace {
const QString kTopic = QStringLiteral("timings");

QString displayName(const QString &transcriptPath)
{
    return displayLocalPath(QFileInfo(transcriptPath).fileName());
}
} // namespace

TimingKeeper::TimingKeeper(QTextDocument &document, TranscriptSession &session, NoticeLine &notices, QObject *parent)
    : QObject(parent), m_document(document), m_session(session), m_notices(notices)
{
    setObjectName(QStringLiteral("timingKeeper"));
    m_writer.setMaxThreadCount(1);
    // A transcript's text is all in: its timings go back under it. A draft has no path yet.
    connect(&session, &TranscriptSession::loadingEnded, this, [this] {
        if (!m_session.path().isEmpty())
            restore(m_session.path());
    });
    // Saved: what is under the text now is what belongs to the file, and what was said at its open is past.
    connect(&session, &TranscriptSession::saved, this, [this](const QString &path) {
        m_notices.clear(kTopic);
        keep(path);
    });
    // Those of transcripts long gone, on the writer's thread, after nothing else.
    m_writer.start([store = m_store] { store.prune(QDateTime::currentDateTime()); });
}

TimingKeeper::~TimingKeeper()
{
    m_writer.waitForDone();
}

void TimingKeeper::waitForWrites()
{
    m_writer.waitForDone();
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall); // what they report
}

void TimingKeeper::keep(const QString &transcriptPath)
{
    // The one step that reads the document; completing, encoding and writing follow on the writer's thread.
    const auto snapshot = std::make_shared<const TimingSnapshot>(takeTimings(m_document));
    m_unwritten.insert(transcriptPath, snapshot);
    m_writer.start([this, store = m_store, transcriptPath, snapshot] {
        std::optional<QString> failure;
        if (snapshot->segments.isEmpty())
            store.forget(transcriptPath); // the text no longer has any: none come back either
        else
            failure = store.keep(completeTimings(*snapshot, transcriptPath));
        QMetaObject::invokeMethod(
            this, [this, transcriptPath, snapshot, failure] { written(transcriptPath, snapshot, failure); },
            Qt::QueuedConnection);
    });
}

void TimingKeeper::written(const QString &transcriptPath, const std::shared_ptr<const TimingSnapshot> &snapshot,
                           const std::optional<QString> &failure)
{
    if (m_unwritten.value(transcriptPath) == snapshot)
        m_unwritten.remove(transcriptPath); // unless a later save took them again meanwhile
    if (failure)
        m_notices.post(kTopic, QStringLiteral("Die Zeiten der Segmente von „%1“ konnten nicht in %2 aufbewahrt werden: %3")
                                   .arg(displayName(transcriptPath), QDir::toNativeSeparators(m_store.folder()), *failure));
}

std::optional<KeptTimings> TimingKeeper::keptFor(const QString &transcriptPath) const
{
    if (const auto unwritten = m_unwritten.find(transcriptPath); unwritten != m_unwritten.end()) {
        if ((*unwritten)->segments.isEmpty())
            return std::nullopt;
        return completeTimings(**unwritten, transcriptPath);
    }
    return m_store.byPath(transcriptPath);
}

void TimingKeeper::restore(const QString &transcriptPath)
{
    m_notices.clear(kTopic); // what was said of the text before is past
    std::optional<KeptTimings> kept = keptFor(transcriptPath);
    bool moved = false;
    if (!kept || kept->textHash != textHash(m_document.toPlainText())) {
        // Moved or renamed, or a copy: kept with the same text under another path.
        if (std::optional<KeptTimings> sameText = m_store.byText(m_document)) {
            kept = std::move(sameText);
            moved = QFileInfo(kept->transcriptPath).absoluteFilePath() != QFileInfo(transcriptPath).absoluteFilePath();
        }
    }
    if (!kept)
        return; // none kept: a transcript typed by hand, or one moved and changed since
    const bool wasModified = m_document.isModified();
    const RestoredTimings restored = putBackTimings(m_document, *kept);
    m_document.setModified(wasModified); // the times are no change to the text
    tellRestored(transcriptPath, restored);
    if (moved || restored.found < restored.segments) {
        // Under this path from now on, and only those that were found.
        keep(transcriptPath);
        if (moved && !QFileInfo::exists(kept->transcriptPath))
            m_writer.start([store = m_store, old = kept->transcriptPath] { store.forget(old); });
    }
}

void TimingKeeper::tellRestored(const QString &transcriptPath, const RestoredTimings &restored)
{
    const QString name = displayName(transcriptPath);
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
