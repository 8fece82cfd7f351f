#pragma once

#include <QObject>

class NoticeLine;
class TranscriptSession;

// What the notice line says about the transcript's file: another program changed it while the user was
// elsewhere, or a file in use again makes the notices about the one before past.
class TranscriptNotices : public QObject {
    Q_OBJECT
public:
    TranscriptNotices(TranscriptSession &session, NoticeLine &notices, QObject *parent);

private:
    void connectChangedOnDisk();

    TranscriptSession &m_session;
    NoticeLine &m_notices;
};
