#include "transcript/SpellHighlighter.h"

#include <QElapsedTimer>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <limits>

namespace {

using Span = SpellChecker::Span;

// The misspelt words of a paragraph that has any, and the start of its word that waits for its end.
struct BlockSpelling : QTextBlockUserData {
    QList<Span> spans;
    int waitingWord = -1;
};

// What a paragraph's block state holds once it is checked: a hash of its text, never negative.
int checkedState(const QString &text)
{
    return int(qHash(text) & 0x7fffffff);
}

BlockSpelling *spellingOf(const QTextBlock &block)
{
    return static_cast<BlockSpelling *>(block.userData());
}

// Checking between the events: short enough that a key press waits for no more than this.
constexpr qint64 sliceNs = 4'000'000;
// Added text beyond this is checked between the events rather than on the key press.
constexpr int largestCheckedEdit = 2000;

int runStartBefore(const QString &text, int position)
{
    while (position > 0 && !text[position - 1].isSpace())
        --position;
    return position;
}

int runEndAfter(const QString &text, int position)
{
    while (position < text.size() && !text[position].isSpace())
        ++position;
    return position;
}

void insertSorted(QList<Span> &spans, Span span)
{
    const auto at = std::lower_bound(spans.begin(), spans.end(), span,
                                     [](const Span &a, const Span &b) { return a.start < b.start; });
    spans.insert(at, span);
}

} // namespace

SpellHighlighter::SpellHighlighter(SpellChecker &checker, QTextDocument *document, QObject *parent)
    // The QObject constructor leaves the highlighter detached: it is attached below, between two handlers.
    : QSyntaxHighlighter(parent ? parent : static_cast<QObject *>(document)), m_checker(checker), m_document(document)
{
    m_misspeltFormat.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
    m_misspeltFormat.setUnderlineColor(Qt::red);

    m_sweepTimer.setInterval(0);
    connect(&m_sweepTimer, &QTimer::timeout, this, [this] { sweep(sliceNs); });
    m_typingPause.setSingleShot(true);
    m_typingPause.setInterval(typingPauseMs);
    connect(&m_typingPause, &QTimer::timeout, this, &SpellHighlighter::checkWaitingWords);
    connect(&m_checker, &SpellChecker::wordAccepted, this, &SpellHighlighter::recheckMarkedWords);
    if (!m_document || (!m_checker.isLoading() && !m_checker.isAvailable()))
        return; // no dictionary: not even attached, so typing costs nothing
    m_blockCount = m_document->blockCount();
    // Around the highlighter's own handler, which highlights the changed paragraphs: the change is known
    // while they are highlighted. Attached now, while the window's document is still empty, even where
    // the dictionary is still loading: attaching to a full document would pass over all of it at once.
    connect(m_document, &QTextDocument::contentsChange, this, &SpellHighlighter::beforeChange);
    QSyntaxHighlighter::setDocument(m_document);
    connect(m_document, &QTextDocument::contentsChange, this, &SpellHighlighter::afterChange);
    if (m_checker.isLoading())
        connect(&m_checker, &SpellChecker::loaded, this, &SpellHighlighter::startChecking);
    else
        startChecking();
}

void SpellHighlighter::startChecking()
{
    if (!m_document || !m_checker.isAvailable() || !m_wanted || m_checking)
        return;
    m_checking = true;
    // Nothing was checked while the dictionary loaded: every paragraph still waits for its check.
    queue(0, m_document->blockCount() - 1);
}

SpellHighlighter::~SpellHighlighter()
{
    // The base class takes itself off the document, which reports that as a change; by then this part
    // of the object is gone, so its slots must not hear it.
    if (m_document)
        disconnect(m_document, nullptr, this, nullptr);
}

void SpellHighlighter::setChecking(bool on)
{
    m_wanted = on;
    on = on && m_checker.isAvailable() && !m_checker.isLoading() && QSyntaxHighlighter::document();
    if (on == m_checking)
        return;
    m_checking = on;
    m_sweepTimer.stop();
    m_typingPause.stop();
    m_waitingWords.clear();
    m_sweepFrom = m_sweepTo = -1;
    m_partBlock = -1;
    m_partFound.clear();
    if (on)
        checkAllAnew();
    else
        removeMarks();
}

void SpellHighlighter::checkAllAnew()
{
    for (QTextBlock block = m_document->begin(); block.isValid(); block = block.next()) {
        block.setUserState(-1);
        if (block.userData())
            block.setUserData(nullptr);
    }
    m_blockCount = m_document->blockCount();
    queue(0, m_blockCount - 1);
}

