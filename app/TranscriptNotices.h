#pragma once

#include <QObject>

class NoticeLine;
class RecoveryStore;
class TranscriptEdit;
class TranscriptSession;

// What the notice line says about the transcript: a long text still going in (with what is typed
// meanwhile held until it is in), and a file another program changed while the user was elsewhere.
class TranscriptNotices : public QObject {
    Q_OBJECT
public:
    TranscriptNotices(TranscriptSession &session, TranscriptEdit &text, RecoveryStore &recovery, NoticeLine &notices,
                      QObject *parent);

private:
    void connectLoading();
    void connectChangedOnDisk();

    TranscriptSession &m_session;
    TranscriptEdit &m_transcript;
    RecoveryStore &m_recovery;
    NoticeLine &m_notices;
};
