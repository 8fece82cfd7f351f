/*
 * Builds the working window and joins its parts, then mostly passes events on: buttons and
 * interval sliders to the recording's loop, dropped files to FileOpening, the question whether to
 * close to SittingGuard. The constructor is a chain of dependencies, in which helpers receive the
 * objects made before them, so its steps cannot be reordered freely. Helpers made before the
 * widgets get what they need later, through watch() or through functions set on them. The position
 * shown is kept in two places, the slider and the caption, which jumpToSecond() sets together.
 */
#include "app/MainWindow.h"

#include <QGuiApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>

#include "app/AppIcon.h"
#include "app/ClientGrowth.h"
#include "app/DraftRecognition.h"
#include "app/FailureDisplay.h"
#include "app/FileOpening.h"
#include "app/InputCommands.h"
#include "app/Named.h"
#include "app/NoticeLine.h"
#include "app/PanelStatusBar.h"
#include "app/PlaybackOptions.h"
#include "app/RecordingDisplays.h"
#include "app/ReportingSlider.h"
#include "app/SegmentAdvance.h"
#include "app/SittingGuard.h"
#include "app/Settings.h"
#include "app/TimingKeeper.h"
#include "app/StepKeyPreview.h"
#include "app/StretchView.h"
#include "app/TextCommands.h"
#include "app/TextIntake.h"
#include "app/TranscriptEdit.h"
#include "app/TranscriptNotices.h"
#include "app/TranscriptSession.h"
#include "app/TransportBar.h"
#include "app/WindowFont.h"
#include "app/WindowLayout.h"
#include "app/info/InfoWindow.h"
#include "core/LocalPath.h"
#include "playback/Recording.h"

using FailureDisplay::guarded;

using namespace WindowLayout;

namespace {
constexpr int FilePanel = 0; // the status bar's panel that names the recording
} // namespace

// The order of the members in the header decides the order of initialisation: settings, recording
// and guard come before m_files, which is built from all three. The guard and FileOpening receive
// this window while its widget pointers are still unset, so their constructors cannot use the
// controls.
MainWindow::MainWindow(std::unique_ptr<MediaEngine> engine, QWidget *parent)
    : QMainWindow(parent), m_settings(named(new Settings(Settings::defaultPath(), this), QStringLiteral("settings"))),
      m_recording(named(new Recording(std::move(engine), this), QStringLiteral("recording"))),
      m_guard(new SittingGuard(*this)), m_files(new FileOpening(*this, *m_recording, *m_settings, *m_guard))
{
    setAcceptDrops(true); // a recording or a transcript dropped anywhere on the window opens
    setWindowTitle(QStringLiteral("Hearback - Ver " HEARBACK_VERSION));
    setFont(windowFont());
    m_client = named(new QWidget(this), QStringLiteral("client"));
    m_client->setAutoFillBackground(true);
    m_client->setBackgroundRole(QPalette::Button);
    setCentralWidget(m_client);

    // Sets the widget pointers that the lines below dereference or hand on, above all
    // m_transcript, m_notices and m_statusPanels. It needs m_client and the recording, which exist
    // by now.
    createControls();
    m_intake = new TextIntake(*m_transcript, m_guard->recovery(), *m_notices, this);
    m_session = named(new TranscriptSession(*m_intake, *m_recording, *m_settings, this),
                      QStringLiteral("transcriptSession"));
    m_files->watch(m_session);
    // FileOpening was made before the status bar and the text commands, so it reaches them through
    // functions set here. Each must be set before the first file is opened.
    m_files->showChosenRecording = [this](const QString &path) { showChosenRecording(path); };
    m_textCommands = new TextCommands(*this, m_transcript, *m_intake, *m_recording, *m_settings);
    m_textCommands->jumpToSecond = [this](int second) { jumpToSecond(second); };
    m_files->goToLastPlace = [this] { m_textCommands->goToLastPlace(); };
    m_displays = new RecordingDisplays(*m_recording,
                                       {m_positionSlider, m_stretchView, m_statusPanels, m_durationCaption,
                                        m_overlapCaption, m_tempoCaption, m_notices, m_transcript},
                                       m_textCommands->marks(), this);
    m_displays->showPositionSeconds = [this](int seconds) { showPositionSeconds(seconds); };
    m_playbackOptions = new PlaybackOptions(*m_recording, *m_settings, *m_displays, this);
    // No pointer is kept, because nothing in this window calls the object again; it gets the
    // window as its parent argument.
    named(new SegmentAdvance(m_recording->loop(), *m_textCommands, *m_transcript, *m_settings, this),
          QStringLiteral("segmentAdvance"));
    m_inputCommands = named(new InputCommands(*this, *m_recording, *m_settings), QStringLiteral("inputCommands"));
    m_recognition = named(new DraftRecognition(m_transcript, m_notices, m_settings, this), QStringLiteral("draftRecognition"));
    // These three functions are evaluated when they are called, so the recognition gets the path,
    // speakers and text of that moment and not those at start.
    m_recognition->recordingPath = [this] { return m_recording->path(); };
    m_recognition->speakers = [this] { return m_textCommands->speakers(); };
    m_recognition->wholeText = [this] { return m_intake->wholeText(); };
    new TimingKeeper(*m_transcript, *m_session, *m_notices, this);
    createMenu();
    connectControls();
    connectRecording();
    connectTranscript();

    // The menu bar's height is added on top, so that the client area gets the whole of
    // kClientSize. This is why createMenu() runs earlier.
    resize(kClientSize.width(), kClientSize.height() + menuBar()->sizeHint().height());
    m_growth->placeStatusBar();
    // rect() starts at 0,0, so its centre is the offset from the window's corner to its middle. On
    // a free area of 1920 x 1040 at 0,0 the centre is 959,519; a window of 800 x 600 has its own
    // at 399,299 and moves to 560,220. Without a screen the position is left to the system.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    new StepKeyPreview(*this, m_recording->loop(), *m_inputCommands);

    // The information window stays hidden until asked for; it lives as long as this window.
    m_infoWindow = named(new InfoWindow(this), QStringLiteral("infoWindow"));

    applySettings();
    rememberSettings();

    // showEvent() looks for the focus on this box; another first control would have to be changed
    // there too.
    m_loopCheck->setFocus(Qt::OtherFocusReason);
    m_recording->loop().startPeriod();
    m_recording->follower().start();
}

