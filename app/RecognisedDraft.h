#pragma once

#include <QTextCursor>

#include <optional>

#include "recognition/RecognisedSegment.h"
#include "transcript/Speakers.h"

class QPlainTextEdit;

// Recognised segments written into the text area as they arrive, in the transcript's shape: one paragraph
// per speaker turn, beginning with the speaker's label (the first speaker heard the list's first label),
// closed by the time mark of the end of the turn's last word, turns set apart by an empty line. Without
// speakers a pause of two seconds or more begins a new paragraph. The text goes at the end of the draft,
// never at the caret: the caret, the selection and what the user types stay where they are, and the
// recognised text is one undo step as long as the user edits nothing between two segments.
class RecognisedDraft {
public:
    static constexpr double pauseBetweenParagraphs = 2.0; // seconds

    enum class Placement { Append, Replace };

    RecognisedDraft(QPlainTextEdit *edit, SpeakerList speakers);

    // Append: after the text there is, an empty line between. Replace: the text there is goes with the first
    // segment (none recognised, it stays), in the same undo step as the segments that follow while the user
    // edits nothing.
    void begin(Placement placement);
    // Where the segment's text went in the document: its first character and its length (nothing for a
    // segment without text). The positions hold until the document changes.
    struct Placed {
        int position = 0;
        int length = 0;
    };
    std::optional<Placed> add(const RecognisedSegment &segment);
    // Segments that arrived together, in one insertion: the paragraph they go into is laid out and
    // checked once rather than once per segment. Where each one went, in their order.
    QList<std::optional<Placed>> add(const QList<RecognisedSegment> &segments);
    // Something joined to the draft's last undo step since (its timings): the next segment joins it still.
    void joinedLastStep();
    // Closes the open turn with its mark; the draft is complete (or ends here).
    void finish();

    // Where the next segment goes.
    int end() const { return m_end.position(); }

private:
    QString label(std::optional<int> speaker) const;
    bool beginsTurn(const RecognisedSegment &segment) const;
    QString lead(const RecognisedSegment &segment);
    void insert(const QString &text);
    void openEditBlock();

    QPlainTextEdit *m_edit;
    SpeakerList m_speakers;
    QTextCursor m_end;
    bool m_turnOpen = false;
    std::optional<int> m_turnSpeaker;
    double m_turnEnd = 0;
    bool m_begun = false;
    bool m_replacing = false;
    int m_undoStepsAfter = -1;
};
