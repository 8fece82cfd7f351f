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

    std::optional<QString> choose(QWidget *parent);

    // A choice beside the file, a check box beneath the dialog's list (Qt's own dialog then, which has room
    // for it); what the user left it at when confirming is kept. None unless given a text.
    void setOption(const QString &text) { m_optionText = text; }
    bool isOptionOn() const { return m_optionOn; }
    void setOptionOn(bool on) { m_optionOn = on; }
    // Keeps the option as a dialog set up by prepare() was left, where the user confirmed it.
    void takeOption(const QFileDialog &dialog);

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
    void addOptionBox(QFileDialog &dialog) const;

    Kind m_kind;
    QString m_filter;
    QString m_defaultSuffix;
    QString m_proposedFolder;
    QString m_proposedFileName;
    QString m_optionText;
    bool m_optionOn = false;
};