// Qt lets a child be deleted by hand: it leaves its parent's list of children, so the base class
// does not delete it a second time. The pointer is not reset, so nothing that uses m_recording may
// run after this.
MainWindow::~MainWindow()
{
    // The recording goes first, while the widgets that show what it reports still exist: closing the
    // medium reports a last change of state.
    delete m_recording;
}

// The controls have fixed places inside m_client and no layout. A new one therefore needs a
// geometry here, an anchor in anchorControls() and, if it takes the focus, an entry in
// setTabOrder().
void MainWindow::createControls()
{
    QWidget *c = m_client;
    m_transcript = named(new TranscriptEdit(c), QStringLiteral("transcript"));
    m_transcript->setGeometry(Place::transcript);

    m_positionSlider = slider(c, QStringLiteral("positionSlider"), Place::positionSlider, 0, 10, 0, false);
    m_positionSlider->setShowSelection(true);
    // Stays disabled until showChosenRecording() enables it; the range 0 to 10 only holds until
    // then.
    m_positionSlider->setEnabled(false);
    // The & makes Alt+O press this button and Alt+L the next one. The hints below spell these keys
    // out, so a changed letter has to be changed there too.
    m_stepBackButton = stepButton(c, QStringLiteral("<-- L&oop"), QStringLiteral("stepBackButton"), Place::stepBackButton);
    m_stepForwardButton =
        stepButton(c, QStringLiteral("&Loop -->"), QStringLiteral("stepForwardButton"), Place::stepForwardButton);
    m_positionCaption = named(new QLabel(c), QStringLiteral("positionCaption"));
    m_positionCaption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    // The keys that step, under the buttons they press.
    m_keyHints = {label(c, QStringLiteral("Groß + Leer"), Place::stepBackKeyHint),
                  label(c, QStringLiteral("ALT + O"), Place::stepBackAltKeyHint),
                  label(c, QStringLiteral("STRG + Leer"), Place::stepForwardKeyHint),
                  label(c, QStringLiteral("ALT + L"), Place::stepForwardAltKeyHint)};

    m_transport = named(new TransportBar(m_recording->player(), c), QStringLiteral("transport"));
    m_transport->setGeometry(Place::transport);

    createIntervalControls();
    createDecoration();
    // The first entry is the panel with index FilePanel, whose text showChosenRecording()
    // replaces. A panel put in front of it would shift that index.
    m_statusPanels = named(new PanelStatusBar({{250, Qt::AlignLeft, QStringLiteral("keine Datei geladen!")},
                                               {100, Qt::AlignRight, RecordingDisplays::loopCaption(0)},
                                               {50, Qt::AlignRight, QStringLiteral("© HB")}},
                                              c),
                           QStringLiteral("statusPanels"));
    m_notices = named(new NoticeLine(c), QStringLiteral("noticeLine"));
    m_notices->setGeometry(Place::noticeLine);
    // Takes the pointers to the status bar and the position caption, so both must exist. The next
    // two calls use m_growth and have to stay below it.
    m_growth = new ClientGrowth(*this, m_client, m_statusPanels, m_positionCaption, *m_settings);
    showPositionSeconds(0);
    anchorControls();
    setTabOrder();
}

