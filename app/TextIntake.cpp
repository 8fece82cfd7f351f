#include "app/TextIntake.h"

#include "app/FailureDisplay.h"
#include "app/NoticeLine.h"
#include "app/TranscriptEdit.h"
#include "app/TranscriptSession.h"
#include "transcript/RecoveryStore.h"

TextIntake::TextIntake(TranscriptSession &session, TranscriptEdit &text, RecoveryStore &recovery, NoticeLine &notices,
                       QObject *parent)
    : QObject(parent), m_session(session), m_transcript(text), m_recovery(recovery), m_notices(notices)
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

void TextIntake::finish()
{
    FailureDisplay::run([this] { m_session.finishLoading(); });
}

bool TextIntake::holdsUnsavedInput() const
{
    // What was typed meanwhile is the user's text; so is a draft or a rescued text going in.
    return m_transcript.hasHeldInput() || m_session.isLoadingUnsavedText();
}
