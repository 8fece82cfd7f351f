// The position slider: it follows playback once a second, and moving it jumps there and makes the
// chosen second the new loop start. While it holds the focus it is engaged: the display stops
// following and the repetition pauses, so neither fights the user's hand.
#include <QTimer>

#include "app/TForm1.h"
#include "app/TStatusBar.h"
#include "app/TTrackBar.h"
#include "app/TMediaPlayer.h"

void TForm1::T_MediaEnter()
{
    TimerMedia->stop();
    MediaPlayer->Tag = 1;
}

void TForm1::T_MediaExit()
{
    MediaPlayer->Tag = 0;
    TimerMedia->start();
}

void TForm1::TimerMediaTimer()
{
    if (MediaPlayer->Mode() != MediaEngine::Mode::Playing || MediaPlayer->Tag != 0)
        return;
    const int second = MediaPlayer->Position() / 1000;
    T_Media->setValue(second); // reaches T_MediaChange, which ignores it while the slider is free
    T_Media->setSelectionEnd(second);
    setLabel2Caption(QString::number(second) + QStringLiteral(" Sekunden"));
}

void TForm1::T_MediaChange()
{
    if (MediaPlayer->Tag != 1)
        return;
    const int position = T_Media->value() * 1000;
    MediaPlayer->setPosition(position);
    LoopStart = position;
    Status->setPanelText(1, QString::number(position / 1000) + QStringLiteral(" Loop"));
    setLabel2Caption(QString::number(position / 1000) + QStringLiteral(" Sekunden"));
    MediaPlayer->Play();
}
