// Subtitles from a transcript: the cues of time marks and of timings under the text, both writers, and a draft's way back out.
#include <QtTest>

#include "support/TimedFixture.h"
#include "transcript/DraftImport.h"
#include "transcript/SubtitleExport.h"

#include <QTextDocument>

namespace {
// "1000-3500 B1: Ja. / I: Gut." for a cue with two speakers.
QStringList describe(const QList<SubtitleCue> &cues)
{
    QStringList described;
    for (const SubtitleCue &cue : cues) {
        QStringList lines;
        // A line without a speaker gives its bare text with no colon, so an expected string also
        // shows whether a label was recognised.
        for (const SubtitleLine &line : cue.lines)
            lines.append(line.speaker.isEmpty() ? line.text : line.speaker + QStringLiteral(": ") + line.text);
        // The cue's text is filled in by the last arg() call, so a percent sign and digit inside
        // it would not be taken for a place marker.
        described.append(QStringLiteral("%1-%2 %3").arg(cue.startMs).arg(cue.endMs).arg(lines.join(QStringLiteral(" / "))));
    }
    return described;
}
} // namespace

// Qt Test runs a slot once per row of the slot of the same name ending in _data; columns are
// fetched by name and type, so both must agree with addColumn. Cues are checked as described
// strings, files as whole texts including their line ends.
class SubtitleExportTest : public QObject {
    Q_OBJECT
private slots:
    void cues_data();
    void cues();
    void documentWithMarksOnly_data();
    void documentWithMarksOnly();
    void timedCues_data();
    void timedCues();
    void importedJsonDraft_data();
    void importedJsonDraft();
    void writers_data();
    void writers();
    void formatByName_data();
    void formatByName();
    void subRipRoundTrip();
    void importedAgain_data();
    void importedAgain();
};

// A mark's last digit is tenths of a second, so #00:00:03-5# is 3500 ms. A cue runs from its mark
// to the next one; a recordingMs of 0 sets no end, and the last cue then lasts 7000 ms, as in
// 5000-12000.
void SubtitleExportTest::cues_data()
{
    QTest::addColumn<QString>("transcript");
    QTest::addColumn<int>("recordingMs");
    QTest::addColumn<QStringList>("cues");
    QTest::addRow("marks at segment starts, one speaker's paragraph")
        << "S1: #00:00:01-0# Hallo. #00:00:03-5# Wie   geht's?\r\n\r\nS2: #00:00:05-0# Gut." << 0
        << QStringList{"1000-3500 S1: Hallo.", "3500-5000 S1: Wie geht's?", "5000-12000 S2: Gut."};
    // The same rule serves closing marks: text before the first mark starts at 0, and a
    // paragraph's closing mark is the start of the next paragraph's cue. The last one runs 9500 +
    // 7000 = 16500.
    QTest::addRow("marks closing paragraphs, text before the first from 0")
        << "I: Wie war es? #00:00:04-0#\nB1: Schön. #00:00:09-5#\nI: Danke." << 0
        << QStringList{"0-4000 I: Wie war es?", "4000-9500 B1: Schön.", "9500-16500 I: Danke."};
    // A speaker holds until another label comes, so "Weiter." still belongs to Frau K. although
    // its cue has no label of its own.
    QTest::addRow("speaker change within a cue, label after a leading mark")
        << "#00:00:02-0# I: Frage?\nFrau K.: Antwort. #00:00:06-0# Weiter." << 0
        << QStringList{"2000-6000 I: Frage? / Frau K.: Antwort.", "6000-13000 Frau K.: Weiter."};
    // The second cue would reach to the mark at 30000 but is cut at 10000; the third starts past
    // the end and disappears.
    QTest::addRow("the last cue stops at the recording's end, a cue after it is left out")
        << "#00:00:01-0# Eins. #00:00:08-0# Zwei. #00:00:30-0# Nach dem Ende." << 10000
        << QStringList{"1000-8000 Eins.", "8000-10000 Zwei."};
    QTest::addRow("empty cues dropped, text without marks is one cue")
        << "#00:00:01-0# #00:00:02-0#\n\n#00:00:03-0# Drei." << 0 << QStringList{"3000-10000 Drei."};
    // The next mark, 2000, lies before 5000 and cannot end that cue, so it gets the 7000 ms of a
    // last cue. Cues keep the order of the text and are not sorted by time.
    QTest::addRow("a mark out of order ends its cue like the last")
        << "#00:00:05-0# Fünf. #00:00:02-0# Zwei." << 0 << QStringList{"5000-12000 Fünf.", "2000-9000 Zwei."};
    QTest::addRow("a time of day is no label")
        << "#00:00:01-0# Um 10:30 Uhr. #00:00:02-0# Ja." << 0 << QStringList{"1000-2000 Um 10:30 Uhr.", "2000-9000 Ja."};
    QTest::addRow("no marks at all") << "I: Nur Text." << 0 << QStringList{"0-7000 I: Nur Text."};
    // U+2029 has to count as a paragraph break, or "B:" would not stand at a paragraph's start.
    // The label before the mark goes with the text after it and leaves no line in the cue
    // 1000-2000.
    QTest::addRow("paragraph separators of the text area")
        << QStringLiteral("#00:00:01-0# A\u2029B: #00:00:02-0# C") << 0 << QStringList{"1000-2000 A", "2000-9000 B: C"};
}

