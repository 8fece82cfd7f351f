// The settings file: first-start defaults, what is kept from one start to the next, the file's
// permissions, and files that cannot be used.

#include "app/Settings.h"
#include "core/LocalPath.h"

#include <QFile>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>

#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Serves as the other account, and as its group too. The system calls take bare numbers, so no
// account needs to be looked up.
constexpr uid_t nobody = 65534;

// Checks file access as another user for as long as it lives (this thread only; the file system's
// user id, nothing else).
class FileAccessAs {
public:
    // setfsuid() returns the former id, which is kept for the way back. When root changes to
    // another id this way, Linux also takes away its power to pass over file permissions, so a
    // read can really be refused.
    explicit FileAccessAs(uid_t user) : m_previous(uid_t(::setfsuid(user))) {}
    // A copy would switch the id back when it ended, while the first object still counted on it.
    FileAccessAs(const FileAccessAs &) = delete;
    FileAccessAs &operator=(const FileAccessAs &) = delete;
    ~FileAccessAs() { ::setfsuid(m_previous); }

private:
    uid_t m_previous;
};

} // namespace

// Each test works on one settings file in a folder of its own. The usual course is to prepare the
// file, change values through one Settings object, have them written by sync() or by its end, and
// read them with a second object, so that a value merely held in memory cannot pass for a stored
// one.
class SettingsTest : public QObject {
    Q_OBJECT
private slots:
    // Replaces the folder before each test function and each data row, which deletes the former
    // one with its contents. The subfolder in the path does not exist yet; a test that needs it
    // makes it.
    void init()
    {
        m_dir.emplace();
        m_path = m_dir->filePath(QStringLiteral("hearback/hearback.conf"));
    }

    void fileIsInTheUsersConfigFolder_data()
    {
        QTest::addColumn<QString>("configHome"); // "<dir>" for the test's folder
        QTest::addColumn<bool>("inConfigHome");
        QTest::addRow("absolute") << "<dir>" << true;
        // The base-directory rules: a relative path is ignored, as it would depend on the working folder.
        QTest::addRow("relative") << "einstellungen" << false;
        QTest::addRow("empty") << "" << false;
    }

