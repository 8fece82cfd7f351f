#include "transcript/SpellChecker.h"

#include "core/BaseFolder.h"
#include "core/Failure.h"
#include "core/FileToolkit.h"
#include "core/SystemErrorText.h"
#include "transcript/TranscriptCodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <hunspell.hxx>

#include <cerrno>
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// How many words of the personal list go into Hunspell's own table (see suggestPersonalWords).
constexpr qsizetype suggestedPersonalWords = 20000;

// Debian's hunspell-de-de, then the Austrian and Swiss spellings where those are installed instead.
const char *const dictionaryCandidates[] = {
    "/usr/share/hunspell/de_DE",
    "/usr/share/hunspell/de_AT",
    "/usr/share/hunspell/de_CH",
};

// Hesitations and the small words of spoken German are part of a verbatim transcript; the dictionary knows
// few of them.
const char16_t *const spokenWords[] = {u"äh",  u"ähm", u"öh",  u"öhm",  u"hm",   u"hmm", u"mhm", u"mh",
                                       u"ähh", u"hmhm", u"na", u"naja", u"nja",  u"okay", u"ok",  u"tja",
                                       u"nee", u"nö",  u"ne",  u"jo",   u"joa",  u"aha",  u"achso", u"hä",
                                       u"gell", u"ach", u"oh",  u"ups",  u"uff",  u"pff",  u"jaja", u"ähem"};

bool isLetter(QChar c)
{
    return c.isLetter() || c.isMark();
}

bool isWordCharacter(QChar c)
{
    return isLetter(c) || c.isDigit();
}

bool isApostrophe(QChar c)
{
    return c == u'\'' || c == u'\u2019';
}

// Mail and web addresses are not words; a run of them is left alone as a whole.
bool isAddress(QStringView run)
{
    return run.contains(u'@') || run.contains(u"://") || run.startsWith(u"www.", Qt::CaseInsensitive);
}

// A speaker label at the start of a paragraph: "I:", "IP:", "Int:" (labels with digits such as "B1:" are
// never words anyway).
bool isSpeakerLabel(QStringView line, int start, int end)
{
    if (end >= line.size() || line[end] != u':' || !line[start].isUpper())
        return false;
    for (int i = 0; i < start; ++i) {
        if (!line[i].isSpace())
            return false;
    }
    if (end - start <= 3)
        return true;
    for (int i = start; i < end; ++i) {
        if (line[i].isLower())
            return false;
    }
    return true;
}

// The words of line[runStart, runEnd), a run without spaces, appended to result.
void wordsOfRun(QStringView line, int runStart, int runEnd, QList<SpellChecker::Span> &result)
{
    int p = runStart;
    while (p < runEnd) {
        if (!isWordCharacter(line[p])) {
            ++p;
            continue;
        }
        const int start = p;
        bool digit = false;
        int segment = 0; // characters since the last joining mark, for abbreviations such as "z.B."
        while (p < runEnd) {
            const QChar c = line[p];
            if (isLetter(c) || c.isDigit()) {
                digit = digit || c.isDigit();
                ++segment;
                ++p;
                continue;
            }
            const bool wordFollows = p + 1 < runEnd && isWordCharacter(line[p + 1]);
            if (wordFollows && (c == u'-' || isApostrophe(c))) {
                segment = 0;
                ++p;
                continue;
            }
            if (wordFollows && c == u'.' && segment <= 2 && isLetter(line[p + 1])) {
                segment = 0;
                ++p;
                continue;
            }
            break;
        }
        // Numbers, time marks and labels such as "B1" hold digits; single letters are initials or
        // enumerations.
        if (digit || p - start < 2 || isSpeakerLabel(line, start, p))
            continue;
        result.append({start, p - start});
    }
}

} // namespace

QString SpellChecker::germanDictionary()
{
    for (const char *candidate : dictionaryCandidates) {
        const QString base = QString::fromLatin1(candidate);
        if (QFileInfo(base + QStringLiteral(".aff")).isReadable() && QFileInfo(base + QStringLiteral(".dic")).isReadable())
            return base;
    }
    return {};
}

QString SpellChecker::defaultPersonalListPath()
{
    return baseFolder("XDG_DATA_HOME", QStringLiteral(".local/share")) + QStringLiteral("/hearback/woerterbuch.txt");
}

