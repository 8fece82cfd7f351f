// The menu bar command "&Info": shows the information window.
#include "app/TForm1.h"

void TForm1::Info1Click()
{
    if (!Form2 || Form2->isVisible())
        return; // a window already shown stays as the user left it
    if (!Form2->testAttribute(Qt::WA_Moved)) {
        // The first time, centre it over this window. Its frame is unknown until it has been shown,
        // so it is taken to be as wide as this window's.
        const QSize frame = frameGeometry().size() - size();
        QRect outer(QPoint(), Form2->size() + frame);
        outer.moveCenter(frameGeometry().center());
        Form2->move(outer.topLeft());
    }
    Form2->show();
}
