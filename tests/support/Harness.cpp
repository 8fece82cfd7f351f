#include "support/Harness.h"

#include "app/FailureDisplay.h"
#include "app/TStatusBar.h"

Harness::Harness()
{
    auto fake = std::make_unique<FakeEngine>();
    engine = fake.get();
    form = std::make_unique<TForm1>(std::move(fake));
    FailureDisplay::setPresenter([this](const QString &, const QString &text) { messages << text; });
}

Harness::~Harness()
{
    FailureDisplay::setPresenter({});
}

void Harness::openMedium(const QString &path, int length)
{
    engine->mediumLength = length;
    form->OpenDialog.answer = [path] { return std::optional<QString>(path); };
    FailureDisplay::run([this] { form->ffnen1Click(); });
    engine->calls.clear();
}

QString Harness::panel(int index) const
{
    return form->Status->panelText(index);
}
