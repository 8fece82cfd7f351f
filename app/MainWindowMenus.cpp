// The main window's menu bar: Datei, Text, Wiedergabe and Info.
#include "app/MainWindow.h"

#include <QMenuBar>

#include "app/FailureDisplay.h"
#include "app/SpellMenu.h"
#include "app/TranscriptEdit.h"
#include "playback/Recording.h"

namespace {
template <typename Object>
Object *named(Object *object, const char *name)
{
    object->setObjectName(QString::fromLatin1(name));
    return object;
}
} // namespace

template <typename Handler>
QAction *MainWindow::addCommand(QMenu *menu, const QString &text, const char *name, const QKeySequence &key,
                                Handler handler)
{
    QAction *action = named(menu->addAction(text), name);
    action->setShortcut(key);
    connect(action, &QAction::triggered, this, FailureDisplay::guarded(handler));
    return action;
}

void MainWindow::createMenu()
{
    QMenu *fileMenu = named(menuBar()->addMenu(QStringLiteral("&Datei")), "fileMenu");
    m_openRecordingAction = addCommand(fileMenu, QStringLiteral("&Öffnen"), "openRecordingAction",
                                       QKeySequence(Qt::CTRL | Qt::Key_O), [this] { openRecording(); });
    createTextMenu();
    createPlaybackMenu();
    m_infoAction = named(menuBar()->addAction(QStringLiteral("&Info")), "infoAction");
    connect(m_infoAction, &QAction::triggered, this, FailureDisplay::guarded([this] { showInfo(); }));
}

void MainWindow::createTextMenu()
{
    QMenu *menu = named(menuBar()->addMenu(QStringLiteral("&Text")), "textMenu");
    m_loadTranscriptAction =
        addCommand(menu, QStringLiteral("Laden"), "loadTranscriptAction", QKeySequence(), [this] { loadTranscript(); });
    m_saveTranscriptAction = addCommand(menu, QStringLiteral("Speichern"), "saveTranscriptAction",
                                        QKeySequence(Qt::CTRL | Qt::Key_S), [this] { saveTranscript(); });
    m_clearTranscriptAction = addCommand(menu, QStringLiteral("Textfeld leeren"), "clearTranscriptAction",
                                         QKeySequence(), [this] { clearTranscript(); });
    menu->addSeparator();
    // German spell checking, on when a dictionary is installed; the right-click menu offers corrections.
    auto *spelling = new SpellMenu(m_transcript);
    menu->addAction(spelling->createToggleAction(menu));
    // Off at every start, so that the window behaves as designed unless asked.
    QAction *grow = named(menu->addAction(QStringLiteral("Textfeld wächst mit dem Fenster")), "growWithWindowAction");
    grow->setCheckable(true);
    connect(grow, &QAction::toggled, this, &MainWindow::setGrowingWithWindow);
    menu->addSeparator();
    createSpeakerCommands(menu);
}

void MainWindow::createSpeakerCommands(QMenu *menu)
{
    // F2 and Strg+1 … Strg+9 type nothing in the text area.
    addCommand(menu, QStringLiteral("Sprecher…"), "editSpeakersAction", QKeySequence(), [this] { editSpeakers(); });
    addCommand(menu, QStringLiteral("Sprecherwechsel"), "changeSpeakerAction", QKeySequence(Qt::Key_F2),
               [this] { changeSpeaker(); });
    QMenu *turns = named(menu->addMenu(QStringLiteral("Sprecher wählen")), "speakerTurnMenu");
    for (int i = 0; i < SpeakerList::maxCount; ++i) {
        const QByteArray name = "speakerAction" + QByteArray::number(i + 1);
        m_speakerActions.append(addCommand(turns, QString(), name.constData(),
                                           QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + i)), [this, i] { changeSpeaker(i); }));
    }
    // Shortcuts of a closed submenu still work while typing.
    for (QAction *action : m_speakerActions)
        addAction(action);
    setSpeakers(m_speakers);
    m_markEveryParagraphAction =
        named(menu->addAction(QStringLiteral("Zeitmarke bei jedem Absatz")), "markEveryParagraphAction");
    m_markEveryParagraphAction->setCheckable(true);
    connect(m_markEveryParagraphAction, &QAction::toggled, this, &MainWindow::setMarkingEveryParagraph);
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
    addCommand(menu, QStringLiteral("Zeitmarke einfügen"), "insertTimeMarkAction", QKeySequence(Qt::CTRL | Qt::Key_J),
               [this] { insertTimeMark(); });
    addCommand(menu, QStringLiteral("Zur Zeitmarke springen"), "jumpToTimeMarkAction",
               QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_J), [this] { jumpToTimeMarkBeforeCursor(); });
    menu->addSeparator();
    // Off at every start, so that a step moves by exactly duration − overlap unless asked.
    QAction *align = named(menu->addAction(QStringLiteral("Abschnitte an Sprechpausen ausrichten")), "alignToPausesAction");
    align->setCheckable(true);
    connect(align, &QAction::toggled, m_recording, &Recording::setAligningToPauses);
}
