#include "app/MainWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QMimeData>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QSessionManager>
#include <QToolButton>

#include "app/AppIcon.h"
#include "app/FailureDisplay.h"
#include "app/FileChooser.h"
#include "app/PanelStatusBar.h"
#include "app/RecoveryPrompt.h"
#include "app/SpellMenu.h"
#include "app/StretchView.h"
#include "app/ReportingSlider.h"
#include "app/TranscriptEdit.h"
#include "app/TransportBar.h"
#include "app/UnsavedTextQuestion.h"
#include "app/WindowFont.h"
#include "app/info/InfoWindow.h"
#include "playback/LoudnessProfile.h"
#include "playback/MediaEngine.h"
#include "playback/PauseFinder.h"
#include "playback/Player.h"
#include "playback/PositionFollower.h"
#include "playback/RepetitionLoop.h"
#include "transcript/RecoveryStore.h"
#include "transcript/TimeMarks.h"
#include "transcript/TranscriptCommands.h"
#include "transcript/TranscriptFile.h"

namespace {
constexpr QSize kClientSize(801, 566);
constexpr int kStatusBarHeight = 19;
// The seconds label ends where the position slider ends.
constexpr int kPositionCaptionRightEdge = 577;
constexpr int kPositionCaptionTop = 376;

enum StatusPanel { FilePanel = 0, LoopPanel = 1 };

QLabel *label(QWidget *parent, const QString &caption, int left, int top)
{
    auto *result = new QLabel(caption, parent);
    result->move(left, top);
    result->adjustSize();
    return result;
}

ReportingSlider *slider(QWidget *parent, const QString &name, QRect geometry, int minimum, int maximum,
                        int position, bool ticks)
{
    auto *result = new ReportingSlider(parent);
    result->setObjectName(name);
    result->setGeometry(geometry);
    result->setRange(minimum, maximum);
    result->setValue(position);
    if (ticks) {
        result->setTickPosition(QSlider::TicksBelow);
        result->setTickInterval(1);
    }
    return result;
}

template <typename Widget>
Widget *named(Widget *widget, const QString &name)
{
    widget->setObjectName(name);
    return widget;
}

QString loopCaption(int ms)
{
    return QString::number(ms / 1000) + QStringLiteral(" Loop");
}

QString tempoCaption(int percent)
{
    return QStringLiteral("Tempo %1 %").arg(percent);
}
} // namespace

MainWindow::MainWindow(std::unique_ptr<MediaEngine> engine, QWidget *parent)
    : QMainWindow(parent),
      m_player(named(new Player(std::move(engine), this), QStringLiteral("player"))),
      m_follower(named(new PositionFollower(*m_player, this), QStringLiteral("positionFollower"))),
      m_loop(named(new RepetitionLoop(*m_player, *m_follower, this), QStringLiteral("repetitionLoop"))),
      m_profile(named(new LoudnessProfile(this), QStringLiteral("loudnessProfile"))),
      m_recordingChooser(named(new FileChooser(FileChooser::Kind::Open,
                                               QStringLiteral("Audiodateien (*.wav, *.mp3, *.wma)|*.wav;*.mp3;*.wma|"
                                                              "Videodateien (*.avi, *.mpg, *.wmv)|*.avi;*.wmv;*.mpg|"
                                                              "Alle Dateien (*.*)|*"),
                                               QString(), this),
                               QStringLiteral("recordingChooser"))),
      m_transcriptOpenChooser(named(new FileChooser(FileChooser::Kind::Open, QStringLiteral("Textdateien (txt)|*.txt"),
                                                    QString(), this),
                                    QStringLiteral("transcriptOpenChooser"))),
      m_transcriptSaveChooser(named(new FileChooser(FileChooser::Kind::Save, QStringLiteral("Textdatei (txt)|*.txt"),
                                                    QStringLiteral("txt"), this),
                                    QStringLiteral("transcriptSaveChooser"))),
      m_unsavedTextQuestion(named(new UnsavedTextQuestion(this), QStringLiteral("unsavedTextQuestion"))),
      m_recoveryPrompt(named(new RecoveryPrompt(this), QStringLiteral("recoveryPrompt"))),
      m_recovery(named(new RecoveryStore(RecoveryStore::defaultFolder(), this), QStringLiteral("recoveryStore")))
{
    FailureDisplay::install();
    setAcceptDrops(true); // a recording or a transcript dropped anywhere on the window opens
    setWindowTitle(QStringLiteral("Hearback - Ver 3.0"));
    setFont(windowFont());
    m_client = named(new QWidget(this), QStringLiteral("client"));
    m_client->setAutoFillBackground(true);
    m_client->setBackgroundRole(QPalette::Button);
    setCentralWidget(m_client);

    createControls();
    createMenu();
    connectModels();

    resize(kClientSize.width(), kClientSize.height() + menuBar()->sizeHint().height());
    placeStatusBar();
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    // Key preview: every key-down of this window reaches previewStepKeys before the focused control.
    qApp->installEventFilter(this);
    m_client->installEventFilter(this);

    // The information window stays hidden until asked for; it lives as long as this window.
    m_infoWindow = named(new InfoWindow(this), QStringLiteral("infoWindow"));

    m_loopCheck->setFocus(Qt::OtherFocusReason);
    m_loop->startPeriod();
    m_follower->start();
}

