// Saving with the user's consent: which saves ask, what a "no" leaves behind, and a text that
// Windows-1252 cannot hold saved as UTF-8 only when the user agrees.

#include "transcript/TranscriptCommands.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

Q_DECLARE_METATYPE(SaveTarget::Kind)

namespace {

// Gives an empty array both for an empty file and for one that cannot be opened, so a check that a
// file is absent needs QFile::exists instead.
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The QFile destructor closes the file, so the bytes are on disk when this returns. A failed
// QVERIFY marks the test as failed but leaves only this helper.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

// The tests reach saveTranscript with callbacks in place of dialogs: one hands over the chosen
// path, the two from consent() give fixed answers and note in the members that they were asked.
// The checks then compare those notes with the file on disk and with the document, encoding and
// path that were passed by reference.
class SaveConsentTest : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        // emplace destroys the previous QTemporaryDir, which removes its folder, so a file saved
        // by one row cannot make the next one find an existing target.
        m_dir.emplace();
        writeBytes(path("interview.txt"), "alt\r\n");
        writeBytes(path("andere.txt"), "andere\r\n");
        // The size is given because the data contains NUL bytes, at which a QByteArray built from
        // the bare literal would end.
        writeBytes(path("interview.mp3"), QByteArray("ID3\x04\0\0\0\0\0\x21", 10));
        m_replaceAsked.clear();
        m_utf8Asked = false;
    }

    void asksBeforeReplacingAnythingButTheTranscript_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("saved");
        // The prepared answer is no, yet the save must succeed: had the question been asked, the
        // refusal would have stopped it.
        QTest::addRow("the transcript again") << "interview.txt" << false << false << true;
        QTest::addRow("a new file") << "neu.txt" << false << false << true;
        QTest::addRow("another text, Nein") << "andere.txt" << false << true << false;
        QTest::addRow("another text, Ja") << "andere.txt" << true << true << true;
        QTest::addRow("the recording, Nein") << "interview.mp3" << false << true << false;
    }

    void asksBeforeReplacingAnythingButTheTranscript()
    {
        QFETCH(QString, name);
        QFETCH(bool, answer);
        QFETCH(bool, asked);
        QFETCH(bool, saved);
        QTextDocument document(QStringLiteral("neu"));
        document.setModified(true);
        TranscriptEncoding encoding = TranscriptEncoding::Windows1252;
        QString transcriptPath = path("interview.txt");
        // For neu.txt this is empty, as the file does not exist yet.
        const QByteArray before = readBytes(path(name));

        QCOMPARE(save(document, encoding, transcriptPath, name, answer), saved);
        QCOMPARE(m_replaceAsked.size(), asked ? 1 : 0);
        QCOMPARE(readBytes(path(name)), saved ? QByteArray("neu") : before);
        // Only a completed save clears the modified flag; after a refusal the text still counts as
        // unsaved.
        QCOMPARE(document.isModified(), !saved);
        // A completed save makes the chosen file the current transcript, while a refusal leaves
        // the old path in place.
        QCOMPARE(transcriptPath, path(saved ? name : QStringLiteral("interview.txt")));
    }

    void recordingIsNamedAsWhatItIs()
    {
        QTextDocument document(QStringLiteral("neu"));
        TranscriptEncoding encoding = TranscriptEncoding::Windows1252;
        QString transcriptPath;
        save(document, encoding, transcriptPath, QStringLiteral("interview.mp3"), false);
        QCOMPARE(m_replaceKind, SaveTarget::Kind::Audio);
    }

    void textBeyondWindows1252_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::addRow("Als UTF-8 speichern") << true;
        QTest::addRow("Abbrechen") << false;
    }

    void textBeyondWindows1252()
    {
        QFETCH(bool, accept);
        QTextDocument document(QStringLiteral("Łukasz aus Ağrı"));
        document.setModified(true);
        TranscriptEncoding encoding = TranscriptEncoding::Windows1252;
        QString transcriptPath;
        // The user's answer is also the expected result: declining UTF-8 cancels the whole save.
        QCOMPARE(save(document, encoding, transcriptPath, QStringLiteral("neu.txt"), true, accept), accept);
        QVERIFY(m_utf8Asked);
        // Ł is U+0141 and comes first; ğ and ı later in the text do not fit Windows-1252 either,
        // but the first one is reported.
        QCOMPARE(m_unencodable.codePoint, char32_t(0x141));
        if (accept) {
            QCOMPARE(readBytes(path("neu.txt")), QStringLiteral("Łukasz aus Ağrı").toUtf8());
            // The caller's encoding switches along with the file, so it matches what was written.
            QCOMPARE(encoding, TranscriptEncoding::Utf8);
        } else {
            // Not even an empty file may remain, so the question has to be settled before the
            // target is created.
            QVERIFY(!QFile::exists(path("neu.txt")));
            QCOMPARE(encoding, TranscriptEncoding::Windows1252);
            QVERIFY(document.isModified());
            QCOMPARE(document.toPlainText(), QStringLiteral("Łukasz aus Ağrı"));
        }
    }

    void utf8TranscriptSavesWithoutTheQuestion()
    {
        QTextDocument document(QStringLiteral("Łukasz"));
        TranscriptEncoding encoding = TranscriptEncoding::Utf8WithBom;
        QString transcriptPath;
        QVERIFY(save(document, encoding, transcriptPath, QStringLiteral("neu.txt"), true));
        // save() would answer yes to the UTF-8 question by default, so the successful save alone
        // does not prove that nothing was asked.
        QVERIFY(!m_utf8Asked);
        QCOMPARE(readBytes(path("neu.txt")), QByteArray("\xEF\xBB\xBF") + QStringLiteral("Łukasz").toUtf8());
    }

    void cancelledDialogSavesNothing()
    {
        QTextDocument document(QStringLiteral("neu"));
        TranscriptEncoding encoding = TranscriptEncoding::Windows1252;
        QString transcriptPath;
        // An empty optional stands for the cancelled dialog. Both consents are set to yes, so the
        // failure can come only from the missing path.
        QVERIFY(!saveTranscript(document, encoding, transcriptPath, [] { return std::optional<QString>(); },
                                consent(true, true)));
        QVERIFY(m_replaceAsked.isEmpty());
        QVERIFY(transcriptPath.isEmpty());
    }

