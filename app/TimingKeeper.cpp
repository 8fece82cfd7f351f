#include "app/TimingKeeper.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QTextDocument>

#include "app/FailureDisplay.h"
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

TimingKeeper::TimingKeeper(QPlainTextEdit &text, TranscriptSession &session, NoticeLine &notices, QObject *parent)
    : QObject(parent), m_document(*text.document()), m_session(session), m_notices(notices)
{
    setObjectName(QStringLiteral("timingKeeper"));
    text.installEventFilter(this);
    text.viewport()->installEventFilter(this); // where drops arrive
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
    if (m_restoring.valid())
        m_restoring.wait();
    m_writer.waitForDone();
}

bool TimingKeeper::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
    case QEvent::InputMethod:
    case QEvent::Drop:
        if (m_restoring.valid())
            FailureDisplay::run([this] { finishRestoring(); });
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void TimingKeeper::waitForWrites()
{
    m_writer.waitForDone();
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall); // what they report
}

void TimingKeeper::keep(const QString &transcriptPath)
{
    finishRestoring(); // else a save just after the load would take the text without its timings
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

TimingKeeper::Found TimingKeeper::find(const TimingStore &store, const QString &transcriptPath, QString text,
                                       const std::shared_ptr<const TimingSnapshot> &unwritten)
{
    Found found{transcriptPath, std::nullopt, false, {}};
    if (!unwritten)
        found.kept = store.byPath(transcriptPath);
    else if (!unwritten->segments.isEmpty())
        found.kept = completeTimings(*unwritten, transcriptPath);
    if (!found.kept || found.kept->textHash != textHash(text)) {
        // Moved or renamed, or a copy: kept with the same text under another path; or moved and changed.
        std::optional<KeptTimings> elsewhere = store.byText(text);
        if (!elsewhere && !found.kept)
            elsewhere = store.byContent(text);
        if (elsewhere) {
            found.kept = std::move(elsewhere);
            found.moved = QFileInfo(found.kept->transcriptPath).absoluteFilePath()
                          != QFileInfo(transcriptPath).absoluteFilePath();
        }
    }
    if (found.kept)
        found.prepared = prepareTimings(std::move(text), *found.kept);
    return found;
}

void TimingKeeper::restore(const QString &transcriptPath)
{
    m_notices.clear(kTopic); // what was said of the text before is past
    if (m_restoring.valid())
        m_restoring.wait(); // the look for an earlier text: its report finds itself past
    const int generation = ++m_generation;
    m_restoring = std::async(std::launch::async, [this, generation, store = m_store, transcriptPath,
                                                  text = m_document.toPlainText(),
                                                  unwritten = m_unwritten.value(transcriptPath)]() mutable {
        const auto notify = qScopeGuard([this, generation] {
            QMetaObject::invokeMethod(this, [this, generation] { takeFound(generation); }, Qt::QueuedConnection);
        });
        return find(store, transcriptPath, std::move(text), unwritten);
    });
}

void TimingKeeper::takeFound(int generation)
{
    if (generation == m_generation && m_restoring.valid()) // unless a save took them first
        FailureDisplay::run([this] { putBack(m_restoring.get()); });
}

void TimingKeeper::finishRestoring()
{
    if (m_restoring.valid())
        putBack(m_restoring.get());
}

void TimingKeeper::putBack(Found found)
{
    if (!found.kept)
        return; // none kept: a transcript typed by hand, or a stranger to all that were kept
    // Changed since the load all the same (a command that came before any key): matched to the text as it is
    // now, and a step of their own.
    const QString text = m_document.toPlainText();
    const bool asLoaded = text == found.prepared.text;
    if (!asLoaded)
        found.prepared = prepareTimings(text, *found.kept);
    const bool wasModified = m_document.isModified();
    const RestoredTimings restored
        = applyTimings(m_document, found.prepared, asLoaded ? UndoStep::JoinLast : UndoStep::OwnStep);
    m_document.setModified(wasModified); // the times are no change to the text
    const QString &transcriptPath = found.transcriptPath;
    tellRestored(transcriptPath, restored);
    if (found.moved || restored.found < restored.segments) {
        // Under this path from now on, and only those that were found.
        keep(transcriptPath);
        if (found.moved && !QFileInfo::exists(found.kept->transcriptPath))
            m_writer.start([store = m_store, old = found.kept->transcriptPath] { store.forget(old); });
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
