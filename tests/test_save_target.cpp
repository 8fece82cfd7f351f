// What a save would replace: the kind of a file told by its first bytes, whether it is the current
// transcript, and where the save dialog opens.

#include "transcript/SaveTarget.h"

#include "core/LocalPath.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

Q_DECLARE_METATYPE(SaveTarget::Kind)

namespace {

// For content given with its exact length, so that NUL bytes within it are kept.
QByteArray bytes(const char *text, qsizetype size)
{
    return QByteArray(text, size);
}

// Takes the length from the literal's array type and drops the terminating NUL, so NUL bytes in
// the middle survive: "fLaC\0\0\0\x22" is an array of 9 and gives 8 bytes.
template <qsizetype size>
QByteArray bytes(const char (&literal)[size])
{
    return QByteArray(literal, size - 1);
}

// Three MPEG transport stream packets of 188 bytes, their payload zeros.
QByteArray transportStream(qsizetype packet = 188, qsizetype timeCode = 0)
{
    // Every packet has the sync byte 0x47 at offset timeCode. The defaults put it at 0, 188 and
    // 376; with packets of 192 bytes and a time code of 4 it stands at 4, 196 and 388.
    QByteArray stream;
    for (int i = 0; i < 3; ++i) {
        QByteArray one(packet, '\0');
        one[timeCode] = 0x47;
        one[timeCode + 1] = 0x40;
        stream += one;
    }
    return stream;
}

} // namespace

