#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QFileDialog;
class QWidget;

// An open or save dialog configured with a filter list in the "Description|*.a;*.b|..." form.
// choose() shows it modally and returns the full path the user confirmed, or nothing when cancelled.
class FileChooser : public QObject {
    Q_OBJECT
public:
    enum class Kind { Open, Save };

    FileChooser(Kind kind, const QString &filter, const QString &defaultSuffix = QString(),
                QObject *parent = nullptr);

    std::optional<QString> choose(QWidget *parent) const;

    // Where the dialog opens from now on: a folder, and a file name to preselect there (may be empty).
    void propose(const QString &folder, const QString &fileName = QString());
    QString proposedFolder() const { return m_proposedFolder; }
    QString proposedFileName() const { return m_proposedFileName; }
    // Sets up a dialog as choose() shows it; tests look at one without showing it.
    void prepare(QFileDialog &dialog) const;
    // The path a dialog set up by prepare() ended with; nothing if it was cancelled.
    static std::optional<QString> chosenPath(const QFileDialog &dialog);

    // The Qt name filters for the filter list, in its order.
    QStringList nameFilters() const;
    // The patterns of each of them.
    QList<QStringList> filterPatterns() const;

    // Tests answer in place of the user: a path to confirm, or nothing to cancel.
    std::function<std::optional<QString>()> answer;

private:
    Kind m_kind;
    QString m_filter;
    QString m_defaultSuffix;
    QString m_proposedFolder;
    QString m_proposedFileName;
};
