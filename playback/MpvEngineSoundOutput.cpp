// How the mpv engine keeps its sound output: it notices when mpv falls back to its null output (no device,
// or the sound server went away) and restarts the output on the next open and Play. mpv itself never tries
// the devices again while the null output plays.

#include "playback/MpvEngine.h"

#include <mpv/client.h>

namespace {

const QString nullOutput = QStringLiteral("null");
constexpr qint64 silentRetryIntervalMs = 5000;

} // namespace

void MpvEngine::watchSoundOutput()
{
    if (char *chosen = mpv_get_property_string(m_mpv.get(), "options/ao")) {
        m_nullOutputChosen = nullOutput == QLatin1String(chosen);
        mpv_free(chosen);
    }
    // mpv announces a new output with the audio reconfiguration, which updates current-ao.
    mpv_observe_property(m_mpv.get(), 0, "current-ao", MPV_FORMAT_NONE);
    // Errors of the output ("ao/pulse: pa_stream_cork() failed: Connection terminated") tell of a broken
    // connection also where mpv keeps the output it has; such an output is restarted on the next Play too.
    mpv_request_log_messages(m_mpv.get(), "error");
}

bool MpvEngine::hasSoundOutput() const
{
    return m_soundOutput;
}

// Without an output (no medium yet, or between files) the last known state stands.
void MpvEngine::noteSoundOutput()
{
    const QString output = audioOutput();
    if (output.isEmpty())
        return;
    const bool heard = !playsSilently();
    if (heard)
        m_soundOutputFailed = false;
    if (heard != m_soundOutput) {
        m_soundOutput = heard;
        m_soundOutputChanged = true;
    }
}

void MpvEngine::noteSoundLog(const mpv_event_log_message &message)
{
    const QLatin1String prefix(message.prefix);
    const bool fromOutput = prefix == QLatin1String("ao") || prefix.startsWith(QLatin1String("ao/"));
    if (fromOutput && message.log_level <= MPV_LOG_LEVEL_ERROR)
        m_soundOutputFailed = true;
}

// The null output in place of a device: audio-fallback-to-null took it because no device could be opened.
bool MpvEngine::playsSilently() const
{
    return !m_nullOutputChosen && audioOutput() == nullOutput;
}

// ao-reload probes the devices again, as at the first file; mpv refills what it had queued by a seek to
// where playback stands, so nothing is skipped. Without any output at all the command does nothing.
void MpvEngine::reconnectLostSound(Retry silentOutput)
{
    // Where there is no device at all, every loop repeat would probe them all again: a silent output is
    // tried again at most every few seconds on Play, but at once for a new file or a reported error.
    const bool retrySilent = playsSilently()
                             && (silentOutput == Retry::Now || !m_sinceSoundRetry.isValid()
                                 || m_sinceSoundRetry.hasExpired(silentRetryIntervalMs));
    if (!m_soundOutputFailed && !retrySilent)
        return;
    m_soundOutputFailed = false;
    m_sinceSoundRetry.start();
    command({"ao-reload"});
}
