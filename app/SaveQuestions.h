#pragma once

#include <QObject>
#include <functional>

#include "transcript/SaveTarget.h"
#include "transcript/TranscriptCodec.h"

class QWidget;

// The questions before a transcript is saved: whether a file may be replaced, and whether a text that
// Windows-1252 cannot hold may be saved as UTF-8.
class SaveQuestions : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // True without a question where the target needs none (see SaveTarget::asksBeforeReplacing);
    // otherwise asks, with Nein as the default answer.
    bool mayReplace(QWidget *parent, const QString &path, const SaveTarget &target) const;
    // Subtitles written over the transcript that is loaded would leave its text only in the text area:
    // always asked, with that said and Nein as the default answer.
    bool maySubtitlesReplaceTranscript(QWidget *parent, const QString &path) const;
    // Offers "Als UTF-8 speichern" and "Abbrechen"; false means: save nothing, keep the text.
    bool maySaveAsUtf8(QWidget *parent, const UnencodableCharacter &character) const;

    // "„interview.txt“ existiert bereits. Ersetzen?", naming what a file is when it is no text.
    static QString replaceQuestion(const QString &path, SaveTarget::Kind kind);
    static QString utf8Question(const UnencodableCharacter &character);
    static QString subtitlesOverTranscriptQuestion(const QString &path);

    // Tests answer in place of the user, given the question: true for Ja or "Als UTF-8 speichern".
    std::function<bool(const QString &question)> answerReplace;
    std::function<bool(const QString &question)> answerUtf8;
};
