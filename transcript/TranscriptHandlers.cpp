// The transcript commands of the "&Text" menu.
#include "app/TForm1.h"
#include "app/TMemo.h"

void TForm1::Laden1Click()
{
}

void TForm1::Speichern1Click()
{
}

void TForm1::Leeren1Click()
{
    Eingabe->clear();
}
