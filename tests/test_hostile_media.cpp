// Bad media files through "&Öffnen" on the real libmpv engine. Each one either opens and plays or is refused
// with a message that names the file and the reason; either way the transport buttons follow the player,
// nothing waits forever, and a good recording opens and plays afterwards. The files are made at test time.

#include "app/FailureDisplay.h"
#include "app/MainWindow.h"
#include "app/NoticeLine.h"
#include "app/PanelStatusBar.h"
#include "app/ReportingSlider.h"
#include "app/StretchView.h"
#include "playback/LoudnessProfile.h"
#include "playback/MediumWatch.h"
#include "playback/Recording.h"
#include "playback/MpvEngine.h"
#include "app/TransportBar.h"
#include "playback/Player.h"
#include "playback/Recording.h"
#include "support/Harness.h"
#include "support/Recordings.h"

#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QtEndian>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <clocale>
#include <limits>
#include <memory>
#include <unistd.h>

using Mode = MediaEngine::Mode;

#include "support/TransportState.h"

namespace {

constexpr double goodSeconds = 3;
constexpr double damagedSeconds = 20;

// Bytes that follow no format: the recordings' noise, one byte per sample.
QByteArray noiseBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(Recordings::sample(3 * i + 1) >> 4);
    return bytes;
}

// Three seconds of 8-bit mono sound at 1000 samples a second.
QByteArray slowWav()
{
    constexpr quint32 rate = 1000;
    constexpr quint32 dataBytes = 3 * rate;
    QByteArray bytes("RIFF....WAVEfmt ");
    qToLittleEndian<quint32>(36 + dataBytes, bytes.data() + 4);
    const auto append = [&bytes](auto value) {
        char buffer[sizeof value];
        qToLittleEndian(value, buffer);
        bytes.append(buffer, sizeof value);
    };
    append(quint32(16));
    append(quint16(1)); // PCM
    append(quint16(1)); // mono
    append(rate);
    append(rate); // bytes a second
    append(quint16(1));
    append(quint16(8));
    bytes.append("data");
    append(dataBytes);
    return bytes + noiseBytes(dataBytes);
}

// The MP3 with its Info tag claiming 2^31 - 1 frames, some 15,000 hours, although it holds a few seconds.
QByteArray claimingThousandsOfHours(QByteArray mp3)
{
    qsizetype tag = mp3.indexOf("Info");
    if (tag < 0)
        tag = mp3.indexOf("Xing");
    // The tag's name, its flags (bit 0: a frame count follows), the frame count; all big-endian.
    if (tag < 0 || tag + 12 > mp3.size() || (mp3[tag + 7] & 1) == 0)
        return {};
    qToBigEndian<quint32>(0x7fffffff, mp3.data() + tag + 8);
    return mp3;
}

int loopStartSecond(int lengthMs)
{
    return (lengthMs - 1000) / 1000;
}

// A length as the stretch view names it.
QString formatLength(int ms)
{
    return QStringLiteral("0:00:%1").arg(ms / 1000, 2, 10, QLatin1Char('0'));
}

} // namespace

class TestHostileMedia : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void opensOrRefuses_data();
    void opensOrRefuses();
    void jumpsInMediumClaimingThousandsOfHours();
    void survivesDamageWhilePlaying_data();
    void survivesDamageWhilePlaying();
    void changedFileIsTakenAsItIs_data();
    void changedFileIsTakenAsItIs();

private:
    QByteArray recordingBytes(const QString &format, double seconds);
    // Opens through the menu as the user would; returns the messages shown meanwhile.
    QStringList openThroughMenu(const QString &path);
    void playAndVerifyItRuns();
    void verifyGoodFileStillPlays();
    void runHandler(const std::function<void()> &handler);
    void stopTimers();

    Recordings m_recordings;
    std::unique_ptr<MainWindow> m_form;
    WindowParts m_parts;
    QStringList m_messages;
    QString m_good;
};