private:
    QString path(const QString &name) const { return m_dir->filePath(name); }
    QString path(const char *name) const { return path(QString::fromUtf8(name)); }

    // The answers are captured by value because the callbacks run after this function has
    // returned, when its parameters are gone; the records go to members through this.
    SaveConsent consent(bool replace, bool utf8)
    {
        SaveConsent consent;
        consent.mayReplace = [this, replace](const QString &path, const SaveTarget &target) {
            m_replaceAsked << path;
            m_replaceKind = target.kind;
            return replace;
        };
        consent.maySaveAsUtf8 = [this, utf8](const UnencodableCharacter &character) {
            m_utf8Asked = true;
            m_unencodable = character;
            return utf8;
        };
        return consent;
    }

    bool save(QTextDocument &document, TranscriptEncoding &encoding, QString &transcriptPath, const QString &name,
              bool replace, bool utf8 = true)
    {
        const QString chosen = path(name);
        return saveTranscript(document, encoding, transcriptPath, [chosen] { return std::optional(chosen); },
                              consent(replace, utf8));
    }

    // Optional so that init can build a fresh folder in place for each test.
    std::optional<QTemporaryDir> m_dir;
    QStringList m_replaceAsked;
    SaveTarget::Kind m_replaceKind = SaveTarget::Kind::Text;
    bool m_utf8Asked = false;
    UnencodableCharacter m_unencodable;
};

QTEST_GUILESS_MAIN(SaveConsentTest)
#include "test_save_consent.moc"
