#include "app/FileChooser.h"

#include <QFileDialog>
#include <QFileInfo>

FileChooser::FileChooser(Kind kind, const QString &filter, const QString &defaultSuffix, QObject *parent)
    : QObject(parent), m_kind(kind), m_filter(filter), m_defaultSuffix(defaultSuffix)
{
}

QStringList FileChooser::nameFilters() const
{
    // "Audiodateien (*.wav, *.mp3)|*.wav;*.mp3" becomes "Audiodateien (*.wav, *.mp3) (*.wav *.WAV *.mp3 *.MP3)";
    // the dialog shows the description only. Upper-case names match too, as recorders often write them.
    QStringList filters;
    const QStringList parts = m_filter.split(QLatin1Char('|'));
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (const QString &pattern : parts.at(i + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            patterns << pattern;
            if (pattern.toUpper() != pattern)
                patterns << pattern.toUpper();
        }
        filters << parts.at(i) + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return filters;
}

void FileChooser::propose(const QString &folder, const QString &fileName)
{
    m_proposedFolder = folder;
    m_proposedFileName = fileName;
}

void FileChooser::prepare(QFileDialog &dialog) const
{
    QFileDialog::Options options = QFileDialog::HideNameFilterDetails;
    if (m_kind == Kind::Save)
        options |= QFileDialog::DontConfirmOverwrite; // the window asks itself, saying what the file is
    dialog.setOptions(options);
    dialog.setNameFilters(nameFilters());
    // The chosen file does not have to exist: a missing one fails where it is opened.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(m_kind == Kind::Open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    if (!m_defaultSuffix.isEmpty())
        dialog.setDefaultSuffix(m_defaultSuffix);
    if (!m_proposedFolder.isEmpty())
        dialog.setDirectory(m_proposedFolder);
    if (!m_proposedFileName.isEmpty())
        dialog.selectFile(m_proposedFileName);
}

std::optional<QString> FileChooser::choose(QWidget *parent) const
{
    std::optional<QString> chosen;
    if (answer) {
        chosen = answer();
    } else {
        QFileDialog dialog(parent);
        prepare(dialog);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            chosen = dialog.selectedFiles().constFirst();
    }
    if (!chosen)
        return std::nullopt;
    return QFileInfo(*chosen).absoluteFilePath();
}
