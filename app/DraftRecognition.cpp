/*
 * Runs one recognition at a time and writes its result into the text. askAndStart() and
 * startRemembered() both lead to start(), which opens a draft in the edit and then starts the
 * client. From there the client's signals drive everything: segments collect in m_pending and are
 * written in batches, progress goes to the notice line, and finishing, failing or cancelling all
 * pass through end(). The draft exists from start() to end(), and the steps between rely on it.
 */
#include "app/DraftRecognition.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QThread>
#include <QToolButton>

#include <utility>

#include "app/FailureDisplay.h"
#include "app/NoticeLine.h"
#include "app/RecognitionDialog.h"
#include "app/Settings.h"
#include "core/Failure.h"
#include "core/TimeTexts.h"
#include "recognition/RecognitionClient.h"
#include "transcript/TimingLayer.h"

namespace {
int toMs(double seconds)
{
    // Rounded rather than cut off: 1.2346 s becomes 1235 ms, not 1234.
    return int(qRound64(seconds * 1000));
}

QString timeLeft(double seconds)
{
    if (seconds < 60)
        return QStringLiteral("noch weniger als eine Minute");
    // Rounds to the nearest minute: 89 s gives 1 and 90 s gives 2. The test above keeps 0 minutes
    // from appearing.
    const int minutes = int(seconds / 60 + 0.5);
    return minutes == 1 ? QStringLiteral("noch etwa eine Minute") : QStringLiteral("noch etwa %1 Minuten").arg(minutes);
}

RecognitionRequest requestOf(const QString &recording, const RecognitionChoices &choices)
{
    RecognitionRequest request;
    request.recording = recording;
    request.model = whisperModel(choices.accuracy).name;
    request.modelFolder = choices.modelFolder;
    request.language = choices.language;
    request.speakers = choices.speakers;
    request.speakerCount = choices.speakerCount;
    request.threads = recognitionThreads(QThread::idealThreadCount());
    return request;
}

} // namespace

DraftRecognition::DraftRecognition(QPlainTextEdit *edit, NoticeLine *notices, Settings *settings, QWidget *window)
    : QObject(window), m_edit(edit), m_notices(notices), m_settings(settings), m_window(window),
      m_client(new RecognitionClient(this)), m_cancelButton(new QToolButton(notices))
{
    m_cancelButton->setObjectName(QStringLiteral("cancelRecognitionButton"));
    m_cancelButton->setText(QStringLiteral("Abbrechen"));
    m_cancelButton->setFocusPolicy(Qt::NoFocus); // a click never takes the keyboard from the text
    m_cancelButton->setAutoRaise(true);
    m_cancelButton->hide();
    connect(m_cancelButton, &QToolButton::clicked, this, FailureDisplay::guarded([this] { cancel(); }));
    // The button is laid over the notice line by hand, not by a layout, so it has to be placed
    // again whenever the line is resized.
    m_notices->installEventFilter(this);
    connectClient();
}

DraftRecognition::~DraftRecognition() = default;

bool DraftRecognition::isRunning() const
{
    return m_client->isRunning();
}

void DraftRecognition::askAndStart()
{
    // Tested before the dialog opens, so that the user does not make choices that cannot be used.
    if (isRunning())
        throw Failure(QStringLiteral("Es läuft schon eine Erkennung. Eine zweite beginnt erst, wenn sie fertig "
                                     "oder abgebrochen ist (Abbrechen in der Hinweiszeile)."));
    const QString recording = recordingPath ? recordingPath() : QString();
    if (recording.isEmpty())
        throw Failure(QStringLiteral("Keine Aufnahme geöffnet: erst eine Aufnahme öffnen (Datei → Öffnen), "
                                     "dann wird ihr Entwurf erkannt."));
    const std::optional<RecognitionChoices> choices =
        RecognitionDialog::ask(m_settings->recognitionChoices(), m_window);
    if (!choices)
        return;
    // Remembered before start(), so the choices are kept even if the user then cancels the
    // question about the text.
    m_settings->setRecognitionChoices(*choices);
    start(recording, *choices);
}

void DraftRecognition::startRemembered(const QString &recording)
{
    if (isRunning())
        throw Failure(QStringLiteral("Es läuft schon eine Erkennung."));
    // Only the dialog is left out: start() still asks where the draft goes if the text is not
    // empty.
    start(recording, m_settings->recognitionChoices());
}