SpellChecker::SpellChecker(const QString &dictionary, const QString &personalListPath, QObject *parent,
                           Loading loading)
    : QObject(parent), m_personalListPath(personalListPath)
{
    if (loading == Loading::Now) {
        load(dictionary);
        return;
    }
    m_loading = true;
    QThread *const home = thread();
    m_loader = std::thread([this, dictionary, personalListPath, home, released = m_loaderRelease.get_future()] {
        auto ready = std::make_shared<SpellChecker>(dictionary, personalListPath);
        ready->moveToThread(home);
        QMetaObject::invokeMethod(this, [this, ready] { adopt(*ready); }, Qt::QueuedConnection);
        // glibc gave this thread a malloc arena of its own, where the dictionary now lives. Once the
        // thread ends, the next new thread (mpv's, on every open) takes that arena over and piles its
        // buffers among the dictionary's, which then never go back to the system: the thread waits
        // for the checker's end instead, with the pages that reading left free given back now.
        ::malloc_trim(0);
        released.wait();
    });
}

void SpellChecker::adopt(SpellChecker &ready)
{
    const QSet<QString> acceptedMeanwhile = std::exchange(m_accepted, std::move(ready.m_accepted));
    const WordSet addedMeanwhile = std::exchange(m_personalWords, std::move(ready.m_personalWords));
    m_personalListProblem = ready.m_personalListProblem;
    m_hunspell = std::move(ready.m_hunspell);
    m_encoder = std::move(ready.m_encoder);
    m_decoder = std::move(ready.m_decoder);
    m_utf8 = ready.m_utf8;
    for (const QString &word : acceptedMeanwhile)
        accept(word);
    for (const QString &word : addedMeanwhile.words())
        takePersonalWord(word);
    m_known.clear();
    m_loading = false;
    emit loaded();
}

void SpellChecker::load(const QString &dictionary)
{
    if (!dictionary.isEmpty() && QFileInfo(dictionary + QStringLiteral(".aff")).isReadable()
        && QFileInfo(dictionary + QStringLiteral(".dic")).isReadable()) {
        m_hunspell = std::make_unique<Hunspell>(QFile::encodeName(dictionary + QStringLiteral(".aff")).constData(),
                                                QFile::encodeName(dictionary + QStringLiteral(".dic")).constData());
        // The dictionary's SET names the encoding of its words and of every word handed to it.
        const QByteArray encoding = QByteArray::fromStdString(m_hunspell->get_dict_encoding());
        m_utf8 = QStringConverter::encodingForName(encoding.constData()) == QStringConverter::Utf8;
        if (!m_utf8) {
            m_encoder = QStringEncoder(encoding.constData());
            m_decoder = QStringDecoder(encoding.constData());
            if (!m_encoder.isValid() || !m_decoder.isValid())
                m_hunspell.reset(); // an encoding this system cannot convert: no checking rather than nonsense
        }
    }
    if (m_hunspell) {
        for (const char16_t *spoken : spokenWords)
            accept(QString::fromUtf16(spoken));
    }
    readPersonalList();
}

SpellChecker::~SpellChecker()
{
    if (m_loader.joinable()) {
        m_loaderRelease.set_value();
        m_loader.join(); // what it loaded goes with its queued hand-over, if that has not come yet
    }
}

QList<SpellChecker::Span> SpellChecker::words(QStringView line, int from, int to)
{
    const int size = int(line.size());
    if (to < 0 || to > size)
        to = size;
    from = std::clamp(from, 0, to);
    // Whole runs between spaces, so that an address is seen as a whole and no word is cut.
    int start = from;
    while (start > 0 && !line[start - 1].isSpace())
        --start;
    int end = to;
    while (end < size && !line[end].isSpace())
        ++end;

    QList<Span> result;
    int p = start;
    while (p < end) {
        while (p < end && line[p].isSpace())
            ++p;
        int runEnd = p;
        while (runEnd < end && !line[runEnd].isSpace())
            ++runEnd;
        if (runEnd > p && !isAddress(line.mid(p, runEnd - p)))
            wordsOfRun(line, p, runEnd, result);
        p = runEnd;
    }
    return result;
}

std::optional<SpellChecker::Span> SpellChecker::wordAt(QStringView line, int position)
{
    for (const Span &span : words(line, position, position)) {
        if (span.start <= position && position <= span.start + span.length)
            return span;
    }
    return std::nullopt;
}

bool SpellChecker::isCorrect(QStringView line, Span span)
{
    const QStringView word = line.mid(span.start, span.length);
    if (lookUp(word))
        return true;
    // Abbreviations are in the dictionary with their dot: "usw.", "z.B.".
    const int end = span.start + span.length;
    return end < line.size() && line[end] == u'.' && lookUp(line.mid(span.start, span.length + 1));
}