// The recognition is tested on byte arrays in memory through contentKind, then inspectSaveTarget
// on real files, links, a folder and a pipe in a temporary folder. The remaining tests cover the
// decision to ask and the proposed path.
class SaveTargetTest : public QObject {
    Q_OBJECT
private slots:
    void kindFromFirstBytes_data()
    {
        using Kind = SaveTarget::Kind;
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<SaveTarget::Kind>("kind");
        // An empty file counts as text, so replacing it brings no warning about a foreign format.
        QTest::addRow("empty") << QByteArray() << Kind::Text;
        QTest::addRow("transcript") << bytes("I: Guten Tag.\r\nB1: Tag.\r\n") << Kind::Text;
        // The literal is split after \xdf because the following e would otherwise be read as
        // another hex digit. These bytes are not valid UTF-8 but must still pass as text.
        QTest::addRow("Windows-1252 umlauts") << bytes("Gr\xfc\xdf" "e \x84zitiert\x93") << Kind::Text;
        // Every second byte is NUL, which without the byte order mark would look binary. FF FE
        // also has the eleven set bits that begin an MPEG audio frame, so the mark must not be
        // mistaken for one.
        QTest::addRow("UTF-16 with BOM") << bytes("\xff\xfeH\0a\0l\0l\0o\0", 12) << Kind::Text;
        // G is 0x47, the transport stream's sync byte, so 400 of them match at 0, 188 and 376. The
        // sync byte alone must therefore not decide.
        QTest::addRow("text starting with G") << QByteArray(400, 'G') << Kind::Text;
        // WAV, AVI and WebP share the RIFF start; the four letters at offset 8 tell them apart.
        QTest::addRow("WAV") << bytes("RIFF\x24\x08\0\0WAVEfmt ", 16) << Kind::Audio;
        QTest::addRow("AVI") << bytes("RIFF\x24\x08\0\0AVI LIST", 16) << Kind::Video;
        QTest::addRow("WebP") << bytes("RIFF\x24\x08\0\0WEBPVP8 ", 16) << Kind::Image;
        QTest::addRow("MP3 with ID3 tag") << bytes("ID3\x04\0\0\0\0\0\x21", 10) << Kind::Audio;
        QTest::addRow("MP3 frame") << bytes("\xff\xfb\x90\x64\0\0", 6) << Kind::Audio;
        QTest::addRow("MPEG-2 layer III frame") << bytes("\xff\xf3\x64\xc4\0\0", 6) << Kind::Audio;
        // Close to the MP3 frames above: F1 has its two layer bits at zero, while FB and F3 have
        // them set to layer III.
        QTest::addRow("AAC ADTS") << bytes("\xff\xf1\x50\x80\x02\x1f", 6) << Kind::Audio;
        // An Ogg page header has 27 bytes plus, here, one segment length, so the codec's name
        // starts at offset 28: \x01vorbis, OpusHead or \x80theora. It decides between audio and
        // video.
        QTest::addRow("Ogg Vorbis") << bytes("OggS\0\x02\0\0\0\0\0\0\0\0\x11\x11\0\0\0\0\0\0\0\0\0\0\x01\x1e\x01vorbis", 35) << Kind::Audio;
        QTest::addRow("Ogg Opus") << bytes("OggS\0\x02\0\0\0\0\0\0\0\0\x11\x11\0\0\0\0\0\0\0\0\0\0\x01\x13OpusHead", 36) << Kind::Audio;
        QTest::addRow("Ogg Theora") << bytes("OggS\0\x02\0\0\0\0\0\0\0\0\x11\x11\0\0\0\0\0\0\0\0\0\0\x01\x2a\x80theora", 35) << Kind::Video;
        QTest::addRow("FLAC") << bytes("fLaC\0\0\0\x22") << Kind::Audio;
        // The brand after ftyp, at offset 8, separates M4A from MP4 and MOV. The literal is split
        // so that the f of ftyp is not taken into the hex escape.
        QTest::addRow("M4A") << bytes("\0\0\0\x20" "ftypM4A \0\0\0\0", 16) << Kind::Audio;
        QTest::addRow("MP4") << bytes("\0\0\0\x20" "ftypisom\0\0\x02\0", 16) << Kind::Video;
        QTest::addRow("MOV") << bytes("\0\0\0\x14" "ftypqt  \0\0\0\0", 16) << Kind::Video;
        // Files of this age have no ftyp, so the names of the first atoms have to do.
        QTest::addRow("old QuickTime") << bytes("\0\0\0\x08wide\0\0\0\0mdat", 16) << Kind::Video;
        // WMA and WMV begin with the same 16 bytes, so the kind stays open between audio and
        // video; Matroska is treated alike.
        QTest::addRow("WMA or WMV") << bytes("\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C") << Kind::AudioOrVideo;
        QTest::addRow("Matroska") << bytes("\x1A\x45\xDF\xA3\x9f\x42\x86\x81\x01") << Kind::AudioOrVideo;
        QTest::addRow("MPEG program stream") << bytes("\0\0\x01\xba\x44\0\x04\0", 8) << Kind::Video;
        QTest::addRow("MPEG transport stream") << transportStream() << Kind::Video;
        QTest::addRow("M2TS") << transportStream(192, 4) << Kind::Video;
        QTest::addRow("PNG") << bytes("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16) << Kind::Image;
        QTest::addRow("JPEG") << bytes("\xff\xd8\xff\xe0\0\x10JFIF", 10) << Kind::Image;
        QTest::addRow("GIF") << bytes("GIF89a\x01\0\x01\0", 10) << Kind::Image;
        QTest::addRow("PDF") << bytes("%PDF-1.7\n%\xe2\xe3\xcf\xd3\n") << Kind::Document;
        QTest::addRow("RTF") << bytes("{\\rtf1\\ansi\\deff0 Hallo}") << Kind::Document;
        // A DOCX is a ZIP archive, and its first bytes look like those of any other.
        QTest::addRow("DOCX or ZIP") << bytes("PK\x03\x04\x14\0\x06\0", 8) << Kind::Document;
        QTest::addRow("old Word") << bytes("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\0\0") << Kind::Document;
        QTest::addRow("ELF program") << bytes("\x7f" "ELF\x02\x01\x01\0", 8) << Kind::Binary;
        // A single NUL makes otherwise plain text binary, unlike the UTF-16 row with its byte
        // order mark.
        QTest::addRow("NUL after text") << bytes("Hallo\0Welt", 10) << Kind::Binary;
    }

    void kindFromFirstBytes()
    {
        QFETCH(QByteArray, content);
        QFETCH(SaveTarget::Kind, kind);
        QCOMPARE(contentKind(content), kind);
    }

    void inspectsTheFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("exists");
        QTest::addColumn<bool>("same");
        QTest::addColumn<SaveTarget::Kind>("kind");
        QTest::addColumn<bool>("asks");
        QTest::addRow("new file") << "neu.txt" << false << false << SaveTarget::Kind::Text << false;
        QTest::addRow("the current transcript") << "interview.txt" << true << true << SaveTarget::Kind::Text << false;
        // Links are followed, so saving through one to the current transcript counts as saving it
        // again.
        QTest::addRow("a link to it") << "link.txt" << true << true << SaveTarget::Kind::Text << false;
        QTest::addRow("another text") << "andere.txt" << true << false << SaveTarget::Kind::Text << true;
        QTest::addRow("the recording") << "interview.mp3" << true << false << SaveTarget::Kind::Audio << true;
        // The content decides, not the suffix: a WAV named .txt is still a recording.
        QTest::addRow("a recording named .txt") << "aufnahme.txt" << true << false << SaveTarget::Kind::Audio << true;
        QTest::addRow("a folder") << "ordner" << true << false << SaveTarget::Kind::Special << false;
        // Opening a pipe for reading normally blocks until a writer appears, so its type has to be
        // found out without such an open, or this row would hang.
        QTest::addRow("a pipe") << "pipe" << true << false << SaveTarget::Kind::Special << false;
    }