std::optional<RecognisedDraft::Placement> DraftRecognition::askPlacement(const QTextDocument &text)
{
    // With no text there is nothing to replace, so neither the user nor a test's answer is
    // consulted.
    if (text.isEmpty())
        return RecognisedDraft::Placement::Append;
    if (answerPlacement)
        return answerPlacement();
    QMessageBox box(QMessageBox::Question, FailureDisplay::applicationTitle(QCoreApplication::applicationFilePath()),
                    QStringLiteral("Im Textfeld steht schon Text. Soll der erkannte Entwurf an ihn angehängt "
                                   "werden oder ihn ersetzen?"), QMessageBox::NoButton, m_window);
    QPushButton *append = box.addButton(QStringLiteral("&Anhängen"), QMessageBox::AcceptRole);
    QPushButton *replace = box.addButton(QStringLiteral("&Ersetzen"), QMessageBox::DestructiveRole);
    QPushButton *cancel = box.addButton(QStringLiteral("Abbrechen"), QMessageBox::RejectRole);
    box.setDefaultButton(append);
    // Escape thus counts as Abbrechen and gives no placement, on which start() returns without
    // touching the text.
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == append)
        return RecognisedDraft::Placement::Append;
    if (box.clickedButton() == replace)
        return RecognisedDraft::Placement::Replace;
    return std::nullopt;
}

void DraftRecognition::start(const QString &recording, const RecognitionChoices &choices)
{
    const WorkerCommand command = worker(); // a missing worker is said before anything changes
    const WholeText whole = wholeText();
    const std::optional<RecognisedDraft::Placement> placement = askPlacement(whole.document());
    if (!placement)
        return;
    // The draft has to be open before the client starts: writePending() drops out without one, and
    // a failure reported at once goes to end(), which closes it.
    m_draft.emplace(m_edit, speakers ? speakers() : SpeakerList());
    m_draft->begin(*placement);
    // A negative value means that no progress has been reported in this run; showProgress() then
    // takes its starting point from the first report.
    m_doneAtClock = -1;
    m_total = 0;
    m_notices->clear(topic + QStringLiteral("Note"));
    m_notices->post(topic, QStringLiteral("Entwurf von „%1“ wird erkannt …").arg(QFileInfo(recording).fileName()));
    m_cancelButton->show();
    // Comes after show(), because room beside the notice is kept only for a visible button.
    placeCancelButton();
    emit runningChanged(true);
    m_client->start(command, requestOf(recording, choices)); // may fail at once, and end
}

// The recognised times go under the text just written, in the same undo step, as a draft's do.
void DraftRecognition::keepTimings(const RecognisedSegment &segment, int position, int length)
{
    TimedSegment timed{toMs(segment.start), toMs(segment.end), segment.text, std::nullopt, {}};
    // Words are kept without the spaces around them, while the segment's own text stays as it
    // arrived.
    for (const RecognisedWord &word : segment.words)
        timed.words.append({word.text.trimmed(), toMs(word.start), toMs(word.end), word.probability});
    QTextCursor range(m_edit->document());
    range.setPosition(position);
    range.setPosition(position + length, QTextCursor::KeepAnchor);
    range.joinPreviousEditBlock();
    attachTimings(range, timed);
    range.endEditBlock();
}

// The recogniser gives several segments at once (those of one window): they go into the text together,
// once the lines read now are taken, so that their paragraph is laid out and checked once, not per segment.
void DraftRecognition::takeSegment(const RecognisedSegment &segment)
{
    m_pending.append(segment);
    // Only the segment that finds the list empty queues a write; those that arrive before it runs
    // are taken along. Three segments in one go thus cause one call of writePending() with all
    // three.
    if (m_pending.size() == 1)
        QMetaObject::invokeMethod(this, FailureDisplay::guarded([this] { writePending(); }), Qt::QueuedConnection);
}

void DraftRecognition::writePending()
{
    // A queued call can come too late: end() writes what is pending itself and closes the draft,
    // after which there is nothing left to do here.
    if (!m_draft || m_pending.isEmpty())
        return;
    // The list is emptied before the text changes, so a segment that arrives during the writing
    // finds it empty and queues a write of its own.
    const QList<RecognisedSegment> segments = std::exchange(m_pending, {});
    const QList<std::optional<RecognisedDraft::Placed>> placed = m_draft->add(segments);
    QTextCursor batch(m_edit->document()); // the timings of them all in one edit
    batch.joinPreviousEditBlock();
    for (qsizetype i = 0; i < segments.size(); ++i) {
        // The results stand in the order of the segments; one without a place in the text gets no
        // timings and is not announced below.
        if (placed[i])
            keepTimings(segments[i], placed[i]->position, placed[i]->length);
    }
    batch.endEditBlock();
    m_draft->joinedLastStep();
    // Announced in a second loop, after the edit is closed, so that a receiver finds the whole
    // batch in the text with its timings attached.
    for (qsizetype i = 0; i < segments.size(); ++i) {
        if (placed[i])
            emit segmentWritten(segments[i], placed[i]->position, placed[i]->length);
    }
}

