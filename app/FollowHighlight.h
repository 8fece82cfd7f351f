#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <optional>

#include "transcript/MarkIndex.h"
#include "transcript/TimingLayer.h"

class QPlainTextEdit;
class TimedSegmentIndex;

// Shows which part of the transcript is being heard: a soft background behind it, and the view scrolled
// to keep it in sight unless the user typed, moved the caret or scrolled a moment ago. The caret never moves and
// other extra selections of the edit stay as they are.
class FollowHighlight : public QObject {
    Q_OBJECT
public:
    // A child of the edit; the marks are those of the edit's document.
    FollowHighlight(QPlainTextEdit *edit, MarkIndex *marks);

    // The segment heard at ms: in a text with timings under it the timed segment, and more strongly its
    // word being said where it has word times; else the stretch between the marks as the mark index
    // finds it; nothing in a text with neither.
    void follow(int ms);
    void show(TextRange range, std::optional<TextRange> word = std::nullopt);
    void clear();

    std::optional<TextRange> shown() const { return m_shown; }
    std::optional<TextRange> shownWord() const { return m_shownWord; }

    // How long after the user's last key, caret move or scroll the view stays where the user left it.
    void setUserPauseMs(int ms) { m_userPauseMs = ms; }
    static constexpr int defaultUserPauseMs = 4000;

private:
    std::optional<TextRange> wordAt(const TimedSpan &segment, int ms) const;
    void applySelection();
    void scrollToShown();
    bool userIsBusy() const;

    QPointer<QPlainTextEdit> m_edit;
    QPointer<MarkIndex> m_marks;
    TimedSegmentIndex *m_segments;
    std::optional<TextRange> m_shown;
    std::optional<TextRange> m_shownWord;
    bool m_shownMoved = false; // the text changed since it was shown
    bool m_scrolling = false;  // the view moves for the highlight, not for the user
    QElapsedTimer m_sinceUserActivity; // invalid until the user does something
    int m_userPauseMs = defaultUserPauseMs;
};
