#include "app/AppIcon.h"

#include <QSvgWidget>

namespace {
// Compiled into the program from data/, so a build that runs from its build directory has it too.
const QString kPicture = QStringLiteral(":/icons/io.github.hearback.Hearback.svg");
} // namespace

QIcon appIcon()
{
    return QIcon(kPicture);
}

QWidget *createLogoWidget(QWidget *parent)
{
    // QSvgWidget maps the picture's view box onto the whole widget, ignoring its aspect ratio.
    return new QSvgWidget(kPicture, parent);
}
