#pragma once

#include "transcript/WordSet.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringConverter>
#include <QStringList>
#include <memory>
#include <future>
#include <optional>
#include <string>
#include <thread>

class Hunspell;

// German spelling through Hunspell, for text as it is typed in a transcript: which words of a line are
// words at all (no time marks, speaker labels, numbers or addresses), whether one is spelt right, what it
// could have been meant as, and the words the user accepts: for this run only ("Ignorieren") or for good
// in a personal word list (one word a line, UTF-8) that the next run reads again.
// Without a dictionary the checker is unavailable and every word counts as correct.
class SpellChecker : public QObject {
    Q_OBJECT
public:
    // A word in a line of text: its first character and its length.
    struct Span {
        int start = 0;
        int length = 0;
        friend bool operator==(const Span &, const Span &) = default;
    };

    // The affix and word files share this path up to ".aff" and ".dic".
    static QString germanDictionary();             // where Debian installs it, or empty when none is
    static QString defaultPersonalListPath();       // $XDG_DATA_HOME/hearback/woerterbuch.txt

    // Now: the dictionary and the personal list are read before the constructor returns. InBackground:
    // on a thread of their own, so that a large list never holds up the window; until loaded() every
    // word counts as correct. The thread stays, idle, until the checker goes.
    enum class Loading { Now, InBackground };

    explicit SpellChecker(const QString &dictionary = germanDictionary(),
                          const QString &personalListPath = defaultPersonalListPath(), QObject *parent = nullptr,
                          Loading loading = Loading::Now);
    ~SpellChecker() override;

    bool isAvailable() const { return m_hunspell != nullptr; }
    bool isLoading() const { return m_loading; }
    QString personalListPath() const { return m_personalListPath; }

    // The words of text[from, to) worth checking, in order. Line means a paragraph: a speaker label is
    // recognised at its start only.
    static QList<Span> words(QStringView line, int from = 0, int to = -1);
    // A word's span within the line where the position lies inside or at the end of one.
    static std::optional<Span> wordAt(QStringView line, int position);

    // Whether the word at span in line is spelt right (the line shows whether an abbreviation's dot follows).
    bool isCorrect(QStringView line, Span span);
    bool isCorrect(QStringView word);
    QList<Span> misspelt(QStringView line, int from = 0, int to = -1);
    // Up to limit replacements, the likeliest first.
    QStringList suggestions(QStringView word, int limit = 5);

    // Accepts the word until the program ends.
    void ignore(const QString &word);
    // Accepts the word from now on and in later runs. Throws Failure when the list cannot be written;
    // the word is then still accepted for this run.
    void addToPersonalList(const QString &word);
    QStringList personalWords() const { return m_personalWords.words(); }

signals:
    // A word now counts as correct everywhere.
    void wordAccepted(const QString &word);
    // Loading in the background is done: checking can start (where a dictionary was found).
    void loaded();

private:
    bool lookUp(QStringView word);
    bool askDictionary(QStringView word);
    // The word as the dictionary's encoding writes it; nothing when it holds a character that encoding lacks.
    std::optional<std::string> inDictionaryEncoding(QStringView word);
    void accept(const QString &word);
    void load(const QString &dictionary);
    // Takes over what a checker loaded on another thread, keeping the words accepted meanwhile.
    void adopt(SpellChecker &loaded);
    void readPersonalList();
    void takePersonalWord(const QString &word);
    // The first of the list's words go into Hunspell's own table too, to be suggested.
    void suggestPersonalWords();
    bool isPersonalWord(QStringView word) const;
    void addToDictionary(const QString &word);
    static void appendToList(const QString &path, const QString &word);

    std::unique_ptr<Hunspell> m_hunspell;
    QStringEncoder m_encoder;
    QStringDecoder m_decoder;
    bool m_utf8 = true;
    QHash<QString, bool> m_known; // the answers so far: a transcript repeats its words
    QSet<QString> m_accepted;     // ignored for this run, hesitations and words added in this run
    QString m_personalListPath;
    WordSet m_personalWords; // in the order of the list
    QString m_personalListProblem; // why the existing list could not be read; it is then never overwritten
    std::thread m_loader;
    std::promise<void> m_loaderRelease; // ends the loader thread, which waits for it (see the constructor)
    bool m_loading = false;
};
