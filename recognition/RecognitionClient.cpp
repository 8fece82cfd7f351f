/*
 * Launches the worker and turns its standard output into signals. readLines() cuts the output at
 * newlines, take() parses each line and emits what it holds, and standard error is kept only for
 * the message of an unexpected end. m_process doubles as the sign that a run is going on:
 * endProcess() clears it before a final signal goes out, and the handlers return early once it is
 * null. That is why a run cannot report two endings, even when output, an error and the process's
 * end arrive close together.
 */
#include "recognition/RecognitionClient.h"

#include <QFileInfo>

#include <sys/resource.h>

#include "core/Failure.h"
#include "core/FailureReport.h"
#include "core/TimeTexts.h"
#include "recognition/WorkerLines.h"

namespace {

// A line this long without its end is no line of the protocol.
constexpr qsizetype lineLimit = qsizetype(16) * 1024 * 1024;
constexpr qsizetype errorTailLimit = 4096;

} // namespace

RecognitionClient::RecognitionClient(QObject *parent) : QObject(parent) {}

RecognitionClient::~RecognitionClient()
{
    endProcess();
    // A worker killed a moment ago is reaped here rather than left to QProcess's warning; after SIGKILL
    // this takes no time.
    for (QProcess *process : findChildren<QProcess *>())
        process->waitForFinished(1000);
}

void RecognitionClient::start(const WorkerCommand &command, const RecognitionRequest &request)
{
    // A run still going is dropped without finished() or failed(); the counters below then start
    // afresh for the new one.
    endProcess();
    m_recordingName = QFileInfo(request.recording).fileName();
    m_pending.clear();
    m_errorTail.clear();
    m_lineNumber = 0;
    m_segments = 0;
    m_reached = 0;
    m_process = new QProcess(this);
    m_process->setProgram(command.program);
    // The command's own arguments come first: with Python, what follows the script's path goes to
    // the script.
    m_process->setArguments(command.arguments + workerArguments(request));
    // The worker never competes with the window or the sound for the processor.
    m_process->setChildProcessModifier([] { setpriority(PRIO_PROCESS, 0, 19); });
    // The handlers are connected before start(), so no output, error or end can come before them.
    connect(m_process, &QProcess::readyReadStandardOutput, this, [this] { FailureReport::guard([&] { readLines(); }); });
    connect(m_process, &QProcess::readyReadStandardError, this, [this] { keepErrorTail(); });
    connect(m_process, &QProcess::finished, this,
            [this](int code, QProcess::ExitStatus status) { FailureReport::guard([&] { workerEnded(code, status); }); });
    connect(m_process, &QProcess::errorOccurred, this,
            [this](QProcess::ProcessError error) { FailureReport::guard([&] { workerNotStarted(error); }); });
    m_process->start(QIODevice::ReadOnly);
}

void RecognitionClient::cancel()
{
    endProcess();
}

// The process object outlives the kill until the system has reaped it, so nothing here waits.
void RecognitionClient::endProcess()
{
    if (!m_process)
        return;
    // m_process is cleared and this client disconnected before the kill, so nothing the dying
    // worker still prints, nor its end, reaches a handler.
    QProcess *process = m_process;
    m_process = nullptr;
    process->disconnect(this);
    // A process that has ended or never started sends no further finished(), so it is deleted from
    // here. deleteLater() is needed because this may run inside one of the process's own signals.
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
        return;
    }
    connect(process, &QProcess::finished, process, &QObject::deleteLater);
    process->kill();
}

void RecognitionClient::readLines()
{
    if (!m_process)
        return;
    m_pending += m_process->readAllStandardOutput();
    // Lines are views into m_pending, so the buffer is shortened once, after the loop. From
    // "a\nb\nc" the loop takes "a" and "b", begin ends at 4 and "c" waits for the next read.
    // m_process is tested each time round because a line, or a slot it calls, can end the run.
    qsizetype begin = 0;
    for (qsizetype end; m_process && (end = m_pending.indexOf('\n', begin)) >= 0; begin = end + 1)
        take(QByteArrayView(m_pending).sliced(begin, end - begin));
    if (!m_process)
        return;
    m_pending.remove(0, begin);
    // Only the unfinished rest is measured. It is counted as a line first, so the message gives
    // the number it would have had in take().
    if (m_pending.size() > lineLimit) {
        ++m_lineNumber;
        fail(QStringLiteral("Die Spracherkennung gab in Zeile %1 eine Zeile ohne Ende aus und wurde beendet; %2")
                 .arg(m_lineNumber).arg(whereItStopped()));
    }
}

