/*
 * Turns a filter list into a Qt file dialog and the user's answer into an absolute path. choose()
 * sets the dialog up with prepare(), shows it, then reads the path and the option box from it.
 * These steps are separate so that they also work on a dialog that is never shown. Proposals and
 * the option's state stay in the object and apply to the next dialog.
 */
#include "app/FileChooser.h"

#include "app/UnlistedFiles.h"
#include "core/LocalPath.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>

FileChooser::FileChooser(Kind kind, const QString &filter, const QString &defaultSuffix, QObject *parent)
    : QObject(parent), m_kind(kind), m_filter(filter), m_defaultSuffix(defaultSuffix)
{
}

QList<QStringList> FileChooser::filterPatterns() const
{
    // Upper-case names match too, as recorders often write them.
    QList<QStringList> result;
    const QStringList parts = m_filter.split(QLatin1Char('|'));
    // Descriptions and patterns alternate, so the loop takes them in pairs; a last description
    // without patterns is left out.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (const QString &pattern : parts.at(i + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            patterns << pattern;
            // "*.mp3" gets "*.MP3" beside it, while "*.*" has no letters to change and is not
            // listed twice. Mixed forms such as "*.Mp3" are not added.
            if (pattern.toUpper() != pattern)
                patterns << pattern.toUpper();
        }
        result << patterns;
    }
    return result;
}

QStringList FileChooser::nameFilters() const
{
    // "Audiodateien (*.wav, *.mp3)|*.wav;*.mp3" becomes "Audiodateien (*.wav, *.mp3) (*.wav *.WAV *.mp3 *.MP3)";
    // the dialog shows the description only.
    QStringList filters;
    const QStringList parts = m_filter.split(QLatin1Char('|'));
    const QList<QStringList> patterns = filterPatterns();
    for (qsizetype i = 0; i < patterns.size(); ++i)
        filters << parts.at(2 * i) + QStringLiteral(" (") + patterns.at(i).join(QLatin1Char(' ')) + QLatin1Char(')');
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
    // Sets the options as a whole, so it must come before addOptionBox(), which adds one more to
    // them.
    dialog.setOptions(options);
    dialog.setNameFilters(nameFilters());
    // The chosen file does not have to exist: a missing one fails where it is opened.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(m_kind == Kind::Open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    if (!m_defaultSuffix.isEmpty())
        dialog.setDefaultSuffix(m_defaultSuffix);
    // The folder comes before the name, which is then selected in it.
    if (!m_proposedFolder.isEmpty())
        dialog.setDirectory(m_proposedFolder);
    if (!m_proposedFileName.isEmpty())
        dialog.selectFile(m_proposedFileName);
    if (!m_optionText.isEmpty())
        addOptionBox(dialog);
    if (m_kind == Kind::Open)
        UnlistedFiles::attachTo(dialog, filterPatterns());
}

void FileChooser::addOptionBox(QFileDialog &dialog) const
{
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // Qt's own dialog arranges its parts in a grid, hence the option set just before. Without a
    // grid no box is added, and takeOption() then leaves the stored state unchanged.
    auto *grid = qobject_cast<QGridLayout *>(dialog.layout());
    if (!grid)
        return;
    auto *box = new QCheckBox(m_optionText, &dialog);
    box->setObjectName(QStringLiteral("chooserOption"));
    box->setChecked(m_optionOn);
    // A new row below the existing ones, across all columns, so nothing in the dialog has to move.
    grid->addWidget(box, grid->rowCount(), 0, 1, grid->columnCount());
}

std::optional<QString> FileChooser::chosenPath(const QFileDialog &dialog)
{
    if (dialog.result() != QDialog::Accepted)
        return std::nullopt;
    // A file picked through UnlistedFiles takes precedence over the dialog's own selection. Save
    // dialogs have no such helper attached, so they go straight on to the selection.
    if (const auto *unlisted = dialog.findChild<UnlistedFiles *>(); unlisted && unlisted->chosenPath())
        return unlisted->chosenPath();
    if (dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

void FileChooser::takeOption(const QFileDialog &dialog)
{
    const auto *box = dialog.findChild<QCheckBox *>(QStringLiteral("chooserOption"));
    // A cancelled dialog does not change the option, even if the box was clicked.
    if (box && dialog.result() == QDialog::Accepted)
        m_optionOn = box->isChecked();
}

std::optional<QString> FileChooser::choose(QWidget *parent)
{
    std::optional<QString> chosen;
    if (answer) {
        chosen = answer();
    } else {
        QFileDialog dialog(parent);
        prepare(dialog);
        dialog.exec();
        // The path and the option are read while the dialog still exists, as both are looked up
        // among its children.
        chosen = chosenPath(dialog);
        takeOption(dialog);
    }
    if (!chosen)
        return std::nullopt;
    // A relative answer is completed from the current folder; the file itself need not exist.
    return LocalFileInfo(*chosen).absoluteFilePath();
}
