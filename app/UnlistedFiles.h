#pragma once

#include <QStringList>
#include <QWidget>

#include <optional>

class QFileDialog;
class QLabel;
class QListWidget;
class QPushButton;

// Beneath the file dialog's list: the files of its folder that the list leaves out because their names are
// not UTF-8 (Qt drops such names from every listing). Picking one ends the dialog with that file's path,
// every byte kept. Hidden while the folder holds no such file.
class UnlistedFiles : public QWidget {
    Q_OBJECT
public:
    // Joins Qt's own dialog, one pattern list for each of its name filters ("*.wav", "*"); a dialog of the
    // desktop, which lists the folder itself, is left as it is (nothing is returned).
    static UnlistedFiles *attachTo(QFileDialog &dialog, const QList<QStringList> &patternsByFilter);

    // The file picked here, if the dialog ended that way.
    std::optional<QString> chosenPath() const { return m_chosenPath; }

private:
    UnlistedFiles(QFileDialog &dialog, const QList<QStringList> &patternsByFilter);

    void refresh();
    QStringList currentPatterns() const;
    void openSelected();

    QFileDialog &m_dialog;
    QList<QStringList> m_patternsByFilter;
    QString m_folder;
    QStringList m_names;
    QLabel *m_label;
    QListWidget *m_list;
    QPushButton *m_openButton;
    std::optional<QString> m_chosenPath;
};