MainWindow::~MainWindow()
{
    qApp->removeEventFilter(this);
    // The models go first, while the widgets that show what they report still exist: closing the medium
    // reports a last change of state.
    delete m_loop;
    delete m_follower;
    delete m_player;
}

void MainWindow::createControls()
{
    QWidget *c = m_client;

    m_transcript = named(new TranscriptEdit(c), QStringLiteral("transcript"));
    m_transcript->setGeometry(16, 16, 761, 329);

    m_positionSlider = slider(c, QStringLiteral("positionSlider"), QRect(8, 352, 577, 25), 0, 10, 0, false);
    m_positionSlider->setShowSelection(true);
    m_positionSlider->setEnabled(false);

    m_stepBackButton = named(new QPushButton(QStringLiteral("<-- L&oop"), c), QStringLiteral("stepBackButton"));
    m_stepBackButton->setGeometry(615, 354, 75, 25);
    m_stepBackButton->setEnabled(false);
    m_stepForwardButton = named(new QPushButton(QStringLiteral("&Loop -->"), c), QStringLiteral("stepForwardButton"));
    m_stepForwardButton->setGeometry(702, 354, 75, 25);
    m_stepForwardButton->setEnabled(false);

    m_positionCaption = named(new QLabel(c), QStringLiteral("positionCaption"));
    m_positionCaption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_positionCaption->move(519, kPositionCaptionTop);
    showPositionSeconds(0);

    // The keys that step, under the buttons they press.
    const QList<QWidget *> keyHints{label(c, QStringLiteral("Groß + Leer"), 624, 384), label(c, QStringLiteral("ALT + O"), 632, 400),
                                    label(c, QStringLiteral("STRG + Leer"), 708, 386), label(c, QStringLiteral("ALT + L"), 720, 402)};

    m_transport = named(new TransportBar(*m_player, c), QStringLiteral("transport"));
    m_transport->setGeometry(16, 384, 85, 30);

    QLabel *intervalHeading = label(c, QStringLiteral("Intervall:"), 24, 440);
    QFont bold = intervalHeading->font();
    bold.setBold(true);
    intervalHeading->setFont(bold);
    intervalHeading->adjustSize();

    m_loopCheck = named(new QCheckBox(QStringLiteral("Loop"), c), QStringLiteral("loopCheck"));
    m_loopCheck->setGeometry(96, 440, 49, 17);
    m_loopCheck->setChecked(true);

    m_durationCaption = named(label(c, QStringLiteral("Dauer (6):"), 24, 464), QStringLiteral("durationCaption"));
    m_durationSlider = slider(c, QStringLiteral("durationSlider"), QRect(16, 480, 153, 45), 1, 25, 6, true);
    m_overlapCaption = named(label(c, QStringLiteral("Überlappung (2):"), 192, 464), QStringLiteral("overlapCaption"));
    m_overlapSlider = slider(c, QStringLiteral("overlapSlider"), QRect(184, 480, 150, 45), 0, 10, 2, true);
    m_tempoCaption = named(label(c, tempoCaption(100), 283, 464), QStringLiteral("tempoCaption"));

    // The sound of the stretch, in the free room right of the interval controls.
    m_stretchView = named(new StretchView(c), QStringLiteral("stretchView"));
    m_stretchView->setGeometry(356, 440, 334, 80);
    m_stretchView->setProfile(m_profile);
    m_stretchView->setDuration(m_loop->durationSeconds() * 1000);
    m_viewPositionTimer = new QTimer(this);
    m_viewPositionTimer->setInterval(250);

    QWidget *logo = named(createLogoWidget(c), QStringLiteral("logo"));
    logo->setGeometry(712, 456, 57, 40);

    QLabel *credit = new QLabel(QStringLiteral("Hearback 3.0"), c);
    QFont creditFont(QStringLiteral("Liberation Sans"));
    creditFont.setStyleHint(QFont::SansSerif);
    creditFont.setPixelSize(13);
    credit->setFont(creditFont);
    credit->setGeometry(701, 496, 83, 16);

    m_statusPanels = named(new PanelStatusBar({{250, Qt::AlignLeft, QStringLiteral("keine Datei geladen!")},
                                               {100, Qt::AlignRight, loopCaption(0)},
                                               {50, Qt::AlignRight, QStringLiteral("© HB")}},
                                              c),
                           QStringLiteral("statusPanels"));

    // When the window may grow, the text area and the position slider take the room; the controls below
    // keep their distance to the bottom edge, those on the right to the right edge.
    using Anchor = WindowGrowth::Anchor;
    m_growth.add(m_transcript, Anchor::GrowWidth | Anchor::GrowHeight);
    m_growth.add(m_positionSlider, Anchor::FollowBottom | Anchor::GrowWidth);
    for (QWidget *onTheRight : QList<QWidget *>{m_stepBackButton, m_stepForwardButton, logo, credit} + keyHints)
        m_growth.add(onTheRight, Anchor::FollowRight | Anchor::FollowBottom);
    m_growth.add(m_stretchView, Anchor::FollowBottom | Anchor::GrowWidth);
    for (QWidget *below : QList<QWidget *>{m_transport, intervalHeading, m_loopCheck, m_durationCaption, m_durationSlider,
                                           m_overlapCaption, m_overlapSlider, m_tempoCaption})
        m_growth.add(below, Anchor::FollowBottom);

    // Tab order: Loop, the text, duration, overlap, the transport, the position slider, forward, back.
    QWidget::setTabOrder(m_loopCheck, m_transcript);
    QWidget::setTabOrder(m_transcript, m_durationSlider);
    QWidget::setTabOrder(m_durationSlider, m_overlapSlider);
    QWidget::setTabOrder(m_overlapSlider, m_transport->playButton());
    QWidget::setTabOrder(m_transport->playButton(), m_transport->pauseButton());
    QWidget::setTabOrder(m_transport->pauseButton(), m_transport->stopButton());
    QWidget::setTabOrder(m_transport->stopButton(), m_positionSlider);
    QWidget::setTabOrder(m_positionSlider, m_stepForwardButton);
    QWidget::setTabOrder(m_stepForwardButton, m_stepBackButton);
}

