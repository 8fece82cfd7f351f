// Machine drafts turned into transcript text: each format's small fixtures and the files refused.
#include <QtTest>

#include "core/Failure.h"
#include "core/LocalPath.h"
#include "transcript/DraftImport.h"

#include <fcntl.h>
#include <unistd.h>

// Feeds small drafts to the importer and compares complete results, so that a change in spacing,
// line ends or wording shows up. The rows of import_data and refusal_data go through importDraft:
// accepted ones are compared as whole transcript strings, refused ones by the message of the
// Failure they throw. sniff puts another question, to looksLikeDraft: whether some bytes are a
// draft at all. Two tests write real files to reach the importer by path. QtTest fills a table
// from the slot ending in _data and runs its partner once per row; the tests share no state.
class DraftImportTest : public QObject {
    Q_OBJECT
private slots:
    void import_data();
    void import();
    void refusal_data();
    void refusal();
    void refusesOversizedDraft();
    void importsFile();
    void draftNamedNotUtf8IsRefusedByName();
    void sniff_data();
    void sniff();
};

namespace {
// Little-endian UTF-16 with its byte-order mark, of Latin-1 text.
QByteArray utf16LittleEndian(const QByteArray &latin1)
{
    QByteArray bytes("\xFF\xFE");
    // A Latin-1 byte equals its Unicode code point, so the low byte is the character itself and
    // the high byte is zero: ü, 0xFC, becomes FC 00. Text beyond Latin-1 cannot be built this way.
    for (const char byte : latin1)
        bytes.append(byte).append('\0');
    return bytes;
}
} // namespace

