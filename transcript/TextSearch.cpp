/*
 * Finds and replaces plain text in a QTextDocument. Each entry point turns its options into Qt's
 * find flags and leaves the searching to QTextDocument::find(), so stepping, checking a selection
 * and replacing agree on what a match is. An empty pattern matches nothing in any of them.
 * Stepping and checking move copies of the caller's cursor; only replacing edits the document.
 */
#include "transcript/TextSearch.h"

#include <QTextDocument>

namespace {

QTextDocument::FindFlags flagsOf(SearchOptions options, bool backward)
{
    QTextDocument::FindFlags flags;
    if (options.matchCase)
        flags |= QTextDocument::FindCaseSensitively;
    if (options.wholeWords)
        flags |= QTextDocument::FindWholeWords;
    if (backward)
        flags |= QTextDocument::FindBackward;
    return flags;
}

} // namespace

QTextCursor findMatch(const QTextDocument &document, const QString &pattern, const QTextCursor &from,
                      SearchOptions options, bool backward)
{
    if (pattern.isEmpty())
        return {};
    const QTextDocument::FindFlags flags = flagsOf(options, backward);
    // Forward from the selection's end, backward from its start, so that the match shown is passed.
    QTextCursor start(from);
    start.setPosition(backward ? from.selectionStart() : from.selectionEnd());
    QTextCursor found = document.find(pattern, start, flags);
    if (!found.isNull())
        return found;
    // The second search covers the whole document from its other end, so a sole match that is
    // already selected is found again. The cursor wants a non-const document but is only moved.
    QTextCursor round(const_cast<QTextDocument *>(&document));
    round.movePosition(backward ? QTextCursor::End : QTextCursor::Start);
    return document.find(pattern, round, flags);
}

bool isMatch(const QTextCursor &selection, const QString &pattern, SearchOptions options)
{
    if (!selection.hasSelection() || pattern.isEmpty())
        return false;
    QTextCursor start(selection);
    start.setPosition(selection.selectionStart());
    const QTextCursor found = selection.document()->find(pattern, start, flagsOf(options, false));
    // A failed search gives a null cursor, whose ends are -1, so the comparison fails.
    return found.selectionStart() == selection.selectionStart() && found.selectionEnd() == selection.selectionEnd();
}

int replaceAll(QTextDocument &document, const QString &pattern, const QString &replacement, SearchOptions options)
{
    if (pattern.isEmpty())
        return 0;
    const QTextDocument::FindFlags flags = flagsOf(options, false);
    QTextCursor edit(&document);
    int count = 0;
    QTextCursor found = document.find(pattern, 0, flags);
    while (!found.isNull()) {
        // Opened at the first match, so that a search without one opens no edit block.
        if (count == 0)
            edit.beginEditBlock();
        edit.setPosition(found.selectionStart());
        edit.setPosition(found.selectionEnd(), QTextCursor::KeepAnchor);
        edit.insertText(replacement); // the search goes on after it: a replacement holding the pattern ends
        ++count;
        // Replacing "a" by "aa" in "aba" goes on from 2, finds the last letter at 3 and ends with
        // "aabaa", count 2.
        found = document.find(pattern, edit.position(), flags);
    }
    if (count > 0)
        edit.endEditBlock();
    return count;
}