void MainWindow::createMenu()
{
    QMenu *fileMenu = menuBar()->addMenu(QStringLiteral("&Datei"));
    m_openRecordingAction = named(fileMenu->addAction(QStringLiteral("&Öffnen")), QStringLiteral("openRecordingAction"));
    m_openRecordingAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));

    QMenu *textMenu = named(menuBar()->addMenu(QStringLiteral("&Text")), QStringLiteral("textMenu"));
    m_loadTranscriptAction = named(textMenu->addAction(QStringLiteral("Laden")), QStringLiteral("loadTranscriptAction"));
    m_saveTranscriptAction =
        named(textMenu->addAction(QStringLiteral("Speichern")), QStringLiteral("saveTranscriptAction"));
    m_saveTranscriptAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    m_clearTranscriptAction =
        named(textMenu->addAction(QStringLiteral("Textfeld leeren")), QStringLiteral("clearTranscriptAction"));
    textMenu->addSeparator();
    // German spell checking, on when a dictionary is installed; the right-click menu offers corrections.
    auto *spelling = new SpellMenu(m_transcript);
    textMenu->addAction(spelling->createToggleAction(textMenu));
    // Off at every start, so that the window behaves as designed unless asked.
    QAction *growAction =
        named(textMenu->addAction(QStringLiteral("Textfeld wächst mit dem Fenster")), QStringLiteral("growWithWindowAction"));
    growAction->setCheckable(true);
    connect(growAction, &QAction::toggled, this, &MainWindow::setGrowingWithWindow);

    createPlaybackMenu();

    m_infoAction = named(menuBar()->addAction(QStringLiteral("&Info")), QStringLiteral("infoAction"));
}

