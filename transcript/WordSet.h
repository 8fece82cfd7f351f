#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <vector>

// A set of words kept in one string, in the order they came. A list of a million words is then one
// allocation rather than a million, and a word is looked up without building a string of it.
class WordSet {
public:
    // Takes every line of text, trimmed; empty lines and words already in the set are left out.
    void takeLines(QString text);
    // Whether the word was new.
    bool insert(QStringView word);
    bool contains(QStringView word) const;

    qsizetype size() const { return qsizetype(m_entries.size()); }
    bool isEmpty() const { return m_entries.empty(); }
    QStringView at(qsizetype i) const { return wordOf(m_entries[size_t(i)]); }
    QStringList words() const;

private:
    struct Entry {
        qsizetype start;
        qsizetype length;
    };

    static quint32 hashOf(QStringView word);
    QStringView wordOf(const Entry &entry) const;
    // The slot that holds the word, or the free slot where it belongs.
    size_t slotOf(QStringView word, quint32 hash) const;
    // Adds text[start, start + length) unless it is there already.
    bool index(qsizetype start, qsizetype length);
    void growIndex();

    QString m_text; // the words and whatever lay between them
    std::vector<Entry> m_entries;
    // Open addressing, a slot a word: its hash in the upper half, so that a search touches the word only
    // when the hashes agree, and its entry's number + 1 in the lower; 0 for a free slot.
    std::vector<quint64> m_slots;
};