// Expected marks have the form #hh:mm:ss-t# with tenths of a second, taken from a cue's start.
// Lines end in CR LF whatever the draft used, and a change of speaker puts an empty line between
// turns.
void DraftImportTest::import_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("transcript");

    QTest::addRow("srt: index lines, a cue over three lines")
        << "a.srt"
        << QByteArray("1\n00:00:01,000 --> 00:00:03,500\nGuten Tag.\n\n"
                      "2\n00:00:03,500 --> 00:00:08,000\nWie war\ndie Reise\nhierher?\n")
        << "#00:00:01-0# Guten Tag.\r\n#00:00:03-5# Wie war die Reise hierher?";
    // The literal is split after the BOM because a hex escape takes in every hex digit that
    // follows; the 0 of the time would become part of \xBF. The start 2.040 gives the tenth 0.
    QTest::addRow("srt: CR LF, BOM, no index, dot before ms, hours >= 10")
        << "b.srt"
        << QByteArray("\xEF\xBB\xBF" "00:00:02.040 --> 00:00:04.000\r\nEins.\r\n\r\n"
                      "10:00:00,000 --> 10:00:01,000\r\nZwei.\r\n")
        << "#00:00:02-0# Eins.\r\n#10:00:00-0# Zwei.";
    // With CR alone as the line end, two in a row are the empty line that closes a cue.
    QTest::addRow("srt: CR alone ends the lines, as old Mac programs write")
        << "c.srt" << QByteArray("1\r00:00:01,000 --> 00:00:03,500\rGuten Tag.\r\r2\r00:00:03,500 --> 00:00:08,000\rWie war\rdie Reise?\r")
        << "#00:00:01-0# Guten Tag.\r\n#00:00:03-5# Wie war die Reise?";
    QTest::addRow("srt: UTF-16 with its byte-order mark, as Windows programs save it")
        << "d.srt" << utf16LittleEndian("1\r\n00:00:01,000 --> 00:00:02,000\r\nGr\xFC\xDF" "e.\r\n")
        << "#00:00:01-0# Grüße.";
    // The cue at 7 s has no text and leaves no mark. The one starting at 1 s stays behind the one
    // at 5 s, since nothing sorts by time. Angle brackets around a comparison must survive
    // although <i> and {\an8} go.
    QTest::addRow("srt: empty cue skipped, order kept, tags removed, coordinates ignored")
        << "c.srt"
        << QByteArray("1\n00:00:05,000 --> 00:00:06,000\n<i>Später</i> gesagt, {\\an8}3 < 4 > 2.\n\n"
                      "2\n00:00:07,000 --> 00:00:08,000\n\n"
                      "3\n00:00:01,000 --> 00:00:09,000 X1:40 X2:600 Y1:20 Y2:50\nFrüher.\n")
        << "#00:00:05-0# Später gesagt, 3 < 4 > 2.\r\n#00:00:01-0# Früher.";
    // SPEAKER_01 speaks first and so becomes S1, whatever its own number. Its two cues run on in
    // one paragraph under a single label, each with its own mark.
    QTest::addRow("srt: diarised labels, renumbered in order of first appearance")
        << "d.srt"
        << QByteArray("1\n00:00:01,000 --> 00:00:02,000\n[SPEAKER_01]: Hallo.\n\n"
                      "2\n00:00:02,000 --> 00:00:03,000\n[SPEAKER_01]: Wie geht's?\n\n"
                      "3\n00:00:03,000 --> 00:00:04,000\n[SPEAKER_00]: Gut.\n")
        << "S1: #00:00:01-0# Hallo. #00:00:02-0# Wie geht's?\r\n\r\nS2: #00:00:03-0# Gut.";
    // Anna and Ben each open two cues and are taken as labels. In the third cue only the name
    // before the first colon goes; "Zum Schluss:" behind it remains text.
    QTest::addRow("srt: names at the start of the text are speakers only when they recur")
        << "e.srt"
        << QByteArray("1\n00:00:01,000 --> 00:00:02,000\nAnna: Ja.\n\n2\n00:00:02,000 --> 00:00:03,000\n"
                      "Ben: Gut.\n\n3\n00:00:03,000 --> 00:00:04,000\nAnna: Zum Schluss: noch eins.\n\n"
                      "4\n00:00:04,000 --> 00:00:05,000\nBen: Danke.\n")
        << "Anna: #00:00:01-0# Ja.\r\n\r\nBen: #00:00:02-0# Gut.\r\n\r\nAnna: #00:00:03-0# Zum Schluss: noch "
           "eins.\r\n\r\nBen: #00:00:04-0# Danke.";
    QTest::addRow("srt: a lone \"Zum Schluss:\" stays words of the text")
        << "f.srt"
        << QByteArray("1\n00:00:01,000 --> 00:00:02,000\nGuten Tag.\n\n2\n00:00:02,000 --> 00:00:03,000\n"
                      "Zum Schluss: Wie geht es weiter?\n")
        << "#00:00:01-0# Guten Tag.\r\n#00:00:02-0# Zum Schluss: Wie geht es weiter?";
    // The second line of the NOTE block must be skipped with the first. A time without hours,
    // 00:01.000, is one second, not one minute, and &amp; is decoded to a plain ampersand.
    QTest::addRow("vtt: header text, NOTE, STYLE, identifiers, settings, short times")
        << "a.vtt"
        << QByteArray("WEBVTT - Interview\n\nSTYLE\n::cue { color: red }\n\nNOTE erzeugt\nmaschinell\n\n"
                      "eins\n00:01.000 --> 00:02.500 align:start position:10%\nErster &amp; bester.\n\n"
                      "01:00:00.000 --> 01:00:02.000\nSpät.\n")
        << "#00:00:01-0# Erster & bester.\r\n#01:00:00-0# Spät.";
    // The class in <v.loud Frau K.> is not part of the name, so both cues belong to one turn, even
    // with the closing tag missing. "Speaker 2" is a machine label and gets the first free number,
    // S1; the real name before it uses none up.
    QTest::addRow("vtt: voice tags become speakers, names stay")
        << "b.vtt"
        << QByteArray("WEBVTT\n\n00:00:01.000 --> 00:00:02.000\n<v Frau K.>Ja.</v>\n\n"
                      "00:00:02.000 --> 00:00:03.000\n<v.loud Frau K.>Genau so.\n\n"
                      "00:00:03.000 --> 00:00:04.000\n<v Speaker 2><i>Und dann?</i>\n")
        << "Frau K.: #00:00:01-0# Ja. #00:00:02-0# Genau so.\r\n\r\nS1: #00:00:03-0# Und dann?";
    // Both voices take the start of their shared cue, as the cue holds no finer time. The last cue
    // names a voice but has no words, so it adds neither label nor mark.
    QTest::addRow("vtt: two voices in one cue, a cue without text")
        << "c.vtt"
        << QByteArray("WEBVTT\n\n00:00:01.000 --> 00:00:02.000\n<v I>Kommen Sie\nvon hier?</v>\n<v B>Nein.</v>\n\n"
                      "00:00:03.000 --> 00:00:04.000\n<v I></v>\n")
        << "I: #00:00:01-0# Kommen Sie von hier?\r\n\r\nB: #00:00:01-0# Nein.";
    // Times are whole milliseconds: 2050 is 2.05 s, and the half tenth rounds up to 2-1. The 10:30
    // inside the text must not be read as a time.
    QTest::addRow("tsv: header, milliseconds, empty text skipped")
        << "a.tsv" << QByteArray("start\tend\ttext\n0\t1500\tAlso.\n1500\t2000\t\n2050\t4000\tUm 10:30 geht's weiter.\n")
        << "#00:00:00-0# Also.\r\n#00:00:02-1# Um 10:30 geht's weiter.";
    // 2.46 s rounds to the tenth 5. The space that opens each text is trimmed.
    QTest::addRow("json: segments without speakers")
        << "a.json"
        << QByteArray(R"({"text": "x", "segments": [{"id": 0, "start": 0.0, "end": 2.0, "text": " Hallo."},)"
                      R"( {"id": 1, "start": 2.46, "end": 4.0, "text": " Wie geht's?"}], "language": "de"})")
        << "#00:00:00-0# Hallo.\r\n#00:00:02-5# Wie geht's?";
    // A line break and a trailing space inside a speaker's name are tidied to "Herr M.". The
    // segment without a speaker must not be credited to him, so it opens a paragraph of its own
    // with no label.
    QTest::addRow("json: a bare array with speakers, one unnamed")
        << "b.json"
        << QByteArray(R"([{"start": 1, "end": 2, "text": "Hallo.", "speaker": "SPEAKER_00"},)"
                      R"( {"start": 3.5, "end": 4, "text": "Wie geht's?", "speaker": "SPEAKER_00"},)"
                      R"( {"start": 5, "end": 6, "text": "Gut.", "speaker": "Herr\nM. "},)"
                      R"( {"start": 7, "end": 8, "text": "Hm."}])")
        << "S1: #00:00:01-0# Hallo. #00:00:03-5# Wie geht's?\r\n\r\nHerr M.: #00:00:05-0# Gut.\r\n\r\n#00:00:07-0# Hm.";
    // Of a time span only the start is used. A line without a time joins the segment before it,
    // and [Lachen] counts as such a line because its brackets hold no time.
    QTest::addRow("text: bracketed times of each kind, a continuation line")
        << "a.txt"
        << QByteArray("[00:00:01] Eins.\n[00:00:02.500] Zwei\nund mehr.\n[00:00:04.000 --> 00:00:06.000]   Drei.\n"
                      "[00:07.000 --> 00:09.000] Vier.\n[Lachen] bleibt Text.\n")
        << "#00:00:01-0# Eins.\r\n#00:00:02-5# Zwei und mehr.\r\n#00:00:04-0# Drei.\r\n"
           "#00:00:07-0# Vier. [Lachen] bleibt Text.";
    QTest::addRow("text: speakers after the times, our own marks")
        << "b.txt"
        << QByteArray("[00:00:01] S01: Hallo.\r\n[00:00:02] S01: Ja.\r\n#00:00:03-5# I: Frage?\r\n"
                      "#00:00:04-0# I: Noch eine.\r\n")
        << "S1: #00:00:01-0# Hallo. #00:00:02-0# Ja.\r\n\r\nI: #00:00:03-5# Frage? #00:00:04-0# Noch eine.";
    QTest::addRow("text: untimed lines before the first time keep no mark")
        << "c.txt" << QByteArray("Interview 3\n[00:00:01.000] Los.\n")
        << "Interview 3\r\n#00:00:01-0# Los.";
}