void RecognitionClient::take(QByteArrayView line)
{
    // Blank lines are counted too, so that the number in a message matches the worker's output.
    ++m_lineNumber;
    if (line.trimmed().isEmpty())
        return;
    WorkerLine::Any parsed;
    try {
        parsed = WorkerLine::parse(line);
    } catch (const Failure &failure) {
        // The two texts go into one arg() call, which leaves a "%1" inside them alone; chained
        // calls would replace it.
        fail(QStringLiteral("Die Spracherkennung gab in Zeile %1 etwas Unlesbares aus (%2) und wurde beendet; %3")
                 .arg(m_lineNumber).arg(failure.message(), whereItStopped()));
        return;
    }
    std::visit([this](auto &&value) {
        using T = std::decay_t<decltype(value)>;
        // A new alternative of WorkerLine::Any needs a branch in this chain, which has no final
        // else to catch it.
        if constexpr (std::is_same_v<T, RecognisedSegment>) {
            ++m_segments;
            // The maximum keeps the mark from moving back: after a segment ending at 12.5,
            // progress of 10 leaves 12.5. Count and mark are updated before the signal, so a slot
            // reading them finds this segment included.
            m_reached = std::max(m_reached, value.end);
            emit segmentRecognised(value);
        } else if constexpr (std::is_same_v<T, WorkerLine::Progress>) {
            m_reached = std::max(m_reached, value.done);
            emit progressed(value.done, value.total);
        } else if constexpr (std::is_same_v<T, WorkerLine::Download>) {
            emit downloadProgressed(value.model, value.done, value.total);
        } else if constexpr (std::is_same_v<T, WorkerLine::Status>) {
            // parse() returns an empty Status for a type it does not know; such lines pass without
            // a signal.
            if (!value.text.isEmpty())
                emit statusChanged(value.text);
        } else if constexpr (std::is_same_v<T, WorkerLine::Notice>) {
            emit noticed(value.message);
        } else if constexpr (std::is_same_v<T, WorkerLine::Done>) {
            // The run ends before the signal, so the worker's exit is not taken for an unexpected
            // one, and a slot finds isRunning() false and may call start().
            endProcess();
            emit finished(value.duration);
        } else if constexpr (std::is_same_v<T, WorkerLine::Error>) {
            fail(value.message);
        }
    }, parsed);
}

void RecognitionClient::keepErrorTail()
{
    if (!m_process)
        return;
    m_errorTail += m_process->readAllStandardError();
    // With 4000 bytes held and 500 arriving, the oldest 404 go.
    if (m_errorTail.size() > errorTailLimit)
        m_errorTail = m_errorTail.right(errorTailLimit);
}

void RecognitionClient::workerEnded(int exitCode, QProcess::ExitStatus status)
{
    // Output may still be unread when the process has finished, and its last line may be the one
    // that ends the run properly. Hence reading comes before judging.
    readLines();
    keepErrorTail();
    if (!m_process)
        return; // its last line said done or error
    const QString how = status == QProcess::CrashExit ? QStringLiteral("abgestürzt")
                                                      : QStringLiteral("Exit-Code %1").arg(exitCode);
    // Trimming first keeps a final newline from making the last line empty. Splitting an empty
    // tail still gives one empty element, so last() is valid.
    const QList<QByteArray> errorLines = m_errorTail.trimmed().split('\n');
    const QString last = QString::fromUtf8(errorLines.last()).trimmed();
    fail(QStringLiteral("Die Spracherkennung endete unerwartet (%1); %2%3")
             .arg(how, whereItStopped(), last.isEmpty() ? QString() : QStringLiteral(" Zuletzt: %1").arg(last)));
}

void RecognitionClient::workerNotStarted(QProcess::ProcessError error)
{
    // After FailedToStart no finished() follows, so this is the one place that reports it.
    if (!m_process || error != QProcess::FailedToStart)
        return; // a crash is reported when the process has finished
    fail(QStringLiteral("Die Spracherkennung ließ sich nicht starten: %1 (%2).")
             .arg(m_process->program(), m_process->errorString()));
}

void RecognitionClient::fail(const QString &message)
{
    endProcess();
    emit failed(message);
}

QString RecognitionClient::whereItStopped() const
{
    if (m_segments == 0)
        return QStringLiteral("bis dahin war in „%1“ nichts erkannt.").arg(m_recordingName);
    // The time may lie past the last segment's end, since progress lines move m_reached as well.
    return QStringLiteral("erkannt bis %1 von „%2“ (%3 Abschnitte), das bleibt im Text.")
        .arg(formatClockSeconds(m_reached), m_recordingName).arg(m_segments);
}
