/*
 * Records what a sound server's sink plays and lists the silences in it. Construction starts parec
 * on the sink's monitor, writing to a temporary file named after the process id; stopping ends the
 * recorder and scans that file; destruction removes it. Two recordings alive in one process would
 * share the file.
 */
#include "support/SoundServer.h"

#include "support/Signal.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace {

constexpr int sinkRate = 22050;
// Shorter runs of zeros than this (0.5 ms) are not counted; noise has none of even two samples.
constexpr int shortestSilence = 11;

QString sink()
{
    return qEnvironmentVariable("HEARBACK_BENCH_SINK");
}

} // namespace

bool SoundServerRecording::available()
{
    return qEnvironmentVariableIsSet("PULSE_SERVER") && !sink().isEmpty();
}

SoundServerRecording::SoundServerRecording()
    : m_file(QDir::temp().filePath(QStringLiteral("hearback-bench-monitor-%1.raw").arg(QCoreApplication::applicationPid())))
{
    m_recorder.setStandardOutputFile(m_file);
    m_recorder.start(QStringLiteral("parec"),
                     {QStringLiteral("--device=%1.monitor").arg(sink()), QStringLiteral("--raw"),
                      QStringLiteral("--format=s16le"), QStringLiteral("--rate=%1").arg(sinkRate),
                      QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=5")});
    m_recorder.waitForStarted(5000);
}

SoundServerRecording::~SoundServerRecording()
{
    // Still running if the recording was never stopped or did not end in time.
    if (m_recorder.state() != QProcess::NotRunning) {
        m_recorder.kill();
        m_recorder.waitForFinished(5000);
    }
    QFile::remove(m_file);
}

bool SoundServerRecording::isRecording() const
{
    return m_recorder.state() == QProcess::Running;
}

std::vector<double> SoundServerRecording::stopAndFindSilences()
{
    m_recorder.terminate();
    // The file is read only after this wait, so that parec can finish writing.
    m_recorder.waitForFinished(5000);
    const std::vector<qint16> samples = readSamples(m_file);
    const size_t count = samples.size();
    // Zeros before the first and after the last sound are cut off, so only interruptions within
    // the playback count.
    size_t first = 0, last = count;
    while (first < count && samples[first] == 0)
        ++first;
    while (last > first && samples[last - 1] == 0)
        --last;
    std::vector<double> silences;
    for (size_t i = first; i < last;) {
        if (samples[i] != 0) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < last && samples[end] == 0)
            ++end;
        // A run of 11 zeros gives 11 * 1000 / 22050, about 0.5 ms; 10 are skipped.
        if (end - i >= size_t(shortestSilence))
            silences.push_back((end - i) * 1000.0 / sinkRate);
        i = end;
    }
    return silences;
}
