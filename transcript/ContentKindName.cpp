/*
 * Gives a content kind a German noun phrase with its article, ready to stand in a sentence; kinds
 * without a phrase leave the switch and yield an empty string.
 */
#include "transcript/ContentKindName.h"

QString contentKindInSentence(SaveTarget::Kind kind)
{
    switch (kind) {
    case SaveTarget::Kind::Audio:
        return QStringLiteral("eine Audiodatei");
    case SaveTarget::Kind::Video:
        return QStringLiteral("eine Videodatei");
    case SaveTarget::Kind::AudioOrVideo:
        return QStringLiteral("eine Audio- oder Videodatei");
    case SaveTarget::Kind::Image:
        return QStringLiteral("ein Bild");
    case SaveTarget::Kind::Document:
        return QStringLiteral("ein Dokument");
    case SaveTarget::Kind::Text:
    case SaveTarget::Kind::Binary:
    case SaveTarget::Kind::Unknown:
    case SaveTarget::Kind::Special:
        // Without a default label, compilers that check enum switches can report a kind added
        // later.
        break;
    }
    return {};
}