    void fileIsInTheUsersConfigFolder()
    {
        QFETCH(QString, configHome);
        QFETCH(bool, inConfigHome);
        // A null array means the variable was not set, an empty one that it was set to nothing.
        // The two are put back differently below.
        const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome == u"<dir>" ? m_dir->path() : configHome));
        // The variable is restored right after this call and before the comparison, because a
        // failing QCOMPARE leaves the function at once and would pass the changed environment on
        // to later tests.
        const QString path = Settings::defaultPath();
        if (saved.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", saved);
        QCOMPARE(path, inConfigHome ? m_path : QDir::homePath() + QStringLiteral("/.config/hearback/hearback.conf"));
    }

    void firstStartHasTheDefaults()
    {
        const Settings settings(m_path);
        QCOMPARE(settings.tempoPercent(), 100);
        QCOMPARE(settings.isOn(Settings::Option::AlignToPauses), false);
        QCOMPARE(settings.isOn(Settings::Option::FollowPlayback), false);
        QCOMPARE(settings.isOn(Settings::Option::GrowWithWindow), false);
        QCOMPARE(settings.isOn(Settings::Option::MarkEveryParagraph), false);
        QCOMPARE(settings.isOn(Settings::Option::SpellChecking), true);
        QCOMPARE(settings.resumeBackSeconds(), 0);
        QVERIFY(settings.speakers().isEmpty());
        QVERIFY(!settings.grownWindowSize().isValid());
        QVERIFY(settings.lastFolder(QStringLiteral("recordingChooser")).isEmpty());
        QVERIFY(settings.recentFiles().isEmpty());
        // True for an empty optional only, so an unknown recording is told apart from one whose
        // loop starts at 0.
        QVERIFY(!settings.loopStart(QStringLiteral("/home/a/interview.mp3")));
        QVERIFY(!QFile::exists(m_path)); // nothing is written before something changes
    }

    void valuesAreKeptForTheNextStart()
    {
        const QList<RecentFile> recent{{QStringLiteral("/a/b.txt"), RecentFile::Kind::Transcript},
                                       {QStringLiteral("/a/b.mp3"), RecentFile::Kind::Recording}};
        {
            // The block ends this object without a sync(), so its destructor has to do the
            // writing.
            Settings settings(m_path);
            settings.setTempoPercent(75);
            settings.setOn(Settings::Option::FollowPlayback, true);
            settings.setOn(Settings::Option::SpellChecking, false);
            settings.setResumeBackSeconds(3);
            // A name beyond ASCII and Latin-1 shows that the text survives being written and read.
            settings.setSpeakers({QStringLiteral("I"), QStringLiteral("B1"), QStringLiteral("Ağrı")});
            settings.setGrownWindowSize(QSize(1200, 900));
            settings.setLastFolder(QStringLiteral("transcriptSaveChooser"), QStringLiteral("/home/a/Texte"));
            settings.setRecentFiles(recent);
            // Brackets, an equals sign and a slash have a meaning in INI files or in settings
            // keys, so such a path comes back whole only if it is stored with care.
            settings.setLoopStart(QStringLiteral("/home/a/Łódź [1]/interview=1.mp3"), 754000);
        } // written when it goes, before its timer ran
        // Looks at the file itself, so the key's spelling and the time of writing are checked
        // apart from reading it back.
        QVERIFY(fileText().contains("tempoPercent=75"));
        const Settings settings(m_path);
        QCOMPARE(settings.tempoPercent(), 75);
        QCOMPARE(settings.isOn(Settings::Option::FollowPlayback), true);
        QCOMPARE(settings.isOn(Settings::Option::SpellChecking), false);
        // An option that was not touched keeps its default even though a file now exists.
        QCOMPARE(settings.isOn(Settings::Option::AlignToPauses), false);
        QCOMPARE(settings.resumeBackSeconds(), 3);
        QCOMPARE(settings.speakers(), QStringList({"I", "B1", "Ağrı"}));
        QCOMPARE(settings.grownWindowSize(), QSize(1200, 900));
        QCOMPARE(settings.lastFolder(QStringLiteral("transcriptSaveChooser")), QStringLiteral("/home/a/Texte"));
        QCOMPARE(settings.recentFiles(), recent);
        QCOMPARE(settings.loopStart(QStringLiteral("/home/a/Łódź [1]/interview=1.mp3")), 754000);
    }

    // The INI file is UTF-8 text: a name with other bytes would come back as another file's name.
    void namesThatAreNotUtf8AreNotKept()
    {
        // The bytes FF and FE occur in no valid UTF-8 text, so this name cannot be written as
        // such.
        const QString notUtf8 = decodeLocalPath("/a/bad\xff\xfename.mp3");
        const RecentFile kept{QStringLiteral("/a/b.mp3"), RecentFile::Kind::Recording};
        {
            Settings settings(m_path);
            // The unusable name comes first, so the test also shows that leaving it out does not
            // cost the entry after it.
            settings.setRecentFiles({{notUtf8, RecentFile::Kind::Recording}, kept});
            settings.setLoopStart(notUtf8, 5000);
        }
        const Settings settings(m_path);
        QCOMPARE(settings.recentFiles(), QList<RecentFile>{kept});
        QCOMPARE(settings.loopStart(notUtf8), std::nullopt);
        // Covers both places the name was given to, the recent files and the loop starts.
        QVERIFY(!fileText().contains("bad"));
    }

    void valuesOutOfRangeCountAsDefaults_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<int>("tempo");
        QTest::addColumn<int>("resumeBack");
        QTest::addColumn<int>("segmentPasses");
        QTest::addRow("in range") << QByteArray("[playback]\ntempoPercent=150\n[options]\nresumeBackSeconds=5\nsegmentPasses=3\n")
                                  << 150 << 5 << 3;
        // Each value falls back by itself: 10 to 100 percent, -4 to 0 seconds and 0 to 2 passes.
        // With the rows around it, 3 passes are accepted while 0 and 4 are not.
        QTest::addRow("too slow, negative")
            << QByteArray("[playback]\ntempoPercent=10\n[options]\nresumeBackSeconds=-4\nsegmentPasses=0\n") << 100 << 0 << 2;
        // A failed conversion to a number gives 0 in Qt, which is also the default for the
        // seconds. The tempo and the passes are what show that the default was really taken.
        QTest::addRow("not numbers")
            << QByteArray("[playback]\ntempoPercent=schnell\n[options]\nresumeBackSeconds=x\nsegmentPasses=oft\n") << 100 << 0 << 2;
        // The other two keys are missing here and count as their defaults too.
        QTest::addRow("too many passes") << QByteArray("[options]\nsegmentPasses=4\n") << 100 << 0 << 2;
    }

    void valuesOutOfRangeCountAsDefaults()
    {
        QFETCH(QByteArray, ini);
        QFETCH(int, tempo);
        QFETCH(int, resumeBack);
        QFETCH(int, segmentPasses);
        writeFile(ini);
        const Settings settings(m_path);
        QCOMPARE(settings.tempoPercent(), tempo);
        QCOMPARE(settings.resumeBackSeconds(), resumeBack);
        QCOMPARE(settings.segmentPasses(), segmentPasses);
    }

    void fileIsTheUsersAlone()
    {
        writeFile("[playback]\ntempoPercent=90\n");
        // Starts from a file that others may read, so the mode checked below must come from the
        // write.
        QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        Settings settings(m_path);
        settings.setTempoPercent(110);
        // Writes at once instead of waiting for the delayed write.
        settings.sync();
        QCOMPARE(modeOf(m_path), 0600);
        QCOMPARE(Settings(m_path).tempoPercent(), 110);
    }

    void newFileIsTheUsersAlone()
    {
        Settings settings(m_path);
        settings.setTempoPercent(110);
        settings.sync();
        QCOMPARE(modeOf(m_path), 0600);
        // The folder did not exist before, so its mode is the one given when Settings made it.
        QCOMPARE(modeOf(QFileInfo(m_path).absolutePath()), 0700);
    }

    void unusableFileIsIgnoredWithOneWarning_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addRow("garbage bytes") << "garbage";
        QTest::addRow("not valid UTF-8") << "latin1";
        QTest::addRow("no read permission") << "unreadable";
        QTest::addRow("a folder in its place") << "folder";
        // Not read at all, however long parsing it would take.
        QTest::addRow("90 MB") << "large";
    }

    void unusableFileIsIgnoredWithOneWarning()
    {
        QFETCH(QString, damage);
        // Holds another user's id in the unreadable case run as root, and is empty otherwise. As a
        // local object it also switches back when a failed check leaves the function early.
        std::optional<FileAccessAs> otherUser;
        if (damage == QLatin1String("garbage")) {
            // The damage follows a valid tempo of 70. Getting 100 later shows that the file is
            // dropped as a whole and not read up to the first bad byte.
            QByteArray bytes("[playback]\ntempoPercent=70\n");
            // 37 is odd, so the steps run through all 256 byte values before repeating: 11, 48, 85
            // and so on. The 512 rounds give each value twice.
            for (int i = 0; i < 512; ++i)
                bytes.append(char((i * 37 + 11) % 256));
            writeFile(bytes);
        } else if (damage == QLatin1String("latin1")) {
            // FC is a letter in Latin-1, but no UTF-8 sequence can begin with it.
            writeFile("[playback]\ntempoPercent=70\n[transcript]\nspeakers=M\xfc\x6c\x6c\x65r\n");
        } else if (damage == QLatin1String("unreadable")) {
            writeFile("[playback]\ntempoPercent=70\n");
            QFile::setPermissions(m_path, QFile::WriteOwner);
            if (::geteuid() == 0) {
                // Root reads any file: the file is read as another user, who may use the folders.
                const QFile::Permissions everybody = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                    | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
                // Both folders must let the other user in, or the failure would come from the path
                // and not from the file's own mode. It has to happen before the switch, while this
                // process may still change them.
                for (const QString &folder : {m_dir->path(), QFileInfo(m_path).absolutePath()})
                    QVERIFY(QFile::setPermissions(folder, everybody));
                otherUser.emplace(nobody);
            }
        } else if (damage == QLatin1String("large")) {
            writeFile("[playback]\ntempoPercent=70\n");
            QVERIFY(QFile::resize(m_path, qint64(90) * 1000 * 1000));
        } else {
            // The case left over is the folder: the path meant for the file is made as a
            // directory.
            QVERIFY(QDir().mkpath(m_path));
        }
        // Must stand before the object is made, so that a warning from the constructor is caught.
        // It takes up one matching message, and the test fails if none comes.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Hearback: Einstellungen")));
        {
            Settings settings(m_path);
            QCOMPARE(settings.tempoPercent(), 100);
            QVERIFY(settings.speakers().isEmpty());
            // Using and writing it goes on without another warning; a second one would fail the test.
            settings.setTempoPercent(80);
            QCOMPARE(settings.tempoPercent(), 80);
            settings.sync();
        }
        // Back to the test's own user before the check below and before the temporary folder is
        // cleared away.
        otherUser.reset();
        QVERIFY(QFileInfo(m_path).isDir() == (damage == QLatin1String("folder")));
    }

    void writesOnlyTheUsersOwnFile_data()
    {
        QTest::addColumn<QString>("found");
        QTest::addRow("a link to another account's file") << "foreign link";
        // A link is refused even when its target belongs to the user, and this row can run without
        // root.
        QTest::addRow("a link to a file of the user's own") << "own link";
        QTest::addRow("another account's file") << "foreign file";
    }

    // What another account put in the file's place is neither followed nor taken over: the settings are
    // not kept, and problem() says why.
    void writesOnlyTheUsersOwnFile()
    {
        QFETCH(QString, found);
        // Giving a file to another account needs root, so these rows are skipped for other users,
        // not failed.
        if (found.startsWith(u"foreign") && ::geteuid() != 0)
            QSKIP("needs a file of another account (root)");
        const QString other = m_dir->filePath(QStringLiteral("fremd.conf"));
        const QByteArray otherBytes("[playback]\ntempoPercent=70\n");
        QVERIFY(QDir().mkpath(QFileInfo(m_path).absolutePath()));
        // The file that must stay as it is: the settings path itself in the last case, the link's
        // target in the other two.
        const QString target = found == u"foreign file" ? m_path : other;
        {
            QFile file(target);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(otherBytes) == otherBytes.size());
        }
        // Others may read it, so the default tempo found below comes from Settings declining the
        // file and not from the system refusing it.
        QVERIFY(QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
        if (found.startsWith(u"foreign"))
            QCOMPARE(::chown(QFile::encodeName(target).constData(), nobody, nobody), 0);
        if (found.endsWith(u"link"))
            QVERIFY(QFile::link(other, m_path));

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Hearback: Einstellungen")));
        Settings settings(m_path);
        QCOMPARE(settings.tempoPercent(), 100); // not read either
        settings.setTempoPercent(120);
        settings.sync();
        QVERIFY2(settings.problem().contains(m_path), qPrintable(settings.problem()));
        QVERIFY2(settings.problem().contains(QStringLiteral("gespeichert")), qPrintable(settings.problem()));
        // A link must still be a link: replacing it with a new file would leave the target whole
        // and yet pass the checks that follow.
        QCOMPARE(QFileInfo(m_path).isSymLink(), found.endsWith(u"link"));
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(target).constData(), &info), 0);
        // Mode, owner and bytes are compared one by one, since a file could be taken over without
        // its contents changing.
        QCOMPARE(int(info.st_mode & 07777), 0644);
        QCOMPARE(info.st_uid, found.startsWith(u"foreign") ? nobody : ::geteuid());
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), otherBytes);
    }

    void everyWriteLeavesTheFileTheUsersAlone_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addRow("valid") << QByteArray("[playback]\ntempoPercent=90\n");
        // The literal macro keeps the zero byte and what follows it. A QByteArray made from a
        // plain C string would end there.
        QTest::addRow("damaged") << QByteArrayLiteral("[playback]\ntempoPercent=\xFF\0\x01");
        QTest::addRow("no INI") << QByteArray("[playback\ntempo\n[[[=\n");
        QTest::addRow("empty") << QByteArray();
    }

    // The file may have been 0644 from an earlier version or an editor: after any write it is 0600.
    void everyWriteLeavesTheFileTheUsersAlone()
    {
        QFETCH(QByteArray, before);
        writeFile(before);
        QVERIFY(QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
        // Only the two damaged rows are to warn. The expectation is not set for the others,
        // because an expected message that does not come fails the test.
        if (!before.isEmpty() && !before.endsWith("=90\n"))
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Hearback: Einstellungen")));
        Settings settings(m_path);
        settings.setRecentFiles({{QStringLiteral("/aufnahmen/interview.mp3"), RecentFile::Kind::Recording}});
        settings.sync();
        // A damaged file in the right place is no lasting problem: it is replaced, so nothing is
        // left to tell the user.
        QCOMPARE(settings.problem(), QString());
        QCOMPARE(modeOf(m_path), 0600);
        QCOMPARE(Settings(m_path).recentFiles().size(), 1);
    }

    // A write that fails is said, and the next change writes everything that waits.
    void failedWriteIsSaidAndTriedAgain()
    {
        // With a plain file of that name in the way, the folder cannot be made, and this holds for
        // root as well, whom permissions would not stop.
        QFile blocker(QFileInfo(m_path).absolutePath()); // a file where the folder would go
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Hearback: Einstellungen können nicht")));
        Settings settings(m_path);
        // Connected before the change, so the failed write has to account for the one signal
        // counted below.
        QSignalSpy problems(&settings, &Settings::problemChanged);
        settings.setTempoPercent(130);
        settings.sync();
        QCOMPARE(problems.count(), 1);
        QVERIFY2(settings.problem().contains(m_path), qPrintable(settings.problem()));

        QVERIFY(blocker.remove());
        // Only this option is changed now. That the tempo of 130 also reaches the file shows that
        // the failed change was still waiting.
        settings.setOn(Settings::Option::FollowPlayback, true); // written a moment later
        // Returns at the next problemChanged, which here tells that the problem is over. Waiting
        // also runs the event loop that the delayed write needs.
        QVERIFY(problems.wait(30000));
        QCOMPARE(settings.problem(), QString());
        const Settings again(m_path);
        QCOMPARE(again.tempoPercent(), 130);
        QVERIFY(again.isOn(Settings::Option::FollowPlayback));
        QCOMPARE(modeOf(m_path), 0600);
    }

    // Two running programs: a write of one keeps what the other wrote meanwhile.
    void changesOfAnotherProgramAreKept()
    {
        Settings first(m_path);
        // Opened before the first one writes, so this object knows nothing of the tempo of 120.
        Settings second(m_path);
        first.setTempoPercent(120);
        first.sync();
        second.setOn(Settings::Option::FollowPlayback, true);
        QCoreApplication::processEvents(); // where QSettings would write its own copy at once
        // Writing everything this object holds would put the tempo back to its default. Just its
        // own change may go into the file.
        second.sync();
        // The same the other way round: the first object has not seen the option that the second
        // one switched on.
        first.setResumeBackSeconds(3);
        first.sync();
        const Settings again(m_path);
        QCOMPARE(again.tempoPercent(), 120);
        QVERIFY(again.isOn(Settings::Option::FollowPlayback));
        QCOMPARE(again.resumeBackSeconds(), 3);
    }

    void mostRecentRecordingsKeepTheirLoopStart()
    {
        Settings settings(m_path);
        const auto recording = [](int i) { return QStringLiteral("/aufnahmen/%1.mp3").arg(i); };
        // Stores five more than are remembered, numbered from 0. That pushes out 0 to 4, and 5 is
        // now the oldest one left.
        for (int i = 0; i < Settings::rememberedRecordings + 5; ++i)
            settings.setLoopStart(recording(i), i * 1000);
        // Used again, the first one becomes the most recent.
        settings.setLoopStart(recording(5), 42);
        // One more recording drops the oldest again. As 5 was just used, that is now 6.
        settings.setLoopStart(recording(Settings::rememberedRecordings + 5), 7);
        settings.sync();

        const Settings again(m_path);
        QCOMPARE(again.loopStart(recording(5)), 42);
        QCOMPARE(again.loopStart(recording(Settings::rememberedRecordings + 5)), 7);
        // The last one from the loop is still there with its own time, so neither of the later
        // calls disturbed it.
        QCOMPARE(again.loopStart(recording(Settings::rememberedRecordings + 4)),
                 (Settings::rememberedRecordings + 4) * 1000);
        QVERIFY(!again.loopStart(recording(6)));
        QVERIFY(!again.loopStart(recording(0)));
    }

    void changesAreWrittenAMomentLater()
    {
        Settings settings(m_path);
        settings.setOn(Settings::Option::GrowWithWindow, true);
        // The event loop has not run since the change, so no timer can have fired. The file does
        // not exist yet, which fileText() gives as empty.
        QVERIFY(!fileText().contains("growWithWindow"));
        // Keeps handling events while it looks again and again, so the timer can fire, and goes on
        // as soon as the text is there.
        QTRY_VERIFY_WITH_TIMEOUT(fileText().contains("growWithWindow=true"), 30000);
    }

private:
    // Gives the permission bits without the file type, or -1 when the path cannot be examined,
    // which equals no expected mode. stat() follows links, so for a link it is the target's mode.
    static int modeOf(const QString &path)
    {
        struct stat status {};
        return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? int(status.st_mode & 07777) : -1;
    }

    // A file that is missing or cannot be opened reads as empty, so a test may ask before anything
    // was written.
    QByteArray fileText() const
    {
        QFile file(m_path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Makes the folder and replaces the file's contents. A QVERIFY that fails in here leaves this
    // helper only: the test is marked as failed but its remaining lines still run.
    void writeFile(const QByteArray &bytes)
    {
        QVERIFY(QDir().mkpath(QFileInfo(m_path).absolutePath()));
        QFile file(m_path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // An optional, so that init() can make a new folder in place of the old one for each test.
    std::optional<QTemporaryDir> m_dir;
    QString m_path;
};

// No display is needed, but the application object is: the delayed write depends on its event
// loop.
QTEST_GUILESS_MAIN(SettingsTest)
#include "test_settings.moc"
