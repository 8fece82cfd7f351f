#pragma once

#include <QObject>

class QEvent;
class RepetitionLoop;
class Settings;
class TextCommands;
class TranscriptEdit;

// "Segmente nacheinander abspielen": while the loop plays a stretch fitted to a draft's segment, it moves on
// to the next segment by itself once the segment has been heard Settings::segmentPasses() times, as Alt+↓
// would. A pass in which the transcriber typed or clicked in the text is followed by one more, so that a
// correction never loses its sound. Every new loop start (a step, a jump, the slider, Gehe zu) counts anew;
// at the last segment the loop stays.
class SegmentAdvance : public QObject {
    Q_OBJECT
public:
    SegmentAdvance(RepetitionLoop &loop, TextCommands &commands, TranscriptEdit &text, const Settings &settings,
                   QObject *parent);

private:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void passHeard();

    TextCommands &m_commands;
    const Settings &m_settings;
    int m_passesHeard = 0; // since the loop start was set
    bool m_worked = false; // in the text during this pass
};
