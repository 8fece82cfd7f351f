/*
 * Asks before a save overwrites something or changes the encoding. Each asking method builds its
 * question with a static text function, gives it to answerReplace or answerUtf8 if that is set,
 * and otherwise opens a modal box. A true result means go ahead; nothing here touches the file
 * itself.
 */
#include "app/SaveQuestions.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

#include "app/FailureDisplay.h"
#include "transcript/ContentKindName.h"

namespace {

QString title()
{
    return FailureDisplay::applicationTitle(QCoreApplication::applicationFilePath());
}

} // namespace

// Binary has a sentence of its own and is tested first. Other kinds are named if
// contentKindInSentence() has words for them; an empty result leads to the plain question.
QString SaveQuestions::replaceQuestion(const QString &path, SaveTarget::Kind kind)
{
    const QString name = QFileInfo(path).fileName();
    if (kind == SaveTarget::Kind::Binary)
        return QStringLiteral("„%1“ ist keine Textdatei. Beim Ersetzen geht ihr Inhalt verloren. Ersetzen?").arg(name);
    if (const QString what = contentKindInSentence(kind); !what.isEmpty())
        return QStringLiteral("„%1“ ist %2, kein Text. Beim Ersetzen geht der Inhalt verloren. Ersetzen?").arg(name, what);
    return QStringLiteral("„%1“ existiert bereits. Ersetzen?").arg(name);
}

QString SaveQuestions::utf8Question(const UnencodableCharacter &character)
{
    return describeUnencodableCharacter(character)
        + QStringLiteral(". Als UTF-8 gespeichert behält der Text jedes Zeichen; manche ältere Programme "
                         "zeigen Umlaute darin dann falsch an.");
}

bool SaveQuestions::mayReplace(QWidget *parent, const QString &path, const SaveTarget &target) const
{
    if (!target.asksBeforeReplacing())
        return true;
    const QString question = replaceQuestion(path, target.kind);
    if (answerReplace)
        return answerReplace(question);
    // An unknown kind is treated like text and gets the question icon; the other kinds get the
    // warning icon, as their content would be lost.
    const bool text = target.kind == SaveTarget::Kind::Text || target.kind == SaveTarget::Kind::Unknown;
    QMessageBox box(text ? QMessageBox::Question : QMessageBox::Warning, title(), question,
                    QMessageBox::Yes | QMessageBox::No, parent);
    // Enter, Esc and closing the box all come out as Nein, so a hasty key press replaces nothing.
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

QString SaveQuestions::subtitlesOverTranscriptQuestion(const QString &path)
{
    return QStringLiteral("„%1“ ist das geladene Transkript. Die Untertitel ersetzen die Datei; das Transkript mit "
                          "seinen Zeitmarken steht dann nur noch im Textfeld. Ersetzen?")
        .arg(QFileInfo(path).fileName());
}

// Shares answerReplace with mayReplace(), so a function set there must tell the two questions
// apart by their text.
bool SaveQuestions::maySubtitlesReplaceTranscript(QWidget *parent, const QString &path) const
{
    const QString question = subtitlesOverTranscriptQuestion(path);
    if (answerReplace)
        return answerReplace(question);
    QMessageBox box(QMessageBox::Warning, title(), question, QMessageBox::Yes | QMessageBox::No, parent);
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

bool SaveQuestions::maySaveAsUtf8(QWidget *parent, const UnencodableCharacter &character) const
{
    const QString question = utf8Question(character);
    if (answerUtf8)
        return answerUtf8(question);
    // Starts without standard buttons because both get captions of their own.
    QMessageBox box(QMessageBox::Question, title(), question, QMessageBox::NoButton, parent);
    QPushButton *saveAsUtf8 = box.addButton(QStringLiteral("Als UTF-8 speichern"), QMessageBox::AcceptRole);
    QPushButton *cancel = box.addButton(QStringLiteral("Abbrechen"), QMessageBox::RejectRole);
    box.setDefaultButton(saveAsUtf8);
    box.setEscapeButton(cancel);
    box.exec();
    // For buttons added by caption the number returned by exec() does not identify the choice, so
    // the clicked button is compared instead.
    return box.clickedButton() == saveAsUtf8;
}
