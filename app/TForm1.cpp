/*
 * Builds the main window at fixed coordinates, with its menus, and ties controls, actions and
 * timers to the form's handlers. The constructor creates the controls first, then the menu, then
 * the connections, and starts the timers last. Signals connected in connectHandlers and previewed
 * keys both run through FailureDisplay, so a failing handler does not stop the program. An event
 * filter on the application passes key presses to FormKeyDown before the focused control gets
 * them, and the same filter keeps the status bar at the bottom edge.
 */
#include "app/TForm1.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolButton>

#include "app/AppIcon.h"
#include "app/FailureDisplay.h"
#include "app/TMemo.h"
#include "app/WindowFont.h"
#include "app/TStatusBar.h"
#include "app/TTrackBar.h"
#include "playback/MediaEngine.h"
#include "app/TMediaPlayer.h"

namespace {
// The area below the menu bar; the constructor adds the menu bar's height to get the window's
// size.
constexpr QSize kClientSize(801, 566);
constexpr int kStatusBarHeight = 19;

QLabel *label(QWidget *parent, const QString &caption, int left, int top)
{
    auto *result = new QLabel(caption, parent);
    result->move(left, top);
    // No layout manages these labels, so they have to take their size from the text themselves.
    result->adjustSize();
    return result;
}

TTrackBar *trackBar(QWidget *parent, QRect geometry, int minimum, int maximum, int position, bool ticks)
{
    auto *result = new TTrackBar(parent);
    result->setGeometry(geometry);
    // The range goes in before the value, so that the value is checked against the limits meant
    // for it.
    result->setRange(minimum, maximum);
    result->setValue(position);
    if (ticks) {
        result->setTickPosition(QSlider::TicksBelow);
        result->setTickInterval(1);
    }
    return result;
}
} // namespace

// Takes over the engine and hands it on to the media player. The dialogs are set up here with
// their filters but not shown.
TForm1::TForm1(std::unique_ptr<MediaEngine> engine, QWidget *parent)
    : QMainWindow(parent),
      OpenDialog(TFileDialog::Kind::Open,
                 QStringLiteral("Audiodateien (*.wav, *.mp3, *.wma)|*.wav;*.mp3;*.wma|"
                                "Videodateien (*.avi, *.mpg, *.wmv)|*.avi;*.wmv;*.mpg|"
                                "Alle Dateien (*.*)|*")),
      OpenTxt(TFileDialog::Kind::Open, QStringLiteral("Textdateien (txt)|*.txt")),
      SaveTxt(TFileDialog::Kind::Save, QStringLiteral("Textdatei (txt)|*.txt"), QStringLiteral("txt"))
{
    setWindowTitle(QStringLiteral("Hearback - Ver 3.0"));
    // Set before any control exists, because the labels are measured on creation with the font
    // they inherit from the window.
    setFont(windowFont());
    m_client = new QWidget(this);
    m_client->setAutoFillBackground(true);
    m_client->setBackgroundRole(QPalette::Button);
    setCentralWidget(m_client);

    createControls(std::move(engine));
    createMenu();
    // Needs the controls and actions created above. Because it runs after them, the start values
    // set on the sliders do not trigger the handlers.
    connectHandlers();

    // The menu bar's height depends on its entries, so the menu has to be there already.
    resize(kClientSize.width(), kClientSize.height() + menuBar()->sizeHint().height());
    // The filter that follows later resizes is installed further down, so the first placement is
    // made directly.
    placeStatusBar();
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    // Key preview: every key-down of this window reaches FormKeyDown before the focused control.
    qApp->installEventFilter(this);
    m_client->installEventFilter(this);

    C_Loop->setFocus(Qt::OtherFocusReason);
    // Started last, when everything the timer handlers could touch has been created.
    Timer->start();
    TimerMedia->start();
}

TForm1::~TForm1()
{
    // Events that arise while the window is being torn down must no longer pass through its
    // filter.
    qApp->removeEventFilter(this);
}

