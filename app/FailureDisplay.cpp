/*
 * Turns a failure's message into something the user sees. install() hands show() to FailureReport
 * as its reporter; show() then builds title and text and gives both to the presenter if one is
 * set, otherwise to a modal box that blocks until it is answered.
 */
#include "app/FailureDisplay.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>

namespace FailureDisplay {
namespace {
Presenter &presenter()
{
    static Presenter instance;
    return instance;
}
} // namespace

QString applicationTitle(const QString &executablePath)
{
    const QString name = QFileInfo(executablePath).fileName();
    // Without a dot indexOf() gives -1, and left(-1) returns the whole name; "HearBack.bin" gives
    // "HearBack" here and "Hearback" below.
    const QString stem = name.left(name.indexOf(QLatin1Char('.')));
    if (stem.isEmpty())
        return stem;
    return stem.left(1) + stem.mid(1).toLower();
}

QString messageText(const QString &message)
{
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + QLatin1Char('.');
    return message;
}

void show(const QString &message)
{
    const QString title = applicationTitle(QCoreApplication::applicationFilePath());
    const QString text = messageText(message);
    if (presenter()) {
        presenter()(title, text);
        return;
    }
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}

void install()
{
    FailureReport::setReporter(&show);
}

void setPresenter(Presenter replacement)
{
    presenter() = std::move(replacement);
    install();
}

} // namespace FailureDisplay
