#include "app/TextIntake.h"

#include <QFileInfo>
#include <QScopeGuard>
#include <QTextDocument>
#include <utility>

#include "app/FailureDisplay.h"
#include "app/NoticeLine.h"
#include "app/TranscriptEdit.h"
#include "core/LocalPath.h"
#include "transcript/RecoveryStore.h"

namespace {
// Read and decoded at once up to this size: a few milliseconds.
constexpr qint64 readAtOnceBytes = 4 * 1024 * 1024;

const QString loadingTopic = QStringLiteral("loading");

QString displayName(const QString &path)
{
    return QStringLiteral("„%1“").arg(displayLocalPath(QFileInfo(path).fileName()));
}
} // namespace

TextIntake::TextIntake(TranscriptEdit &text, RecoveryStore &recovery, NoticeLine &notices, QObject *parent)
    : QObject(parent), m_text(text), m_recovery(recovery), m_notices(notices), m_load(new GradualLoad(*text.document(), this))
{
    m_load->setObjectName(QStringLiteral("transcriptLoading"));
    connect(m_load, &GradualLoad::progressed, this, &TextIntake::progressed);
    connect(m_load, &GradualLoad::finished, this, &TextIntake::complete);
}

TextIntake::~TextIntake()
{
    if (m_reading.valid())
        m_reading.wait();
}

WholeText TextIntake::wholeText()
{
    finish();
    return WholeText(*this);
}

void TextIntake::read(Arrival arrival, Reading reading, Taking taking)
{
    finish();
    m_arrival = std::move(arrival);
    if (QFileInfo(m_arrival.path).size() <= readAtOnceBytes) {
        taking(reading(), WholeText(*this));
        return;
    }
    m_taking = std::move(taking);
    m_reading = std::async(std::launch::async, [this, reading = std::move(reading)] {
        const auto notify = qScopeGuard(
            [this] { QMetaObject::invokeMethod(this, &TextIntake::takeBackgroundRead, Qt::QueuedConnection); });
        return reading();
    });
    progressed(0);
}

void TextIntake::replace(Arrival arrival, QString text, GradualLoad::Outcome outcome, std::function<void()> once)
{
    m_arrival = std::move(arrival);
    m_once = std::move(once);
    // The copy just taken over holds all of the rescued text while half of it is in the document.
    if (m_arrival.kind == Kind::Rescued)
        m_recovery.holdCopy(true);
    m_load->start(std::move(text), outcome);
}

void TextIntake::finish()
{
    if (m_reading.valid())
        takeRead();
    m_load->finish();
}

void TextIntake::takeBackgroundRead()
{
    if (m_reading.valid()) // unless a command took it first
        FailureDisplay::run([this] { takeRead(); });
}

void TextIntake::takeRead()
{
    const Taking taking = std::exchange(m_taking, {});
    try {
        taking(m_reading.get(), WholeText(*this));
    } catch (...) {
        if (!m_load->isRunning()) // else it ends once what did go in is in
            complete();
        throw;
    }
}

bool TextIntake::holdsUnsavedText()
{
    // What was typed meanwhile is the user's text; so is a draft or a rescued text going in.
    if (m_text.hasHeldInput() || isTakingUnsavedText())
        FailureDisplay::run([this] { finish(); });
    return m_text.document()->isModified();
}

void TextIntake::typeHeldKeys()
{
    if (m_text.hasHeldInput())
        FailureDisplay::run([this] { finish(); });
}

void TextIntake::progressed(int percent)
{
    m_text.holdInput(true);
    m_notices.post(loadingTopic, description(percent) + QStringLiteral(" Was Sie währenddessen tippen, folgt danach."));
}

// All in, or a file that failed: the text is what it is now, and the keys typed meanwhile follow it.
void TextIntake::complete()
{
    if (const std::function<void()> once = std::exchange(m_once, {}))
        once();
    emit ended();
    m_notices.clear(loadingTopic);
    m_text.holdInput(false);
    m_recovery.holdCopy(false);
}

QString TextIntake::description(int percent) const
{
    switch (m_arrival.kind) {
    case Kind::Transcript:
        return QStringLiteral("%1 wird geladen: %2 %.").arg(displayName(m_arrival.path)).arg(percent);
    case Kind::Draft:
        return QStringLiteral("Der Entwurf %1 wird importiert: %2 %.").arg(displayName(m_arrival.path)).arg(percent);
    case Kind::Rescued:
        return QStringLiteral("Der gerettete Text wird wiederhergestellt: %1 %.").arg(percent);
    case Kind::Nothing:
        break;
    }
    return QStringLiteral("Das Textfeld wird geleert.");
}

QTextDocument &WholeText::document() const
{
    return *m_owner->m_text.document();
}

QTextCursor WholeText::caret() const
{
    return m_owner->m_text.textCursor();
}

void WholeText::replace(TextIntake::Arrival arrival, QString text, GradualLoad::Outcome outcome,
                        std::function<void()> once) &&
{
    m_owner->replace(std::move(arrival), std::move(text), outcome, std::move(once));
}