void SpellHighlighter::removeMarks()
{
    // Only paragraphs with marks are painted again, without them now that checking is off.
    for (QTextBlock block = m_document->begin(); block.isValid(); block = block.next()) {
        if (!block.userData())
            continue;
        block.setUserData(nullptr);
        rehighlightBlock(block);
    }
}

bool SpellHighlighter::isSettled() const
{
    return m_sweepFrom < 0 && m_waitingWords.isEmpty();
}

void SpellHighlighter::settle()
{
    if (!m_checking)
        return;
    // The highlighter's first pass over a document comes from the event loop; until it has run, the
    // highlighter leaves changes alone.
    rehighlight();
    checkWaitingWords();
    while (m_sweepFrom >= 0)
        sweep(std::numeric_limits<qint64>::max());
}

QList<SpellChecker::Span> SpellHighlighter::misspelt(const QTextBlock &block) const
{
    const BlockSpelling *data = spellingOf(block);
    return data && block.userState() >= 0 ? data->spans : QList<Span>();
}

// Paragraphs inserted beyond this many characters are left to the checks between the events: the base
// class would pass over each of them at once (a 60 MB transcript: seconds), while new paragraphs carry
// no marks yet. Highlighting itself reports a paragraph as removed and added again: never this.
constexpr int largestPassedEdit = 64 * 1024;

void SpellHighlighter::beforeChange(int position, int removed, int added)
{
    m_edit = {position, removed, added};
    if (added > largestPassedEdit && added != removed)
        passOverReformat();
    const int count = m_document->blockCount();
    if (count > m_blockCount && m_sweepTo >= 0)
        m_sweepTo += count - m_blockCount; // paragraphs inserted before the waiting ones move them on
    m_edit.sameBlocks = count == m_blockCount;
    m_blockCount = count;

    if (m_waitingWords.isEmpty())
        return;
    // A word waiting in another paragraph is finished: the typing has moved away from it.
    const QTextBlock edited = m_document->findBlock(position);
    QList<QTextCursor> finished;
    for (qsizetype i = m_waitingWords.size() - 1; i >= 0; --i) {
        if (m_waitingWords[i].block() != edited)
            finished.append(m_waitingWords.takeAt(i));
    }
    if (!finished.isEmpty()) {
        QMetaObject::invokeMethod(
            this,
            [this, finished] {
                for (const QTextCursor &cursor : finished)
                    checkWaitingWord(cursor.block());
            },
            Qt::QueuedConnection);
    }
}

void SpellHighlighter::afterChange()
{
    const Edit edit = std::exchange(m_edit, {});
    if (!m_largeInsertion)
        return;
    resumeReformat();
    if (!m_checking)
        return;
    // The first and the last paragraph may be old ones with new text; those between are new.
    const QTextBlock first = m_document->findBlock(edit.position);
    QTextBlock last = m_document->findBlock(edit.position + edit.added);
    if (!last.isValid())
        last = m_document->lastBlock();
    for (QTextBlock block : {first, last}) {
        block.setUserState(-1);
        block.setUserData(nullptr);
    }
    m_waitingWords.removeIf([&](const QTextCursor &cursor) { return cursor.block() == first || cursor.block() == last; });
    m_partBlock = -1;
    queue(first.blockNumber(), last.blockNumber());
    // What the window shows after a load, its start, is marked with it; the rest follows between the events.
    sweep(sliceNs);
}

void SpellHighlighter::passOverReformat()
{
    m_largeInsertion = true;
    // The base class's connection by name: the only handle to it. Taken off during the signal, it is
    // not called for this change.
    disconnect(m_document, SIGNAL(contentsChange(int,int,int)), this, SLOT(_q_reformatBlocks(int,int,int)));
}

void SpellHighlighter::resumeReformat()
{
    m_largeInsertion = false;
    // In the order of the constructor, so that afterChange() stays the last of the three.
    disconnect(m_document, &QTextDocument::contentsChange, this, &SpellHighlighter::afterChange);
    connect(m_document, SIGNAL(contentsChange(int,int,int)), this, SLOT(_q_reformatBlocks(int,int,int)));
    connect(m_document, &QTextDocument::contentsChange, this, &SpellHighlighter::afterChange);
}

void SpellHighlighter::highlightBlock(const QString &text)
{
    if (!m_checking)
        return;
    const int state = checkedState(text);
    const int previous = currentBlockState();
    if (previous >= 0 && previous == state) {
        // Unchanged since its check (the highlighter passes over it again, or the check has just ended).
        if (const BlockSpelling *data = static_cast<BlockSpelling *>(currentBlockUserData()))
            paint(data->spans);
        return;
    }
    const QTextBlock block = currentBlock();
    if (previous >= 0 && updateAroundEdit(text, block, state))
        return;
    markUnchecked(text, block);
}

