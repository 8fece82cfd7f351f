#pragma once

#include <QObject>

class NoticeLine;
class RecoveryStore;
class TranscriptEdit;
class TranscriptSession;

// A text still going in, in one place: while a long text goes in between events, what is typed is held
// and the notice line says so; once it is in, the held keys are typed and the recovery copy is free
// again. A command that needs the whole text finishes it first.
class TextIntake : public QObject {
    Q_OBJECT
public:
    TextIntake(TranscriptSession &session, TranscriptEdit &text, RecoveryStore &recovery, NoticeLine &notices,
               QObject *parent);

    // Puts in at once what is still going in, and types what was typed meanwhile; a file that fails to
    // load says so and the text stays as it was.
    void finish();
    // Whether what is going in or was typed meanwhile is unsaved text of the user's.
    bool holdsUnsavedInput() const;

private:
    TranscriptSession &m_session;
    TranscriptEdit &m_transcript;
    RecoveryStore &m_recovery;
    NoticeLine &m_notices;
};
