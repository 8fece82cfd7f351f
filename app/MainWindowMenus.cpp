// The main window's menu bar: Datei, Text, Wiedergabe and Info.
#include "app/MainWindow.h"

#include <QMenuBar>
#include <QTextCursor>

#include "app/ClientGrowth.h"
#include "app/DraftRecognition.h"
#include "app/FailureDisplay.h"
#include "app/InputCommands.h"
#include "app/MenuCommand.h"
#include "app/MenuKeyboard.h"
#include "app/Named.h"
#include "app/FileOpening.h"
#include "app/PlaybackOptions.h"
#include "app/NoticeLine.h"
#include "app/Settings.h"
#include "app/SpellMenu.h"
#include "app/TextCommands.h"
#include "app/TranscriptEdit.h"
#include "app/TranscriptSession.h"
#include "playback/Recording.h"

// Passes the window as the context object, so a command's connection ends when the window is
// destroyed and its handler may use the window's members. An empty QKeySequence gives an entry
// without a shortcut. The definition stands ahead of the functions that call it, which lets the
// compiler instantiate it for each lambda.
template <typename Handler>
QAction *MainWindow::addCommand(QMenu *menu, const QString &text, const char *name, const QKeySequence &key,
                                Handler handler)
{
    return addMenuCommand(menu, text, name, key, this, handler);
}

// Entries appear in the order of the calls. The helper objects that add their own entries or are
// connected here, such as m_files, m_textCommands, m_recognition, m_growth and m_playbackOptions,
// must exist before this runs. It must itself run before applySettings and rememberSettings, which
// use the actions it creates.
void MainWindow::createMenu()
{
    QMenu *fileMenu = named(menuBar()->addMenu(QStringLiteral("&Datei")), "fileMenu");
    m_openRecordingAction = addCommand(fileMenu, QStringLiteral("&Öffnen"), "openRecordingAction",
                                       QKeySequence(Qt::CTRL | Qt::Key_O), [this] { m_files->openRecording(); });
    m_files->attachRecentFiles(named(fileMenu->addMenu(QStringLiteral("Zuletzt geöffnet")), "recentFilesMenu"));
    createTextMenu();
    createPlaybackMenu();
    // An action directly on the bar, with no menu below it. addCommand needs a QMenu, so the
    // connection and its failure guard are written out here.
    m_infoAction = named(menuBar()->addAction(QStringLiteral("&Info")), "infoAction");
    connect(m_infoAction, &QAction::triggered, this, FailureDisplay::guarded([this] { showInfo(); }));
    // Comes last because it goes through the entries the bar has at this moment; a menu added
    // afterwards would not hand the keyboard back.
    giveKeyboardBackAfterMenus(menuBar(), m_transcript);
}

void MainWindow::createTextMenu()
{
    QMenu *menu = named(menuBar()->addMenu(QStringLiteral("&Text")), "textMenu");
    m_loadTranscriptAction =
        addCommand(menu, QStringLiteral("Laden"), "loadTranscriptAction", QKeySequence(), [this] { m_session->load(); });
    m_saveTranscriptAction = addCommand(menu, QStringLiteral("Speichern"), "saveTranscriptAction",
                                        QKeySequence(Qt::CTRL | Qt::Key_S), [this] { m_session->save(); });
    m_clearTranscriptAction = addCommand(menu, QStringLiteral("Textfeld leeren"), "clearTranscriptAction",
                                         QKeySequence(), [this] { m_session->clear(); });
    menu->addSeparator();
    m_textCommands->addCorrectionCommands(menu);
    menu->addSeparator();
    // Drafts of speech recognition come in with their timings; the corrected text goes out as subtitles.
    addCommand(menu, QStringLiteral("Entwurf importieren…"), "importDraftAction", QKeySequence(),
               [this] { m_session->importDraft(); });
    addCommand(menu, QStringLiteral("Als Untertitel speichern…"), "exportSubtitlesAction", QKeySequence(),
               [this] { m_session->exportSubtitles(); });
    // A draft made here from the recording that is open, written into the text while it is recognised.
    addCommand(menu, QStringLiteral("Entwurf erkennen…"), "recogniseDraftAction", QKeySequence(),
               [this] { m_recognition->askAndStart(); });
    QAction *cancel = addCommand(menu, QStringLiteral("Erkennung abbrechen"), "cancelRecognitionAction", QKeySequence(),
                                 [this] { m_recognition->cancel(); });
    // Nothing is being recognised yet. From here on the bool of runningChanged drives the enabled
    // state, so the entry can be chosen just while recognition runs.
    cancel->setEnabled(false);
    connect(m_recognition, &DraftRecognition::runningChanged, cancel, &QAction::setEnabled);
    menu->addSeparator();
    // German spell checking, on when a dictionary is installed; the right-click menu offers corrections.
    auto *spelling = new SpellMenu(m_transcript);
    m_spellCheckAction = spelling->createToggleAction(menu);
    menu->addAction(m_spellCheckAction);
    // Off at first start, so that the window behaves as designed unless asked.
    m_growAction = named(menu->addAction(QStringLiteral("Textfeld wächst mit dem Fenster")), "growWithWindowAction");
    m_growAction->setCheckable(true);
    // Connected to toggled rather than triggered, so that setChecked in applySettings switches the
    // growing on as a click does.
    connect(m_growAction, &QAction::toggled, m_growth, &ClientGrowth::setGrowing);
    menu->addSeparator();
    m_textCommands->addSpeakerCommands(menu);
}