void SubtitleExportTest::cues()
{
    QFETCH(QString, transcript);
    QFETCH(int, recordingMs);
    QFETCH(QStringList, cues);
    QCOMPARE(describe(subtitleCues(transcript, recordingMs)), cues);
}

void SubtitleExportTest::documentWithMarksOnly_data()
{
    // Sharing the rows keeps the two overloads of subtitleCues to the same results; a row added
    // there is checked for both.
    cues_data();
}

void SubtitleExportTest::documentWithMarksOnly()
{
    // Without timings under it, the text area's document gives what its text gives.
    QFETCH(QString, transcript);
    QFETCH(int, recordingMs);
    QFETCH(QStringList, cues);
    QTextDocument document;
    document.setPlainText(transcript);
    QCOMPARE(describe(subtitleCues(document, recordingMs)), cues);
}

// In the fixtures, [1000-2500|text] is a timed segment in milliseconds, and whatever stands
// outside brackets is untimed. Segment times take precedence over marks.
void SubtitleExportTest::timedCues_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<int>("recordingMs");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("subtitles");
    // A cue ends with its segment, so the pause from 2500 to 2600 stays; with marks alone it would
    // last until the next cue.
    QTest::addRow("a cue per segment of a turn, the closing mark no cue of its own")
        << "I: [1000-2500|Guten Tag.] [2600-4000|Wie   war die Reise?] #00:00:04-0#\n"
           "B1: [4300-5000|Lang.] #00:00:05-0#" << 0 << "a.srt"
        << "1\r\n00:00:01,000 --> 00:00:02,500\r\nI: Guten Tag.\r\n\r\n"
           "2\r\n00:00:02,600 --> 00:00:04,000\r\nI: Wie war die Reise?\r\n\r\n"
           "3\r\n00:00:04,300 --> 00:00:05,000\r\nB1: Lang.\r\n";
    // The mark at 1000 neither divides the segment 0-1800 nor appears in the subtitle.
    QTest::addRow("WebVTT, a mark typed into a segment is left out, text typed after it goes with it")
        << "[0-1800|Ja, #00:00:01-0# gerne.] Nachgetragen. #00:00:02-0#\nFrau K.: [2000-3000|A < B.]" << 0 << "a.vtt"
        << "WEBVTT\r\n\r\n00:00:00.000 --> 00:00:01.800\r\nJa, gerne. Nachgetragen.\r\n\r\n"
           "00:00:02.000 --> 00:00:03.000\r\n<v Frau K.>A &lt; B.</v>\r\n";
    // Untimed text has no cue of its own: it joins the neighbouring segment's cue without
    // stretching it, so "Vorweg." shows from 1000 and not from 0.
    QTest::addRow("untimed paragraphs before the first segment and after the last")
        << "I: Vorweg. #00:00:01-0#\nB1: [1000-2000|Ja.] #00:00:02-0#\nI: Danach." << 0 << "a.srt"
        << "1\r\n00:00:01,000 --> 00:00:02,000\r\nI: Vorweg.\r\nB1: Ja.\r\nI: Danach.\r\n";
    // Equal times on neighbouring pieces mark them as one segment, giving one cue with a line per
    // speaker rather than two cues at the same time.
    QTest::addRow("a segment broken into two turns without dividing it stays one cue")
        << "I: [1000-6000|Und dann?]\nB1: [1000-6000|Dann nicht.]" << 0 << "a.srt"
        << "1\r\n00:00:01,000 --> 00:00:06,000\r\nI: Und dann?\r\nB1: Dann nicht.\r\n";
    QTest::addRow("the recording's end cuts the last cue, a later one is left out")
        << "[1000-9000|Eins.] [9000-12000|Zwei.]\n[20000-21000|Nach dem Ende.]" << 10000 << "a.srt"
        << "1\r\n00:00:01,000 --> 00:00:09,000\r\nEins.\r\n\r\n"
           "2\r\n00:00:09,000 --> 00:00:10,000\r\nZwei.\r\n";
    // The cue gets 5000 + 7000 = 12000 and is not shortened by the segment at 6000, which holds
    // only blanks and is dropped.
    QTest::addRow("a segment without length lasts like the last cue, empty segments dropped")
        << "[5000-5000|Kurz.] [6000-7000|  ]" << 0 << "a.srt"
        << "1\r\n00:00:05,000 --> 00:00:12,000\r\nKurz.\r\n";
}