void MainWindow::createPlaybackMenu()
{
    // Keys that typing does not use, so that they work while the text area has the focus.
    QMenu *menu = named(menuBar()->addMenu(QStringLiteral("&Wiedergabe")), QStringLiteral("playbackMenu"));
    const auto add = [this, menu](const QString &text, const char *name, const QKeySequence &key, auto handler) {
        QAction *action = named(menu->addAction(text), QString::fromLatin1(name));
        action->setShortcut(key);
        connect(action, &QAction::triggered, this, [handler] { FailureDisplay::run(handler); });
        return action;
    };
    add(QStringLiteral("Pause / Weiter"), "pauseOrResumeAction", QKeySequence(Qt::Key_Escape),
        [this] { m_loop->pauseOrResume(); });
    menu->addSeparator();
    add(QStringLiteral("Langsamer"), "slowerAction", QKeySequence(Qt::Key_F3), [this] { m_loop->slower(); });
    add(QStringLiteral("Schneller"), "fasterAction", QKeySequence(Qt::Key_F4), [this] { m_loop->faster(); });
    add(QStringLiteral("Normales Tempo"), "normalTempoAction", QKeySequence(), [this] { m_loop->setTempoPercent(100); });
    menu->addSeparator();
    add(QStringLiteral("Zeitmarke einfügen"), "insertTimeMarkAction", QKeySequence(Qt::CTRL | Qt::Key_J),
        [this] { insertTimeMark(); });
    add(QStringLiteral("Zur Zeitmarke springen"), "jumpToTimeMarkAction", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_J),
        [this] { jumpToTimeMarkBeforeCursor(); });
    menu->addSeparator();
    // Off at every start, so that a step moves by exactly duration − overlap unless asked.
    QAction *align = named(menu->addAction(QStringLiteral("Abschnitte an Sprechpausen ausrichten")),
                           QStringLiteral("alignToPausesAction"));
    align->setCheckable(true);
    connect(align, &QAction::toggled, this, [this](bool on) {
        if (!on) {
            m_loop->setStartAligner({});
            return;
        }
        m_loop->setStartAligner([this](int candidateMs) {
            return PauseFinder::alignedStart(*m_profile, candidateMs, candidateMs, m_loop->durationSeconds() * 1000);
        });
    });
}

