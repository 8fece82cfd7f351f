/*
 * Stores words as ranges of one growing string and finds them through a hash table with linear
 * probing. takeLines() and insert() append to m_text and then call index(), which adds an entry
 * and a slot only for a new word. Entries hold offsets, so they survive a reallocation of the
 * string, but text already in it must not move.
 */
#include "transcript/WordSet.h"

#include <QHashFunctions>

void WordSet::takeLines(QString text)
{
    const qsizetype from = m_text.size();
    if (m_text.isEmpty())
        m_text = std::move(text);
    else
        m_text += text;
    const QStringView all(m_text);
    // Makes room as if every line were a new word: 20 lines in an empty set need 40 slots, so the
    // table grows to 16, 32, then 64.
    const qsizetype lines = all.sliced(from).count(u'\n') + 1;
    while (m_slots.size() < 2 * (m_entries.size() + lines))
        growIndex();
    for (qsizetype start = from; start < all.size();) {
        qsizetype end = all.indexOf(u'\n', start);
        if (end < 0)
            end = all.size();
        const QStringView word = all.sliced(start, end - start).trimmed();
        if (!word.isEmpty())
            index(word.data() - all.data(), word.size());
        start = end + 1;
    }
}

bool WordSet::insert(QStringView word)
{
    if (word.isEmpty() || contains(word))
        return false;
    const qsizetype start = m_text.size();
    m_text.append(word);
    m_text.append(u'\n');
    return index(start, word.size());
}

bool WordSet::contains(QStringView word) const
{
    return !m_slots.empty() && m_slots[slotOf(word, hashOf(word))] != 0;
}

QStringList WordSet::words() const
{
    QStringList result;
    result.reserve(size());
    for (const Entry &entry : m_entries)
        result.append(wordOf(entry).toString());
    return result;
}

quint32 WordSet::hashOf(QStringView word)
{
    return quint32(qHash(word, 0));
}

QStringView WordSet::wordOf(const Entry &entry) const
{
    return QStringView(m_text).sliced(entry.start, entry.length);
}

size_t WordSet::slotOf(QStringView word, quint32 hash) const
{
    // The table must not be empty. Its size is a power of two, so the mask wraps the search
    // around, and the free slots kept by growth end it.
    const size_t mask = m_slots.size() - 1;
    for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        const quint64 taken = m_slots[slot];
        if (taken == 0 || (quint32(taken >> 32) == hash && wordOf(m_entries[quint32(taken) - 1]) == word))
            return slot;
    }
}

bool WordSet::index(qsizetype start, qsizetype length)
{
    if (m_slots.size() < 2 * (m_entries.size() + 1))
        growIndex();
    const QStringView word = QStringView(m_text).sliced(start, length);
    const quint32 hash = hashOf(word);
    const size_t slot = slotOf(word, hash);
    if (m_slots[slot] != 0)
        return false;
    m_entries.push_back({start, length});
    m_slots[slot] = quint64(hash) << 32 | quint32(m_entries.size());
    return true;
}

// Never more than half full, so that a search soon meets a free slot.
void WordSet::growIndex()
{
    std::vector<quint64> old(std::max<size_t>(16, 2 * m_slots.size()), 0);
    old.swap(m_slots);
    const size_t mask = m_slots.size() - 1;
    for (const quint64 taken : old) {
        if (taken == 0)
            continue;
        // The stored hash gives the new place without reading the word; as all entries differ, the
        // first free slot will do.
        size_t slot = (taken >> 32) & mask;
        while (m_slots[slot] != 0)
            slot = (slot + 1) & mask;
        m_slots[slot] = taken;
    }
}
