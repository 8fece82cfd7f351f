/*
 * Asks the user how a recording is to be recognised and hands the answers back as one value. ask()
 * is the way in: it builds the dialog from the remembered choices, runs it and reads the widgets
 * through choices() once it is accepted. The lists carry their meaning as item data, so the texts
 * shown can change without touching the result. The folder entry is the exception to watch: it is
 * also addressed by its place, the last in the list.
 */
#include "app/RecognitionDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>

#include "app/FailureDisplay.h"

namespace {

// The table's order is the order in the list, and its first row is what an unknown code falls back
// to. Names are read as UTF-8 because of their umlauts and accents.
struct Language {
    const char *code;
    const char *name;
};
// German first: the interviews this program is made for; automatically last.
constexpr Language languages[] = {{"de", "Deutsch"}, {"en", "Englisch"}, {"fr", "Französisch"},
                                  {"it", "Italienisch"}, {"es", "Spanisch"}, {"nl", "Niederländisch"},
                                  {"pl", "Polnisch"}, {"tr", "Türkisch"}, {"ru", "Russisch"},
                                  {"auto", "automatisch"}};

// Stands in the item data where the other entries have a model's key, so it must differ from all
// of those.
const QString folderEntry = QStringLiteral("folder");

} // namespace

QString RecognitionDialog::modelEntry(const WhisperModel &model, bool present)
{
    return QStringLiteral("%1: Whisper %2, %3 MB, %4").arg(model.label, model.name).arg(model.downloadMb)
        .arg(present ? QStringLiteral("schon auf diesem Rechner") : QStringLiteral("wird beim ersten Mal geladen"));
}

RecognitionDialog::RecognitionDialog(const RecognitionChoices &choices, QWidget *parent)
    : QDialog(parent), m_accuracy(new QComboBox(this)), m_language(new QComboBox(this)),
      m_speakers(new QCheckBox(QStringLiteral("Sprecher &erkennen"), this)), m_speakerCount(new QComboBox(this)),
      m_folder(choices.modelFolder)
{
    setWindowTitle(QStringLiteral("Entwurf erkennen"));
    m_accuracy->setObjectName(QStringLiteral("accuracyChoice"));
    m_language->setObjectName(QStringLiteral("languageChoice"));
    m_speakers->setObjectName(QStringLiteral("speakersCheck"));
    m_speakerCount->setObjectName(QStringLiteral("speakerCountChoice"));
    for (const WhisperModel &model : whisperModels())
        m_accuracy->addItem(modelEntry(model, isModelPresent(model)), model.key);
    m_accuracy->addItem(m_folder.isEmpty() ? QStringLiteral("Modell aus einem Ordner…")
                                           : QStringLiteral("Modell aus dem Ordner %1").arg(m_folder), folderEntry);
    // Needs the complete list: a remembered folder selects the last entry, otherwise the model is
    // looked up by its key.
    m_accuracy->setCurrentIndex(m_folder.isEmpty() ? m_accuracy->findData(whisperModel(choices.accuracy).key)
                                                   : m_accuracy->count() - 1);
    // activated comes only from the user, also when the current entry is picked again. So another
    // folder can be chosen, and the setCurrentIndex calls here open no folder dialog.
    connect(m_accuracy, &QComboBox::activated, this, FailureDisplay::guarded([this] {
        if (m_accuracy->currentData() == folderEntry)
            chooseFolder();
    }));
    for (const Language &language : languages)
        m_language->addItem(QString::fromUtf8(language.name), QString::fromLatin1(language.code));
    // findData gives -1 for a code not in the list, which would leave the box empty; max turns it
    // into 0, Deutsch.
    m_language->setCurrentIndex(std::max(0, m_language->findData(choices.language)));
    m_speakers->setChecked(choices.speakers);
    m_speakerCount->addItem(QStringLiteral("automatisch"), 0);
    for (int count = 2; count <= 9; ++count)
        m_speakerCount->addItem(QString::number(count), count);
    // The number 3 is at index 2, after "automatisch" and 2. A remembered number outside 2 to 9 is
    // not found and becomes "automatisch".
    m_speakerCount->setCurrentIndex(std::max(0, m_speakerCount->findData(choices.speakerCount)));
    // Set by hand once, since toggled reports only later changes.
    m_speakerCount->setEnabled(choices.speakers);
    connect(m_speakers, &QCheckBox::toggled, m_speakerCount, &QWidget::setEnabled);

    auto *form = new QFormLayout(this);
    form->addRow(QStringLiteral("&Genauigkeit:"), m_accuracy);
    form->addRow(QStringLiteral("&Sprache:"), m_language);
    auto *speakerRow = new QHBoxLayout;
    speakerRow->addWidget(m_speakers);
    speakerRow->addStretch();
    form->addRow(speakerRow);
    form->addRow(QStringLiteral("&Anzahl:"), m_speakerCount);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("E&rkennen"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Abbrechen"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
}

void RecognitionDialog::chooseFolder()
{
    const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Ordner mit einem Whisper-Modell"), m_folder);
    if (folder.isEmpty()) {
        // Cancelled with no folder known, the selection returns to the default model, so that the
        // folder entry is not left selected without a folder. With one known, both entry and
        // folder stay.
        if (m_folder.isEmpty())
            m_accuracy->setCurrentIndex(m_accuracy->findData(defaultWhisperModel().key));
        return;
    }
    m_folder = folder;
    m_accuracy->setItemText(m_accuracy->count() - 1, QStringLiteral("Modell aus dem Ordner %1").arg(folder));
}

RecognitionChoices RecognitionDialog::choices() const
{
    RecognitionChoices result;
    // Folder and model exclude each other. A folder picked earlier does not count once a model is
    // selected again, and with a folder the accuracy is reported as the default model's key.
    const bool fromFolder = m_accuracy->currentData() == folderEntry && !m_folder.isEmpty();
    result.accuracy = fromFolder ? defaultWhisperModel().key : m_accuracy->currentData().toString();
    result.modelFolder = fromFolder ? m_folder : QString();
    result.language = m_language->currentData().toString();
    result.speakers = m_speakers->isChecked();
    result.speakerCount = m_speakerCount->currentData().toInt();
    return result;
}

std::optional<RecognitionChoices> RecognitionDialog::ask(const RecognitionChoices &choices, QWidget *parent)
{
    // Asked before any widget is built; an empty answer counts as cancelling.
    if (answer)
        return answer(choices);
    RecognitionDialog dialog(choices, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.choices();
}