void MainWindow::connectModels()
{
    // Each event runs through the failure display, so a failing step shows its message and the program
    // carries on with whatever the step had already changed.
    const auto guarded = [](auto handler) { return [handler] { FailureDisplay::run(handler); }; };

    connect(m_openRecordingAction, &QAction::triggered, this, guarded([this] { openRecording(); }));
    connect(m_loadTranscriptAction, &QAction::triggered, this, guarded([this] { loadTranscript(); }));
    connect(m_saveTranscriptAction, &QAction::triggered, this, guarded([this] { saveTranscript(); }));
    connect(m_clearTranscriptAction, &QAction::triggered, this, guarded([this] { clearTranscript(); }));
    connect(m_infoAction, &QAction::triggered, this, guarded([this] { showInfo(); }));

    connect(m_stepForwardButton, &QPushButton::clicked, this, guarded([this] { m_loop->stepForward(); }));
    connect(m_stepBackButton, &QPushButton::clicked, this, guarded([this] { m_loop->stepBack(); }));
    connect(m_loopCheck, &QCheckBox::toggled, m_loop, &RepetitionLoop::setRepeating);
    connect(m_durationSlider, &ReportingSlider::changed, this,
            guarded([this] { m_loop->setDurationSeconds(m_durationSlider->value()); }));
    connect(m_overlapSlider, &ReportingSlider::changed, this,
            guarded([this] { m_loop->setOverlapSeconds(m_overlapSlider->value()); }));

    connect(m_positionSlider, &ReportingSlider::changed, this, guarded([this] { onPositionSliderChanged(); }));
    connect(m_positionSlider, &ReportingSlider::entered, m_follower, &PositionFollower::engage);
    connect(m_positionSlider, &ReportingSlider::exited, m_follower, &PositionFollower::release);

    connect(m_loop, &RepetitionLoop::loopStartChanged, this, &MainWindow::showLoopStart);
    connect(m_loop, &RepetitionLoop::loopStartChanged, m_stretchView, &StretchView::setLoopStart);
    connect(m_loop, &RepetitionLoop::durationChanged, this, [this](int seconds) {
        m_stretchView->setDuration(seconds * 1000);
        m_durationCaption->setText(QStringLiteral("Dauer (%1):").arg(seconds));
        m_durationCaption->adjustSize();
    });
    connect(m_loop, &RepetitionLoop::overlapChanged, this, [this](int seconds) {
        m_overlapCaption->setText(QStringLiteral("Überlappung (%1):").arg(seconds));
        m_overlapCaption->adjustSize();
    });
    connect(m_loop, &RepetitionLoop::tempoChanged, this, [this](int percent) {
        m_stretchView->setSpeed(percent / 100.0);
        m_tempoCaption->setText(tempoCaption(percent));
        m_tempoCaption->adjustSize();
    });
    connect(m_transcript, &TranscriptEdit::filesDropped, this, &MainWindow::openDroppedFiles);
    // A click in the stretch view sets the loop start there, as a jump with the slider does.
    connect(m_stretchView, &StretchView::loopStartClicked, this, [this](int ms) {
        FailureDisplay::run([this, ms] {
            m_loop->jumpTo(ms);
            showPlayPosition();
        });
    });
    // The view's head moves smoothly by itself; these reports keep it true to playback.
    connect(m_player, &Player::stateChanged, this, &MainWindow::showPlayPosition);
    connect(m_viewPositionTimer, &QTimer::timeout, this, &MainWindow::showPlayPosition);
    connect(m_transcript, &TranscriptEdit::timeMarkClicked, this,
            [this](int ms) { FailureDisplay::run([this, ms] { m_loop->jumpTo(ms); }); });
    // While the text is unsaved a copy of it is kept on disk; text that counts as saved again (loaded,
    // saved, cleared, or changed back) needs none.
    m_recovery->watch(m_transcript->document());
    connect(m_transcript->document(), &QTextDocument::modificationChanged, m_recovery, [this](bool modified) {
        if (!modified)
            m_recovery->markClean();
    });
    // Logging out asks about unsaved text as closing does, where the session manager lets us ask.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager &manager) {
        if (!m_transcript->document()->isModified())
            return;
        if (!manager.allowsInteraction()) {
            keepUnsavedText();
            return;
        }
        const bool mayEnd = mayDiscardTranscript();
        manager.release();
        if (!mayEnd)
            manager.cancel();
    });
    connect(m_follower, &PositionFollower::positionFollowed, this, [this](int second) {
        // The slider's change report is ignored while it is free: following playback is not a jump.
        m_positionSlider->setValue(second);
        m_positionSlider->setSelectionEnd(second);
        showPositionSeconds(second);
    });
}

void MainWindow::openRecording()
{
    if (const std::optional<QString> path = m_recordingChooser->choose(this))
        openRecordingFile(*path);
}