void DraftImportTest::import()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, transcript);
    // The whole string is compared, so a stray space or line end fails the row.
    QCOMPARE(importDraft(bytes, fileName), transcript);
}

// Line numbers in the messages count from 1 over the whole file, including index and empty lines,
// and the offending piece is quoted as it stands in the draft.
void DraftImportTest::refusal_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    QTest::addRow("srt: a start that is no time")
        << "/home/x/x.srt" << QByteArray("1\n00:00:01,000 --> 00:00:02,000\nA\n\n2\n00:01:0x,345 --> 00:01:05,000\nB\n")
        << "Entwurf „x.srt“, Zeile 6: „00:01:0x,345“ ist keine Zeitangabe";
    // The end time never reaches the transcript, yet it is checked as strictly as the start: 60 is
    // no valid minute.
    QTest::addRow("srt: an end that is no time")
        << "x.srt" << QByteArray("1\n00:00:01,000 --> 00:60:02,000\nA\n")
        << "Entwurf „x.srt“, Zeile 2: „00:60:02,000“ ist keine Zeitangabe";
    QTest::addRow("vtt: seconds above 59")
        << "x.vtt" << QByteArray("WEBVTT\n\n00:00:61.000 --> 00:01:02.000\nA\n")
        << "Entwurf „x.vtt“, Zeile 3: „00:00:61.000“ ist keine Zeitangabe";
    // This format counts in whole milliseconds, so a decimal point is refused instead of being
    // rounded.
    QTest::addRow("tsv: a start in seconds")
        << "x.tsv" << QByteArray("start\tend\ttext\n0\t1000\tA\n1.5\t2000\tB\n")
        << "Entwurf „x.tsv“, Zeile 3: „1.5“ ist keine Zeitangabe";
    QTest::addRow("tsv: no tabs")
        << "x.tsv" << QByteArray("start\tend\ttext\n0 1000 A\n")
        << "Entwurf „x.tsv“, Zeile 2: Anfang, Ende und Text müssen durch Tabulatoren getrennt sein";
    QTest::addRow("json: broken syntax")
        << "x.json" << QByteArray("{\"segments\": [\n{\"start\": 1, \"text\": \"A\"}\n{\"start\": 2}]}")
        << "Entwurf „x.json“, Zeile 3: ungültiges JSON";
    // Segments are counted from 1, and no line is named because the JSON itself is well formed.
    QTest::addRow("json: a segment without start")
        << "x.json" << QByteArray(R"({"segments": [{"start": 1, "text": "A"}, {"text": "B"}]})")
        << "Entwurf „x.json“: Abschnitt 2 hat keine gültige Anfangszeit „start“";
    QTest::addRow("json: an object without segments")
        << "x.json" << QByteArray(R"({"text": "A"})") << "Entwurf „x.json“: keine Liste „segments“ gefunden";
    // Digits and colons in brackets are an attempted time, so the slip is reported; taking the
    // line as text, as with [Lachen], would hide it.
    QTest::addRow("text: a bracketed time that does not parse")
        << "x.txt" << QByteArray("[00:00:01] A\n[00:0:02] B\n")
        << "Entwurf „x.txt“, Zeile 2: „00:0:02“ ist keine Zeitangabe";
    QTest::addRow("text: hours beyond any recording")
        << "x.txt" << QByteArray("[600:00:00] A\n") << "Entwurf „x.txt“, Zeile 1: „600:00:00“ ist keine Zeitangabe";
    QTest::addRow("text without any time")
        << "x.txt" << QByteArray("Nur Text.\nOhne Zeiten.\n") << "Entwurf „x.txt“: kein Abschnitt mit Zeitangabe gefunden";
    QTest::addRow("srt whose cues are all empty")
        << "x.srt" << QByteArray("1\n00:00:01,000 --> 00:00:02,000\n\n") << "Entwurf „x.srt“: kein Abschnitt mit Zeitangabe gefunden";
    QTest::addRow("a NUL byte")
        << "x.srt" << QByteArray("1\n00:00:01,000 --> 00:00:02,000\nA") + '\0' + "B\n"
        << "Entwurf „x.srt“, Zeile 3: ein Nullbyte, das ist keine Textdatei";
    // Dropping the first two bytes removes the mark. The text is then full of zero bytes, but the
    // message has to name the encoding and not a single NUL.
    QTest::addRow("UTF-16 without its byte-order mark")
        << "x.srt" << utf16LittleEndian("1\n00:00:01,000 --> 00:00:02,000\nA\n").sliced(2)
        << "Entwurf „x.srt“: offenbar in UTF-16 ohne Byte-Order-Mark gespeichert; bitte in UTF-8 oder mit "
           "Byte-Order-Mark speichern";
    // 0xFC cannot occur in UTF-8. The literal is split before the e, which would otherwise be read
    // as a further digit of \xDF.
    QTest::addRow("not UTF-8 (Windows-1252)")
        << "x.srt" << QByteArray("1\n00:00:01,000 --> 00:00:02,000\nGr\xFC\xDF" "e\n")
        << "Entwurf „x.srt“, Zeile 3: kein gültiger UTF-8-Text";
}