void MainWindow::createIntervalControls()
{
    QWidget *c = m_client;
    m_intervalHeading = label(c, QStringLiteral("Intervall:"), Place::intervalHeading);
    QFont bold = m_intervalHeading->font();
    bold.setBold(true);
    m_intervalHeading->setFont(bold);
    // The label got its size with the normal font; bold letters are wider and could be cut off.
    m_intervalHeading->adjustSize();

    m_loopCheck = named(new QCheckBox(QStringLiteral("Loop"), c), QStringLiteral("loopCheck"));
    m_loopCheck->setGeometry(Place::loopCheck);
    // Set before connectControls() joins the box to the loop, so this first tick is not reported
    // to setRepeating().
    m_loopCheck->setChecked(true);

    const RepetitionLoop &loop = m_recording->loop();
    m_durationCaption = named(label(c, QStringLiteral("Dauer (6):"), Place::durationCaption), QStringLiteral("durationCaption"));
    m_durationSlider = slider(c, QStringLiteral("durationSlider"), Place::durationSlider, 1, 25, loop.durationSeconds(), true);
    m_overlapCaption =
        named(label(c, QStringLiteral("Überlappung (2):"), Place::overlapCaption), QStringLiteral("overlapCaption"));
    m_overlapSlider = slider(c, QStringLiteral("overlapSlider"), Place::overlapSlider, 0, 10, loop.overlapSeconds(), true);
    m_tempoCaption = named(label(c, RecordingDisplays::tempoCaption(loop.tempoPercent()), Place::tempoCaption), QStringLiteral("tempoCaption"));

    m_stretchView = named(new StretchView(c), QStringLiteral("stretchView"));
    m_stretchView->setGeometry(Place::stretchView);
    m_stretchView->setProfile(&m_recording->profile());
    // The loop counts in seconds, the view in milliseconds: 6 seconds become 6000.
    m_stretchView->setDuration(loop.durationSeconds() * 1000);
}

void MainWindow::createDecoration()
{
    m_logo = named(createLogoWidget(m_client), QStringLiteral("logo"));
    m_logo->setGeometry(Place::logo);

    m_credit = new QLabel(QStringLiteral("Hearback " HEARBACK_VERSION), m_client);
    QFont creditFont(QStringLiteral("Liberation Sans"));
    // If Liberation Sans is not installed, Qt looks for another font without serifs.
    creditFont.setStyleHint(QFont::SansSerif);
    // In pixels rather than points, so that the text keeps its size relative to its fixed place
    // whatever the screen's resolution.
    creditFont.setPixelSize(13);
    m_credit->setFont(creditFont);
    m_credit->setGeometry(Place::credit);
}

void MainWindow::anchorControls()
{
    // When the window may grow, the text area and the position slider take the room; the controls below
    // keep their distance to the bottom edge, those on the right to the right edge.
    using Anchor = WindowGrowth::Anchor;
    WindowGrowth &growth = m_growth->anchors();
    // If the window becomes 100 wider and 50 higher, the text area grows by both, the position
    // slider moves down by 50 and widens by 100, and the step buttons move by 100 to the right and
    // 50 down. The position caption has no anchor here; showPositionSeconds() has it placed.
    growth.add(m_transcript, Anchor::GrowWidth | Anchor::GrowHeight);
    growth.add(m_positionSlider, Anchor::FollowBottom | Anchor::GrowWidth);
    for (QWidget *onTheRight : QList<QWidget *>{m_stepBackButton, m_stepForwardButton, m_logo, m_credit} + m_keyHints)
        growth.add(onTheRight, Anchor::FollowRight | Anchor::FollowBottom);
    growth.add(m_stretchView, Anchor::FollowBottom | Anchor::GrowWidth);
    growth.add(m_notices, Anchor::FollowBottom | Anchor::GrowWidth);
    for (QWidget *below : QList<QWidget *>{m_transport, m_intervalHeading, m_loopCheck, m_durationCaption,
                                           m_durationSlider, m_overlapCaption, m_overlapSlider, m_tempoCaption})
        growth.add(below, Anchor::FollowBottom);
}

