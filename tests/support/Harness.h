#pragma once

#include <QStringList>
#include <memory>

#include "app/TForm1.h"
#include "support/FakeEngine.h"

// A main window over a fake engine, with the failure display captured instead of shown.
struct Harness {
    Harness();
    ~Harness();

    // Opens a medium as the user would through "&Öffnen".
    void openMedium(const QString &path = QStringLiteral("/aufnahmen/interview.wav"), int length = 10500);
    QString panel(int index) const;

    FakeEngine *engine;
    std::unique_ptr<TForm1> form;
    QStringList messages;
};
