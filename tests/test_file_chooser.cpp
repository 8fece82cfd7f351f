// The file dialog opens where the chooser proposes: in the folder, with the file name filled in, so that
// Enter saves there.

#include "app/FileChooser.h"

#include <QApplication>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>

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
        if (selected.isEmpty())
            QVERIFY(files.isEmpty() || QFileInfo(files.constFirst()).isDir());
        else
            QCOMPARE(files, QStringList(QDir(dir.path()).filePath(selected)));
    }

    void withoutAProposalTheDialogStaysWhereItWas()
    {
        FileChooser chooser(FileChooser::Kind::Open, QStringLiteral("Textdateien (txt)|*.txt"));
        QFileDialog dialog(nullptr, QString(), QDir::rootPath());
        chooser.prepare(dialog);
        QCOMPARE(dialog.directory().absolutePath(), QDir::rootPath());
    }
};

QTEST_MAIN(FileChooserTest)
#include "test_file_chooser.moc"