void DraftRecognition::connectClient()
{
    connect(m_client, &RecognitionClient::segmentRecognised, this,
            FailureDisplay::guarded([this](const RecognisedSegment &segment) { takeSegment(segment); }));
    connect(m_client, &RecognitionClient::progressed, this,
            FailureDisplay::guarded([this](double done, double total) { showProgress(done, total); }));
    connect(m_client, &RecognitionClient::downloadProgressed, this,
            FailureDisplay::guarded([this](const QString &model, qint64 done, qint64 total) { showDownload(model, done, total); }));
    connect(m_client, &RecognitionClient::statusChanged, this,
            FailureDisplay::guarded([this](const QString &text) { m_notices->post(topic, text); }));
    connect(m_client, &RecognitionClient::noticed, this, FailureDisplay::guarded([this](const QString &message) {
        // Notes have a topic of their own, apart from the one under which the progress is posted
        // again and again; start() clears those of the run before.
        m_notices->post(topic + QStringLiteral("Note"), message);
    }));
    connect(m_client, &RecognitionClient::finished, this, FailureDisplay::guarded([this](double duration) {
        end(QStringLiteral("Entwurf erkannt: %1 Abschnitte, bis %2.").arg(m_client->segmentCount()).arg(formatClockSeconds(duration)));
    }));
    connect(m_client, &RecognitionClient::failed, this,
            FailureDisplay::guarded([this](const QString &message) { end(message); }));
}

void DraftRecognition::showProgress(double done, double total)
{
    m_total = total;
    QString left = QStringLiteral("die Zeit bis zum Ende wird geschätzt");
    // The first report only sets the starting point. Time spent before it, such as on loading a
    // model, therefore does not slow the measured rate. A later report that is no further than the
    // first leaves the starting point alone and shows no estimate.
    if (m_doneAtClock < 0 || done <= m_doneAtClock) {
        if (m_doneAtClock < 0) {
            m_doneAtClock = done;
            m_clock.start();
        }
    } else {
        // Recorded seconds done per second of waiting. If the first report was at 30 and 20 s
        // later 130 of 630 are done, the rate is 5; the remaining 500 take 100 s, shown as about 2
        // minutes.
        const double rate = (done - m_doneAtClock) / (m_clock.elapsed() / 1000.0);
        if (rate > 0)
            left = timeLeft((total - done) / rate);
    }
    // A total of zero, with no length known, shows 0 % instead of dividing by it.
    const int percent = total > 0 ? int(100 * done / total) : 0;
    m_notices->post(topic, QStringLiteral("Entwurf wird erkannt: %1 von %2 (%3 %), %4.")
                               .arg(formatClockSeconds(done), formatClockSeconds(total)).arg(percent).arg(left));
}

void DraftRecognition::showDownload(const QString &model, qint64 done, qint64 total)
{
    constexpr double mb = 1024.0 * 1024.0;
    // Both numbers are cut to whole units of 1024 × 1024 bytes, so 1.9 is shown as 1.
    m_notices->post(topic, QStringLiteral("Das Modell „%1“ wird geladen: %2 von %3 MB.")
                               .arg(model).arg(int(done / mb)).arg(int(total / mb)));
}

void DraftRecognition::cancel()
{
    if (!isRunning())
        return;
    m_client->cancel();
    end(QStringLiteral("Erkennung abgebrochen bei %1; das Erkannte bleibt im Text.").arg(formatClockSeconds(m_client->reached())));
}

// What arrived stays, its last turn closed with its mark.
void DraftRecognition::end(const QString &notice)
{
    // Segments still waiting must go in before the draft is finished and dropped, since afterwards
    // writePending() would refuse them. This holds for a cancelled or failed run as well.
    writePending();
    if (m_draft)
        m_draft->finish();
    m_draft.reset();
    m_cancelButton->hide();
    m_notices->post(topic, notice);
    emit runningChanged(false);
}

bool DraftRecognition::mayClose()
{
    if (!isRunning())
        return true;
    bool close = false;
    if (answerClosing) {
        close = answerClosing();
    } else {
        close = QMessageBox::question(m_window, FailureDisplay::applicationTitle(QCoreApplication::applicationFilePath()),
                                      QStringLiteral("Die Erkennung des Entwurfs läuft noch. Abbrechen und schließen? "
                                                     "Das bisher Erkannte bleibt im Text."))
             == QMessageBox::Yes;
    }
    // The run may end by itself while the question is open, as the message box keeps handling
    // events; cancel() then finds nothing running and leaves the final notice as it is.
    if (close)
        cancel();
    return close;
}

void DraftRecognition::placeCancelButton()
{
    const QSize size(m_cancelButton->sizeHint().width(), m_notices->height());
    m_cancelButton->setGeometry(m_notices->width() - size.width(), 0, size.width(), size.height());
    // The margin keeps the notice's text from running beneath the button, which covers the right
    // end of the line at its full height.
    m_notices->setContentsMargins(0, 0, m_cancelButton->isVisible() ? size.width() : 0, 0);
}

bool DraftRecognition::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_notices && event->type() == QEvent::Resize)
        placeCancelButton();
    return QObject::eventFilter(watched, event);
}
