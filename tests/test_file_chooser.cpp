// The file dialog opens where the chooser proposes: in the folder, with the file name filled in, so that
// Enter saves there.

#include "app/FileChooser.h"
#include "core/LocalPath.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Runs a FileChooser against real QFileDialog objects and checks what the dialog shows and what
// comes back from it. A test sets the chooser up first (proposal, option), then calls prepare() on
// the dialog, and finds the added widgets by their object names. After the dialog has ended, the
// result is read from that same dialog, through chosenPath() or takeOption(). Folders holding file
// names with raw bytes are built beforehand with POSIX calls, because such names don't survive a
// round trip through QString.
const QString recordingFilter = QStringLiteral("Audiodateien (*.wav, *.mp3)|*.wav;*.mp3|Alle Dateien (*.*)|*");

// Files with names that are not UTF-8, which Qt can neither list nor remove with their folder.
class FolderOfOddNames {
public:
    // Appends the raw bytes of each name to the encoded folder path and hands that to POSIX calls,
    // so a byte such as 0xff reaches the disk unchanged.
    explicit FolderOfOddNames(const QList<QByteArray> &names, bool asFolders = false)
    {
        for (const QByteArray &name : names) {
            const QByteArray path = QFile::encodeName(m_dir.path()) + '/' + name;
            // Only the directory entry matters to the tests: a file is created empty and its
            // descriptor closed at once.
            if (asFolders)
                ::mkdir(path.constData(), 0700);
            else
                ::close(::open(path.constData(), O_CREAT | O_WRONLY, 0600));
            m_paths << path;
        }
    }
    // This body runs before the members are destroyed, so the entries are gone by the time m_dir
    // removes its folder. A folder with entries left in it would stay behind.
    ~FolderOfOddNames()
    {
        for (const QByteArray &path : m_paths) {
            // unlink() fails on a folder, and then rmdir() takes it, so the class needn't remember
            // which of the two it created.
            if (::unlink(path.constData()) != 0)
                ::rmdir(path.constData());
        }
    }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    // Full paths as bytes. Kept as QString, an undecodable byte would become U+FFFD and the path
    // would no longer lead to the file.
    QList<QByteArray> m_paths;
};

// Gives the rows in list order. A missing list widget gives the same empty result as an empty one,
// so tests that care about the difference look at the widget itself.
QStringList shownNames(const QFileDialog &dialog)
{
    QStringList names;
    const auto *list = dialog.findChild<QListWidget *>(QStringLiteral("unlistedFileList"));
    for (int row = 0; list && row < list->count(); ++row)
        names << list->item(row)->text();
    return names;
}

// isHidden() tells whether this widget itself was hidden. isVisible() would be false for as long
// as the dialog isn't open, and several tests never open it.
bool unlistedShown(const QFileDialog &dialog)
{
    const auto *unlisted = dialog.findChild<QWidget *>(QStringLiteral("unlistedFiles"));
    return unlisted && !unlisted->isHidden();
}

} // namespace

