#include "app/info/InfoWindow.h"

#include <QPlainTextEdit>
#include <QPushButton>

#include "app/WindowFont.h"
#include "app/info/GuideText.h"

namespace {
// The window is 423 × 264 pixels with a 4-pixel frame and a 26-pixel title bar; the controls are
// placed in what remains.
constexpr QSize kClientSize(415, 230);

} // namespace

InfoWindow::InfoWindow(QWidget *parent)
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

    m_closeButton = new QPushButton(QStringLiteral("&Schließen"), this);
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    m_closeButton->setGeometry(170, 200, 75, 25);
    m_closeButton->setAutoDefault(true); // Enter presses the focused button, as Space does

    m_guide = new QPlainTextEdit(this);
    m_guide->setObjectName(QStringLiteral("guide"));
    m_guide->setGeometry(8, 8, 401, 185);
    m_guide->setReadOnly(true);
    // Read-only, but the reader can still move through the text and select it with the keyboard.
    m_guide->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_guide->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_guide->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_guide->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_guide->setTabChangesFocus(true);
    m_guide->setPlainText(guideText());

    QWidget::setTabOrder(m_closeButton, m_guide);
    m_closeButton->setFocus(Qt::OtherFocusReason);

    connect(m_closeButton, &QPushButton::clicked, this, &QWidget::hide);
}

void InfoWindow::showOver(const QWidget &window)
{
    if (isVisible())
        return;
    if (!testAttribute(Qt::WA_Moved)) {
        // Its frame is unknown until it has been shown, so it is taken to be as wide as the window's.
        const QSize frame = window.frameGeometry().size() - window.size();
        QRect outer(QPoint(), size() + frame);
        outer.moveCenter(window.frameGeometry().center());
        move(outer.topLeft());
    }
    show();
}