void MainWindow::openRecordingFile(const QString &chosenPath)
{
    const QString path = QFileInfo(chosenPath).absoluteFilePath();
    m_player->close();
    m_profile->clear();
    m_statusPanels->setPanelText(FilePanel, QStringLiteral("Datei: ") + QFileInfo(path).fileName());
    m_stepForwardButton->setEnabled(true);
    m_stepBackButton->setEnabled(true);
    m_positionSlider->setEnabled(true);
    m_loop->resetLoopStart();
    m_player->open(path);
    m_profile->analyse(path); // on a worker; the view fills in as it goes
    m_positionSlider->setMaximum(m_player->length() / 1000);
    m_follower->start();
    m_statusPanels->setPanelText(LoopPanel, loopCaption(0));
    // A slider that holds the focus turns the range change above into a jump, which moves the loop start.
    m_loop->resetLoopStart();
    m_player->seek(m_loop->loopStart());
    m_positionSlider->setValue(0);
    m_positionSlider->setSelectionEnd(0);
    showPositionSeconds(0);
}

void MainWindow::loadTranscript()
{
    if (const std::optional<QString> path = m_transcriptOpenChooser->choose(this))
        loadTranscriptFile(*path);
}

void MainWindow::loadTranscriptFile(const QString &path)
{
    ::loadTranscript(*m_transcript->document(), m_transcriptEncoding, QFileInfo(path).absoluteFilePath());
}

void MainWindow::openDroppedFiles(const QList<QUrl> &urls)
{
    // Several files: the first recording and the first transcript among them.
    std::optional<QString> recording, transcript;
    for (const QUrl &url : urls) {
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        std::optional<QString> &slot = isTranscriptFileName(path) ? transcript : recording;
        if (!slot)
            slot = path;
    }
    openFiles(recording, transcript);
}

void MainWindow::openFiles(const std::optional<QString> &recording, const std::optional<QString> &transcript)
{
    if (recording)
        FailureDisplay::run([this, &recording] { openRecordingFile(*recording); });
    if (transcript)
        FailureDisplay::run([this, &transcript] { loadTranscriptFile(*transcript); });
}

void MainWindow::dragEnterEvent(QDragEnterEvent *event)
{
    TranscriptEdit::acceptFileDrop(event);
}

void MainWindow::dropEvent(QDropEvent *event)
{
    if (TranscriptEdit::acceptFileDrop(event))
        openDroppedFiles(event->mimeData()->urls());
}

bool MainWindow::saveTranscript()
{
    return ::saveTranscript(*m_transcript->document(), m_transcriptEncoding,
                            [this] { return m_transcriptSaveChooser->choose(this); });
}

void MainWindow::clearTranscript()
{
    ::clearTranscript(*m_transcript->document(), m_transcriptEncoding);
}

void MainWindow::showInfo()
{
    if (m_infoWindow->isVisible())
        return; // a window already shown stays as the user left it
    if (!m_infoWindow->testAttribute(Qt::WA_Moved)) {
        // The first time, centre it over this window. Its frame is unknown until it has been shown,
        // so it is taken to be as wide as this window's.
        const QSize frame = frameGeometry().size() - size();
        QRect outer(QPoint(), m_infoWindow->size() + frame);
        outer.moveCenter(frameGeometry().center());
        m_infoWindow->move(outer.topLeft());
    }
    m_infoWindow->show();
}

void MainWindow::insertTimeMark()
{
    if (!m_player->isOpen())
        return;
    m_transcript->textCursor().insertText(formatTimeMark(m_player->position()) + QLatin1Char(' '));
}

void MainWindow::jumpToTimeMarkBeforeCursor()
{
    if (const std::optional<TimeMark> mark = timeMarkBefore(m_transcript->textCursor()))
        m_loop->jumpTo(mark->ms);
}

bool MainWindow::mayDiscardTranscript()
{
    if (!m_transcript->document()->isModified())
        return true;
    switch (m_unsavedTextQuestion->ask(this)) {
    case UnsavedTextQuestion::Answer::Save: {
        // A cancelled or failed save keeps the window open with the text.
        bool saved = false;
        FailureDisplay::run([this, &saved] { saved = saveTranscript(); });
        return saved;
    }
    case UnsavedTextQuestion::Answer::Discard:
        return true;
    case UnsavedTextQuestion::Answer::Cancel:
        break;
    }
    return false;
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (!mayDiscardTranscript()) {
        event->ignore();
        return;
    }
    m_recovery->markClean(); // saved, discarded, or nothing to keep
    QMainWindow::closeEvent(event);
}

