#pragma once

#include <QList>
#include <QObject>
#include <functional>
#include <optional>

#include "transcript/Speakers.h"

class GoToDialog;
class MarkIndex;
class QAction;
class QMenu;
class QWidget;
class Recording;
class Settings;
class TextIntake;
class TranscriptEdit;
class UnsureMarks;

// The commands that work on the text at the caret or move the loop by it: time marks, speaker turns,
// "Gehe zu…", the steps from mark to mark, and the corrections (find, replace, join). Each adds itself
// to the menu it belongs in.
class TextCommands : public QObject {
    Q_OBJECT
public:
    // The commands that change the text take it from the intake, whole.
    TextCommands(QWidget &window, TranscriptEdit *text, TextIntake &intake, Recording &recording, Settings &settings);

    // A slider-like jump to a second, with the window's displays.
    std::function<void(int second)> jumpToSecond;

    MarkIndex *marks() const { return m_marks; }

    void addCorrectionCommands(QMenu *menu);
    void addSpeakerCommands(QMenu *menu);
    // Time marks, segment steps, unsure words, "Gehe zu…" and "Zur letzten Stelle".
    void addMarkCommands(QMenu *menu);
    // The speakers and the mark at every paragraph as the user left them, remembered from now on.
    void applySettings();
    void rememberSettings();

    // Inserts the play position as a time mark at the cursor, followed by a space.
    void insertTimeMark();
    // Makes the nearest time mark before the cursor the loop start and plays from there.
    void jumpToTimeMarkBeforeCursor();
    // Closes the paragraph at the cursor with the mark of the turn's end and starts the next speaker's
    // turn, or that of the speaker with the given index (from 0).
    void changeSpeaker(std::optional<int> speakerIndex = std::nullopt);
    void editSpeakers();
    const SpeakerList &speakers() const { return m_speakers; }
    void setSpeakers(const SpeakerList &speakers);
    // Enter at the end of a paragraph closes it with a time mark first (off at first start).
    void setMarkingEveryParagraph(bool marking);
    // "Gehe zu…" and "Zur letzten Stelle": the loop start moves there as with the slider.
    void goTo();
    void goToLastPlace();
    // The loop start moves to the next or previous time mark of the text, segment by segment.
    void stepToMark(bool forward);
    // "Loop an Segment anpassen": the loop fitted to the next (or previous) segment of a draft's timings, as
    // Alt+↓ and Alt+↑ do with it on; false, the loop as it was, where there is none.
    bool fitLoopToSegment(bool forward);
    // Whether the loop plays the stretch fitted to a segment at the last step.
    bool playsFittedSegment() const;

private:
    template <typename Handler>
    QAction *addCommand(QMenu *menu, const QString &text, const char *name, const QKeySequence &key, Handler handler);
    void joinParagraph();
    void stepToUnsureWord();

    QWidget &m_window;
    TranscriptEdit *m_transcript;
    TextIntake &m_intake;
    Recording &m_recording;
    Settings &m_settings;
    GoToDialog *m_goToDialog;
    MarkIndex *m_marks;
    UnsureMarks *m_unsureMarks;
    SpeakerList m_speakers;
    QList<QAction *> m_speakerActions;
    QAction *m_markEveryParagraphAction = nullptr;
    // The loop start of a stretch fitted to a segment, that segment's start, which the next step goes on
    // from, and where hearing it ended.
    struct FittedStretch {
        int loopStartMs = -1;
        int segmentStartMs = -1;
        int heardEndMs = -1;
    } m_fitted;
};