void SubtitleExportTest::timedCues()
{
    QFETCH(QString, fixture);
    QFETCH(int, recordingMs);
    QFETCH(QString, fileName);
    QFETCH(QString, subtitles);
    QTextDocument document;
    appendTimed(document, fixture);
    QCOMPARE(exportSubtitles(document, fileName, recordingMs), subtitles);
}

void SubtitleExportTest::importedJsonDraft_data()
{
    QTest::addColumn<int>("shape");
    QTest::addRow("a paragraph per turn, closing marks") << int(DraftShape::Turns);
    QTest::addRow("a mark before every segment") << int(DraftShape::MarkEverySegment);
}

void SubtitleExportTest::importedJsonDraft()
{
    // A recogniser's draft with speakers and word times, imported as the text area takes it: its cues come
    // back with the draft's own times, whichever shape it was imported in.
    QFETCH(int, shape);
    // Only the first segment has word times, so segments with and without them are both covered.
    // The pause from 2.0 to 2.4 s tells timings from marks: had the cues come from marks, the
    // first would end at 2.4 s.
    const QByteArray json(R"({"segments": [
        {"start": 0.5, "end": 2.0, "text": "Guten Tag.", "speaker": "SPEAKER_00",
         "words": [{"word": "Guten", "start": 0.5, "end": 1.0}, {"word": "Tag.", "start": 1.1, "end": 2.0}]},
        {"start": 2.4, "end": 4.0, "text": "Wie war die Reise?", "speaker": "SPEAKER_00"},
        {"start": 4.6, "end": 7.25, "text": "Lang, aber schön.", "speaker": "SPEAKER_01"}]})");
    const DraftText draft = importDraftAs(json, QStringLiteral("a.json"), DraftShape(shape));
    QTextDocument document;
    loadDraft(document, draft);
    // The speakers were already renamed S1 and S2 by the import. The file name's ending selects
    // SubRip.
    QCOMPARE(exportSubtitles(document, QStringLiteral("b.srt")),
             QStringLiteral("1\r\n00:00:00,500 --> 00:00:02,000\r\nS1: Guten Tag.\r\n\r\n"
                            "2\r\n00:00:02,400 --> 00:00:04,000\r\nS1: Wie war die Reise?\r\n\r\n"
                            "3\r\n00:00:04,600 --> 00:00:07,250\r\nS2: Lang, aber schön.\r\n"));
}

void SubtitleExportTest::writers_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("subtitles");
    // An arrow in the text is shortened to "->", since "-->" is what separates the times in a
    // SubRip timing line; the other characters stay as they are.
    QTest::addRow("SubRip: numbered, labels on each line")
        << int(SubtitleFormat::SubRip)
        << "1\r\n00:00:01,000 --> 00:00:03,500\r\nB1: a <b> & c -> d\r\n\r\n"
           "2\r\n00:00:03,500 --> 10:00:00,007\r\nohne\r\nI: zwei\r\n";
    QTest::addRow("WebVTT: header, voice tags, escapes")
        << int(SubtitleFormat::WebVtt)
        << "WEBVTT\r\n\r\n00:00:01.000 --> 00:00:03.500\r\n<v B1>a &lt;b&gt; &amp; c --&gt; d</v>\r\n\r\n"
           "00:00:03.500 --> 10:00:00.007\r\nohne\r\n<v I>zwei</v>\r\n";
}

void SubtitleExportTest::writers()
{
    QFETCH(int, format);
    QFETCH(QString, subtitles);
    // 36000007 ms is 10 hours and 7 ms, which checks two-digit hours and the milliseconds' leading
    // zeros. The line with an empty speaker must come out without label or voice tag.
    const QList<SubtitleCue> cues{{1000, 3500, {{"B1", "a <b> & c --> d"}}},
                                  {3500, 36000007, {{"", "ohne"}, {"I", "zwei"}}}};
    QCOMPARE(subtitleText(cues, SubtitleFormat(format)), subtitles);
}