// A change within one checked paragraph: the words of the changed run are checked again, the marks
// before it stay and those after it move. Returns false where the change is more than that.
bool SpellHighlighter::updateAroundEdit(const QString &text, const QTextBlock &block, int state)
{
    if (m_edit.position < 0 || !m_edit.sameBlocks || m_edit.added > largestCheckedEdit)
        return false;
    const int size = int(text.size());
    const int position = m_edit.position - block.position();
    if (position < 0 || position + m_edit.added > size)
        return false;
    const int delta = m_edit.added - m_edit.removed;
    const int cursor = position + m_edit.added;
    const int runStart = runStartBefore(text, position);
    const int runEnd = runEndAfter(text, cursor);
    const int oldRunEnd = runEnd - delta;
    const bool keyPress = m_edit.added + m_edit.removed <= 3;

    BlockSpelling *data = static_cast<BlockSpelling *>(currentBlockUserData());
    QList<Span> spans;
    if (data) {
        for (const Span &span : std::as_const(data->spans)) {
            if (span.start + span.length <= runStart)
                spans.append(span);
        }
    }
    int waiting = -1;
    for (const Span &word : SpellChecker::words(text, runStart, runEnd)) {
        if (m_checker.isCorrect(text, word))
            continue;
        if (keyPress && word.start + word.length == cursor) {
            waiting = word.start; // still being typed: marked when finished
            continue;
        }
        spans.append(word);
    }
    if (data) {
        for (const Span &span : std::as_const(data->spans)) {
            if (span.start >= oldRunEnd)
                spans.append({span.start + delta, span.length});
        }
        // A word that waited elsewhere in this paragraph is finished now.
        int earlier = data->waitingWord;
        if (earlier >= oldRunEnd)
            earlier += delta;
        else if (earlier >= runStart)
            earlier = -1;
        if (earlier >= 0 && earlier < size) {
            const std::optional<Span> word = SpellChecker::wordAt(text, earlier);
            if (word && word->start != waiting && !spans.contains(*word) && !m_checker.isCorrect(text, *word))
                insertSorted(spans, *word);
        }
    }

    keepSpelling(block, spans, waiting);
    setCurrentBlockState(state);
    paint(spans);
    return true;
}

// The paragraph's marks and the word still being typed kept with it; that word is looked at again once
// typing pauses.
void SpellHighlighter::keepSpelling(const QTextBlock &block, const QList<Span> &spans, int waiting)
{
    BlockSpelling *data = static_cast<BlockSpelling *>(currentBlockUserData());
    if (spans.isEmpty() && waiting < 0) {
        if (data)
            setCurrentBlockUserData(nullptr);
    } else {
        if (!data) {
            data = new BlockSpelling;
            setCurrentBlockUserData(data);
        }
        data->spans = spans;
        data->waitingWord = waiting;
    }
    if (waiting >= 0) {
        const bool known = std::any_of(m_waitingWords.cbegin(), m_waitingWords.cend(),
                                       [&block](const QTextCursor &c) { return c.block() == block; });
        if (!known)
            m_waitingWords.append(QTextCursor(block));
        m_typingPause.start();
    }
}

void SpellHighlighter::markUnchecked(const QString &text, const QTextBlock &block)
{
    // Marks before the change stay while the paragraph waits for its check, so that they do not flicker.
    QList<Span> kept;
    if (BlockSpelling *data = static_cast<BlockSpelling *>(currentBlockUserData())) {
        const int position = m_edit.position - block.position();
        if (m_edit.position >= 0 && position > 0) {
            const int runStart = runStartBefore(text, std::min<int>(position, int(text.size())));
            for (const Span &span : std::as_const(data->spans)) {
                if (span.start + span.length <= runStart)
                    kept.append(span);
            }
        }
        if (kept.isEmpty()) {
            setCurrentBlockUserData(nullptr);
        } else {
            data->spans = kept;
            data->waitingWord = -1;
        }
    }
    setCurrentBlockState(-1);
    paint(kept);
    queue(block.blockNumber(), block.blockNumber());
}

void SpellHighlighter::paint(const QList<SpellChecker::Span> &spans)
{
    for (const Span &span : spans)
        setFormat(span.start, span.length, m_misspeltFormat);
}

