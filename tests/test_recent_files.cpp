// "Zuletzt geöffnet": order, duplicates, the limit, the menu's entries and "Liste leeren", kept from one
// start to the next.

#include "app/RecentFiles.h"
#include "app/Settings.h"

#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// Adds files to a RecentFiles list and checks the list, the menu built from it and the signals its
// entries send. Entries go from add and pair through Settings to a file in a temporary folder; a
// second Settings and RecentFiles pair on the same path stands for the next start. The menu also
// depends on the disk, since entries whose file is missing are marked and disabled. The macro lets
// a Kind be taken back out of the QVariant in which QSignalSpy keeps it.
Q_DECLARE_METATYPE(RecentFile::Kind)

class RecentFilesTest : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        // emplace destroys the folder of the test before, with its files and settings, so each
        // test starts with an empty list.
        m_dir.emplace();
        // These three names exist on disk; others used below, such as gone.mp3, are missing on
        // purpose.
        for (const char *name : {"interview.mp3", "interview.txt", "R&D.txt"}) {
            QFile file(m_dir->filePath(QString::fromUtf8(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
    }

    void mostRecentFirstEachOnce()
    {
        Settings settings(settingsPath());
        RecentFiles recent(settings);
        recent.add(file("interview.mp3"), RecentFile::Kind::Recording);
        recent.add(file("interview.txt"), RecentFile::Kind::Transcript);
        // The same file spelled with "/./": it has to be recognised, move to the front and keep
        // its clean path instead of becoming a third entry.
        recent.add(m_dir->path() + QStringLiteral("/./interview.mp3"), RecentFile::Kind::Recording);
        QCOMPARE(recent.files(), QList<RecentFile>({{file("interview.mp3"), RecentFile::Kind::Recording},
                                                    {file("interview.txt"), RecentFile::Kind::Transcript}}));
    }

    void keepsTheLastEight()
    {
        Settings settings(settingsPath());
        RecentFiles recent(settings);
        // Adds two more than fit. With a capacity of 8 the names run from 0 to 9, so 9 comes
        // first, 2 last, and 0 and 1 have dropped out. None of them exists on disk, which add
        // accepts.
        for (int i = 0; i < RecentFiles::capacity + 2; ++i)
            recent.add(file(QStringLiteral("%1.mp3").arg(i)), RecentFile::Kind::Recording);
        const QList<RecentFile> files = recent.files();
        QCOMPARE(files.size(), RecentFiles::capacity);
        QCOMPARE(files.first().path, file(QStringLiteral("%1.mp3").arg(RecentFiles::capacity + 1)));
        QCOMPARE(files.last().path, file(QStringLiteral("2.mp3")));
    }

    void keptForTheNextStart()
    {
        {
            // The inner scope ends the first Settings before the second opens the same file, as
            // closing and starting the program would.
            Settings settings(settingsPath());
            RecentFiles(settings).add(file("interview.txt"), RecentFile::Kind::Transcript);
        }
        Settings settings(settingsPath());
        QCOMPARE(RecentFiles(settings).files(),
                 QList<RecentFile>({{file("interview.txt"), RecentFile::Kind::Transcript}}));
    }

    void menuShowsTheEntries()
    {
        Settings settings(settingsPath());
        RecentFiles recent(settings);
        // The newest entry comes first, so adding gone.mp3 first makes it number 4.
        recent.add(file("gone.mp3"), RecentFile::Kind::Recording);
        recent.add(file("R&D.txt"), RecentFile::Kind::Transcript);
        recent.add(file("interview.txt"), RecentFile::Kind::Transcript);
        recent.add(file("interview.mp3"), RecentFile::Kind::Recording);
        QMenu menu;
        recent.attach(&menu);
        // Read straight after attach, so attach has to fill the menu at once and not wait until it
        // is opened.
        const QList<QAction *> actions = menu.actions();
        QCOMPARE(actions.size(), 6); // four files, a separator, "Liste leeren"
        QCOMPARE(actions[0]->text(), QStringLiteral("&1 interview.mp3"));
        QCOMPARE(actions[0]->toolTip(), QDir::toNativeSeparators(m_dir->path()));
        // The & of the file name is doubled, or the menu would take it for a key mark; the single
        // one belongs to the number.
        QCOMPARE(actions[2]->text(), QStringLiteral("&3 R&&D.txt"));
        QCOMPARE(actions[3]->text(), QStringLiteral("&4 gone.mp3 (nicht mehr vorhanden)"));
        QVERIFY(actions[0]->isEnabled());
        // A missing file stays in the list and can't be chosen.
        QVERIFY(!actions[3]->isEnabled());
        QVERIFY(actions[4]->isSeparator());
        QCOMPARE(actions[5]->text(), QStringLiteral("Liste leeren"));

        // A spy records from its creation on, so it has to exist before the trigger.
        QSignalSpy chosen(&recent, &RecentFiles::chosen);
        actions[1]->trigger();
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(chosen.first().at(0).toString(), file("interview.txt"));
        QCOMPARE(chosen.first().at(1).value<RecentFile::Kind>(), RecentFile::Kind::Transcript);

        actions[5]->trigger();
        QVERIFY(recent.files().isEmpty());
        // Builds the menu anew after the list was emptied; its last entry is disabled.
        recent.fill(&menu);
        QCOMPARE(menu.actions().size(), 2);
        QVERIFY(!menu.actions().last()->isEnabled());
    }

    void sameNameInTwoFoldersShowsTheFolders()
    {
        // Only the folder is made, not the file in it, so the newer entry shows its folder and the
        // note about the missing file together.
        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("zweites")));
        Settings settings(settingsPath());
        RecentFiles recent(settings);
        recent.add(file("interview.mp3"), RecentFile::Kind::Recording);
        recent.add(file("zweites/interview.mp3"), RecentFile::Kind::Recording);
        QMenu menu;
        recent.fill(&menu);
        QCOMPARE(menu.actions()[0]->text(), QStringLiteral("&1 interview.mp3 – zweites (nicht mehr vorhanden)"));
        // The temporary folder has a random name, so the expected text is put together from
        // dirName.
        QCOMPARE(menu.actions()[1]->text(), QStringLiteral("&2 interview.mp3 – ") + QDir(m_dir->path()).dirName());
    }

    void recordingAndTranscriptComeFirstAsOne()
    {
        {
            Settings settings(settingsPath());
            RecentFiles recent(settings);
            recent.add(file("interview.mp3"), RecentFile::Kind::Recording);
            recent.add(file("interview.txt"), RecentFile::Kind::Transcript);
            // Ties two files already in the list together; both also keep their single entries, as
            // the count below shows.
            recent.pair(file("interview.mp3"), file("interview.txt"));
            recent.add(file("R&D.txt"), RecentFile::Kind::Transcript);
            recent.add(file("interview.mp3"), RecentFile::Kind::Recording); // opened again: still its pair
        }
        Settings settings(settingsPath());
        RecentFiles recent(settings);
        QMenu menu;
        recent.fill(&menu);
        const QList<QAction *> actions = menu.actions();
        QCOMPARE(actions.size(), 7); // the pair, a separator, three files, a separator, "Liste leeren"
        QCOMPARE(actions[0]->text(), QStringLiteral("&1 interview.mp3 + interview.txt"));
        QVERIFY(actions[1]->isSeparator());
        // The numbers run on across the separator: the pair has 1, the single files 2 to 4.
        QCOMPARE(actions[2]->text(), QStringLiteral("&2 interview.mp3"));
        QCOMPARE(actions[4]->text(), QStringLiteral("&4 interview.txt"));
        QSignalSpy together(&recent, &RecentFiles::chosenTogether);
        actions[0]->trigger();
        QCOMPARE(together.size(), 1);
        // The signal carries the recording first and the transcript second.
        QCOMPARE(together.first(), QVariantList({file("interview.mp3"), file("interview.txt")}));

        // One missing half is enough to disable the pair, although the recording is still there;
        // fill looks at the disk again on each call.
        QVERIFY(QFile::remove(file("interview.txt")));
        recent.fill(&menu);
        QCOMPARE(menu.actions()[0]->text(), QStringLiteral("&1 interview.mp3 + interview.txt (nicht mehr vorhanden)"));
        QVERIFY(!menu.actions()[0]->isEnabled());
    }

private:
    // init makes no "config" folder, so keeping the list depends on that folder being created when
    // the settings are saved.
    QString settingsPath() const { return m_dir->filePath(QStringLiteral("config/hearback.conf")); }
    QString file(const QString &name) const { return m_dir->filePath(name); }
    QString file(const char *name) const { return file(QString::fromUtf8(name)); }

    // Optional, so that init can build a new folder in place for each test.
    std::optional<QTemporaryDir> m_dir;
};

QTEST_MAIN(RecentFilesTest)
#include "test_recent_files.moc"