bool SpellChecker::isCorrect(QStringView word)
{
    return lookUp(word);
}

QList<SpellChecker::Span> SpellChecker::misspelt(QStringView line, int from, int to)
{
    QList<Span> result;
    if (!m_hunspell)
        return result;
    for (const Span &span : words(line, from, to)) {
        if (!isCorrect(line, span))
            result.append(span);
    }
    return result;
}

bool SpellChecker::lookUp(QStringView word)
{
    if (!m_hunspell)
        return true;
    QString key = word.toString();
    const auto known = m_known.constFind(key);
    if (known != m_known.cend())
        return *known;

    bool correct = askDictionary(word);
    if (!correct) {
        // "geht's", "wie’s": the word before a short elided ending.
        const qsizetype apostrophe = std::max(word.lastIndexOf(u'\''), word.lastIndexOf(u'\u2019'));
        if (apostrophe > 0 && word.size() - apostrophe - 1 <= 2)
            correct = askDictionary(word.left(apostrophe));
    }
    if (!correct && word.contains(u'-')) {
        // A compound joined by hyphens is right when each of its parts is.
        correct = true;
        for (QStringView part : word.tokenize(u'-')) {
            if (part.size() > 1 && !askDictionary(part)) {
                correct = false;
                break;
            }
        }
    }
    if (m_known.size() > 200000)
        m_known.clear(); // bounded: a huge transcript of unique words must not grow it without end
    m_known.insert(std::move(key), correct);
    return correct;
}

std::optional<std::string> SpellChecker::inDictionaryEncoding(QStringView word)
{
    if (m_utf8)
        return word.toUtf8().toStdString();
    m_encoder.resetState();
    const QByteArray bytes = m_encoder(word);
    if (m_encoder.hasError())
        return std::nullopt;
    return bytes.toStdString();
}

bool SpellChecker::askDictionary(QStringView word)
{
    if (m_accepted.contains(word.toString()) || isPersonalWord(word))
        return true;
    const std::optional<std::string> bytes = inDictionaryEncoding(word);
    // A character the dictionary cannot hold: nothing to judge by.
    return !bytes || m_hunspell->spell(*bytes);
}

QStringList SpellChecker::suggestions(QStringView word, int limit)
{
    QStringList result;
    if (!m_hunspell || limit <= 0)
        return result;
    const std::optional<std::string> bytes = inDictionaryEncoding(word);
    if (!bytes)
        return result;
    for (const std::string &suggestion : m_hunspell->suggest(*bytes)) {
        const QByteArray raw = QByteArray::fromStdString(suggestion);
        QString text;
        if (m_utf8) {
            text = QString::fromUtf8(raw);
        } else {
            m_decoder.resetState();
            text = m_decoder(raw);
        }
        if (!text.isEmpty() && text != word && !result.contains(text))
            result.append(text);
        if (result.size() >= limit)
            break;
    }
    return result;
}

void SpellChecker::accept(const QString &word)
{
    m_accepted.insert(word);
    addToDictionary(word);
    m_known.clear();
}

// The run-time dictionary also takes the word's capitalised forms and offers it as a suggestion.
void SpellChecker::addToDictionary(const QString &word)
{
    if (!m_hunspell)
        return;
    QByteArray bytes;
    if (m_utf8) {
        bytes = word.toUtf8();
    } else {
        m_encoder.resetState();
        bytes = m_encoder(word);
    }
    if (m_utf8 || !m_encoder.hasError())
        m_hunspell->add(bytes.toStdString());
}

void SpellChecker::ignore(const QString &word)
{
    if (word.isEmpty())
        return;
    accept(word);
    emit wordAccepted(word);
}

namespace {

// The list's text: UTF-8 where its bytes are exactly that, else line by line, each line UTF-8 where it
// can be and Windows-1252 where not, as older lists and other editors wrote them.
QString decodedList(QByteArrayView bytes)
{
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    text.clear();
    for (qsizetype start = 0; start < bytes.size();) {
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0)
            end = bytes.size();
        const QByteArrayView line = bytes.sliced(start, end - start);
        utf8.resetState();
        const QString word = utf8(line);
        text += utf8.hasError() ? decodeTranscript(line, TranscriptEncoding::Windows1252).text : word;
        text += u'\n';
        start = end + 1;
    }
    return text;
}

QString notRegular()
{
    return QStringLiteral("Sie ist keine gewöhnliche Datei");
}

} // namespace

