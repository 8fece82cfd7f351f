#pragma once

#include <QObject>
#include <functional>

#include "transcript/RecoveryStore.h"
#include "transcript/UnfinishedSave.h"

class QWidget;

// The questions and the note about a recovered transcript, as message boxes with Ja and Nein.
class RecoveryPrompt : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Ja is the default answer unless said otherwise.
    bool ask(QWidget *parent, const QString &question, bool yesByDefault = true) const;
    void note(QWidget *parent, const QString &text) const;

    // The texts of the question at start, of the question before deleting, and of the note when kept.
    static QString offerText(const RecoveryStore::Leftover &leftover);
    static QString discardQuestion();
    static QString keptText(const RecoveryStore::Leftover &leftover);
    // The note for a copy too large to load, which stays where it is.
    static QString tooLargeText(const RecoveryStore::Leftover &leftover);
    // For a copy that is not UTF-8 throughout: what shows as U+FFFD, and where the copy stays.
    static QString inexactText(const RecoveryStore::Leftover &leftover);
    // A save in place that a program did not finish, its old content kept: the question says what the
    // file is now and where the old version would go; Ja is the default only where the file is what
    // the save left, incomplete.
    static QString unfinishedSaveQuestion(const UnfinishedSave &save);
    static bool unfinishedSaveDefaultsToYes(const UnfinishedSave &save);
    static QString unfinishedSaveKeptText(const UnfinishedSave &save);
    // A copy of the old content that is not whole, and so not offered, kept where it now is.
    static QString incompleteCopyText(const UnfinishedSave &save, const QString &keptAt);

    // Tests answer in place of the user, and read the notes.
    std::function<bool(const QString &question)> answer;
    std::function<void(const QString &text)> noted;
};
