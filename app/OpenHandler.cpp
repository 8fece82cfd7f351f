// Opening a media file into the player ("&Öffnen").
#include <QFileInfo>
#include <QPushButton>
#include <QTimer>

#include "app/TForm1.h"
#include "app/TStatusBar.h"
#include "app/TTrackBar.h"
#include "app/TMediaPlayer.h"

void TForm1::ffnen1Click()
{
    if (!OpenDialog.Execute(this))
        return;
    MediaPlayer->Close();
    Status->setPanelText(0, QStringLiteral("Datei: ") + QFileInfo(OpenDialog.FileName).fileName());
    B_Next->setEnabled(true);
    B_Prev->setEnabled(true);
    T_Media->setEnabled(true);
    LoopStart = 0;
    MediaPlayer->FileName = OpenDialog.FileName;
    MediaPlayer->Open(); // positions and lengths are milliseconds from here on
    T_Media->setMaximum(MediaPlayer->Length() / 1000);
    if (!TimerMedia->isActive()) // enabling a running timer keeps its phase
        TimerMedia->start();
    Status->setPanelText(1, QStringLiteral("0 Loop"));
    // A slider that holds the focus turns the range change above into a jump, which moves LoopStart.
    LoopStart = 0;
    MediaPlayer->setPosition(LoopStart);
    T_Media->setValue(0);
    T_Media->setSelectionEnd(0);
    setLabel2Caption(QStringLiteral("0 Sekunden"));
}
