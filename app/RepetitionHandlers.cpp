// The repetition loop: every D seconds playback jumps back to LoopStart; the step buttons and keys move
// LoopStart by D - O seconds, so each new stretch repeats the last O seconds of the previous one.
#include <QCheckBox>
#include <QLabel>
#include <QTimer>

#include "app/TForm1.h"
#include "app/TStatusBar.h"
#include "app/TTrackBar.h"
#include "app/TMediaPlayer.h"

namespace {
QString loopCaption(int loopStart)
{
    return QString::number(loopStart / 1000) + QStringLiteral(" Loop");
}
} // namespace

void TForm1::TimerTimer()
{
    if (MediaPlayer->Mode() == MediaEngine::Mode::Playing && MediaPlayer->Tag == 0 && C_Loop->isChecked()) {
        MediaPlayer->setPosition(LoopStart);
        MediaPlayer->Play();
    }
}

void TForm1::T_DauerChange()
{
    Timer->stop();
    Timer->setInterval(T_Dauer->value() * 1000);
    L_Dauer->setText(QStringLiteral("Dauer (") + QString::number(T_Dauer->value()) + QStringLiteral("):"));
    L_Dauer->adjustSize();
    Timer->start();
}

void TForm1::T_UeberlappungChange()
{
    L_Ueberlappung->setText(QStringLiteral("Überlappung (") + QString::number(T_Ueberlappung->value())
                            + QStringLiteral("):"));
    L_Ueberlappung->adjustSize();
}

void TForm1::B_NextClick()
{
    Timer->stop();
    const int candidate = T_Dauer->value() * 1000 + LoopStart - T_Ueberlappung->value() * 1000;
    if (candidate < MediaPlayer->Length())
        LoopStart = candidate;
    Status->setPanelText(1, loopCaption(LoopStart));
    MediaPlayer->setPosition(LoopStart);
    MediaPlayer->Play();
    Timer->start();
}

void TForm1::B_PrevClick()
{
    Timer->stop();
    const int candidate = LoopStart - T_Dauer->value() * 1000 + T_Ueberlappung->value() * 1000;
    LoopStart = candidate >= 0 ? candidate : 0;
    Status->setPanelText(1, loopCaption(LoopStart));
    MediaPlayer->setPosition(LoopStart);
    MediaPlayer->Play();
    Timer->start();
}

void TForm1::FormKeyDown(int key, Qt::KeyboardModifiers shift)
{
    // Other modifiers are not looked at: Shift+Ctrl+Space steps back, then forward.
    if (shift.testFlag(Qt::ShiftModifier) && key == Qt::Key_Space)
        B_PrevClick();
    if (shift.testFlag(Qt::ControlModifier) && key == Qt::Key_Space)
        B_NextClick();
}
