#include "app/TranscriptNotices.h"

#include <QGuiApplication>

#include "app/FailureDisplay.h"
#include "app/NoticeLine.h"
#include "app/TranscriptEdit.h"
#include "app/TranscriptSession.h"
#include "transcript/RecoveryStore.h"

TranscriptNotices::TranscriptNotices(TranscriptSession &session, TranscriptEdit &text, RecoveryStore &recovery,
                                     NoticeLine &notices, QObject *parent)
    : QObject(parent), m_session(session), m_transcript(text), m_recovery(recovery), m_notices(notices)
{
    connectLoading();
    connectChangedOnDisk();
}

void TranscriptNotices::connectLoading()
{
    // A large transcript is read and goes in between events. What is typed meanwhile follows once it is in.
    const QString loadingTopic = QStringLiteral("loading");
    connect(&m_session, &TranscriptSession::loadingProgressed, this, [this, loadingTopic](const QString &what) {
        m_transcript.holdInput(true);
        m_notices.post(loadingTopic, what + QStringLiteral(" Was Sie währenddessen tippen, folgt danach."));
    });
    connect(&m_session, &TranscriptSession::loadingEnded, this, [this, loadingTopic] {
        m_notices.clear(loadingTopic);
        m_transcript.holdInput(false);
        m_recovery.holdCopy(false);
    });
}

void TranscriptNotices::connectChangedOnDisk()
{
    // Another program may change the transcript's file while the user is elsewhere: said once, not asked.
    const QString changedTopic = QStringLiteral("changedOnDisk");
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this, changedTopic](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive)
            return;
        FailureDisplay::run([&] {
            if (const std::optional<QString> note = m_session.changeOnDiskToReport())
                m_notices.post(changedTopic, *note);
        });
    });
    // A file in use again: what was said about the file before, and about a rescued text, is past.
    connect(&m_session, &TranscriptSession::fileUsed, this, [this, changedTopic] {
        m_notices.clear(changedTopic);
        m_notices.clear(QStringLiteral("rescued"));
    });
    connect(&m_session, &TranscriptSession::pathChanged, &m_notices,
            [notices = &m_notices, changedTopic] { notices->clear(changedTopic); });
}