void DraftImportTest::refusal()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    try {
        importDraft(bytes, fileName);
        // QFAIL records the failure and returns from the function; it throws nothing, so the catch
        // below sees only what the importer throws.
        QFAIL("the draft was accepted");
    } catch (const Failure &failure) {
        QCOMPARE(failure.message(), message);
    }
}

void DraftImportTest::refusesOversizedDraft()
{
    // Refused before a byte of it is looked at; the size alone decides.
    const QByteArray huge(draftSizeLimit + 1, 'a');
    try {
        importDraft(huge, QStringLiteral("gross.srt"));
        QFAIL("the draft was accepted");
    } catch (const Failure &failure) {
        // One byte above the limit is reported as 51 MB: the size is rounded up, so the message
        // cannot claim that 50 MB is more than 50 MB.
        QCOMPARE(failure.message(), "Entwurf „gross.srt“: mit 51 MB zu groß, gelesen werden höchstens 50 MB");
    }
}

void DraftImportTest::importsFile()
{
    QTemporaryDir folder;
    QFile draft(folder.filePath(QStringLiteral("entwurf.srt")));
    QVERIFY(draft.open(QIODevice::WriteOnly));
    draft.write("1\n00:00:01,000 --> 00:00:02,000\nHallo.\n");
    // Closing flushes the buffered bytes; the importer opens the file anew by its name and would
    // otherwise find it empty.
    draft.close();
    QCOMPARE(importDraftFile(draft.fileName()), QStringLiteral("#00:00:01-0# Hallo."));

    // Refused by its size before it is read; a sparse file takes no room on the disk.
    QVERIFY(draft.resize(draftSizeLimit + 1));
    try {
        importDraftFile(draft.fileName());
        QFAIL("the draft was accepted");
    } catch (const Failure &failure) {
        QCOMPARE(failure.message(), "Entwurf „entwurf.srt“: mit 51 MB zu groß, gelesen werden höchstens 50 MB");
    }
}