void TestHostileMedia::initTestCase()
{
    std::setlocale(LC_NUMERIC, "C");
    m_good = m_recordings.generate(QStringLiteral("mp3"), goodSeconds);
    QVERIFY2(!m_good.isEmpty(), qPrintable(m_recordings.error()));
    FailureDisplay::setPresenter([this](const QString &, const QString &text) { m_messages << text; });
    m_form = std::make_unique<MainWindow>(
        std::make_unique<MpvEngine>(nullptr, MpvEngine::Options{{"ao", "null"}, {"vo", "null"}}));
    m_parts = WindowParts(m_form.get());
    stopTimers();
}

// Every case starts with a good recording playing, so that the bad one replaces a running medium.
void TestHostileMedia::init()
{
    QCOMPARE(openThroughMenu(m_good), QStringList());
    playAndVerifyItRuns();
    stopTimers();
}

// Steps and changes of the duration start the repetition timer; the tests tick it by hand.
void TestHostileMedia::stopTimers()
{
    m_parts.repeatTimer()->stop();
    m_parts.followTimer()->stop();
}

void TestHostileMedia::cleanupTestCase()
{
    m_form.reset();
    FailureDisplay::setPresenter({});
}

QByteArray TestHostileMedia::recordingBytes(const QString &format, double seconds)
{
    QFile file(m_recordings.generate(format, seconds));
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning("%s", qPrintable(m_recordings.error()));
        return {};
    }
    return file.readAll();
}

QStringList TestHostileMedia::openThroughMenu(const QString &path)
{
    m_messages.clear();
    m_parts.answer("recordingChooser", path);
    runHandler([this] { m_form->openRecording(); });
    // The file loads in the background; a refusal found there is reported as one found at once.
    if (!QTest::qWaitFor([this] { return !m_form->recording().isOpening(); }, 30000))
        m_messages.append(QStringLiteral("(still loading after 30 s)"));
    return m_messages;
}

void TestHostileMedia::runHandler(const std::function<void()> &handler)
{
    FailureDisplay::run(handler);
}

void TestHostileMedia::playAndVerifyItRuns()
{
    Player &player = *m_parts.player();
    QVERIFY2(m_parts.transport()->playButton()->isEnabled(), qPrintable(buttonStates(*m_parts.transport(), player)));
    m_parts.transport()->playButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(player.mode(), Player::Mode::Playing, 30000);
    const int from = player.position();
    QTRY_VERIFY_WITH_TIMEOUT(player.position() > from + 100, 30000);
    QTRY_VERIFY2_WITH_TIMEOUT(buttonsFollowPlayer(*m_parts.transport(), player), qPrintable(buttonStates(*m_parts.transport(), player)), 30000);
}

void TestHostileMedia::verifyGoodFileStillPlays()
{
    QCOMPARE(openThroughMenu(m_good), QStringList());
    QCOMPARE(m_parts.player()->position(), 0);
    QVERIFY(qAbs(m_parts.player()->length() - int(goodSeconds * 1000)) <= 100);
    playAndVerifyItRuns();
}

