// The main window's menu bar: Datei, Text, Wiedergabe and Info.
#include "app/MainWindow.h"

#include <QActionGroup>
#include <QMenuBar>
#include <QTextCursor>
#include <QTimer>

#include "app/DraftRecognition.h"
#include "app/FailureDisplay.h"
#include "app/InputCommands.h"
#include "app/MenuCommand.h"
#include "app/Named.h"
#include "app/FileOpening.h"
#include "app/RecordingDisplays.h"
#include "app/NoticeLine.h"
#include "app/Settings.h"
#include "app/SpellMenu.h"
#include "app/TextCommands.h"
#include "app/TranscriptEdit.h"
#include "app/TranscriptSession.h"
#include "playback/Recording.h"

namespace {

// Esc in a menu leaves the menu bar holding the keyboard, where typed keys are lost and the next Esc opens
// the menu again; the keys go back to the text instead.
void giveKeyboardBackAfterMenus(QMenuBar *bar, QWidget *text)
{
    for (QAction *entry : bar->actions()) {
        QMenu *menu = entry->menu();
        if (!menu)
            continue;
        QObject::connect(menu, &QMenu::aboutToHide, text, [bar, text] {
            QTimer::singleShot(0, text, [bar, text] {
                if (bar->window()->focusWidget() == bar)
                    text->setFocus(Qt::OtherFocusReason);
            });
        });
    }
}

} // namespace

template <typename Handler>
QAction *MainWindow::addCommand(QMenu *menu, const QString &text, const char *name, const QKeySequence &key,
                                Handler handler)
{
    return addMenuCommand(menu, text, name, key, this, handler);
}

void MainWindow::createMenu()
{
    QMenu *fileMenu = named(menuBar()->addMenu(QStringLiteral("&Datei")), "fileMenu");
    m_openRecordingAction = addCommand(fileMenu, QStringLiteral("&Öffnen"), "openRecordingAction",
                                       QKeySequence(Qt::CTRL | Qt::Key_O), [this] { m_files->openRecording(); });
    m_files->attachRecentFiles(named(fileMenu->addMenu(QStringLiteral("Zuletzt geöffnet")), "recentFilesMenu"));
    createTextMenu();
    createPlaybackMenu();
    m_infoAction = named(menuBar()->addAction(QStringLiteral("&Info")), "infoAction");
    connect(m_infoAction, &QAction::triggered, this, FailureDisplay::guarded([this] { showInfo(); }));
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
               [this] { m_session->importDraft(DraftShape::Turns); });
    // The earlier form, a mark before every segment, for subtitle work.
    addCommand(menu, QStringLiteral("Entwurf mit Zeitmarke je Segment importieren…"), "importDraftWithMarksAction",
               QKeySequence(), [this] { m_session->importDraft(DraftShape::MarkEverySegment); });
    addCommand(menu, QStringLiteral("Als Untertitel speichern…"), "exportSubtitlesAction", QKeySequence(),
               [this] { m_session->exportSubtitles(); });
    // A draft made here from the recording that is open, written into the text while it is recognised.
    addCommand(menu, QStringLiteral("Entwurf erkennen…"), "recogniseDraftAction", QKeySequence(),
               [this] { m_recognition->askAndStart(); });
    QAction *cancel = addCommand(menu, QStringLiteral("Erkennung abbrechen"), "cancelRecognitionAction", QKeySequence(),
                                 [this] { m_recognition->cancel(); });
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
    connect(m_growAction, &QAction::toggled, this, &MainWindow::setGrowingWithWindow);
    menu->addSeparator();
    m_textCommands->addSpeakerCommands(menu);
}

void MainWindow::createPlaybackMenu()
{
    // Keys that typing does not use, so that they work while the text area has the focus.
    QMenu *menu = named(menuBar()->addMenu(QStringLiteral("&Wiedergabe")), "playbackMenu");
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
    createPlaybackOptions(menu);
    menu->addSeparator();
    m_inputCommands->addMenuCommands(menu);
}

