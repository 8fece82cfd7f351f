#include "app/RecoveryPrompt.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocale>
#include <QMessageBox>

#include "app/FailureDisplay.h"

namespace {
QString title()
{
    return FailureDisplay::applicationTitle(QCoreApplication::applicationFilePath());
}
} // namespace

bool RecoveryPrompt::ask(QWidget *parent, const QString &question) const
{
    if (answer)
        return answer(question);
    QMessageBox box(QMessageBox::Question, title(), question, QMessageBox::Yes | QMessageBox::No, parent);
    box.setDefaultButton(QMessageBox::Yes);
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

QString RecoveryPrompt::offerText(const RecoveryStore::Leftover &leftover)
{
    const QLocale german(QLocale::German, QLocale::Germany);
    QString question = QStringLiteral("Hearback wurde beendet, ohne dass der Text gespeichert wurde. Den geretteten Text "
                                      "(%1 Zeichen, Stand: %2) wiederherstellen?")
                           .arg(german.toString(qlonglong(leftover.characters)),
                                leftover.changedAt.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm")));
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

QString RecoveryPrompt::unfinishedSaveQuestion(const UnfinishedSave &save)
{
    return QStringLiteral("Hearback wurde beendet, während es „%1“ speicherte (%2). Die Datei ist vielleicht "
                          "unvollständig. Die alte Fassung der Datei wiederherstellen?")
        .arg(QDir::toNativeSeparators(save.target), QLocale().toString(save.startedAt, QLocale::ShortFormat));
}

QString RecoveryPrompt::unfinishedSaveKeptText(const UnfinishedSave &save)
{
    return QStringLiteral("Die alte Fassung von „%1“ bleibt in „%2“ und wird beim nächsten Start wieder angeboten.")
        .arg(QDir::toNativeSeparators(save.target), QDir::toNativeSeparators(save.copyPath));
}