void TestHostileMedia::opensOrRefuses_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("contents");
    // The reason of the refusal; empty when the file opens.
    QTest::addColumn<QString>("reason");
    // Whether it opens with sound from its start that Play makes heard.
    QTest::addColumn<bool>("audible");

    const QString unknownFormat = QStringLiteral("Das Dateiformat wurde nicht erkannt");
    const QString nothingToPlay = QStringLiteral("Die Datei enthält nichts, was sich abspielen lässt");
    const QByteArray wav = recordingBytes(QStringLiteral("wav"), goodSeconds);
    const QByteArray mp3 = recordingBytes(QStringLiteral("mp3"), goodSeconds);
    const QByteArray ogg = recordingBytes(QStringLiteral("ogg"), goodSeconds);
    QVERIFY(!wav.isEmpty() && !mp3.isEmpty() && !ogg.isEmpty());

    // Cut off inside the header, right after it, and within the sound.
    QTest::addRow("wav cut in its header") << "kurz.wav" << wav.left(16) << unknownFormat << false;
    QTest::addRow("wav of its header alone") << "kurz.wav" << wav.left(44) << nothingToPlay << false;
    QTest::addRow("wav cut after 1000 bytes") << "kurz.wav" << wav.left(1000) << QString() << false;
    QTest::addRow("wav cut in half") << "kurz.wav" << wav.left(wav.size() / 2) << QString() << true;
    QTest::addRow("mp3 cut after 100 bytes") << "kurz.mp3" << mp3.left(100) << unknownFormat << false;
    QTest::addRow("mp3 cut after 1000 bytes") << "kurz.mp3" << mp3.left(1000) << unknownFormat << false;
    QTest::addRow("mp3 cut after 4000 bytes") << "kurz.mp3" << mp3.left(4000) << QString() << false;
    QTest::addRow("mp3 cut in half") << "kurz.mp3" << mp3.left(mp3.size() / 2) << QString() << true;
    QTest::addRow("mp3 without its last byte") << "kurz.mp3" << mp3.chopped(1) << QString() << true;
    QTest::addRow("ogg cut after 100 bytes") << "kurz.ogg" << ogg.left(100) << unknownFormat << false;
    QTest::addRow("ogg cut in its codec setup") << "kurz.ogg" << ogg.left(4000) << unknownFormat << false;
    QTest::addRow("ogg cut in half") << "kurz.ogg" << ogg.left(ogg.size() / 2) << QString() << true;

    // mpv's null output, which the tests use, cannot run this slowly; the file ends as soon as it starts.
    QTest::addRow("wav of 1000 samples a second")
        << "langsam.wav" << slowWav() << QStringLiteral("Die Tonausgabe konnte nicht gestartet werden") << false;

    QTest::addRow("random bytes named .mp3") << "Rauschen.mp3" << noiseBytes(65536) << unknownFormat << false;
    QTest::addRow("random bytes named .avi") << "Rauschen.avi" << noiseBytes(65536) << unknownFormat << false;

    // Lists that name other files or addresses are not followed, whatever they are called.
    const QByteArray good = QFile::encodeName(m_good);
    QTest::addRow("m3u naming an address")
        << "Liste.m3u" << QByteArray("#EXTM3U\nhttp://127.0.0.1:9/interview.mp3\n") << unknownFormat << false;
    QTest::addRow("m3u named .mp3") << "Liste.mp3" << QByteArray("#EXTM3U\n" + good + "\n") << unknownFormat << false;
    QTest::addRow("pls naming a recording")
        << "Liste.pls" << QByteArray("[playlist]\nFile1=" + good + "\nNumberOfEntries=1\n") << unknownFormat << false;
    QTest::addRow("EDL naming a recording")
        << "Schnitt.edl" << QByteArray("# mpv EDL v0\n" + good + ",0,2\n") << unknownFormat << false;
    QTest::addRow("EDL naming an address") << "Schnitt.edl"
                                           << QByteArray("# mpv EDL v0\nhttp://127.0.0.1:9/interview.mp3,0,2\n")
                                           << unknownFormat << false;
    QTest::addRow("EDL named .wav")
        << "Schnitt.wav" << QByteArray("# mpv EDL v0\n" + good + ",0,2\n") << unknownFormat << false;
    QTest::addRow("HLS list naming a recording")
        << "Strom.m3u8"
        << QByteArray("#EXTM3U\n#EXT-X-TARGETDURATION:3\n#EXTINF:3.0,\n" + good + "\n#EXT-X-ENDLIST\n")
        << unknownFormat << false;
    QTest::addRow("ffconcat list named .mp3")
        << "Liste2.mp3" << QByteArray("ffconcat version 1.0\nfile " + good + "\n") << unknownFormat << false;
    QTest::addRow("subtitles named .mp3")
        << "Untertitel.mp3" << QByteArray("1\n00:00:01,000 --> 00:00:02,000\nHallo\n") << nothingToPlay << false;

    // Names that a command line or a URL parser would misread; a path with "://" inside stays a path.
    QTest::addRow("newline in the name") << "Zeile 1\nZeile 2.wav" << wav << QString() << true;
    QTest::addRow("dash, umlauts and :// in the path")
        << "-Ärger mit edl://-Gespräch 1.mp3" << mp3 << QString() << true;
}