// Everything visible is a child of the client area, which deletes it, and has absolute
// coordinates, so a larger window leaves the controls where they are.
void TForm1::createControls(std::unique_ptr<MediaEngine> engine)
{
    QWidget *c = m_client;

    Eingabe = new TMemo(c);
    Eingabe->setGeometry(16, 16, 761, 329);

    T_Media = trackBar(c, QRect(8, 352, 577, 25), 0, 10, 0, false);
    T_Media->setShowSelection(true);
    T_Media->setEnabled(false);

    // The ampersand makes this Alt+O and the next button Alt+L. Label7 and Label6 spell out these
    // keys, so they must change together with the captions.
    B_Prev = new QPushButton(QStringLiteral("<-- L&oop"), c);
    B_Prev->setGeometry(615, 354, 75, 25);
    B_Prev->setEnabled(false);
    B_Next = new QPushButton(QStringLiteral("&Loop -->"), c);
    B_Next->setGeometry(702, 354, 75, 25);
    B_Next->setEnabled(false);

    Label2 = new QLabel(c);
    Label2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Just the y coordinate lasts; setLabel2Caption works out x from the width of the text.
    Label2->move(519, 376);
    setLabel2Caption(QStringLiteral("0 Sekunden"));

    Label4 = label(c, QStringLiteral("Groß + Leer"), 624, 384);
    Label7 = label(c, QStringLiteral("ALT + O"), 632, 400);
    Label3 = label(c, QStringLiteral("STRG + Leer"), 708, 386);
    Label6 = label(c, QStringLiteral("ALT + L"), 720, 402);

    // The engine is moved away here, so the parameter is empty from this point on.
    MediaPlayer = new TMediaPlayer(std::move(engine), c);
    MediaPlayer->setGeometry(16, 384, 85, 30);

    Label1 = label(c, QStringLiteral("Intervall:"), 24, 440);
    QFont bold = Label1->font();
    bold.setBold(true);
    Label1->setFont(bold);
    // Measured again, as the bold text is wider than the size label() gave it.
    Label1->adjustSize();

    C_Loop = new QCheckBox(QStringLiteral("Loop"), c);
    C_Loop->setGeometry(96, 440, 49, 17);
    C_Loop->setChecked(true);

    // The number in the caption repeats the slider's start value, 6 here and 2 for T_Ueberlappung;
    // both places must agree.
    L_Dauer = label(c, QStringLiteral("Dauer (6):"), 24, 464);
    T_Dauer = trackBar(c, QRect(16, 480, 153, 45), 1, 25, 6, true);
    L_Ueberlappung = label(c, QStringLiteral("Überlappung (2):"), 192, 464);
    T_Ueberlappung = trackBar(c, QRect(184, 480, 150, 45), 0, 10, 2, true);

    Image1 = createLogoWidget(c);
    Image1->setGeometry(712, 456, 57, 40);

    Label5 = new QLabel(QStringLiteral("Hearback 3.0"), c);
    QFont credit(QStringLiteral("Liberation Sans"));
    credit.setStyleHint(QFont::SansSerif);
    // Sized in pixels to fit the fixed box of 83 by 16 whatever the screen's resolution; the style
    // hint asks for another sans serif font where this one is missing.
    credit.setPixelSize(13);
    Label5->setFont(credit);
    Label5->setGeometry(701, 496, 83, 16);

    Status = new TStatusBar({{250, Qt::AlignLeft, QStringLiteral("keine Datei geladen!")},
                             {100, Qt::AlignRight, QStringLiteral("0 Loop")},
                             {50, Qt::AlignRight, QStringLiteral("© HB")}},
                            c);

    Timer = new QTimer(this);
    Timer->setInterval(6000);
    TimerMedia = new QTimer(this);
    TimerMedia->setInterval(1000);

    // Tab order: C_Loop, Eingabe, T_Dauer, T_Ueberlappung, MediaPlayer, T_Media, B_Next, B_Prev.
    QWidget::setTabOrder(C_Loop, Eingabe);
    // Each call puts its second widget after its first, so the chain has to be built from front to
    // back.
    QWidget::setTabOrder(Eingabe, T_Dauer);
    QWidget::setTabOrder(T_Dauer, T_Ueberlappung);
    // The player takes part through its three buttons, so it must have been created before this.
    QWidget::setTabOrder(T_Ueberlappung, MediaPlayer->playButton());
    QWidget::setTabOrder(MediaPlayer->playButton(), MediaPlayer->pauseButton());
    QWidget::setTabOrder(MediaPlayer->pauseButton(), MediaPlayer->stopButton());
    QWidget::setTabOrder(MediaPlayer->stopButton(), T_Media);
    QWidget::setTabOrder(T_Media, B_Next);
    QWidget::setTabOrder(B_Next, B_Prev);
}

