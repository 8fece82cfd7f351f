#pragma once

#include <QMainWindow>
#include <memory>

#include "app/TFileDialog.h"
#include "transcript/TranscriptCodec.h"

class MediaEngine;
class QAction;
class QCheckBox;
class QLabel;
class QMenu;
class QPushButton;
class QTimer;
class TMediaPlayer;
class TMemo;
class TStatusBar;
class TTrackBar;

// The main window. It owns every control; its handlers are the program's logic and are defined beside
// the subsystem they belong to (playback/, transcript/, app/info/). Every event reaches its handler
// through the failure display.
class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm1(std::unique_ptr<MediaEngine> engine, QWidget *parent = nullptr);
    ~TForm1() override;

    // The client area below the menu bar, in which every control has its fixed place.
    QWidget *client() const { return m_client; }

    // Start of the repeated stretch, in milliseconds.
    int LoopStart = 0;

    // The information window that "&Info" shows; set by the application at start-up.
    QWidget *Form2 = nullptr;

    // Controls
    TMemo *Eingabe;
    TTrackBar *T_Media;
    QPushButton *B_Prev;
    QPushButton *B_Next;
    QLabel *Label2;
    QLabel *Label4;
    QLabel *Label7;
    QLabel *Label3;
    QLabel *Label6;
    TMediaPlayer *MediaPlayer;
    QLabel *Label1;
    QCheckBox *C_Loop;
    QLabel *L_Dauer;
    TTrackBar *T_Dauer;
    QLabel *L_Ueberlappung;
    TTrackBar *T_Ueberlappung;
    QWidget *Image1;
    QLabel *Label5;
    TStatusBar *Status;
    QTimer *Timer;
    QTimer *TimerMedia;
    TFileDialog OpenDialog;
    TFileDialog OpenTxt;
    TFileDialog SaveTxt;

    // Menu
    QMenu *Datei1;
    QAction *ffnen1;
    QMenu *M_Text;
    QAction *Laden1;
    QAction *Speichern1;
    QAction *Leeren1;
    QAction *Info1;

    // Handlers: opening a medium
    void ffnen1Click();
    // Handlers: repetition and stepping
    void TimerTimer();
    void T_DauerChange();
    void T_UeberlappungChange();
    void B_NextClick();
    void B_PrevClick();
    void FormKeyDown(int key, Qt::KeyboardModifiers shift);
    // Handlers: position slider
    void T_MediaEnter();
    void T_MediaExit();
    void T_MediaChange();
    void TimerMediaTimer();
    // Handlers: transcript
    void Laden1Click();
    void Speichern1Click();
    void Leeren1Click();
    // How the loaded transcript was stored, for saving it back the same way.
    TranscriptEncoding transcriptEncoding = TranscriptEncoding::Windows1252;
    // Handlers: information window
    void Info1Click();

    // Label2 shows seconds with its right edge fixed.
    void setLabel2Caption(const QString &caption);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createControls(std::unique_ptr<MediaEngine> engine);
    void createMenu();
    void connectHandlers();
    void placeStatusBar();

    QWidget *m_client;
};