void TestHostileMedia::opensOrRefuses()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, contents);
    QFETCH(QString, reason);
    QFETCH(bool, audible);
    const QString path = m_recordings.write(QStringLiteral("%1/%2").arg(QTest::currentDataTag(), name), contents);
    QVERIFY2(!path.isEmpty(), qPrintable(m_recordings.error()));
    const QString fileName = QFileInfo(path).fileName();
    Player &player = *m_parts.player();

    const QStringList messages = openThroughMenu(path);
    // Named on one line, a line break in the name shown as a sign.
    QCOMPARE(m_parts.statusPanels()->panelText(0), QStringLiteral("Datei: ") + QString(fileName).replace(u'\n', u'\u23CE'));

    if (reason.isEmpty()) {
        QCOMPARE(messages, QStringList());
        QVERIFY(player.engine().isOpen());
        QCOMPARE(player.mode(), Player::Mode::Stopped);
        QCOMPARE(player.position(), 0);
        QCOMPARE(m_parts.statusPanels()->panelText(1), QStringLiteral("0 Loop"));
        if (audible) {
            playAndVerifyItRuns();
        } else {
            // Little or nothing to hear: Play runs to the end at once, and the player stands there.
            m_parts.transport()->playButton()->click();
            QTRY_VERIFY_WITH_TIMEOUT(player.mode() != Player::Mode::Playing, 30000);
        }
        // Stepping jumps inside what the header promises, even where the data is missing.
        runHandler([this] { m_parts.loop()->stepForward(); });
        runHandler([this] { m_parts.loop()->repeatStretch(); });
        runHandler([this] { m_parts.loop()->stepBack(); });
        QCOMPARE(m_messages, QStringList());
    } else {
        QCOMPARE(messages,
                 QStringList{QStringLiteral("„%1“ kann nicht geöffnet werden: %2.").arg(fileName, reason)});
        QVERIFY(!player.engine().isOpen());
    }
    QTRY_VERIFY2_WITH_TIMEOUT(buttonsFollowPlayer(*m_parts.transport(), player), qPrintable(buttonStates(*m_parts.transport(), player)), 30000);

    verifyGoodFileStillPlays();
}

// The length is reported as the longest that a 32-bit position holds, so that jumps stay inside it.
void TestHostileMedia::jumpsInMediumClaimingThousandsOfHours()
{
    const QByteArray mp3 = claimingThousandsOfHours(recordingBytes(QStringLiteral("mp3"), goodSeconds));
    QVERIFY(!mp3.isEmpty());
    const QString path = m_recordings.write(QStringLiteral("endlos.mp3"), mp3);
    QVERIFY2(!path.isEmpty(), qPrintable(m_recordings.error()));
    QCOMPARE(openThroughMenu(path), QStringList());
    QCOMPARE(m_parts.player()->length(), std::numeric_limits<int>::max());
    QCOMPARE(m_parts.slider("positionSlider")->maximum(), std::numeric_limits<int>::max() / 1000);

    m_parts.slider("durationSlider")->setValue(2);
    m_parts.slider("overlapSlider")->setValue(0);
    runHandler([this] { m_parts.loop()->stepForward(); });
    stopTimers();

    QCOMPARE(m_messages, QStringList());
    QCOMPARE(m_parts.loop()->loopStart(), 2000);
    QTRY_VERIFY_WITH_TIMEOUT(m_parts.player()->position() > 2000, 30000);
    QTRY_VERIFY2_WITH_TIMEOUT(buttonsFollowPlayer(*m_parts.transport(), *m_parts.player()), qPrintable(buttonStates(*m_parts.transport(), *m_parts.player())), 30000);
}