// Qt Test runs a slot once for each row that the slot of the same name ending in _data supplies.
// The rows fill the columns in the order they were added, and QFETCH reads them by name.
class FileChooserTest : public QObject {
    Q_OBJECT
private slots:
    void proposalReachesTheDialog_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("selected");
        QTest::addRow("folder and name") << "Gespräch 1.txt" << "Gespräch 1.txt";
        QTest::addRow("folder only") << "" << "";
    }

    void proposalReachesTheDialog()
    {
        QFETCH(QString, fileName);
        QFETCH(QString, selected);
        QTemporaryDir dir;
        FileChooser chooser(FileChooser::Kind::Save, QStringLiteral("Textdatei (txt)|*.txt"), QStringLiteral("txt"));
        chooser.propose(dir.path(), fileName);
        QFileDialog dialog;
        chooser.prepare(dialog);
        QCOMPARE(dialog.directory().absolutePath(), QDir(dir.path()).absolutePath());
        const QStringList files = dialog.selectedFiles();
        // Without a proposed name the dialog may report nothing or the folder itself; both mean
        // that no file name was filled in.
        if (selected.isEmpty())
            QVERIFY(files.isEmpty() || QFileInfo(files.constFirst()).isDir());
        else
            QCOMPARE(files, QStringList(QDir(dir.path()).filePath(selected)));
    }

    // The root folder serves as a known starting point: a prepare() that set a folder without a
    // proposal would move the dialog away from it.
    void withoutAProposalTheDialogStaysWhereItWas()
    {
        FileChooser chooser(FileChooser::Kind::Open, QStringLiteral("Textdateien (txt)|*.txt"));
        QFileDialog dialog(nullptr, QString(), QDir::rootPath());
        chooser.prepare(dialog);
        QCOMPARE(dialog.directory().absolutePath(), QDir::rootPath());
    }

    // Qt's dialog drops names that are not UTF-8 from its list; they are offered beneath it, by the filter.
    void namesThatAreNotUtf8AreOfferedBeneathTheList_data()
    {
        // "filter" is an index into the parts of recordingFilter: 0 for the audio patterns, 1 for
        // all files. "shown" is what the list beneath must hold, in order.
        QTest::addColumn<QList<QByteArray>>("files");
        QTest::addColumn<bool>("asFolders");
        QTest::addColumn<int>("filter");
        QTest::addColumn<QStringList>("shown");
        // A hex escape runs on until a character that is no hex digit, so the letter after it
        // matters: in "\xfename" the n ends the escape. Three of the four names are invalid UTF-8;
        // "normal.wav" is the one that Qt lists itself.
        const QList<QByteArray> mixed{"bad\xff\xfename.wav", "normal.wav", "Notiz\xfc.txt", "M\xfcller.MP3"};
        const QString fffd(QChar::ReplacementCharacter);
        // "M\xfcller.MP3" passes the pattern *.mp3, so the filter ignores case, while the .txt
        // file falls out. Each undecodable byte shows as one U+FFFD, hence two of them after
        // "bad". Capitals sort before small letters, which puts "M" ahead of "bad".
        QTest::addRow("audio filter") << mixed << false << 0
                                      << QStringList{"M" + fffd + "ller.MP3", "bad" + fffd + fffd + "name.wav"};
        QTest::addRow("all files") << mixed << false << 1
                                   << QStringList{"M" + fffd + "ller.MP3", "Notiz" + fffd + ".txt",
                                                  "bad" + fffd + fffd + "name.wav"};
        // An umlaut encoded as valid UTF-8 is no reason to offer a file here, since Qt's own list
        // can show it.
        QTest::addRow("only UTF-8 names") << QList<QByteArray>{"normal.wav", "Müller.wav"} << false << 1
                                          << QStringList{};
        QTest::addRow("a folder, not a file") << QList<QByteArray>{"Ordner\xff.wav"} << true << 1 << QStringList{};
    }

    void namesThatAreNotUtf8AreOfferedBeneathTheList()
    {
        QFETCH(QList<QByteArray>, files);
        QFETCH(bool, asFolders);
        QFETCH(int, filter);
        QFETCH(QStringList, shown);
        FolderOfOddNames folder(files, asFolders);
        FileChooser chooser(FileChooser::Kind::Open, recordingFilter);
        chooser.propose(folder.path());
        QFileDialog dialog;
        // Set before prepare(), because the combo box looked up below belongs to Qt's own widget
        // dialog and not to a native one.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        chooser.prepare(dialog);
        // As the user picks a filter.
        auto *types = dialog.findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
        QVERIFY(types);
        // One key press per index step, so filter 0 leaves the box alone. Keys make the box emit
        // activated() as a user's choice does; setCurrentIndex() would not.
        for (int i = 0; i < filter; ++i)
            QTest::keyClick(types, Qt::Key_Down);
        QCOMPARE(types->currentIndex(), filter);
        QCOMPARE(shownNames(dialog), shown);
        QCOMPARE(unlistedShown(dialog), !shown.isEmpty());
    }

    // Follows one file from the list to the returned path: the dialog starts in a folder without
    // odd names, moves to one that has one, and ends by the extra button.
    void anOfferedFileEndsTheDialogWithItsBytes()
    {
        FolderOfOddNames odd({"bad\xff\xfename.wav"});
        FolderOfOddNames plain({"normal.wav"});
        FileChooser chooser(FileChooser::Kind::Open, recordingFilter);
        chooser.propose(plain.path());
        QFileDialog dialog;
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        chooser.prepare(dialog);
        QVERIFY(!unlistedShown(dialog));

        // Going to another folder lists its names afresh.
        dialog.setDirectory(odd.path());
        QCOMPARE(shownNames(dialog).size(), 1);
        // The button works only with a row selected, so it must change from disabled to enabled
        // when the row is set.
        auto *open = dialog.findChild<QPushButton *>(QStringLiteral("openUnlistedFile"));
        QVERIFY(!open->isEnabled());
        dialog.findChild<QListWidget *>(QStringLiteral("unlistedFileList"))->setCurrentRow(0);
        QVERIFY(open->isEnabled());
        // open() returns at once, unlike exec(), so the test can press the button itself and read
        // the result afterwards.
        dialog.open();
        open->click();

        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        const std::optional<QString> chosen = FileChooser::chosenPath(dialog);
        QVERIFY(chosen);
        // Compares bytes rather than strings: 0xff and 0xfe would both look like U+FFFD in a
        // plainly decoded name, and a path that had lost them would still look right on screen.
        QCOMPARE(encodeLocalPath(*chosen), QFile::encodeName(odd.path()) + "/bad\xff\xfename.wav");
        QVERIFY(LocalFileInfo(*chosen).isFile());
    }

    // "before" is the chooser's state ahead of prepare(), "ticked" what the user leaves in the
    // box, and "after" what the chooser must hold once takeOption() has run.
    void anOptionIsACheckBoxBeneathTheList_data()
    {
        QTest::addColumn<bool>("before");
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<bool>("confirmed");
        QTest::addColumn<bool>("after");
        QTest::addRow("ticked and confirmed") << false << true << true << true;
        QTest::addRow("unticked and confirmed") << true << false << true << false;
        QTest::addRow("ticked, then cancelled: as it was") << false << true << false << false;
    }

    void anOptionIsACheckBoxBeneathTheList()
    {
        QFETCH(bool, before);
        QFETCH(bool, ticked);
        QFETCH(bool, confirmed);
        QFETCH(bool, after);
        FileChooser chooser(FileChooser::Kind::Open, recordingFilter);
        chooser.setOption(QStringLiteral("Mit allem"));
        chooser.setOptionOn(before);
        QFileDialog dialog;
        // The option must be set by now, since prepare() builds the check box from it. The test
        // doesn't turn the native dialog off itself, so the check further down shows that
        // prepare() did.
        chooser.prepare(dialog);
        auto *box = dialog.findChild<QCheckBox *>(QStringLiteral("chooserOption"));
        QVERIFY(box);
        QCOMPARE(box->text(), QStringLiteral("Mit allem"));
        QCOMPARE(box->isChecked(), before);
        QVERIFY(dialog.testOption(QFileDialog::DontUseNativeDialog)); // the desktop's dialog has no room for it
        box->setChecked(ticked);
        // Stands in for closing the dialog: takeOption() takes the box's state over on Accepted
        // and keeps the old one on Rejected.
        dialog.setResult(confirmed ? QDialog::Accepted : QDialog::Rejected);
        chooser.takeOption(dialog);
        QCOMPARE(chooser.isOptionOn(), after);
    }

    void withoutAnOptionNoCheckBox()
    {
        FileChooser chooser(FileChooser::Kind::Open, recordingFilter);
        QFileDialog dialog;
        // With Qt's own dialog in use, a missing check box can't be put down to a native dialog
        // having no place for it.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        chooser.prepare(dialog);
        QVERIFY(!dialog.findChild<QCheckBox *>(QStringLiteral("chooserOption")));
    }

    void aSaveDialogOffersNothing()
    {
        FolderOfOddNames folder({"bad\xff.txt"});
        FileChooser chooser(FileChooser::Kind::Save, QStringLiteral("Textdatei (txt)|*.txt"), QStringLiteral("txt"));
        chooser.propose(folder.path());
        QFileDialog dialog;
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        chooser.prepare(dialog);
        // Looks for the widget itself, since unlistedShown() would also be false for one that
        // exists but is hidden.
        QVERIFY(!dialog.findChild<QWidget *>(QStringLiteral("unlistedFiles")));
    }
};

QTEST_MAIN(FileChooserTest)
#include "test_file_chooser.moc"
