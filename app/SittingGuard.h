#pragma once

#include <QObject>

#include "app/UnsavedTextQuestion.h"
#include "transcript/RecoveryStore.h"

class DraftRecognition;
class NoticeLine;
class RecoveryPrompt;
class TextIntake;
class TranscriptEdit;
class TranscriptSession;
class QWidget;

// Keeps the user's text through the ends of a sitting: closing and logging out ask about unsaved text, a
// signal keeps it without asking, and at start the texts an earlier sitting left behind are offered back.
// Owns the recovery copy and says on the notice line when that copy cannot be written.
class SittingGuard : public QObject {
    Q_OBJECT
public:
    // Created before the window's controls: the recovery copy goes before the text it copies.
    explicit SittingGuard(QWidget &window);

    // The text, its file and where notices go, once they exist.
    void watch(TranscriptEdit *text, TranscriptSession *session, TextIntake *intake, NoticeLine *notices,
               DraftRecognition *recognition);

    RecoveryStore &recovery() const { return *m_recovery; }
    // Whether the text area holds unsaved text; what is still going in of such text is put in first.
    bool holdsUnsavedText();
    // Whether the transcript may go: nothing unsaved, or the user saved or discarded it.
    bool mayDiscardTranscript(UnsavedTextQuestion::Occasion occasion = UnsavedTextQuestion::Occasion::Quitting);
    // Whether the window may close; when it may, no recovery copy is left behind.
    bool mayClose();
    // Writes the recovery copy of unsaved text now, for an end that cannot ask.
    void keepUnsavedText();
    // Ended from outside (a signal): keeps unsaved text and ends the program without asking, also while a
    // question is open.
    void endWithoutAsking();
    bool isEnding() const { return m_ending; }
    // Offers the text that a program ended without saving left behind, and the old content of a file
    // whose save a program did not finish.
    void offerRecoveredText();

private:
    void connectRecoveryNotices();
    void askBeforeLogout();
    void offerUnfinishedSaves();
    void offerLeftovers();
    void restoreRescuedText(const RecoveryStore::Leftover &leftover);

    QWidget &m_window;
    UnsavedTextQuestion *m_unsavedTextQuestion;
    RecoveryPrompt *m_recoveryPrompt;
    RecoveryStore *m_recovery;
    TranscriptEdit *m_transcript = nullptr;
    TranscriptSession *m_session = nullptr;
    TextIntake *m_intake = nullptr;
    NoticeLine *m_notices = nullptr;
    DraftRecognition *m_recognition = nullptr;
    bool m_ending = false;
};
