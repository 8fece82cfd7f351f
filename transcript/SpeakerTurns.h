#pragma once

#include <QString>

#include <optional>

#include "transcript/Speakers.h"

class QTextBlock;
class QTextCursor;

// Speaker turns in the transcript: one paragraph per turn, beginning with the speaker's label and closed
// by a time mark, turns set apart by one empty line. Each change is one step of the undo history.

// The label of the speaker who speaks next: the other one of the last two turns before the caret (labels
// typed by hand count too), so that two speakers alternate; the first label before any turn. Before the
// second speaker's first turn under a label not in the list (a draft's "S1"), the other label that follows.
QString nextSpeaker(const QTextCursor &caret, const SpeakerList &speakers);

// Ends the caret's turn and begins the next one, with the label of the speaker at speakerIndex, or of
// nextSpeaker() without it. The turn is closed at the caret with the mark of markMs, when given; what
// follows the caret moves into the new turn, and the caret ends up after its label. In an empty paragraph,
// or one holding only a label, the label is simply put there.
void changeSpeaker(QTextCursor &caret, const SpeakerList &speakers, std::optional<int> speakerIndex,
                   std::optional<int> markMs);

// Closes the caret's paragraph with the mark of markMs when the caret is at its end, before the paragraph
// is broken there; nothing in a paragraph without text, or one that ends with a mark already. Whether it
// added the mark.
bool closeParagraphWithMark(QTextCursor &caret, int markMs);
// Enter with a mark at every paragraph: the selection goes, the paragraph is closed with the mark as above and
// broken at the caret, all in one step.
void breakParagraphWithMark(QTextCursor &caret, int markMs);

// Joins the caret's paragraph with the next one that holds text: the mark that closes the first, the empty
// lines between and the label that opens the second give way to one space, in one step. The caret ends up
// after that space. Whether there was a paragraph to join.
bool joinWithNextParagraph(QTextCursor &caret);