// Only a regular file is read: a named pipe in its place would keep the reading thread, and with it the
// program's end, waiting for a writer that never comes.
void SpellChecker::readPersonalList()
{
    if (m_personalListPath.isEmpty())
        return;
    const FileDescriptor file(::open(QFile::encodeName(m_personalListPath).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat info;
    if (!file.isOpen() || ::fstat(file.get(), &info) != 0) {
        if (errno != ENOENT && errno != ENOTDIR) // no list yet
            m_personalListProblem = systemErrorText(errno);
        return;
    }
    if (!S_ISREG(info.st_mode)) {
        m_personalListProblem = notRegular();
        return;
    }
    QByteArray bytes;
    if (!readAll(file.get(), bytes)) {
        m_personalListProblem = systemErrorText(errno);
        return;
    }
    m_personalWords.takeLines(decodedList(bytes));
    suggestPersonalWords();
}

// Hunspell's table of words keeps the size the dictionary gave it: a long list added to it makes every
// look-up walk long chains (a million words: seconds to read, slower checks). Beyond the first words the
// list is only looked up here; those words are then not among the suggestions.
void SpellChecker::suggestPersonalWords()
{
    const qsizetype suggested = std::min(m_personalWords.size(), suggestedPersonalWords);
    for (qsizetype i = 0; i < suggested; ++i)
        addToDictionary(m_personalWords.at(i).toString());
}

void SpellChecker::takePersonalWord(const QString &word)
{
    if (!m_personalWords.insert(word))
        return;
    if (m_personalWords.size() <= suggestedPersonalWords)
        addToDictionary(word);
    m_known.clear();
}

// As Hunspell takes an added word: also capitalised at the start of a sentence, and in capitals.
bool SpellChecker::isPersonalWord(QStringView word) const
{
    if (m_personalWords.isEmpty() || word.isEmpty())
        return false;
    if (m_personalWords.contains(word))
        return true;
    QString key = word.toString();
    if (key.size() > 1 && key == key.toUpper()) { // "WORT": "wort" or "Wort"
        key = key.toLower();
        if (m_personalWords.contains(key))
            return true;
        key.front() = key.front().toUpper();
        return m_personalWords.contains(key);
    }
    if (!key.front().isUpper()) // "Wort": "wort"
        return false;
    key.front() = key.front().toLower();
    return m_personalWords.contains(key);
}

void SpellChecker::addToPersonalList(const QString &word)
{
    const QString trimmed = word.trimmed();
    if (trimmed.isEmpty())
        return;
    accept(trimmed);
    emit wordAccepted(trimmed);
    if (m_personalWords.contains(trimmed))
        return;
    const QString path = QFileInfo(m_personalListPath).absoluteFilePath();
    if (!m_personalListProblem.isEmpty()) {
        // Writing would lose the words that could not be read.
        throw Failure(QStringLiteral("Datei %1 kann nicht geöffnet werden. %2").arg(path, m_personalListProblem));
    }
    appendToList(path, trimmed);
    takePersonalWord(trimmed);
}

// Only the new word is written, at the end: every line already there, whatever its encoding, and the
// words that another window of the program added meanwhile stay as they are.
void SpellChecker::appendToList(const QString &path, const QString &word)
{
    const auto cannotWrite = [&path](const QString &why) {
        return Failure(QStringLiteral("Datei \"") + path + QStringLiteral("\" kann nicht erstellt werden. ")
                       + trimmedSystemText(why));
    };
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        throw cannotWrite(QStringLiteral("Der Ordner %1 kann nicht angelegt werden").arg(QFileInfo(path).absolutePath()));
    FileDescriptor file(::open(QFile::encodeName(path).constData(), O_RDWR | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0644));
    struct stat info;
    if (!file.isOpen() || ::fstat(file.get(), &info) != 0)
        throw cannotWrite(systemErrorText(errno));
    if (!S_ISREG(info.st_mode))
        throw cannotWrite(notRegular());
    // A list whose last line lacks its line break gets one first, so that the word has a line of its own.
    QByteArray line = word.toUtf8() + '\n';
    char last = '\n';
    const off_t end = ::lseek(file.get(), 0, SEEK_END);
    if (end > 0 && ::pread(file.get(), &last, 1, end - 1) == 1 && last != '\n')
        line.prepend('\n');
    if (!writeAll(file.get(), line) || ::fsync(file.get()) != 0 || !file.close())
        throw cannotWrite(systemErrorText(errno));
}