void TForm1::createMenu()
{
    Datei1 = menuBar()->addMenu(QStringLiteral("&Datei"));
    ffnen1 = Datei1->addAction(QStringLiteral("&Öffnen"));
    ffnen1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));

    M_Text = menuBar()->addMenu(QStringLiteral("&Text"));
    Laden1 = M_Text->addAction(QStringLiteral("Laden"));
    Speichern1 = M_Text->addAction(QStringLiteral("Speichern"));
    Speichern1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    Leeren1 = M_Text->addAction(QStringLiteral("Textfeld leeren"));

    // An action placed directly in the menu bar: it triggers on a click without opening a menu.
    Info1 = menuBar()->addAction(QStringLiteral("&Info"));
}

void TForm1::connectHandlers()
{
    // Each event runs its handler through the failure display, so a failing step shows its message and
    // the program carries on.
    const auto handle = [this](void (TForm1::*handler)()) {
        // The lambda copies the handler pointer, since the connection outlives this function. It
        // takes no arguments, which lets it serve signals that carry a value, such as
        // triggered(bool), as well as those without.
        return [this, handler] { FailureDisplay::run([this, handler] { (this->*handler)(); }); };
    };
    connect(ffnen1, &QAction::triggered, this, handle(&TForm1::ffnen1Click));
    connect(Laden1, &QAction::triggered, this, handle(&TForm1::Laden1Click));
    connect(Speichern1, &QAction::triggered, this, handle(&TForm1::Speichern1Click));
    connect(Leeren1, &QAction::triggered, this, handle(&TForm1::Leeren1Click));
    connect(Info1, &QAction::triggered, this, handle(&TForm1::Info1Click));

    connect(Timer, &QTimer::timeout, this, handle(&TForm1::TimerTimer));
    connect(TimerMedia, &QTimer::timeout, this, handle(&TForm1::TimerMediaTimer));
    connect(T_Dauer, &TTrackBar::changed, this, handle(&TForm1::T_DauerChange));
    connect(T_Ueberlappung, &TTrackBar::changed, this, handle(&TForm1::T_UeberlappungChange));
    connect(B_Next, &QPushButton::clicked, this, handle(&TForm1::B_NextClick));
    connect(B_Prev, &QPushButton::clicked, this, handle(&TForm1::B_PrevClick));
    connect(T_Media, &TTrackBar::changed, this, handle(&TForm1::T_MediaChange));
    connect(T_Media, &TTrackBar::entered, this, handle(&TForm1::T_MediaEnter));
    connect(T_Media, &TTrackBar::exited, this, handle(&TForm1::T_MediaExit));
}

// Keeps the right edge at 577 while the text changes: a caption 80 pixels wide starts at 497. The
// size must be adjusted before the move, which depends on the new width.
void TForm1::setLabel2Caption(const QString &caption)
{
    constexpr int rightEdge = 577;
    Label2->setText(caption);
    Label2->adjustSize();
    Label2->move(rightEdge - Label2->width(), Label2->y());
}

void TForm1::placeStatusBar()
{
    // With the initial client height of 566 the bar starts at 547.
    Status->setGeometry(0, m_client->height() - kStatusBarHeight, m_client->width(), kStatusBarHeight);
}

// Installed on the application, this sees the events of all its objects, dialogs included, so each
// branch first narrows down what it handles.
bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_client && event->type() == QEvent::Resize) {
        placeStatusBar(); // every control keeps its place; the status bar follows the bottom edge
    } else if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        // A key event travels from the focus widget up through its parents; preview it once, where it
        // starts: at the focus widget, or at the window when nothing in it has the focus.
        auto *target = static_cast<QWidget *>(watched);
        const QWidget *focus = QApplication::focusWidget();
        // The window test keeps out keys typed in dialogs. Without the focus test, a key that
        // Eingabe leaves unhandled would be previewed again at each parent it travels to.
        if (target->window() == this && (target == focus || (!focus && target == this))) {
            const auto *key = static_cast<QKeyEvent *>(event);
            // A failure in FormKeyDown is shown here, and the key still continues on its way
            // below.
            FailureDisplay::run([this, key] { FormKeyDown(key->key(), key->modifiers()); });
        }
    }
    return QMainWindow::eventFilter(watched, event); // the key goes on to the focused control
}
