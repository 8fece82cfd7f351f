#include "app/info/TForm2.h"

#include <QPlainTextEdit>
#include <QPushButton>

#include "app/WindowFont.h"
#include "app/info/GuideText.h"

namespace {
// The window is 423 × 264 pixels with a 4-pixel frame and a 26-pixel title bar; the controls are
// placed in what remains.
constexpr QSize kClientSize(415, 230);

} // namespace

TForm2::TForm2(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(QStringLiteral("Hearback - Info"));
    setFont(windowFont());
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
    // Nothing in the window follows a resize, so its size is fixed.
    setFixedSize(kClientSize);
    // Closing the main window ends the program even while this window is open.
    setAttribute(Qt::WA_QuitOnClose, false);

    Button1 = new QPushButton(QStringLiteral("&Schließen"), this);
    Button1->setGeometry(170, 200, 75, 25);
    Button1->setAutoDefault(true); // Enter presses the focused button, as Space does

    Memo1 = new QPlainTextEdit(this);
    Memo1->setGeometry(8, 8, 401, 185);
    Memo1->setReadOnly(true);
    // Read-only, but the reader can still move through the text and select it with the keyboard.
    Memo1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setTabChangesFocus(true);
    Memo1->setPlainText(guideText());

    QWidget::setTabOrder(Button1, Memo1);
    Button1->setFocus(Qt::OtherFocusReason);

    connect(Button1, &QPushButton::clicked, this, &TForm2::Button1Click);
}

void TForm2::Button1Click()
{
    hide();
}