void TestHostileMedia::survivesDamageWhilePlaying_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("damage");
    for (const QString format : {"wav", "mp3", "ogg"}) {
        for (const QString damage : {"deleted", "emptied", "cut in half"})
            QTest::addRow("%s %s", qPrintable(format), qPrintable(damage)) << format << damage;
    }
}

// The file changes under the player: it plays what it still has, and every command stays harmless.
void TestHostileMedia::survivesDamageWhilePlaying()
{
    QFETCH(QString, format);
    QFETCH(QString, damage);
    const QByteArray contents = recordingBytes(format, damagedSeconds);
    QVERIFY(!contents.isEmpty());
    const QString path = m_recordings.write(QStringLiteral("beschaedigt.") + format, contents);
    QVERIFY2(!path.isEmpty(), qPrintable(m_recordings.error()));
    Player &player = *m_parts.player();
    QCOMPARE(openThroughMenu(path), QStringList());
    playAndVerifyItRuns();

    if (damage == "deleted")
        QVERIFY(QFile::remove(path));
    else
        QCOMPARE(::truncate(QFile::encodeName(path).constData(), damage == "emptied" ? 0 : contents.size() / 2), 0);

    // Forward steps reach into the part that is gone, back steps return; the slider jumps far out.
    m_parts.slider("durationSlider")->setValue(6);
    m_parts.slider("overlapSlider")->setValue(0);
    for (int step = 0; step < 3; ++step)
        runHandler([this] { m_parts.loop()->stepForward(); });
    runHandler([this] { m_parts.loop()->repeatStretch(); });
    runHandler([this] { m_parts.follower()->tick(); });
    runHandler([this] { m_parts.loop()->stepBack(); });
    runHandler([this] { m_parts.follower()->sliderTaken(); });
    m_parts.slider("positionSlider")->setValue(m_parts.slider("positionSlider")->maximum()); // a move of the user, since the slider is held
    runHandler([this] { m_parts.follower()->sliderReleased(); });
    QCOMPARE(m_messages, QStringList());
    QVERIFY(player.engine().isOpen());
    QTRY_VERIFY2_WITH_TIMEOUT(buttonsFollowPlayer(*m_parts.transport(), player), qPrintable(buttonStates(*m_parts.transport(), player)), 30000);

    verifyGoodFileStillPlays();
}

void TestHostileMedia::changedFileIsTakenAsItIs_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("newLengthMs");
    QTest::addColumn<QString>("name");
    QTest::addRow("cut short") << "cut" << 8000 << "wird-geaendert.wav";
    QTest::addRow("written over in place by a silent recording") << "overwritten" << 12000 << "wird-geaendert.wav";
    QTest::addRow("cut short, a line break in its name") << "cut" << 8000 << "Teil 1\nTeil 2.wav";
}

