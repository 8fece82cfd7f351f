/*
 * Builds the German questions and notes about a rescued transcript or an unfinished save, and
 * shows them in modal message boxes. The text functions keep no state: each turns a description of
 * the leftover or the save into a string of the kind that ask() and note() take. Those two first
 * look for a function set in answer or noted, and hand it the text instead of opening a box. Paths
 * are shown in the platform's own notation, times in local time.
 */
#include "app/RecoveryPrompt.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>

#include "app/FailureDisplay.h"

namespace {
// Needs the application object to exist, since the executable's path comes from it.
QString title()
{
    return FailureDisplay::applicationTitle(QCoreApplication::applicationFilePath());
}

// The pattern is fixed, so the system's language does not change it; only the time zone does:
// 13:05 UTC reads 14:05 on a machine one hour ahead.
QString germanTime(const QDateTime &time)
{
    return QLocale(QLocale::German, QLocale::Germany).toString(time.toLocalTime(), QStringLiteral("dd.MM.yyyy HH:mm"));
}

// The part after the last separator, so a path that ends in one gives an empty name.
QString nameOf(const QString &path)
{
    return QFileInfo(path).fileName();
}
} // namespace

// Esc or closing the box counts as Nein whatever the default is, because No is the only button
// with a rejecting role.
bool RecoveryPrompt::ask(QWidget *parent, const QString &question, bool yesByDefault) const
{
    // The function gets the question alone; yesByDefault matters only for the real box.
    if (answer)
        return answer(question);
    QMessageBox box(QMessageBox::Question, title(), question, QMessageBox::Yes | QMessageBox::No, parent);
    box.setDefaultButton(yesByDefault ? QMessageBox::Yes : QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void RecoveryPrompt::note(QWidget *parent, const QString &text) const
{
    if (noted) {
        noted(text);
        return;
    }
    QMessageBox box(QMessageBox::Information, title(), text, QMessageBox::Ok, parent);
    box.exec();
}

// Up to three parts: the offer itself, then the preview if there is one, then the warning about
// unreadable characters if the copy is not exact.
QString RecoveryPrompt::offerText(const RecoveryStore::Leftover &leftover)
{
    const QLocale german(QLocale::German, QLocale::Germany);
    // Both values go in with one arg() call. The German locale groups the digits, so 12345
    // characters read as 12.345.
    QString question = QStringLiteral("Hearback wurde beendet, ohne dass der Text gespeichert wurde. Den geretteten Text "
                                      "(%1 Zeichen, Stand: %2) wiederherstellen?")
                           .arg(german.toString(qlonglong(leftover.characters)), germanTime(leftover.changedAt));
    // The preview is filled into its own small literal, so a percent sign in the transcript cannot
    // be mistaken for a place marker of the sentence above.
    if (!leftover.preview.isEmpty())
        question += QStringLiteral("\n\n„%1“").arg(leftover.preview);
    if (!leftover.exactUtf8)
        question += QStringLiteral("\n\n") + inexactText(leftover);
    return question;
}

QString RecoveryPrompt::inexactText(const RecoveryStore::Leftover &leftover)
{
    return QStringLiteral("Der gerettete Text ist nicht durchgehend UTF-8: Was sich nicht lesen lässt, erscheint "
                          "als „\uFFFD“. Die Kopie bleibt, wie sie ist, erhalten unter: ")
        + QDir::toNativeSeparators(leftover.path);
}

QString RecoveryPrompt::discardQuestion()
{
    return QStringLiteral("Den geretteten Text endgültig löschen?");
}

QString RecoveryPrompt::keptText(const RecoveryStore::Leftover &leftover)
{
    return QStringLiteral("Der gerettete Text bleibt erhalten unter: ") + QDir::toNativeSeparators(leftover.path);
}

QString RecoveryPrompt::tooLargeText(const RecoveryStore::Leftover &leftover)
{
    return QStringLiteral("Ein geretteter Text ist größer, als das Textfeld fasst, und wird nicht geladen. Er bleibt "
                          "erhalten unter: ")
        + QDir::toNativeSeparators(leftover.path);
}

// Each question is the same opening plus what became of the file. Two arguments share one arg()
// call, which replaces in a single pass, so a file name containing "%2" stays as it is.
QString RecoveryPrompt::unfinishedSaveQuestion(const UnfinishedSave &save)
{
    const QString start = QStringLiteral("Hearback wurde am %1 beendet, während es „%2“ speicherte. ")
                              .arg(germanTime(save.startedAt), QDir::toNativeSeparators(save.target));
    // For the cases where the present file has content worth keeping: the old version goes beside
    // it under another name.
    const QString beside = QStringLiteral("Die alte Fassung daneben als „%1“ speichern? „%2“ bleibt dabei, wie es ist.")
                               .arg(nameOf(save.restorePath), nameOf(save.target));
    switch (save.file) {
    // Here and for a missing file the old version would go back under the original name, so
    // `beside` is not added.
    case UnfinishedSave::File::LeftIncomplete:
        return start + QStringLiteral("Die Datei ist unvollständig: teils neuer, teils alter Text. Die alte Fassung "
                                      "der Datei wiederherstellen?");
    case UnfinishedSave::File::NewComplete:
        return start + QStringLiteral("Die Datei enthält den neuen Text aber vollständig. ") + beside;
    case UnfinishedSave::File::Missing:
        return start + QStringLiteral("Die Datei gibt es nicht mehr. Die alte Fassung unter ihrem Namen "
                                      "wiederherstellen?");
    case UnfinishedSave::File::Unchanged:
    case UnfinishedSave::File::ChangedSince:
        break;
    }
    return start + QStringLiteral("Die Datei wurde danach geändert oder ersetzt, vielleicht von einem anderen "
                                  "Programm oder Benutzer; ihr jetziger Inhalt ist neuer als die alte Fassung. ")
        + beside;
}

// Fits the yesByDefault parameter of ask(). Every other state, a missing file included, gives
// false.
bool RecoveryPrompt::unfinishedSaveDefaultsToYes(const UnfinishedSave &save)
{
    return save.file == UnfinishedSave::File::LeftIncomplete;
}

QString RecoveryPrompt::unfinishedSaveKeptText(const UnfinishedSave &save)
{
    return QStringLiteral("Die alte Fassung von „%1“ bleibt in „%2“ und wird beim nächsten Start wieder angeboten.")
        .arg(QDir::toNativeSeparators(save.target), QDir::toNativeSeparators(save.copyPath));
}

QString RecoveryPrompt::incompleteCopyText(const UnfinishedSave &save, const QString &keptAt)
{
    // The target may be unknown. Then this part is empty and the sentence simply reads on without
    // a file name.
    const QString of = save.target.isEmpty() ? QString()
                                             : QStringLiteral(" von „%1“").arg(QDir::toNativeSeparators(save.target));
    return QStringLiteral("Eine Sicherung der alten Fassung%1 ist unvollständig, weil Hearback beim Anlegen beendet "
                          "wurde, und wird nicht angeboten. Sie bleibt erhalten unter: %2")
        .arg(of, QDir::toNativeSeparators(keptAt));
}