// Told as a draft by its bytes, and then refused for its name rather than taken for a recording.
void DraftImportTest::draftNamedNotUtf8IsRefusedByName()
{
    QTemporaryDir folder;
    // The byte 0xFF occurs nowhere in valid UTF-8. The name is put together as bytes because a
    // QString could not carry it to the disk unchanged.
    const QByteArray name = QFile::encodeName(folder.path()) + "/entwurf\xff.srt";
    const QByteArray content = "1\n00:00:01,000 --> 00:00:02,000\nHallo.\n";
    // POSIX open takes the name's bytes as they are. O_EXCL makes it fail if the file exists
    // already.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    QVERIFY(fd >= 0);
    // Comparing the count also catches a short write, which would leave a damaged fixture.
    QCOMPARE(::write(fd, content.constData(), size_t(content.size())), content.size());
    ::close(fd);

    const QString path = decodeLocalPath(name);
    QVERIFY(isDraftFile(path));
    try {
        importDraftFile(path);
        QFAIL("the draft was accepted");
    } catch (const Failure &failure) {
        // Only part of the message is compared, as the temporary folder's path differs from run to
        // run. The byte that could not be decoded shows as U+FFFD.
        QVERIFY2(failure.message().contains(QStringLiteral("/entwurf\uFFFD.srt\" kann nicht geladen werden. Ihr Name ist "
                                                           "kein gültiges UTF-8")),
                 qPrintable(failure.message()));
    }
}

