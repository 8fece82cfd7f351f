#pragma once

#include <QAction>
#include <QKeySequence>
#include <QMenu>

#include "app/FailureDisplay.h"
#include "app/Named.h"

// Adds a named command with its key to a menu; it runs through the failure display, in the given context.
template <typename Handler>
QAction *addMenuCommand(QMenu *menu, const QString &text, const char *name, const QKeySequence &key,
                        QObject *context, Handler handler)
{
    QAction *action = named(menu->addAction(text), name);
    action->setShortcut(key);
    QObject::connect(action, &QAction::triggered, context, FailureDisplay::guarded(handler));
    return action;
}
