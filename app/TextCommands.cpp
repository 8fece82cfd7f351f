/*
 * Puts the text commands into the menus and carries them out at the caret or on the repetition
 * loop. Commands that insert or join first ask the intake for the whole text, which completes a
 * load still under way, then edit through a cursor and, where needed, hand it back to the text
 * area. Stepping commands look up a time in the text and move the loop there. The speaker menu
 * must be built before the settings are applied or remembered, since both use the checkable action
 * created with it.
 */
#include "app/TextCommands.h"

#include <QTextCursor>
#include <QTextDocument>

#include "app/FindBar.h"
#include "app/GoToDialog.h"
#include "app/MenuCommand.h"
#include "app/Named.h"
#include "app/Settings.h"
#include "app/SpeakerDialog.h"
#include "app/TextIntake.h"
#include "app/TranscriptEdit.h"
#include "app/UnsureMarks.h"
#include "playback/PauseFinder.h"
#include "playback/Recording.h"
#include "transcript/MarkIndex.h"
#include "transcript/SpeakerTurns.h"
#include "transcript/TimedTurns.h"
#include "transcript/TimeMarks.h"
#include "transcript/TimingLayer.h"

namespace {

// The mark and speaker keys add to the text where the caret is drawn and never take away words that are
// merely selected, as a search's match is.
QTextCursor insertionPoint(QTextCursor caret)
{
    // The cursor is a copy, so the selection shown in the text area stays; position() is kept and
    // only the anchor moves to it.
    caret.clearSelection();
    return caret;
}

} // namespace

// The action for marking every paragraph stays null until addSpeakerCommands, and jumpToSecond is
// empty until the owner assigns it; calling it before then would throw std::bad_function_call.
TextCommands::TextCommands(QWidget &window, TranscriptEdit *text, TextIntake &intake, Recording &recording,
                           Settings &settings)
    : QObject(&window), m_window(window), m_transcript(text), m_intake(intake), m_recording(recording), m_settings(settings),
      m_goToDialog(named(new GoToDialog(&window), QStringLiteral("goToDialog"))),
      m_marks(named(new MarkIndex(text->document(), &window), QStringLiteral("markIndex"))),
      m_unsureMarks(named(new UnsureMarks(text), QStringLiteral("unsureMarks")))
{
}

template <typename Handler>
QAction *TextCommands::addCommand(QMenu *menu, const QString &text, const char *name, const QKeySequence &key,
                                  Handler handler)
{
    return addMenuCommand(menu, text, name, key, this, handler);
}

void TextCommands::addCorrectionCommands(QMenu *menu)
{
    // Both commands share this one bar and differ only in the mode they open it in.
    auto *findBar = new FindBar(m_transcript, m_intake);
    addCommand(menu, QStringLiteral("Suchen…"), "findAction", QKeySequence(Qt::CTRL | Qt::Key_F),
               [findBar] { findBar->open(FindBar::Mode::Find); });
    addCommand(menu, QStringLiteral("Ersetzen…"), "replaceAction", QKeySequence(Qt::CTRL | Qt::Key_H),
               [findBar] { findBar->open(FindBar::Mode::Replace); });
    // Two turns that are one, or a draft's cues that split a sentence.
    addCommand(menu, QStringLiteral("Absatz mit dem nächsten verbinden"), "joinParagraphAction",
               QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Delete), [this] { joinParagraph(); });
}

void TextCommands::joinParagraph()
{
    // Taking the whole text first means that the next paragraph is already in the document when
    // the two are joined. The area's caret is set only after a join, so a failed one leaves it
    // alone.
    QTextCursor caret = m_intake.wholeText().caret();
    if (joinWithNextParagraph(caret))
        m_transcript->setTextCursor(caret);
}

void TextCommands::addSpeakerCommands(QMenu *menu)
{
    // F2 and Strg+1 … Strg+9 type nothing in the text area.
    addCommand(menu, QStringLiteral("Sprecher…"), "editSpeakersAction", QKeySequence(), [this] { editSpeakers(); });
    addCommand(menu, QStringLiteral("Sprecherwechsel"), "changeSpeakerAction", QKeySequence(Qt::Key_F2),
               [this] { changeSpeaker(); });
    QMenu *turns = named(menu->addMenu(QStringLiteral("Sprecher wählen")), "speakerTurnMenu");
    // Index 0 becomes "speakerAction1" on Strg+1, index 8 "speakerAction9" on Strg+9. The labels
    // stay empty here, because setSpeakers fills them in below and again whenever the list
    // changes.
    for (int i = 0; i < SpeakerList::maxCount; ++i) {
        const QByteArray name = "speakerAction" + QByteArray::number(i + 1);
        m_speakerActions.append(addCommand(turns, QString(), name.constData(),
                                           QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + i)), [this, i] { changeSpeaker(i); }));
    }
    // Shortcuts of a closed submenu still work while typing.
    for (QAction *action : m_speakerActions)
        m_window.addAction(action);
    setSpeakers(m_speakers);
    // Added directly instead of through addCommand because its work hangs on toggled, which also
    // fires when the settings or code change the check, not just on a click.
    m_markEveryParagraphAction =
        named(menu->addAction(QStringLiteral("Zeitmarke bei jedem Absatz")), "markEveryParagraphAction");
    m_markEveryParagraphAction->setCheckable(true);
    connect(m_markEveryParagraphAction, &QAction::toggled, this, &TextCommands::setMarkingEveryParagraph);
}