void MainWindow::keepUnsavedText()
{
    m_recovery->writeNow();
}

void MainWindow::offerRecoveredText()
{
    for (const RecoveryStore::Leftover &leftover : RecoveryStore::leftovers(m_recovery->folder())) {
        if (leftover.tooLarge) {
            m_recoveryPrompt->note(this, RecoveryPrompt::tooLargeText(leftover));
            continue;
        }
        if (m_recoveryPrompt->ask(this, RecoveryPrompt::offerText(leftover))) {
            // The text comes back as unsaved text, with this program's copy of it; other copies wait
            // for the next start.
            replaceTranscriptText(*m_transcript->document(), m_recovery->takeOver(leftover));
            return;
        }
        if (m_recoveryPrompt->ask(this, RecoveryPrompt::discardQuestion()))
            RecoveryStore::discard(leftover);
        else
            m_recoveryPrompt->note(this, RecoveryPrompt::keptText(leftover));
    }
}

void MainWindow::onPositionSliderChanged()
{
    if (!m_follower->isEngaged())
        return;
    const int second = m_positionSlider->value();
    m_loop->jumpToSecond(second);
    showPositionSeconds(second);
}

void MainWindow::showPlayPosition()
{
    const bool playing = m_player->isPlaying();
    m_stretchView->setPosition(m_player->position(), playing);
    if (playing && !m_viewPositionTimer->isActive())
        m_viewPositionTimer->start();
    else if (!playing)
        m_viewPositionTimer->stop();
}

void MainWindow::showLoopStart(int ms)
{
    m_statusPanels->setPanelText(LoopPanel, loopCaption(ms));
}

void MainWindow::showPositionSeconds(int seconds)
{
    m_positionCaption->setText(QString::number(seconds) + QStringLiteral(" Sekunden"));
    placePositionCaption();
}

void MainWindow::placePositionCaption()
{
    m_positionCaption->adjustSize();
    const QSize growth = currentGrowth();
    m_positionCaption->move(kPositionCaptionRightEdge + growth.width() - m_positionCaption->width(),
                            kPositionCaptionTop + growth.height());
}

QSize MainWindow::currentGrowth() const
{
    if (!m_growingWithWindow)
        return QSize(0, 0);
    return (m_client->size() - kClientSize).expandedTo(QSize(0, 0));
}

void MainWindow::setGrowingWithWindow(bool growing)
{
    m_growingWithWindow = growing;
    // Never smaller than designed while the controls follow the edges.
    setMinimumSize(growing ? QSize(kClientSize.width(), kClientSize.height() + menuBar()->sizeHint().height()) : QSize());
    applyGrowth();
}

void MainWindow::applyGrowth()
{
    m_growth.apply(currentGrowth());
    placePositionCaption();
}

void MainWindow::placeStatusBar()
{
    m_statusPanels->setGeometry(0, m_client->height() - kStatusBarHeight, m_client->width(), kStatusBarHeight);
}

void MainWindow::previewStepKeys(int key, Qt::KeyboardModifiers modifiers)
{
    // Other modifiers are not looked at: Shift+Ctrl+Space steps back, then forward.
    if (modifiers.testFlag(Qt::ShiftModifier) && key == Qt::Key_Space)
        m_loop->stepBack();
    if (modifiers.testFlag(Qt::ControlModifier) && key == Qt::Key_Space)
        m_loop->stepForward();
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_client && event->type() == QEvent::Resize) {
        placeStatusBar(); // the status bar follows the bottom edge
        applyGrowth();    // the other controls keep their places unless the window may grow
    } else if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        // A key event travels from the focus widget up through its parents; preview it once, where it
        // starts: at the focus widget, or at the window when nothing in it has the focus.
        auto *target = static_cast<QWidget *>(watched);
        const QWidget *focus = QApplication::focusWidget();
        if (target->window() == this && (target == focus || (!focus && target == this))) {
            const auto *key = static_cast<QKeyEvent *>(event);
            FailureDisplay::run([this, key] { previewStepKeys(key->key(), key->modifiers()); });
        }
    }
    return QMainWindow::eventFilter(watched, event); // the key goes on to the focused control
}
