#include "app/SittingGuard.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QSessionManager>
#include <QTextDocument>
#include <QWidget>
#include <utility>

#include "app/DraftRecognition.h"
#include "app/FailureDisplay.h"
#include "app/LeftoverList.h"
#include "app/Named.h"
#include "app/NoticeLine.h"
#include "app/RecoveryPrompt.h"
#include "app/TranscriptEdit.h"
#include "app/TextIntake.h"
#include "app/TranscriptSession.h"
#include "transcript/UnfinishedSave.h"

SittingGuard::SittingGuard(QWidget &window)
    : QObject(&window), m_window(window),
      m_unsavedTextQuestion(named(new UnsavedTextQuestion(this), QStringLiteral("unsavedTextQuestion"))),
      m_recoveryPrompt(named(new RecoveryPrompt(this), QStringLiteral("recoveryPrompt"))),
      m_recovery(named(new RecoveryStore(RecoveryStore::defaultFolder(), this), QStringLiteral("recoveryStore")))
{
}

void SittingGuard::watch(TranscriptEdit *text, TranscriptSession *session, TextIntake *intake, NoticeLine *notices,
                         DraftRecognition *recognition)
{
    m_transcript = text;
    m_session = session;
    m_intake = intake;
    m_notices = notices;
    m_recognition = recognition;
    connectRecoveryNotices();
    askBeforeLogout();
}

void SittingGuard::connectRecoveryNotices()
{
    // While the text is unsaved a copy of it is kept on disk; text that counts as saved again (loaded,
    // saved, cleared, or changed back) needs none.
    m_recovery->watch(m_transcript->document());
    // Typing on in the belief that the text is kept would lose it at the next crash: say so until a copy
    // is written again (a text that needs none, loaded or saved, says nothing about the disk).
    const QString recoveryTopic = QStringLiteral("recovery");
    // The store writes a last copy as the window's children go: the notice line is reached directly.
    NoticeLine *notices = m_notices;
    connect(m_recovery, &RecoveryStore::failed, notices, [notices, recoveryTopic](const QString &message) {
        notices->post(recoveryTopic, message);
    });
    connect(m_recovery, &RecoveryStore::copyWritten, notices, [notices, recoveryTopic] { notices->clear(recoveryTopic); });
    connect(m_transcript->document(), &QTextDocument::modificationChanged, m_recovery, [this](bool modified) {
        if (!modified)
            m_recovery->markClean();
    });
}

void SittingGuard::askBeforeLogout()
{
    // Logging out asks about unsaved text as closing does, where the session manager lets us ask.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager &manager) {
        if (!holdsUnsavedText())
            return;
        if (!manager.allowsInteraction()) {
            keepUnsavedText();
            return;
        }
        const bool mayEnd = mayDiscardTranscript();
        manager.release();
        if (!mayEnd)
            manager.cancel();
    });
}

bool SittingGuard::holdsUnsavedText()
{
    return m_intake->holdsUnsavedText();
}

bool SittingGuard::mayDiscardTranscript(UnsavedTextQuestion::Occasion occasion)
{
    if (!holdsUnsavedText())
        return true;
    switch (m_unsavedTextQuestion->ask(&m_window, occasion)) {
    case UnsavedTextQuestion::Answer::Save: {
        // A cancelled or failed save keeps the window open with the text.
        bool saved = false;
        FailureDisplay::run([&] { saved = m_session->save(); });
        return saved;
    }
    case UnsavedTextQuestion::Answer::Discard:
        return true;
    case UnsavedTextQuestion::Answer::Cancel:
        break;
    }
    return false;
}

bool SittingGuard::mayClose()
{
    if (!m_recognition->mayClose() || !mayDiscardTranscript())
        return false;
    m_recovery->markClean(); // saved, discarded, or nothing to keep
    return true;
}

void SittingGuard::keepUnsavedText()
{
    m_intake->typeHeldKeys();
    m_recovery->writeNow();
}

void SittingGuard::endWithoutAsking()
{
    m_ending = true;
    keepUnsavedText();
    QCoreApplication::exit(0); // unlike quit(), closes no window, so nothing asks; ends open questions too
}

void SittingGuard::offerRecoveredText()
{
    offerUnfinishedSaves();
    if (!m_ending)
        offerLeftovers();
}

void SittingGuard::offerUnfinishedSaves()
{
    for (const UnfinishedSave &save : unfinishedSaves()) {
        // Nothing in it that is not in the file too.
        if (save.useless || (save.whole && save.file == UnfinishedSave::File::Unchanged)) {
            discardUnfinishedSave(save);
            continue;
        }
        if (!save.whole) {
            m_recoveryPrompt->note(&m_window, RecoveryPrompt::incompleteCopyText(save, setAsideUnfinishedSave(save)));
            continue;
        }
        const bool restore = m_recoveryPrompt->ask(&m_window, RecoveryPrompt::unfinishedSaveQuestion(save),
                                                   RecoveryPrompt::unfinishedSaveDefaultsToYes(save));
        if (m_ending)
            return;
        if (restore)
            FailureDisplay::run([&] { restoreOldVersion(save); });
        else
            m_recoveryPrompt->note(&m_window, RecoveryPrompt::unfinishedSaveKeptText(save));
    }
}

void SittingGuard::offerLeftovers()
{
    QList<RecoveryStore::Leftover> leftovers = RecoveryStore::leftovers(m_recovery->folder());
    if (leftovers.size() > 1) {
        // Many at once (several crashes): one list rather than questions for each.
        LeftoverList list(leftovers, &m_window);
        if (list.exec() == QDialog::Accepted && list.chosen())
            restoreRescuedText(*list.chosen());
        return;
    }
    for (const RecoveryStore::Leftover &leftover : leftovers) {
        if (leftover.tooLarge) {
            m_recoveryPrompt->note(&m_window, RecoveryPrompt::tooLargeText(leftover));
            continue;
        }
        // A signal that ended the question is no answer.
        const bool restore = m_recoveryPrompt->ask(&m_window, RecoveryPrompt::offerText(leftover));
        if (m_ending)
            return;
        if (restore) {
            restoreRescuedText(leftover);
            return;
        }
        const bool discard = m_recoveryPrompt->ask(&m_window, RecoveryPrompt::discardQuestion());
        if (m_ending)
            return;
        if (discard)
            RecoveryStore::discard(leftover);
        else
            m_recoveryPrompt->note(&m_window, RecoveryPrompt::keptText(leftover));
    }
}

// The text comes back as unsaved text, with this program's copy of all of it, which stays as it is while
// the text goes in. Signs for bytes that were not UTF-8 are said until the text is saved or replaced.
void SittingGuard::restoreRescuedText(const RecoveryStore::Leftover &leftover)
{
    WholeText whole = m_intake->wholeText();
    QString text = m_recovery->takeOver(leftover);
    if (!leftover.exactUtf8)
        m_notices->post(QStringLiteral("rescued"), RecoveryPrompt::inexactText(leftover));
    std::move(whole).replace({TextIntake::Kind::Rescued, {}}, std::move(text), GradualLoad::Outcome::Unsaved);
}