// The ending is compared without regard to case, and a name without a known ending falls back to
// SubRip.
void SubtitleExportTest::formatByName_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<int>("format");
    QTest::addRow("vtt") << "/tmp/a.vtt" << int(SubtitleFormat::WebVtt);
    QTest::addRow("VTT in capitals") << "A.VTT" << int(SubtitleFormat::WebVtt);
    QTest::addRow("srt") << "a.srt" << int(SubtitleFormat::SubRip);
    QTest::addRow("anything else") << "a" << int(SubtitleFormat::SubRip);
}

void SubtitleExportTest::formatByName()
{
    QFETCH(QString, fileName);
    QFETCH(int, format);
    QCOMPARE(int(subtitleFormatFor(fileName)), format);
}

void SubtitleExportTest::subRipRoundTrip()
{
    // Imported and exported again without edits: the same starts (to the tenth) and texts.
    const QByteArray draft("1\r\n00:00:01,230 --> 00:00:03,000\r\nGuten Tag.\r\n\r\n"
                           "2\r\n00:00:03,480 --> 00:00:06,000\r\nWie war\r\ndie Reise?\r\n\r\n"
                           "3\r\n00:00:06,000 --> 00:00:09,000\r\nB1: Lang.\r\n\r\n"
                           "4\r\n00:00:09,000 --> 00:00:12,000\r\nB1: Sehr lang.\r\n\r\n"
                           "5\r\n01:02:03,449 --> 01:02:05,000\r\n<i>Ende</i>\r\n");
    const QString exported = exportSubtitles(importDraft(draft, QStringLiteral("a.srt")), QStringLiteral("b.srt"));
    // This export goes through plain text, so only the marks carry times: 1,230 becomes 1,200 and
    // 3,480 becomes 3,500. The draft's end times are lost; a cue ends at the next start, and the
    // last one 7 seconds after its own, 01:02:03,400 to 01:02:10,400. Broken lines are joined and
    // the italic tags dropped.
    const QString expected = QStringLiteral("1\r\n00:00:01,200 --> 00:00:03,500\r\nGuten Tag.\r\n\r\n"
                                            "2\r\n00:00:03,500 --> 00:00:06,000\r\nWie war die Reise?\r\n\r\n"
                                            "3\r\n00:00:06,000 --> 00:00:09,000\r\nB1: Lang.\r\n\r\n"
                                            "4\r\n00:00:09,000 --> 01:02:03,400\r\nB1: Sehr lang.\r\n\r\n"
                                            "5\r\n01:02:03,400 --> 01:02:10,400\r\nEnde\r\n");
    QCOMPARE(exported, expected);
}

void SubtitleExportTest::importedAgain_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addRow("SubRip") << "b.srt";
    QTest::addRow("WebVTT") << "b.vtt";
}

void SubtitleExportTest::importedAgain()
{
    // Exported subtitles of an imported draft are a draft that gives the same transcript again: the same
    // marks, texts and speakers, whatever the characters.
    QFETCH(QString, fileName);
    const QString transcript = importDraft(QByteArray("WEBVTT\n\n00:00:01.230 --> 00:00:02.000\n<v Frau K.>A &lt; B &amp; C.\n\n"
                                                      "00:00:02.000 --> 00:00:03.000\n<v Frau K.>Weiter -- so.\n\n"
                                                      "00:00:04.000 --> 00:00:05.000\n<v SPEAKER_00>Äh, ja.\n"),
                                           QStringLiteral("a.vtt"));
    // Checked first, so that the comparison below cannot succeed on two equally wrong transcripts.
    // Consecutive cues of one speaker form one paragraph with a single label.
    QCOMPARE(transcript, QStringLiteral("Frau K.: #00:00:01-2# A < B & C. #00:00:02-0# Weiter -- so.\r\n\r\n"
                                        "S1: #00:00:04-0# Äh, ja."));
    // The export repeats the label in both cues of Frau K., and the import has to join them again.
    // Starts are already whole tenths here, so a second pass does not shift them.
    QCOMPARE(importDraft(exportSubtitles(transcript, fileName).toUtf8(), fileName), transcript);
}

// The class with Q_OBJECT is declared in a source file, so moc's output must be included after it;
// without it the program does not link.
QTEST_MAIN(SubtitleExportTest)
#include "test_subtitle_export.moc"