// Another program changes the recording while it plays: the window says so once, shows the length the
// file has now, keeps the loop start inside it, draws the new sound, and plays on.
void TestHostileMedia::changedFileIsTakenAsItIs()
{
    QFETCH(QString, change);
    QFETCH(int, newLengthMs);
    QFETCH(QString, name);
    const QString path = m_recordings.write(name, Recordings::wav(20 * Recordings::sampleRate));
    QVERIFY2(!path.isEmpty(), qPrintable(m_recordings.error()));
    QCOMPARE(openThroughMenu(path), QStringList());
    Recording &recording = m_form->recording();
    QTRY_COMPARE_WITH_TIMEOUT(recording.profile().state(), LoudnessProfile::State::Complete, 30000);
    runHandler([&] { recording.loop().jumpTo(16000); });
    QTRY_COMPARE_WITH_TIMEOUT(m_parts.player()->mode(), Player::Mode::Playing, 30000);
    QSignalSpy changes(&recording, &Recording::mediumChanged);
    auto *watch = m_parts.find<MediumWatch>("mediumWatch");
    QTRY_VERIFY_WITH_TIMEOUT(watch->isWatching(), 30000); // the opened file's stamp taken

    if (change == "cut") {
        QCOMPARE(::truncate(QFile::encodeName(path).constData(), 44 + qint64(newLengthMs) * Recordings::sampleRate * 2 / 1000), 0);
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite)); // the same file, written from its start and cut where it ends
        QByteArray silent = Recordings::wav(qint64(newLengthMs) * Recordings::sampleRate / 1000);
        silent.replace(44, silent.size() - 44, QByteArray(silent.size() - 44, '\0'));
        QCOMPARE(file.write(silent), silent.size());
        QVERIFY(file.resize(silent.size()));
    }

    auto *notices = m_parts.find<NoticeLine>("noticeLine");
    const QString said = QStringLiteral("„%1“ wird nicht mehr abgespielt, wie sie geöffnet wurde: Die Datei hat sich "
                                        "während der Wiedergabe geändert (verkürzt, ersetzt oder gelöscht?). Sie ist "
                                        "neu gelesen und jetzt 0:00:%2 lang.")
                             .arg(name)
                             .arg(newLengthMs / 1000, 2, 10, QLatin1Char('0'));
    QTRY_COMPARE_WITH_TIMEOUT(notices->notice(QStringLiteral("medium")), said, 30000);
    QVERIFY(!notices->text().contains(u'\n')); // one line, whatever the name
    QCOMPARE(m_messages, QStringList());
    Player &player = *m_parts.player();
    QVERIFY2(qAbs(player.length() - newLengthMs) <= 20, qPrintable(QString::number(player.length())));
    QCOMPARE(m_parts.slider("positionSlider")->maximum(), newLengthMs / 1000);
    // The slider shows where playback went on, not where it stood before.
    const int shownSecond = m_parts.slider("positionSlider")->value();
    QVERIFY2(shownSecond >= loopStartSecond(newLengthMs) && shownSecond <= newLengthMs / 1000, qPrintable(QString::number(shownSecond)));
    QCOMPARE(m_parts.find<QLabel>("positionCaption")->text(), QStringLiteral("%1 Sekunden").arg(shownSecond));
    const int loopStart = newLengthMs - 1000;
    QCOMPARE(recording.loop().loopStart(), loopStart);
    QCOMPARE(m_parts.statusPanels()->panelText(1), QStringLiteral("%1 Loop").arg(loopStart / 1000));
    QVERIFY2(m_parts.find<StretchView>("stretchView")->accessibleDescription().endsWith(formatLength(newLengthMs)),
             qPrintable(m_parts.find<StretchView>("stretchView")->accessibleDescription()));
    // Playing on, from the loop start, since where it played is gone.
    QCOMPARE(player.mode(), Player::Mode::Playing);
    QVERIFY2(player.position() >= loopStart && player.position() <= newLengthMs, qPrintable(QString::number(player.position())));
    // The sound as it is now is drawn.
    QTRY_COMPARE_WITH_TIMEOUT(recording.profile().state(), LoudnessProfile::State::Complete, 30000);
    QVERIFY(qAbs(recording.profile().analysedMs() - newLengthMs) <= 20);
    if (change == "overwritten")
        QCOMPARE(recording.profile().levelDb(100), LoudnessProfile::floorDb);
    // Said once: looking again finds nothing new.
    QSignalSpy looks(watch, &MediumWatch::looked);
    for (int look = 0; look < 2; ++look) {
        watch->look();
        QVERIFY(looks.wait(30000));
    }
    QCOMPARE(changes.count(), 1);
    verifyGoodFileStillPlays();
}

QTEST_MAIN(TestHostileMedia)
#include "test_hostile_media.moc"
