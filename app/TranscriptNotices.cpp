#include "app/TranscriptNotices.h"

#include <QGuiApplication>

#include "app/FailureDisplay.h"
#include "app/NoticeLine.h"
#include "app/TranscriptSession.h"

TranscriptNotices::TranscriptNotices(TranscriptSession &session, NoticeLine &notices, QObject *parent)
    : QObject(parent), m_session(session), m_notices(notices)
{
    connectChangedOnDisk();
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
