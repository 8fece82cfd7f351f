#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QWidget;

// An open or save dialog configured with a filter list in the "Description|*.a;*.b|..." form.
// Execute() shows it modally and returns whether the user confirmed; FileName then holds the full path.
class TFileDialog {
public:
    enum class Kind { Open, Save };

    TFileDialog(Kind kind, const QString &filter, const QString &defaultExt = QString());

    bool Execute(QWidget *parent);
    QString FileName;

    // The Qt name filters for the filter list, in its order.
    QStringList nameFilters() const;

    // Tests answer in place of the user: a path to confirm, or nothing to cancel.
    std::function<std::optional<QString>()> answer;

private:
    Kind m_kind;
    QString m_filter;
    QString m_defaultExt;
};