    void inspectsTheFile()
    {
        QFETCH(QString, name);
        QFETCH(bool, exists);
        QFETCH(bool, same);
        QFETCH(SaveTarget::Kind, kind);
        QFETCH(bool, asks);
        QTemporaryDir dir;
        // The file is closed when the lambda ends, so its content is on disk before the inspection
        // reads it.
        const auto write = [&](const char *file, const QByteArray &content) {
            QFile out(dir.filePath(QString::fromUtf8(file)));
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(content);
        };
        write("interview.txt", "I: Guten Tag.\r\n");
        write("andere.txt", "B: Tag.\r\n");
        write("interview.mp3", bytes("ID3\x04\0\0\0\0\0\x21", 10));
        write("aufnahme.txt", bytes("RIFF\x24\x08\0\0WAVEfmt ", 16));
        QVERIFY(QFile::link(dir.filePath("interview.txt"), dir.filePath("link.txt")));
        QVERIFY(QDir(dir.path()).mkdir("ordner"));
        QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath("pipe")).constData(), 0600), 0);

        // The current transcript is interview.txt in every row; only the chosen name varies.
        const SaveTarget target = inspectSaveTarget(dir.filePath(name), dir.filePath("interview.txt"));
        QCOMPARE(target.exists, exists);
        QCOMPARE(target.sameAsCurrentTranscript, same);
        QCOMPARE(target.kind, kind);
        QCOMPARE(target.asksBeforeReplacing(), asks);
    }

    void newTextHasNoCurrentTranscript()
    {
        QTemporaryDir dir;
        QFile file(dir.filePath("interview.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // An empty path stands for a text that was never saved. It matches no file, so even an
        // empty existing file is asked about.
        const SaveTarget target = inspectSaveTarget(file.fileName(), QString());
        QVERIFY(!target.sameAsCurrentTranscript);
        QVERIFY(target.asksBeforeReplacing());
    }

    // The transcript was replaced by something else since it was loaded: that is asked about too.
    void currentTranscriptThatIsNoLongerTextAsks()
    {
        // Existing and being the current transcript are both true, so only the kind can raise the
        // question; with Text the same flags would not ask.
        const SaveTarget target{true, true, SaveTarget::Kind::Image};
        QVERIFY(target.asksBeforeReplacing());
    }

    void proposesWhereToSave_data()
    {
        QTest::addColumn<QString>("transcript");
        QTest::addColumn<QString>("recording");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("fileName");
        // The transcript's own path wins over the recording's folder and name.
        QTest::addRow("the transcript") << "/texte/interview.txt" << "/aufnahmen/interview.mp3" << "/texte" << "interview.txt";
        // Only the last suffix is exchanged, so the dot in 2.1 stays part of the name.
        QTest::addRow("beside the recording") << "" << "/aufnahmen/Gespräch 2.1.mp3" << "/aufnahmen" << "Gespräch 2.1.txt";
        // The byte F6 is not valid UTF-8 here. The proposed name carries the replacement character
        // U+FFFD in its place, while the folder is unaffected.
        QTest::addRow("recording named not UTF-8") << "" << decodeLocalPath("/aufnahmen/J\xf6rg.mp3") << "/aufnahmen"
                                                   << "J\uFFFDrg.txt";
        // With neither transcript nor recording there is nothing to derive a name from, so it
        // stays empty and only the last folder is used.
        QTest::addRow("last folder") << "" << "" << "/zuletzt" << "";
    }

    void proposesWhereToSave()
    {
        QFETCH(QString, transcript);
        QFETCH(QString, recording);
        QFETCH(QString, folder);
        QFETCH(QString, fileName);
        const SaveProposal proposal = proposeSavePath(transcript, recording, QStringLiteral("/zuletzt"));
        QCOMPARE(proposal.folder, folder);
        QCOMPARE(proposal.fileName, fileName);
    }
};

QTEST_GUILESS_MAIN(SaveTargetTest)
#include "test_save_target.moc"