void TextCommands::addMarkCommands(QMenu *menu)
{
    addCommand(menu, QStringLiteral("Zeitmarke einfügen"), "insertTimeMarkAction", QKeySequence(Qt::CTRL | Qt::Key_J),
               [this] { insertTimeMark(); });
    addCommand(menu, QStringLiteral("Zur Zeitmarke springen"), "jumpToTimeMarkAction",
               QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_J), [this] { jumpToTimeMarkBeforeCursor(); });
    // Segment by segment through a text with marks, such as an imported draft.
    addCommand(menu, QStringLiteral("Nächste Zeitmarke als Loop-Anfang"), "nextMarkAction",
               QKeySequence(Qt::ALT | Qt::Key_Down), [this] { stepToMark(true); });
    addCommand(menu, QStringLiteral("Vorige Zeitmarke als Loop-Anfang"), "previousMarkAction",
               QKeySequence(Qt::ALT | Qt::Key_Up), [this] { stepToMark(false); });
    // Past what was recognised well: the caret and the loop to the next word the recogniser was unsure of.
    addCommand(menu, QStringLiteral("Nächste unsichere Stelle"), "nextUnsureAction",
               QKeySequence(Qt::ALT | Qt::Key_U), [this] { stepToUnsureWord(); });
    menu->addSeparator();
    addCommand(menu, QStringLiteral("Gehe zu…"), "goToAction", QKeySequence(Qt::CTRL | Qt::Key_G), [this] { goTo(); });
    addCommand(menu, QStringLiteral("Zur letzten Stelle"), "goToLastPlaceAction", QKeySequence(),
               [this] { goToLastPlace(); });
}

void TextCommands::applySettings()
{
    // setChecked emits toggled only on a change, so a stored "on" installs the paragraph mark
    // through that signal, while a stored "off" on a fresh action does nothing.
    m_markEveryParagraphAction->setChecked(m_settings.isOn(Settings::Option::MarkEveryParagraph));
    setSpeakers(SpeakerList::fromStored(m_settings.speakers()));
}

void TextCommands::rememberSettings()
{
    // Connected after applySettings, this records only later changes instead of writing the
    // restored value straight back. The speakers need no connection, as editSpeakers stores them
    // itself.
    connect(m_markEveryParagraphAction, &QAction::toggled, &m_settings,
            [settings = &m_settings](bool on) { settings->setOn(Settings::Option::MarkEveryParagraph, on); });
}

void TextCommands::insertTimeMark()
{
    if (!m_recording.player().isOpen())
        return;
    insertionPoint(m_intake.wholeText().caret()).insertText(formatTimeMark(m_recording.player().position()) + QLatin1Char(' '));
}

void TextCommands::jumpToTimeMarkBeforeCursor()
{
    if (const std::optional<TimeMark> mark = timeMarkBefore(m_transcript->textCursor()))
        m_recording.loop().jumpTo(mark->ms);
}

void TextCommands::changeSpeaker(std::optional<int> speakerIndex)
{
    // With three speakers, index 3 (Strg+4) is ignored before the text is touched. No index at all
    // means the next speaker's turn.
    if (speakerIndex && *speakerIndex >= m_speakers.count())
        return;
    QTextCursor caret = insertionPoint(m_intake.wholeText().caret());
    // A draft's segment without word times is split where the turn heard before the key ended, else in the
    // pause near the caret's share of it that best separates two voices, not in a comma's.
    const LoudnessProfile &profile = m_recording.profile();
    const std::optional<int> heard = m_recording.heardTurnEnd();
    changeSpeakerAtTimings(caret, m_speakers, speakerIndex, m_recording.turnEndMark(),
                           [&profile, heard](int ms) { return PauseFinder::turnEndNear(profile, ms, heard); });
    // The edit ran on a copy of the area's cursor, so the area has to be given it back for typing
    // to go on in the new turn.
    m_transcript->setTextCursor(caret);
    m_transcript->ensureCursorVisible();
}

void TextCommands::editSpeakers()
{
    if (const std::optional<SpeakerList> edited = SpeakerDialog::edit(&m_window, m_speakers)) {
        setSpeakers(*edited);
        m_settings.setSpeakers(edited->toStored());
    }
}