// The last column is the expected verdict. The heads may break off anywhere, so looksLikeDraft has
// to decide without a complete file.
void DraftImportTest::sniff_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<bool>("draft");
    QTest::addRow("txt with bracketed times") << "a.txt" << QByteArray("[00:00:00.000 --> 00:00:02.000]  Hallo") << true;
    // importDraft can read such marks, but a text that has them already is a finished transcript
    // and must not be offered for conversion.
    QTest::addRow("txt with our marks is a transcript") << "a.txt" << QByteArray("#00:00:01-0# I: Hallo\r\n") << false;
    // Neither brackets nor an arrow are enough without times around them.
    QTest::addRow("plain transcript") << "a.txt" << QByteArray("I: Hallo [lacht]\r\nB: Ja --> nein.") << false;
    QTest::addRow("srt content under another name") << "entwurf" << QByteArray("1\r\n00:00:01,000 --> 00:00:02,000\r\n") << true;
    QTest::addRow("vtt content") << "x.txt" << QByteArray("\xEF\xBB\xBFWEBVTT\n\n") << true;
    QTest::addRow("tsv content") << "x.txt" << QByteArray("start\tend\ttext\n0\t10") << true;
    // The head ends inside a number, so a strict JSON parser would reject it; the "segments" list
    // must be recognised all the same.
    QTest::addRow("json segments cut short") << "x" << QByteArray("{\"text\": \"Hal\", \"segments\": [{\"start\": 0.0") << true;
    QTest::addRow("other json") << "x" << QByteArray("{\"name\": 1}") << false;
    QTest::addRow("a draft's ending on text") << "kaputt.srt" << QByteArray("irgendwas") << true;
    // On the command line a draft goes where the transcript goes: a UTF-16 one is no recording.
    QTest::addRow("UTF-16 srt under another name") << "entwurf"
                                                   << utf16LittleEndian("1\r\n00:00:01,000 --> 00:00:02,000\r\n") << true;
    // importDraft refuses these bytes, but they must still count as a draft, so that its message
    // about the encoding is what the user gets.
    QTest::addRow("UTF-16 srt without its mark") << "entwurf"
                                                 << utf16LittleEndian("1\r\n00:00:01,000 --> 00:00:02,000\r\n").sliced(2)
                                                 << true;
    QTest::addRow("UTF-16 transcript") << "a.txt" << utf16LittleEndian("I: Hallo\r\n") << false;
    // The length is given because the bytes contain NULs, at which the literal would otherwise
    // end.
    QTest::addRow("a recording") << "x.wav" << QByteArray("RIFF\x24\0\0\0WAVEfmt ", 16) << false;
    // Here the content outweighs the ending, the reverse of "kaputt.srt", whose plain text
    // contradicts nothing.
    QTest::addRow("a recording named like a draft") << "x.srt" << QByteArray("ID3\x04\0\0\0\0", 8) << false;
}

void DraftImportTest::sniff()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, head);
    QFETCH(bool, draft);
    QCOMPARE(looksLikeDraft(head, fileName), draft);
}

QTEST_MAIN(DraftImportTest)
#include "test_draft_import.moc"