void MainWindow::setTabOrder()
{
    // Loop, the text, duration, overlap, the transport, the position slider, forward, back.
    const QList<QWidget *> order{m_loopCheck,          m_transcript,          m_durationSlider,
                                 m_overlapSlider,      m_transport->playButton(), m_transport->pauseButton(),
                                 m_transport->stopButton(), m_positionSlider,  m_stepForwardButton,
                                 m_stepBackButton};
    // Qt links two widgets per call, so the pairs must overlap and run from front to back: the ten
    // widgets take nine calls, first Loop to text, then text to duration. The class name is needed
    // because this method hides the static one of QWidget.
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

void MainWindow::connectControls()
{
    // Each event runs through the failure display, so a failing step shows its message and the program
    // carries on with whatever the step had already changed.
    RepetitionLoop *loop = &m_recording->loop();
    connect(m_stepForwardButton, &QPushButton::clicked, this, guarded([loop] { loop->stepForward(); }));
    connect(m_stepBackButton, &QPushButton::clicked, this, guarded([loop] { loop->stepBack(); }));
    connect(m_loopCheck, &QCheckBox::toggled, loop, &RepetitionLoop::setRepeating);
    connect(m_durationSlider, &ReportingSlider::changed, this,
            guarded([this, loop] { loop->setDurationSeconds(m_durationSlider->value()); }));
    connect(m_overlapSlider, &ReportingSlider::changed, this,
            guarded([this, loop] { loop->setOverlapSeconds(m_overlapSlider->value()); }));

    m_displays->connectControls();
}

void MainWindow::connectRecording()
{
    m_displays->connectRecording();
}

void MainWindow::connectTranscript()
{
    // A drop on the text area goes to the edit and not to dropEvent() of the window; through this
    // signal both end in openDroppedFiles().
    connect(m_transcript, &TranscriptEdit::filesDropped, m_files, &FileOpening::openDroppedFiles);
    // Time marks carry milliseconds and go to jumpTo() unrounded, unlike jumpToSecond(), which
    // takes whole seconds.
    connect(m_transcript, &TranscriptEdit::timeMarkClicked, this,
            guarded([this](int ms) { m_recording->loop().jumpTo(ms); }));
    // The guard was made before these objects, so it gets them here, once all five exist.
    m_guard->watch(m_transcript, m_session, m_intake, m_notices, m_recognition);
    new TranscriptNotices(*m_session, *m_notices, this);
}

// Runs through the function that the constructor sets on FileOpening. The panel shows only the
// file's name, without its folder.
void MainWindow::showChosenRecording(const QString &path)
{
    m_statusPanels->setPanelText(FilePanel, QStringLiteral("Datei: ") + displayLocalPath(LocalFileInfo(path).fileName()));
    // The casts give the braced list a single element type; without them the loop does not
    // compile, since buttons and slider are different classes.
    for (QWidget *control : {static_cast<QWidget *>(m_stepForwardButton), static_cast<QWidget *>(m_stepBackButton),
                             static_cast<QWidget *>(m_positionSlider)})
        control->setEnabled(true);
}

// Qt sends the drop to a widget only if it accepted the drag on entry, so without this dropEvent()
// would not be reached.
void MainWindow::dragEnterEvent(QDragEnterEvent *event)
{
    TranscriptEdit::acceptFileDrop(event);
}

void MainWindow::dropEvent(QDropEvent *event)
{
    // The files are opened only if the drop was accepted as one of files; anything else ends here
    // without effect.
    if (TranscriptEdit::acceptFileDrop(event))
        m_files->openDroppedFiles(event->mimeData()->urls());
}

void MainWindow::showInfo()
{
    m_infoWindow->showOver(*this);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // A close event counts as accepted unless it is ignored, so ignore() is what keeps the window
    // open when the guard says no.
    if (!m_guard->mayClose()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

// The jump comes first: if it throws, slider and caption keep the old position. TextCommands
// reaches this method through the function set in the constructor.
void MainWindow::jumpToSecond(int second)
{
    m_recording->loop().jumpToSecond(second);
    m_positionSlider->setValue(second); // free: a display, not a jump
    showPositionSeconds(second);
}

void MainWindow::showPositionSeconds(int seconds)
{
    m_positionCaption->setText(QString::number(seconds) + QStringLiteral(" Sekunden"));
    // The text changes its width, for instance from "9 Sekunden" to "10 Sekunden", so the caption
    // is placed anew after each change. This needs m_growth, also for the first call in
    // createControls().
    m_growth->placePositionCaption();
}

// Runs each time the window is shown, not only at start. The zero timer puts the step off until
// control is back in the event loop, after the showing is done; with this window as context it is
// dropped if the window is destroyed before.
void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Showing forgets how the focus came; the first focus, on "Loop", is drawn as a focus the keyboard
    // moved, so that the user sees where the keys go before any click.
    QTimer::singleShot(0, this, [this] {
        // By now the focus may have moved on; then the attribute is left as it is. Styles use it
        // to decide whether the focus frame is drawn.
        if (focusWidget() == m_loopCheck)
            setAttribute(Qt::WA_KeyboardFocusChange);
    });
}
