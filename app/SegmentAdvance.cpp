/*
 * Counts the passes heard since the loop start was last set, and asks TextCommands to move on when
 * there are enough. An event filter on the text notes work during a pass, which holds the move
 * back for that pass.
 */
#include "app/SegmentAdvance.h"

#include <QKeyEvent>
#include <utility>

#include "app/Settings.h"
#include "app/TextCommands.h"
#include "app/TranscriptEdit.h"
#include "playback/RepetitionLoop.h"

namespace {

// Modifier keys alone do not count as work, so holding Alt for a shortcut leaves the pass
// undisturbed.
bool isWorkInText(const QEvent &event)
{
    switch (event.type()) {
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride: { // F2, Esc and the other keys of the menus reach the text this way
        const int key = static_cast<const QKeyEvent &>(event).key();
        return key != Qt::Key_Shift && key != Qt::Key_Control && key != Qt::Key_Alt && key != Qt::Key_AltGr &&
               key != Qt::Key_Meta;
    }
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        return true;
    default:
        return false;
    }
}

} // namespace

SegmentAdvance::SegmentAdvance(RepetitionLoop &loop, TextCommands &commands, TranscriptEdit &text,
                               const Settings &settings, QObject *parent)
    : QObject(parent), m_commands(commands), m_settings(settings)
{
    connect(&loop, &RepetitionLoop::passHeard, this, &SegmentAdvance::passHeard);
    connect(&loop, &RepetitionLoop::loopStartChanged, this, [this] {
        m_passesHeard = 0;
        m_worked = false;
    });
    // Keys go to the text area, clicks to its viewport.
    text.installEventFilter(this);
    text.viewport()->installEventFilter(this);
}

bool SegmentAdvance::eventFilter(QObject *, QEvent *event)
{
    if (isWorkInText(*event))
        m_worked = true;
    // The filter only watches; every event goes on to the text.
    return false;
}

void SegmentAdvance::passHeard()
{
    ++m_passesHeard;
    // The flag is cleared at each pass end while the count runs on. With two passes set and typing
    // during the second, the move comes after a quiet third.
    const bool worked = std::exchange(m_worked, false);
    if (worked || m_passesHeard < m_settings.segmentPasses() || !m_settings.isOn(Settings::Option::PlaySegmentsInTurn))
        return;
    if (m_commands.playsFittedSegment())
        m_commands.fitLoopToSegment(true);
}
