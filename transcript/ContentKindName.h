#pragma once

#include <QString>

#include "transcript/SaveTarget.h"

// How a file that is plainly no text is named in a sentence ("„…“ ist eine Audiodatei, kein Text"), the
// same words where a save asks before replacing it and where a load refuses it. Empty for text, and for
// kinds that have no such name (an unknown binary file, one that cannot be read, a folder or pipe).
QString contentKindInSentence(SaveTarget::Kind kind);