void MainWindow::createPlaybackMenu()
{
    // Keys that typing does not use, so that they work while the text area has the focus.
    QMenu *menu = named(menuBar()->addMenu(QStringLiteral("&Wiedergabe")), "playbackMenu");
    // The handlers copy this pointer, so the recording must keep the same loop object for as long
    // as the menu's actions can fire.
    RepetitionLoop *loop = &m_recording->loop();
    addCommand(menu, QStringLiteral("Pause / Weiter"), "pauseOrResumeAction", QKeySequence(Qt::Key_Escape),
               [loop] { loop->pauseOrResume(); });
    menu->addSeparator();
    addCommand(menu, QStringLiteral("Langsamer"), "slowerAction", QKeySequence(Qt::Key_F3), [loop] { loop->slower(); });
    addCommand(menu, QStringLiteral("Schneller"), "fasterAction", QKeySequence(Qt::Key_F4), [loop] { loop->faster(); });
    addCommand(menu, QStringLiteral("Normales Tempo"), "normalTempoAction", QKeySequence(),
               [loop] { loop->setTempoPercent(100); });
    menu->addSeparator();
    m_textCommands->addMarkCommands(menu);
    menu->addSeparator();
    // Creates the actions that the applySettings and rememberSettings of m_playbackOptions work
    // on, so it has to come before both.
    m_playbackOptions->addTo(menu);
    menu->addSeparator();
    m_inputCommands->addMenuCommands(menu);
}

// Brings the stored choices into the window by checking the actions; their toggled connections
// then do the work, as for a click. setChecked emits toggled only on a change, so an action
// already in the stored state does nothing.
void MainWindow::applySettings()
{
    m_playbackOptions->applySettings();
    // A disabled action keeps its state, so a stored wish for spell checking does not check an
    // entry the user could not uncheck.
    if (m_spellCheckAction->isEnabled())
        m_spellCheckAction->setChecked(m_settings->isOn(Settings::Option::SpellChecking));
    m_textCommands->applySettings();
    if (m_settings->isOn(Settings::Option::GrowWithWindow)) {
        // Growing is on before the stored size is applied, so the resize below already takes place
        // in that mode.
        m_growAction->setChecked(true);
        // An invalid size leaves the window as it is. A valid one is raised to the minimum in each
        // direction: 500 × 300 with a minimum of 640 × 200 becomes 640 × 300.
        if (const QSize size = m_settings->grownWindowSize(); size.isValid())
            resize(size.expandedTo(minimumSize()));
    }
}

// Connects changes to the settings from now on; states applied before this call are not written
// back. A second call would connect everything twice.
void MainWindow::rememberSettings()
{
    Settings *settings = m_settings;
    // The settings object is the context and the lambda captures no window, so the connection
    // lasts only as long as both the action and the settings do.
    const auto remember = [this, settings](QAction *action, Settings::Option option) {
        connect(action, &QAction::toggled, settings, [settings, option](bool on) { settings->setOn(option, on); });
    };
    remember(m_spellCheckAction, Settings::Option::SpellChecking);
    remember(m_growAction, Settings::Option::GrowWithWindow);
    m_textCommands->rememberSettings();
    m_playbackOptions->rememberSettings();
    // Settings that are not kept are said, not asked, until a write works again.
    const QString settingsTopic = QStringLiteral("settings");
    // The signal below reports later changes only, so a problem that already exists is shown here.
    // An empty text takes the notice away.
    m_notices->set(settingsTopic, settings->problem());
    connect(settings, &Settings::problemChanged, m_notices,
            [notices = m_notices, settingsTopic](const QString &problem) { notices->set(settingsTopic, problem); });
}