void MainWindow::createPlaybackOptions(QMenu *menu)
{
    // All off at first start, so that a step moves by exactly duration − overlap and nothing else changes
    // unless asked.
    m_alignAction = named(menu->addAction(QStringLiteral("Abschnitte an Sprechpausen ausrichten")), "alignToPausesAction");
    m_alignAction->setCheckable(true);
    connect(m_alignAction, &QAction::toggled, m_recording, &Recording::setAligningToPauses);
    m_followAction = named(menu->addAction(QStringLiteral("Text folgt der Wiedergabe")), "followPlaybackAction");
    m_followAction->setCheckable(true);
    connect(m_followAction, &QAction::toggled, m_displays, &RecordingDisplays::followPlayback);

    // After a segment step the stretch covers that segment (Alt+↓ and Alt+↑ over a draft's timings).
    QAction *fitLoop = named(menu->addAction(QStringLiteral("Loop an Segment anpassen")), "fitLoopToSegmentAction");
    fitLoop->setCheckable(true);
    fitLoop->setChecked(m_settings->isOn(Settings::Option::FitLoopToSegment));
    connect(fitLoop, &QAction::toggled, m_settings,
            [settings = m_settings](bool on) { settings->setOn(Settings::Option::FitLoopToSegment, on); });

    QMenu *resume = named(menu->addMenu(QStringLiteral("Beim Fortsetzen zurückspringen")), "resumeBackMenu");
    auto *choices = new QActionGroup(resume);
    for (int seconds = 0; seconds <= 3; ++seconds) {
        QAction *choice = resume->addAction(seconds == 0 ? QStringLiteral("Nicht zurückspringen")
                                                         : QStringLiteral("%1 s zurück").arg(seconds));
        choice->setObjectName(QStringLiteral("resumeBack%1Action").arg(seconds));
        choice->setCheckable(true);
        choice->setActionGroup(choices);
        connect(choice, &QAction::toggled, this, [this, seconds](bool on) {
            if (on)
                m_recording->loop().setResumeBackMs(seconds * 1000);
        });
        m_resumeBackActions.append(choice);
    }
    m_resumeBackActions.first()->setChecked(true);
}

void MainWindow::applySettings()
{
    m_recording->loop().setTempoPercent(m_settings->tempoPercent());
    m_alignAction->setChecked(m_settings->isOn(Settings::Option::AlignToPauses));
    m_followAction->setChecked(m_settings->isOn(Settings::Option::FollowPlayback));
    if (m_spellCheckAction->isEnabled())
        m_spellCheckAction->setChecked(m_settings->isOn(Settings::Option::SpellChecking));
    m_resumeBackActions.value(m_settings->resumeBackSeconds(), m_resumeBackActions.first())->setChecked(true);
    m_textCommands->applySettings();
    if (m_settings->isOn(Settings::Option::GrowWithWindow)) {
        m_growAction->setChecked(true);
        if (const QSize size = m_settings->grownWindowSize(); size.isValid())
            resize(size.expandedTo(minimumSize()));
    }
}

void MainWindow::rememberSettings()
{
    Settings *settings = m_settings;
    const auto remember = [this, settings](QAction *action, Settings::Option option) {
        connect(action, &QAction::toggled, settings, [settings, option](bool on) { settings->setOn(option, on); });
    };
    remember(m_alignAction, Settings::Option::AlignToPauses);
    remember(m_followAction, Settings::Option::FollowPlayback);
    remember(m_spellCheckAction, Settings::Option::SpellChecking);
    remember(m_growAction, Settings::Option::GrowWithWindow);
    m_textCommands->rememberSettings();
    for (int seconds = 0; seconds < m_resumeBackActions.size(); ++seconds) {
        connect(m_resumeBackActions[seconds], &QAction::toggled, settings, [settings, seconds](bool on) {
            if (on)
                settings->setResumeBackSeconds(seconds);
        });
    }
    connect(&m_recording->loop(), &RepetitionLoop::tempoChanged, settings, &Settings::setTempoPercent);
    connect(&m_recording->loop(), &RepetitionLoop::loopStartChanged, settings, [this, settings](int ms) {
        if (m_recording->player().isOpen())
            settings->setLoopStart(m_recording->path(), ms);
    });
    // Settings that are not kept are said, not asked, until a write works again.
    const QString settingsTopic = QStringLiteral("settings");
    m_notices->set(settingsTopic, settings->problem());
    connect(settings, &Settings::problemChanged, m_notices,
            [notices = m_notices, settingsTopic](const QString &problem) { notices->set(settingsTopic, problem); });
}