void TextCommands::setSpeakers(const SpeakerList &speakers)
{
    // Before the menu is built there are no actions and this just stores the list;
    // addSpeakerCommands then passes m_speakers to itself to label them.
    m_speakers = speakers;
    for (int i = 0; i < m_speakerActions.size(); ++i) {
        m_speakerActions[i]->setVisible(i < speakers.count());
        // The label is substituted last, so a "%1" inside a speaker's name stays as it is.
        if (i < speakers.count())
            m_speakerActions[i]->setText(QStringLiteral("Sprecher %1: %2").arg(i + 1).arg(speakers.label(i)));
    }
}

void TextCommands::setMarkingEveryParagraph(bool marking)
{
    // Called directly with a new value, this emits toggled and re-enters the method once; the
    // inner setChecked changes nothing, so the recursion ends there and both passes install the
    // same mark.
    m_markEveryParagraphAction->setChecked(marking);
    if (!marking) {
        m_transcript->setParagraphMark({});
        return;
    }
    // Where the paragraph's words end, as F2 finds it: by a draft's word times, else by the pauses.
    m_transcript->setParagraphMark([this]() -> std::optional<int> {
        // Evaluated at each call, not when the option is switched on, so it follows the current
        // caret and play position.
        if (const std::optional<int> end = timedEndBefore(*m_transcript->document(), m_transcript->textCursor().position()))
            return end;
        return m_recording.turnEndMark();
    });
}

void TextCommands::goTo()
{
    const Player &player = m_recording.player();
    // The division drops the part of a second: 83 999 ms jumps to second 83. An empty answer
    // leaves the loop where it is.
    if (const std::optional<qint64> ms = m_goToDialog->ask(&m_window, player.position(), player.length()))
        jumpToSecond(int(*ms / 1000));
}

void TextCommands::goToLastPlace()
{
    if (!m_recording.player().isOpen())
        return;
    if (const std::optional<int> ms = m_settings.loopStart(m_recording.path()))
        jumpToSecond(*ms / 1000);
}

void TextCommands::stepToMark(bool forward)
{
    // When no segment can be fitted, the step falls through to the plain search below.
    if (m_settings.isOn(Settings::Option::FitLoopToSegment) && fitLoopToSegment(forward))
        return;
    // By the segments of a draft's timings where the text has them, else by its marks.
    RepetitionLoop &loop = m_recording.loop();
    const QTextDocument &text = *m_transcript->document();
    std::optional<int> mark =
        forward ? segmentStartAfter(text, loop.loopStart()) : segmentStartBefore(text, loop.loopStart());
    // Marks count only in a text without any timed segments. Past a draft's last segment the step
    // therefore does nothing, rather than landing on some time mark.
    if (!mark && timedSegments(text).isEmpty())
        mark = forward ? m_marks->nextMarkAfter(loop.loopStart()) : m_marks->previousMarkBefore(loop.loopStart());
    if (mark)
        loop.jumpTo(*mark);
}

bool TextCommands::fitLoopToSegment(bool forward)
{
    RepetitionLoop &loop = m_recording.loop();
    // From the segment the loop was fitted to while it still plays that stretch, else from the loop start.
    const bool fromFitted = loop.isStretchFitted() && loop.loopStart() == m_fitted.loopStartMs;
    // The stretch may start ahead of its segment. If the loop starts at 9 000 for a segment at 10
    // 000, searching on from 9 000 could find the same segment again, so the search goes on from
    // 10 000. Without a fitted stretch, -1 stands for no known heard end.
    const std::optional<SegmentStretch> stretch =
        segmentStretch(*m_transcript->document(), fromFitted ? m_fitted.segmentStartMs : loop.loopStart(), forward,
                       loop.overlapSeconds() * 1000, fromFitted ? m_fitted.heardEndMs : -1);
    if (!stretch)
        return false;
    loop.jumpToStretch(stretch->startMs, stretch->lengthMs);
    // Remembered only after the jump. The loop start is kept for comparison: once the loop is
    // moved elsewhere, it no longer matches and the next step begins from the loop itself.
    m_fitted = {stretch->startMs, stretch->segmentStartMs, stretch->heardEndMs};
    return true;
}

bool TextCommands::playsFittedSegment() const
{
    const RepetitionLoop &loop = m_recording.loop();
    return m_settings.isOn(Settings::Option::FitLoopToSegment) && loop.isStretchFitted() &&
           loop.loopStart() == m_fitted.loopStartMs;
}

void TextCommands::stepToUnsureWord()
{
    // The caret is moved by the call itself; with no further unsure word the loop keeps its place.
    if (const std::optional<int> ms = m_unsureMarks->moveCaretToNext())
        m_recording.loop().jumpTo(*ms);
}