void SpellHighlighter::queue(int firstBlock, int lastBlock)
{
    m_sweepFrom = m_sweepFrom < 0 ? firstBlock : std::min(m_sweepFrom, firstBlock);
    m_sweepTo = std::max(m_sweepTo, lastBlock);
    if (!m_sweepTimer.isActive())
        m_sweepTimer.start();
}

// Checks the paragraphs that wait for it, from the first, until the budget is spent.
void SpellHighlighter::sweep(qint64 budgetNs)
{
    if (!m_checking || m_sweepFrom < 0)
        return;
    QElapsedTimer clock;
    clock.start();
    int number = m_sweepFrom;
    for (QTextBlock block = m_document->findBlockByNumber(number); block.isValid() && number <= m_sweepTo;
         block = block.next(), ++number) {
        if (block.userState() >= 0)
            continue;
        const QString text = block.text();
        const int state = checkedState(text);
        if (m_partBlock != number || m_partState != state) {
            m_partBlock = number;
            m_partState = state;
            m_partDone = 0;
            m_partFound.clear();
        }
        while (m_partDone < text.size()) {
            const int to = runEndAfter(text, std::min<int>(int(text.size()), m_partDone + 2048));
            for (const Span &word : SpellChecker::words(text, m_partDone, to)) {
                if (word.start >= m_partDone && !m_checker.isCorrect(text, word))
                    m_partFound.append(word);
            }
            m_partDone = to;
            if (m_partDone < text.size() && clock.nsecsElapsed() > budgetNs) {
                m_sweepFrom = number;
                return;
            }
        }
        storeCheck(block, state, std::exchange(m_partFound, {}));
        m_partBlock = -1;
        if (clock.nsecsElapsed() > budgetNs) {
            m_sweepFrom = number + 1;
            return;
        }
    }
    m_sweepFrom = m_sweepTo = -1;
    m_sweepTimer.stop();
    if (m_waitingWords.isEmpty())
        emit settled();
}

void SpellHighlighter::storeCheck(QTextBlock block, int state, const QList<SpellChecker::Span> &found)
{
    if (found.isEmpty()) {
        block.setUserData(nullptr);
    } else {
        auto *data = new BlockSpelling;
        data->spans = found;
        block.setUserData(data);
    }
    block.setUserState(state);
    rehighlightBlock(block);
}

void SpellHighlighter::checkNow(int firstBlock, int lastBlock)
{
    if (!m_checking)
        return;
    QTextBlock block = m_document->findBlockByNumber(std::max(firstBlock, 0));
    for (int number = block.blockNumber(); block.isValid() && number <= lastBlock; block = block.next(), ++number) {
        if (block.userState() >= 0)
            continue;
        const QString text = block.text();
        if (m_partBlock == number)
            m_partBlock = -1;
        storeCheck(block, checkedState(text), m_checker.misspelt(text));
    }
}

void SpellHighlighter::checkWaitingWords()
{
    const QList<QTextCursor> waiting = std::exchange(m_waitingWords, {});
    for (const QTextCursor &cursor : waiting)
        checkWaitingWord(cursor.block());
    if (isSettled())
        emit settled();
}

void SpellHighlighter::checkWaitingWord(const QTextBlock &block)
{
    BlockSpelling *data = spellingOf(block);
    if (!m_checking || !data || data->waitingWord < 0 || block.userState() < 0)
        return;
    const QString text = block.text();
    const int start = data->waitingWord;
    data->waitingWord = -1;
    if (checkedState(text) != block.userState() || start >= text.size())
        return;
    const std::optional<Span> word = SpellChecker::wordAt(text, start);
    if (word && !data->spans.contains(*word) && !m_checker.isCorrect(text, *word))
        insertSorted(data->spans, *word);
    if (data->spans.isEmpty()) {
        QTextBlock(block).setUserData(nullptr);
        return;
    }
    rehighlightBlock(block);
}

// After a word was accepted: its marks go, everywhere.
void SpellHighlighter::recheckMarkedWords()
{
    if (!m_checking)
        return;
    m_partBlock = -1; // a part checked before may have found the word
    m_partFound.clear();
    for (QTextBlock block = m_document->begin(); block.isValid(); block = block.next()) {
        BlockSpelling *data = spellingOf(block);
        if (!data || data->spans.isEmpty())
            continue;
        const QString text = block.text();
        const qsizetype before = data->spans.size();
        data->spans.removeIf([&](const Span &span) { return m_checker.isCorrect(text, span); });
        if (data->spans.size() != before)
            rehighlightBlock(block);
    }
}
