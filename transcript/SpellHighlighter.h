#pragma once

#include <QList>
#include <QPointer>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTimer>

#include "transcript/SpellChecker.h"

class QTextDocument;

// Draws a red wavy line under the misspelt words of a document, without slowing typing down:
// - a key press re-checks only the words around the change, from the answers the checker keeps;
// - the word being typed is not marked until it is finished (a space or other mark follows, the
//   cursor leaves it, or typing pauses), though a correction takes its mark away at once;
// - whole paragraphs (a loaded file, a paste, a split) are checked after the change, a few
//   milliseconds at a time between the events, from the first changed paragraph on;
// - a large insertion (a loaded transcript of millions of characters) is not passed over paragraph by
//   paragraph at once: only its first few milliseconds' worth are checked with it, the rest between the
//   events, and what the window shows is checked first when it asks (checkNow()).
// Each paragraph keeps the hash of the text it was checked with in its block state (-1: not checked),
// and its misspelt words, where there are any, in its user data.
class SpellHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    SpellHighlighter(SpellChecker &checker, QTextDocument *document, QObject *parent = nullptr);
    ~SpellHighlighter() override;

    // On (from the start, where the checker has a dictionary): marks misspelt words; off: removes every
    // mark. Stays off without a dictionary.
    void setChecking(bool on);
    bool isChecking() const { return m_checking; }

    // Whether every paragraph has been checked and no word waits for its end.
    bool isSettled() const;
    // Checks what is left now instead of between the events (tests, benchmarks).
    void settle();
    // Checks the paragraphs firstBlock to lastBlock (numbers, clamped) now, where they wait for it: the
    // part of the text on screen, when it scrolls or the dictionary arrives.
    void checkNow(int firstBlock, int lastBlock);
    // The misspelt words of a paragraph as marked now.
    QList<SpellChecker::Span> misspelt(const QTextBlock &block) const;

    // How long typing must pause before the word being typed is checked.
    static constexpr int typingPauseMs = 700;

signals:
    // Every paragraph is checked.
    void settled();

protected:
    void highlightBlock(const QString &text) override;

private:
    // Starts checking the document, once the checker has its dictionary.
    void startChecking();
    // Every paragraph waits for its check: after checking was off, the text and the accepted words may
    // have changed.
    void checkAllAnew();
    // Takes every mark away, where checking is switched off.
    void removeMarks();
    struct Edit {
        int position = -1;
        int removed = 0;
        int added = 0;
        bool sameBlocks = false; // no paragraph came or went
    };

    void beforeChange(int position, int removed, int added);
    void afterChange();
    bool updateAroundEdit(const QString &text, const QTextBlock &block, int state);
    void keepSpelling(const QTextBlock &block, const QList<SpellChecker::Span> &spans, int waiting);
    void markUnchecked(const QString &text, const QTextBlock &block);
    void paint(const QList<SpellChecker::Span> &spans);
    // Keeps the result of a paragraph's check and shows its marks.
    void storeCheck(QTextBlock block, int state, const QList<SpellChecker::Span> &found);
    // A large insertion bypasses the base class's pass over every new paragraph (see beforeChange()).
    void passOverReformat();
    void resumeReformat();
    void queue(int firstBlock, int lastBlock);
    void sweep(qint64 budgetNs);
    void checkWaitingWords();
    void checkWaitingWord(const QTextBlock &block);
    void recheckMarkedWords();

    SpellChecker &m_checker;
    QPointer<QTextDocument> m_document;
    bool m_checking = false;
    bool m_wanted = true; // checking asked for; it starts once the checker has loaded
    bool m_largeInsertion = false; // between beforeChange() and afterChange() of one
    QTextCharFormat m_misspeltFormat;
    Edit m_edit;                 // the change being highlighted, between beforeChange() and afterChange()
    int m_blockCount = 0;

    QTimer m_sweepTimer;
    int m_sweepFrom = -1;        // first paragraph that may wait for its check, -1: none
    int m_sweepTo = -1;          // last one
    // A long paragraph is checked in parts; this is how far, for the paragraph of that number and hash.
    int m_partBlock = -1;
    int m_partState = -1;
    int m_partDone = 0;
    QList<SpellChecker::Span> m_partFound;

    QTimer m_typingPause;
    QList<QTextCursor> m_waitingWords; // in the paragraphs whose last edited word waits for its end
};
