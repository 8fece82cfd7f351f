#include "playback/MpvEngine.h"
#include "playback/WaveHeaderFix.h"

#include <QDeadlineTimer>
#include <QMetaMethod>
#include <QMetaObject>

#include <mpv/client.h>
#include <mpv/render.h>
#include <mpv/stream_cb.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <fcntl.h>
#include <limits>
#include <utility>

#include "core/FileToolkit.h"
#include "core/LocalPath.h"

namespace {

constexpr int openTimeoutMs = 10000;
constexpr int seekTimeoutMs = 5000;
// How long open() waits for mpv to end a file that stands at its end right after loading, with the reason.
constexpr int endOfFileReasonTimeoutMs = 1000;
// How near the count from a jump's target a report of mpv's must be to be taken as one of the new place:
// the old place's reports lie a stretch away, the new one's within the sound device's latency.
constexpr double jumpReportToleranceSeconds = 0.5;
// mpv's position changes with every piece of sound it decodes; observed, each change would wake the GUI
// thread. It is read this often while playing and counted on in between, as far as the limit.
constexpr int positionReadMs = 500;
constexpr qint64 countOnLimitNs = 1'000'000'000;

// Nothing of the user's mpv setup, no scripts, no network helpers, no key handling of mpv's own.
const MpvEngine::Options builtInOptions = {
    {"config", "no"},
    {"load-scripts", "no"},
    {"ytdl", "no"},
    {"osc", "no"},
    {"load-stats-overlay", "no"},
    {"load-osd-console", "no"},
    {"load-auto-profiles", "no"},
    {"resume-playback", "no"},
    {"input-default-bindings", "no"},
    {"input-vo-keyboard", "no"},
    {"input-terminal", "no"},
    {"terminal", "no"},
    // Otherwise a picture or subtitle file lying next to the recording is loaded as an extra track.
    {"autoload-files", "no"},
    {"sub-auto", "no"},
    {"audio-file-auto", "no"},
    {"cover-art-auto", "no"},
    // Playlists, EDL files and folders would play other files than the one chosen.
    {"access-references", "no"},
    {"load-unsafe-playlists", "no"},
    // Video is drawn by the program through the render API: mpv opens no window and no display
    // connection of its own, which would take the keyboard focus and break Qt's X11 connection.
    {"vo", "libmpv"},
    {"osd-level", "0"},
    // An MP3's embedded cover is no video.
    {"audio-display", "no"},
    // The medium stays loaded and paused at its end, so that Play there plays nothing.
    {"idle", "yes"},
    {"keep-open", "yes"},
    {"pause", "yes"},
    // Keyframe seeks land seconds off in VBR MP3; a second of pre-roll avoids silence after a jump.
    {"hr-seek", "yes"},
    {"hr-seek-demuxer-offset", "1"},
    // Far jumps go through FFmpeg's index of the positions it has read. With its default 1 MiB per stream
    // it thins the index out as it fills, leaving half an hour of a 3-hour MP3 without a position, and a
    // jump there decodes from the last known one, taking seconds. 32 MiB keeps every frame of 10 hours of MP3.
    // No read-ahead beyond mpv's default: with the full index it would only fill the memory.
    {"demuxer-lavf-o", "indexmem=33554432"},
    {"cache", "no"},
    // Without a sound device the file still plays, silently; audioOutput() then says "null".
    {"audio-fallback-to-null", "yes"},
    // Mixing surround down to fewer channels adds the channels up: eight at -6 dBFS would clip hard. Scaled
    // so that no output channel can exceed full scale; this applies where mpv mixes down itself.
    {"audio-normalize-downmix", "yes"},
};

QString cannotOpen(const QString &fileName, const QString &reason)
{
    return QStringLiteral("„%1“ kann nicht geöffnet werden: %2").arg(fileName, reason);
}

PlaybackError tooSlowToLoad(const QString &fileName)
{
    return PlaybackError(cannotOpen(
        fileName,
        QStringLiteral("Die Datei konnte nicht innerhalb von %1 Sekunden geladen werden").arg(openTimeoutMs / 1000)));
}

// The reasons for mpv's error codes that can end a loadfile; the other codes carry no useful text.
QString loadErrorReason(int mpvError)
{
    switch (mpvError) {
    case MPV_ERROR_NOMEM:
        return QStringLiteral("Nicht genug Arbeitsspeicher");
    case MPV_ERROR_LOADING_FAILED:
        return QStringLiteral("Die Datei konnte nicht gelesen werden");
    case MPV_ERROR_AO_INIT_FAILED:
        return QStringLiteral("Die Tonausgabe konnte nicht gestartet werden");
    case MPV_ERROR_VO_INIT_FAILED:
        return QStringLiteral("Die Videoausgabe konnte nicht gestartet werden");
    case MPV_ERROR_NOTHING_TO_PLAY:
        return QStringLiteral("Die Datei enthält nichts, was sich abspielen lässt");
    case MPV_ERROR_UNKNOWN_FORMAT:
        return QStringLiteral("Das Dateiformat wurde nicht erkannt");
    case MPV_ERROR_UNSUPPORTED:
        return QStringLiteral("Das Dateiformat wird nicht unterstützt");
    default:
        return {};
    }
}

QString noLengthReason()
{
    return QStringLiteral("Die Datei gibt keine Länge an (etwa ein roher Videostrom ohne Container): Darin lässt "
                          "sich weder springen noch ein Abschnitt wiederholen");
}

// The reason to refuse a file before mpv sees it, or an empty string. Pipes and devices never reach mpv,
// since reading them could block forever.
QString precheckReason(const LocalFileInfo &info)
{
    if (!info.exists())
        return QStringLiteral("Die Datei existiert nicht");
    if (info.isDir())
        return QStringLiteral("Das ist ein Ordner, keine Datei");
    if (!info.isFile())
        return QStringLiteral("Das ist keine gewöhnliche Datei, sondern zum Beispiel eine Pipe oder ein Gerät");
    if (!info.isReadable())
        return QStringLiteral("Keine Berechtigung, die Datei zu lesen");
    if (info.size() == 0)
        return QStringLiteral("Die Datei ist leer (0 Byte)");
    return {};
}

// WAVE files whose size field is too small for their data reach mpv through this protocol, which reads
// them with the field corrected. The part after its "://" is the file's absolute path.
constexpr char fixedWaveProtocol[] = "hearback-wave";

int64_t readFixedWave(void *reader, char *bytes, uint64_t count)
{
    return static_cast<FixedWaveReader *>(reader)->read(bytes, qint64(qMin<uint64_t>(count, 1 << 30)));
}

int64_t seekFixedWave(void *reader, int64_t position)
{
    const qint64 reached = static_cast<FixedWaveReader *>(reader)->seek(position);
    return reached < 0 ? int64_t(MPV_ERROR_GENERIC) : reached;
}

int64_t sizeOfFixedWave(void *reader)
{
    return static_cast<FixedWaveReader *>(reader)->size();
}

void closeFixedWave(void *reader)
{
    delete static_cast<FixedWaveReader *>(reader);
}

// Runs in mpv's loading thread: no mpv call here.
int openFixedWave(void *, char *uri, mpv_stream_cb_info *info)
{
    const QByteArray prefix = QByteArray(fixedWaveProtocol) + "://";
    const QByteArray address(uri);
    if (!address.startsWith(prefix))
        return MPV_ERROR_LOADING_FAILED;
    std::unique_ptr<FixedWaveReader> reader = FixedWaveReader::open(address.mid(prefix.size()));
    if (!reader)
        return MPV_ERROR_LOADING_FAILED;
    info->cookie = reader.release();
    info->read_fn = readFixedWave;
    info->seek_fn = seekFixedWave;
    info->size_fn = sizeOfFixedWave;
    info->close_fn = closeFixedWave;
    return 0;
}

// What loadfile gets for a file, open in `fd`: its path, or the corrected reading of a WAVE file that needs it.
QByteArray loadTarget(const QByteArray &absolutePath, int fd)
{
    return WaveHeaderFix::forFile(fd) ? QByteArray(fixedWaveProtocol) + "://" + absolutePath : absolutePath;
}

// Positions are 32-bit milliseconds, but a header may claim any length, such as thousands of hours.
int toMilliseconds(double seconds)
{
    return int(qBound(double(std::numeric_limits<int>::min()), std::round(seconds * 1000),
                      double(std::numeric_limits<int>::max())));
}

std::int64_t monotonicNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The node a property read answered with, or null when it failed.
const mpv_node *nodeOf(const mpv_event &reply)
{
    const auto *property = static_cast<const mpv_event_property *>(reply.data);
    if (reply.error < 0 || !property || property->format != MPV_FORMAT_NODE || !property->data)
        return nullptr;
    return static_cast<const mpv_node *>(property->data);
}

} // namespace

// The engine's pictures, as the video window sees them. The render context itself stays with the engine,
// which must free it before the core goes.
class MpvEngine::Frames final : public VideoFrameSource {
public:
    explicit Frames(MpvEngine &engine) : m_engine(engine) {}

    bool hasVideo() const override { return m_engine.hasVideo(); }
    QSize videoSize() const override { return m_engine.videoSize(); }
    QString title() const override { return m_engine.m_open ? m_engine.m_fileName : QString(); }
    bool attach() override { return m_engine.createVideoRenderer(); }
    void declineRenderer() override { m_engine.declineVideoRenderer(); }
    bool isAttached() const override { return m_engine.m_videoRenderer != nullptr; }
    void render(uchar *pixels, QSize size, qsizetype bytesPerLine) override
    {
        m_engine.renderVideo(pixels, size, bytesPerLine);
    }
    void skipFrame() override { m_engine.renderVideo(nullptr, {}, 0); }
    void detach() override { m_engine.freeVideoRenderer(); }
    bool hasAnswerer() const { return isSignalConnected(QMetaMethod::fromSignal(&VideoFrameSource::rendererNeeded)); }

private:
    MpvEngine &m_engine;
};

void MpvEngine::HandleDeleter::operator()(mpv_handle *handle) const
{
    // After this no wakeup can reach the engine that is being destroyed.
    mpv_set_wakeup_callback(handle, nullptr, nullptr);
    mpv_terminate_destroy(handle);
}

MpvEngine::MpvEngine(QObject *parent, const Options &extraOptions)
    : MediaEngine(parent), m_mpv(mpv_create()), m_frames(std::make_unique<Frames>(*this))
{
    if (!m_mpv)
        throw PlaybackError(QStringLiteral("Die Wiedergabe-Bibliothek libmpv konnte nicht gestartet werden"));
    for (const auto &[name, value] : builtInOptions)
        setOption(name, value);
    for (const auto &[name, value] : extraOptions)
        setOption(name, value);
    if (const int error = mpv_initialize(m_mpv.get()); error < 0) {
        throw PlaybackError(
            QStringLiteral("Die Wiedergabe-Bibliothek libmpv konnte nicht initialisiert werden (Fehler %1)")
                .arg(error));
    }
    // Stops each file after its tracks are known and before its decoders start, so that the renderer
    // exists by the time mpv sets up the video output.
    mpv_hook_add(m_mpv.get(), 0, "on_preloaded", 0);
    mpv_stream_cb_add_ro(m_mpv.get(), fixedWaveProtocol, nullptr, &openFixedWave);
    if (char *videoOutput = mpv_get_property_string(m_mpv.get(), "options/vo")) {
        m_rendersVideo = qstrcmp(videoOutput, "libmpv") == 0;
        mpv_free(videoOutput);
    }
    MpvState::observe(m_mpv.get());
    watchSoundOutput();
    mpv_set_wakeup_callback(m_mpv.get(), &MpvEngine::wakeUp, this);
    m_loadCheck.setInterval(100);
    connect(&m_loadCheck, &QTimer::timeout, this, &MpvEngine::checkLoading);
    m_positionRead.setInterval(positionReadMs);
    m_positionRead.setTimerType(Qt::CoarseTimer);
    connect(&m_positionRead, &QTimer::timeout, this, [this] {
        readPosition();
        // Once more after playing has stopped: the sound still queued when it stopped has played by then.
        if (mode() != Mode::Playing)
            m_positionRead.stop();
    });
}

MpvEngine::~MpvEngine()
{
    // The renderer must go before the core; its owner frees it with its OpenGL context current.
    emit m_frames->ending();
    freeVideoRenderer();
}

VideoFrameSource *MpvEngine::videoFrameSource()
{
    return m_frames.get();
}

void MpvEngine::setOption(const QByteArray &name, const QByteArray &value)
{
    if (const int error = mpv_set_option_string(m_mpv.get(), name.constData(), value.constData()); error < 0) {
        throw PlaybackError(
            QStringLiteral("Die Wiedergabe-Einstellung „%1=%2“ wurde von libmpv abgelehnt (Fehler %3)")
                .arg(QString::fromUtf8(name), QString::fromUtf8(value))
                .arg(error));
    }
}

// Queued to mpv's core without waiting for it; the reply, tagged, comes with the events. libmpv 0.35 runs
// the requests of a handle in the order they were sent.
void MpvEngine::command(const QList<QByteArray> &args, quint64 tag)
{
    QList<const char *> argv;
    for (const QByteArray &arg : args)
        argv.append(arg.constData());
    argv.append(nullptr);
    mpv_command_async(m_mpv.get(), tag, argv.data());
}

void MpvEngine::setPause(bool paused)
{
    int value = paused ? 1 : 0;
    mpv_set_property_async(m_mpv.get(), paused ? 0 : tag(Reply::Unpaused, m_transportGeneration), "pause",
                           MPV_FORMAT_FLAG, &value);
    m_paused = paused;
    // Asked to play, it counts as playing until mpv reports otherwise after it has taken the request.
    m_playAsked = !paused;
    m_playAnswered = false;
    m_stateChanged = true;
}

quint64 MpvEngine::tag(Reply kind, quint64 generation)
{
    return generation << 4 | quint64(kind);
}

// Runs in one of mpv's threads: no mpv call here, only one queued drain at a time.
void MpvEngine::wakeUp(void *engine)
{
    auto *self = static_cast<MpvEngine *>(engine);
    // Taken as the time of what the events tell: the position goes on from there.
    self->m_lastWakeNs = monotonicNs();
    if (!self->m_drainQueued.exchange(true))
        QMetaObject::invokeMethod(self, [self] { self->drainEvents(); }, Qt::QueuedConnection);
}

void MpvEngine::drainEvents()
{
    // Cleared first: a wakeup during the drain queues another one, which at worst finds nothing.
    m_drainQueued = false;
    for (;;) {
        const mpv_event *event = mpv_wait_event(m_mpv.get(), 0);
        if (event->event_id == MPV_EVENT_NONE)
            break;
        handleEvent(*event);
        // A core that has shut down reports SHUTDOWN on every call.
        if (event->event_id == MPV_EVENT_SHUTDOWN)
            break;
    }
    releaseHeldHook();
    emitIfChanged();
    checkLoading();
}

// Waits on mpv's queue itself, so that open and seek see every event in order and nothing else runs
// meanwhile. Every event goes to the handler the drain uses. Returns whether done() came true in time.
bool MpvEngine::waitForEvents(const std::function<bool()> &done, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        // The rendering thread wakes this wait when it has answered a held medium.
        releaseHeldHook();
        const qint64 remainingMs = deadline.remainingTime();
        if (remainingMs <= 0)
            return false;
        const mpv_event *event = mpv_wait_event(m_mpv.get(), remainingMs / 1000.0);
        if (event->event_id != MPV_EVENT_NONE)
            handleEvent(*event);
        if (event->event_id == MPV_EVENT_SHUTDOWN)
            return false;
    }
    return true;
}

void MpvEngine::handleEvent(const mpv_event &event)
{
    switch (event.event_id) {
    case MPV_EVENT_START_FILE:
        m_startedId = static_cast<const mpv_event_start_file *>(event.data)->playlist_entry_id;
        break;
    case MPV_EVENT_FILE_LOADED:
        if (m_load && m_load->entryId != 0 && m_startedId == m_load->entryId && !m_load->fileLoaded) {
            m_load->fileLoaded = true;
            // Asked now, so that the answer is this file's.
            mpv_get_property_async(m_mpv.get(), tag(Reply::LoadTracks, m_load->generation), "track-list",
                                   MPV_FORMAT_NODE);
        }
        break;
    case MPV_EVENT_SEEK:
        if (m_seek)
            m_seek->seeking = true;
        break;
    case MPV_EVENT_PLAYBACK_RESTART:
        noteRestart();
        break;
    case MPV_EVENT_END_FILE:
        noteEndOfFile(*static_cast<const mpv_event_end_file *>(event.data));
        break;
    case MPV_EVENT_COMMAND_REPLY:
    case MPV_EVENT_GET_PROPERTY_REPLY:
        handleReply(event);
        break;
    case MPV_EVENT_PROPERTY_CHANGE:
        noteProperty(*static_cast<const mpv_event_property *>(event.data));
        break;
    case MPV_EVENT_LOG_MESSAGE:
        noteSoundLog(*static_cast<const mpv_event_log_message *>(event.data));
        break;
    case MPV_EVENT_HOOK:
        handleHook(static_cast<const mpv_event_hook *>(event.data)->id);
        break;
    case MPV_EVENT_SHUTDOWN:
        // Nothing of ours asks mpv to quit; should it happen anyway, the medium is gone.
        if (m_open)
            m_stateChanged = true;
        m_open = false;
        break;
    default:
        break;
    }
}

void MpvEngine::noteRestart()
{
    if (m_load && m_load->fileLoaded && !m_load->restarted) {
        m_load->restarted = true;
        // Whether it stands at its end or is unloaded already, its length and sound output: asked after
        // the restart, so that the answers are those of the loaded file.
        for (const char *name : {"eof-reached", "idle-active", "duration", "current-ao"})
            mpv_get_property_async(m_mpv.get(), tag(Reply::LoadEnd, m_load->generation), name, MPV_FORMAT_NODE);
    }
    if (m_seek && m_seek->seeking)
        m_seek->restarted = true;
    m_jumpInFlight = false;
    if (m_jump && !m_jump->restarted) {
        m_jump->restarted = true;
        if (!m_paused)
            m_jump->playing.start();
    }
}

void MpvEngine::noteEndOfFile(const mpv_event_end_file &end)
{
    if (m_load && m_load->entryId != 0 && end.playlist_entry_id == m_load->entryId) {
        // A file that ends without an error before it could play holds nothing to play.
        m_load->endError = end.reason == MPV_END_FILE_REASON_ERROR ? end.error : MPV_ERROR_NOTHING_TO_PLAY;
    }
    if (m_open && end.playlist_entry_id == m_entryId) {
        // Only possible behind our back: mpv gave up on the file while it played.
        m_open = false;
        m_entryId = 0;
        m_jump.reset();
        m_stateChanged = true;
    }
}

void MpvEngine::noteProperty(const mpv_event_property &property)
{
    const bool wasPlaying = mode() == Mode::Playing;
    const double countedSeconds = positionSeconds();
    const qint64 atNs = m_lastWakeNs ? m_lastWakeNs.load() : monotonicNs();
    switch (m_state.take(property, atNs)) {
    case MpvState::Change::Mode:
        // Where it stands now that it starts, stops or reaches the end.
        readPosition();
        if (m_playAnswered && qstrcmp(property.name, "duration") != 0)
            m_playAsked = false;
        // The end seen after a jump of ours: Play plays nothing there any more, and mpv's report of the
        // end is where it stands.
        if (m_state.eofReached && !m_jumpInFlight) {
            m_jumpedSinceEnd = false;
            if (m_jump && m_jump->playing.isValid())
                m_jump.reset();
        }
        // Stopped by mpv (at the end, say): until that read answers, it stands where it was counted to, not
        // back where mpv was last asked, half a second earlier or more on a loaded machine.
        if (wasPlaying && mode() != Mode::Playing && !m_jump)
            m_state.holdPosition(countedSeconds, atNs);
        m_stateChanged = true;
        break;
    case MpvState::Change::Position:
        acceptPositionAfterJump();
        break;
    case MpvState::Change::VideoSize:
        m_videoSizeChanged = true;
        break;
    case MpvState::Change::SoundOutput:
        noteSoundOutput();
        break;
    case MpvState::Change::None:
        break;
    }
}

void MpvEngine::handleReply(const mpv_event &event)
{
    const quint64 generation = event.reply_userdata >> 4;
    const auto kind = Reply(event.reply_userdata & 0xf);
    const bool ofThisLoad = m_load && generation == m_load->generation;
    switch (kind) {
    case Reply::Loadfile:
        if (ofThisLoad)
            noteLoadfileReply(event);
        break;
    case Reply::LoadTracks:
        if (ofThisLoad)
            m_load->tracks = nodeOf(event) ? MpvTracks::fromNode(*nodeOf(event)) : MpvTracks{};
        break;
    case Reply::LoadEnd:
        if (ofThisLoad)
            noteEndProbe(event);
        break;
    case Reply::Seek:
        // A jump mpv refused: its position is the truth again.
        if (event.error < 0 && generation == m_transportGeneration) {
            m_jump.reset();
            m_jumpInFlight = false;
            if (m_seek)
                m_seek->failed = true;
        }
        break;
    case Reply::Unpaused:
        // Asked once mpv has taken the request, so that the answer tells whether it plays now.
        if (generation == m_transportGeneration) {
            m_playAnswered = true;
            mpv_get_property_async(m_mpv.get(), tag(Reply::PlayState, generation), "core-idle", MPV_FORMAT_FLAG);
        }
        break;
    case Reply::PlayState:
        if (generation == m_transportGeneration && m_playAsked) {
            const std::optional<bool> idle = event.error < 0 ? std::nullopt : mpvFlag(*static_cast<const mpv_event_property *>(event.data));
            m_state.coreIdle = idle.value_or(m_state.coreIdle);
            m_playAsked = false;
            m_stateChanged = true;
        }
        break;
    case Reply::TempoHeard:
        if (generation == m_transportGeneration && event.error >= 0)
            jumpToHeard(*static_cast<const mpv_event_property *>(event.data));
        break;
    case Reply::Position:
        // One read before a jump or a stop tells of a place left already.
        if (generation == m_transportGeneration)
            notePositionRead(event);
        break;
    case Reply::Ignored:
        break;
    }
}

void MpvEngine::noteLoadfileReply(const mpv_event &event)
{
    if (event.error < 0) {
        m_load->endError = event.error;
        return;
    }
    // The entry id tells this file's END_FILE from that of the medium stopped before.
    const mpv_node &result = static_cast<const mpv_event_command *>(event.data)->result;
    if (result.format == MPV_FORMAT_NODE_MAP) {
        for (int i = 0; i < result.u.list->num; ++i) {
            if (qstrcmp(result.u.list->keys[i], "playlist_entry_id") == 0
                && result.u.list->values[i].format == MPV_FORMAT_INT64)
                m_load->entryId = result.u.list->values[i].u.int64;
        }
    }
}

void MpvEngine::noteEndProbe(const mpv_event &event)
{
    const auto &property = *static_cast<const mpv_event_property *>(event.data);
    EndProbe &probe = m_load->endProbe;
    ++probe.answers;
    if (event.error < 0) {
        // Unavailable while the file is being unloaded again.
        if (qstrcmp(property.name, "eof-reached") == 0)
            probe.standsAtEnd = probe.eofReached = true;
        return;
    }
    const mpv_node *answer = nodeOf(event);
    if (!answer)
        return;
    const mpv_node &value = *answer;
    const bool set = value.format == MPV_FORMAT_FLAG && value.u.flag;
    if (qstrcmp(property.name, "eof-reached") == 0)
        probe.eofReached = set;
    if (qstrcmp(property.name, "eof-reached") == 0 || qstrcmp(property.name, "idle-active") == 0)
        probe.standsAtEnd = probe.standsAtEnd || set;
    else if (qstrcmp(property.name, "duration") == 0 && value.format == MPV_FORMAT_DOUBLE)
        probe.duration = value.u.double_;
    else if (qstrcmp(property.name, "current-ao") == 0 && value.format == MPV_FORMAT_STRING)
    {
        m_state.audioOutput = QString::fromUtf8(value.u.string);
        noteSoundOutput();
    }
}

void MpvEngine::emitIfChanged()
{
    followPosition();
    if (m_stateChanged) {
        m_stateChanged = false;
        emit stateChanged();
    }
    if (m_videoSizeChanged) {
        m_videoSizeChanged = false;
        emit m_frames->videoSizeChanged();
    }
    if (m_soundOutputChanged) {
        m_soundOutputChanged = false;
        emit soundOutputChanged();
    }
}

void MpvEngine::handleHook(quint64 id)
{
    // The only hook is on_preloaded; mpv waits until it is continued, whatever happens. A renderer made on
    // the rendering thread takes a moment: meanwhile the GUI thread goes on, and mpv waits.
    const bool asks = m_rendersVideo && !m_videoRenderer && !m_rendererDeclined && m_frames->hasAnswerer()
                      && heldFileTracks().video;
    if (!asks) {
        continueHook(id);
        return;
    }
    m_heldHook = id;
    emit m_frames->rendererNeeded();
    releaseHeldHook();
}

void MpvEngine::releaseHeldHook()
{
    if (m_heldHook && (m_videoRenderer || m_rendererDeclined))
        continueHook(*std::exchange(m_heldHook, std::nullopt));
}

void MpvEngine::continueHook(quint64 id)
{
    // Without a renderer the video output fails, and mpv 0.35 then gives up on the whole file, sound and
    // all, since it sets up the picture before the sound. Without a picture the sound plays on.
    if (m_rendersVideo && !m_videoRenderer)
        mpv_set_property_string(m_mpv.get(), "file-local-options/vid", "no");
    mpv_hook_continue(m_mpv.get(), id);
}

PlaybackError MpvEngine::refusal(const QString &fileName, int mpvError)
{
    const QString reason = loadErrorReason(mpvError);
    if (reason.isEmpty())
        return PlaybackError::unknownCode();
    return PlaybackError(cannotOpen(fileName, reason));
}

// Read only while mpv holds the file in its on_preloaded hook: its core then waits for nothing but this
// thread, so the read is answered at once.
MpvTracks MpvEngine::heldFileTracks() const
{
    mpv_node list;
    if (mpv_get_property(m_mpv.get(), "track-list", MPV_FORMAT_NODE, &list) < 0)
        return {};
    const MpvTracks result = MpvTracks::fromNode(list);
    mpv_free_node_contents(&list);
    return result;
}

void MpvEngine::stopLoading()
{
    command({"stop"});
    m_load.reset();
    m_stateChanged = true;
    emitIfChanged();
    emit m_frames->mediumChanged();
}

// Checks the file, unloads the old medium and asks mpv to load this one; the events tell the rest.
// Throws PlaybackError for a file refused before mpv sees it.
void MpvEngine::startLoading(const QString &path)
{
    // The path's own bytes, not Qt's decoding of them: a name that is not UTF-8 must still be found.
    const LocalFileInfo info(path);
    const QString fileName = displayLocalPath(info.fileName().isEmpty() ? path : info.fileName());
    unload();

    if (const QString reason = precheckReason(info); !reason.isEmpty())
        throw PlaybackError(cannotOpen(fileName, reason));
    // An absolute path is never taken for a URL ("a://b") or for standard input ("-"). libmpv takes a
    // file name's bytes as they are, as fopen() does.
    const QByteArray absolutePath = encodeLocalPath(info.absoluteFilePath());
    // Opening it is the one sure test that it can be read; mpv's own error would not say why.
    const FileDescriptor file(::open(absolutePath.constData(), O_RDONLY | O_CLOEXEC));
    if (!file.isOpen()) {
        throw PlaybackError(
            cannotOpen(fileName, QStringLiteral("Die Datei konnte nicht zum Lesen geöffnet werden")));
    }

    setPause(true);
    m_load.emplace();
    m_load->generation = ++m_loadGeneration;
    m_load->fileName = fileName;
    m_load->deadline = QDeadlineTimer(openTimeoutMs);
    command({"loadfile", loadTarget(absolutePath, file.get()), "replace"}, tag(Reply::Loadfile, m_load->generation));
}

// What the events so far tell of the file being loaded: nothing yet, or whether it stands ready at 0.
std::optional<MpvEngine::LoadVerdict> MpvEngine::loadVerdict()
{
    LoadProgress &load = *m_load;
    const auto refused = [&](const PlaybackError &error) { return LoadVerdict{error}; };
    const auto waitOrGiveUp = [&]() -> std::optional<LoadVerdict> {
        if (!load.deadline.hasExpired())
            return std::nullopt;
        return refused(tooSlowToLoad(load.fileName));
    };
    if (load.endError && !load.endReasonDeadline)
        return refused(refusal(load.fileName, *load.endError));
    if (!load.fileLoaded || !load.tracks)
        return waitOrGiveUp();
    if (!load.tracks->audioOrVideo) {
        // When the sound output cannot be started for the file, mpv unloads it, and on a busy machine its
        // tracks may be gone before they are read: its own reason then says more.
        if (!load.endReasonDeadline)
            load.endReasonDeadline = QDeadlineTimer(endOfFileReasonTimeoutMs);
        if (!load.endError && !load.endReasonDeadline->hasExpired())
            return std::nullopt;
        if (load.endError && *load.endError != MPV_ERROR_NOTHING_TO_PLAY)
            return refused(refusal(load.fileName, *load.endError));
        return refused(PlaybackError(cannotOpen(load.fileName, QStringLiteral("Die Datei enthält weder Ton noch Video"))));
    }
    if (!load.restarted || !load.endProbe.complete())
        return waitOrGiveUp();
    // Right after loading mpv may still end the file: at once when the sound output cannot be started for
    // it, or on Play when it holds no sound at all. Either way it stands at its end already or is being
    // unloaded (its end state unavailable). A very short file stands at its end too, but has a length.
    const double length = load.endProbe.duration;
    if (!load.endReasonDeadline && load.endProbe.standsAtEnd)
        load.endReasonDeadline = QDeadlineTimer(endOfFileReasonTimeoutMs);
    if (load.endReasonDeadline) {
        if (!load.endError && !load.endReasonDeadline->hasExpired())
            return std::nullopt;
        if (load.endError || length <= 0)
            return refused(refusal(load.fileName, load.endError.value_or(MPV_ERROR_NOTHING_TO_PLAY)));
    }
    // A bare stream without container (raw H.264) states no length, and mpv cannot jump in it: a jump back
    // to the loop start would leave it standing for good.
    if (length <= 0)
        return refused(PlaybackError(cannotOpen(load.fileName, noLengthReason())));
    return LoadVerdict{};
}

// The medium stands ready at 0, or is unloaded again with the reason.
void MpvEngine::finishLoading(const LoadVerdict &verdict)
{
    m_loadCheck.stop();
    if (verdict.refusal) {
        stopLoading();
        return;
    }
    reconnectLostSound(Retry::Now);
    m_entryId = m_load->entryId;
    m_open = true;
    m_pausedByUser = false;
    // What the old medium last reported goes; the answers asked after the restart are this one's.
    m_state.duration = m_load->endProbe.duration;
    // A very short file may stand at its end already: Play plays nothing then.
    m_state.eofReached = m_load->endProbe.eofReached;
    m_state.coreIdle = true;
    m_state.displaySize = QSize();
    m_jump = Jump{0, true, {}};
    m_jumpedSinceEnd = false;
    m_fileName = m_load->fileName;
    m_hasVideo = m_load->tracks->video;
    m_containerVideoSize = m_load->tracks->videoSize;
    m_load.reset();
    m_stateChanged = true;
    emitIfChanged();
    emit m_frames->mediumChanged();
}

void MpvEngine::open(const QString &path)
{
    startLoading(path);
    std::optional<LoadVerdict> verdict;
    const auto decided = [&] { return (verdict = loadVerdict()).has_value(); };
    // The end reason's own second may reach past the load's deadline.
    if (!waitForEvents(decided, openTimeoutMs + endOfFileReasonTimeoutMs) && !verdict)
        verdict = LoadVerdict{tooSlowToLoad(m_load->fileName)};
    finishLoading(*verdict);
    if (verdict->refusal)
        throw *verdict->refusal;
}

void MpvEngine::startOpening(const QString &path)
{
    startLoading(path);
    m_load->reported = true;
    // The events drive the load; this timer only notices the deadlines when mpv falls silent.
    m_loadCheck.start();
    checkLoading();
}

bool MpvEngine::isOpening() const
{
    return m_load && m_load->reported;
}

// After every drain of events, and now and then, while a load runs in the background.
void MpvEngine::checkLoading()
{
    if (!m_load || !m_load->reported)
        return;
    const std::optional<LoadVerdict> verdict = loadVerdict();
    if (!verdict)
        return;
    finishLoading(*verdict);
    emit openFinished(verdict->refusal ? verdict->refusal->message() : QString());
}

void MpvEngine::close()
{
    if (unload())
        emit m_frames->mediumChanged();
}

bool MpvEngine::unload()
{
    // Also ends a load that open() gave up on, so stop goes to mpv even when nothing is open; a load in the
    // background ends unreported.
    command({"stop"});
    m_load.reset();
    m_loadCheck.stop();
    const bool wasOpen = m_open;
    if (m_open)
        m_stateChanged = true;
    m_open = false;
    m_entryId = 0;
    m_pausedByUser = false;
    ++m_transportGeneration;
    m_jump.reset();
    m_jumpInFlight = false;
    m_fileName.clear();
    m_hasVideo = false;
    emitIfChanged();
    return wasOpen;
}

bool MpvEngine::isOpen() const
{
    return m_open;
}

int MpvEngine::length() const
{
    if (!m_open)
        return 0;
    // As last reported: without a header, a VBR MP3's duration grows while mpv reads on.
    return toMilliseconds(m_state.duration);
}

int MpvEngine::position() const
{
    if (!m_open)
        return 0;
    return qBound(0, toMilliseconds(positionSeconds()), length());
}

// Where playback stands, from what mpv last reported and the time since. With a picture, mpv's position is
// the picture's, which the sound follows; without, that of the sound leaving the device.
double MpvEngine::positionSeconds() const
{
    const bool playing = mode() == Mode::Playing;
    if (m_jump) {
        // After a jump mpv's reports still tell the old place for a moment; until one tells the new
        // place, it is counted from the target, once playback has restarted there.
        const double played = playing && m_jump->playing.isValid() ? m_jump->playing.nsecsElapsed() / 1e9 : 0;
        return m_jump->targetMs / 1000.0 + played * m_speed;
    }
    const std::optional<double> reported = reportedSeconds();
    if (!reported)
        return 0;
    // Counted on from the report only as far as the next reads should have come, in case mpv stalls.
    const double sinceReport =
        playing ? qBound<qint64>(0, monotonicNs() - m_state.positionAtNs, countOnLimitNs) / 1e9 : 0;
    return *reported + sinceReport * m_speed;
}

std::optional<double> MpvEngine::reportedSeconds() const
{
    if (!m_hasVideo && m_state.audioPts && *m_state.audioPts >= 0)
        return m_state.audioPts;
    return m_state.timePos;
}

// Asked of mpv without waiting; the answers come with the events.
void MpvEngine::readPosition()
{
    if (!m_open)
        return;
    for (const char *name : {"time-pos", "audio-pts"})
        mpv_get_property_async(m_mpv.get(), tag(Reply::Position, m_transportGeneration), name, MPV_FORMAT_DOUBLE);
}

// Unavailable, as the sound's position is at the end, it counts as such (the other one tells then), as an
// observed property would; the reply itself still claims a number.
void MpvEngine::notePositionRead(const mpv_event &reply)
{
    mpv_event_property read = *static_cast<const mpv_event_property *>(reply.data);
    if (reply.error == MPV_ERROR_PROPERTY_UNAVAILABLE) {
        read.format = MPV_FORMAT_NONE;
        read.data = nullptr;
    }
    if (reply.error >= 0 || reply.error == MPV_ERROR_PROPERTY_UNAVAILABLE)
        noteProperty(read);
}

// The reads run while it plays; the timer's last tick after that stops them.
void MpvEngine::followPosition()
{
    if (mode() == Mode::Playing && !m_positionRead.isActive())
        m_positionRead.start();
}

// A report near where the jump's count stands ends the count: from then on the reports are the new place's.
// So does the third report since playback restarted there: mpv may hand over one old report of each of the two
// positions after the restart, the next ones are new (also where it plays faster than real time).
void MpvEngine::acceptPositionAfterJump()
{
    if (!m_jump || !m_jump->playing.isValid())
        return;
    const std::optional<double> reported = reportedSeconds();
    const bool near = reported && qAbs(*reported - positionSeconds()) < jumpReportToleranceSeconds;
    if (++m_jump->reportsSincePlay >= 3 || near)
        m_jump.reset();
}

void MpvEngine::seek(int ms)
{
    // mpv would count a negative position from the end; outside the medium nothing happens.
    if (!m_open || ms < 0 || ms > length())
        return;
    setPause(true);
    m_pausedByUser = false;
    m_seek = SeekProgress{};
    m_jump = Jump{ms, false, {}};
    m_jumpInFlight = true;
    m_jumpedSinceEnd = true;
    command({"seek", QByteArray::number(ms / 1000.0, 'f', 3), "absolute+exact"},
            tag(Reply::Seek, ++m_transportGeneration));
    // With a picture shown, mpv reports the restart only once the rendering thread has drawn the first new
    // frame, which may take a while for a large picture: the jump is not waited for then. mpv carries out
    // the seek and a following play in order anyway.
    if (!(hasVideo() && m_videoRenderer))
        waitForEvents([this] { return m_seek->restarted || m_seek->failed || !m_open; }, seekTimeoutMs);
    m_seek.reset();
    emitIfChanged();
}

void MpvEngine::play()
{
    if (!m_open)
        return;
    m_pausedByUser = false;
    reconnectLostSound(Retry::Spaced);
    // At the end there is nothing to play. Where mpv has not noticed the end yet (right after a jump
    // there), it pauses again at once (keep-open), so nothing plays and nothing rewinds either.
    if (m_jumpedSinceEnd || !m_state.eofReached) {
        setPause(false);
        if (m_jump && m_jump->restarted)
            m_jump->playing.start();
    }
    emitIfChanged();
}

void MpvEngine::pause()
{
    if (!m_open)
        return;
    standStill();
    m_pausedByUser = true;
    emitIfChanged();
}

void MpvEngine::stop()
{
    if (!m_open)
        return;
    standStill();
    m_pausedByUser = false;
    emitIfChanged();
}

// Where it stood when stopped stays reported, not mpv's last report from a moment before.
void MpvEngine::standStill()
{
    const int standing = position();
    setPause(true);
    ++m_transportGeneration;
    if (!m_jumpInFlight)
        m_jump = Jump{standing, true, {}};
}

MediaEngine::Mode MpvEngine::mode() const
{
    if (!m_open)
        return Mode::NotOpen;
    if (m_pausedByUser)
        return Mode::Paused;
    // At the end of the medium mpv pauses by itself; an end reported before a jump of ours is no more.
    const bool atEnd = m_state.eofReached && !m_jumpedSinceEnd;
    if (!m_paused && (m_playAsked || !m_state.coreIdle) && !atEnd)
        return Mode::Playing;
    return Mode::Stopped;
}

void MpvEngine::setSpeed(double factor)
{
    // What mpv and the sound server have queued (a third of a second) would still play at the old tempo.
    // A jump to what is heard now drops it, as a seek does, and is not waited for: playback runs on. What
    // is heard is asked first: mpv counts the queue back from the sound decoded last at the speed in
    // force, so once the speed has changed it is off by the queue times the change.
    if (mode() == Mode::Playing && !m_jumpInFlight) {
        m_jump = Jump{position(), true, {}};
        m_jump->playing.start();
        m_speedBeforeChange = m_speed;
        ++m_transportGeneration;
        mpv_get_property_async(m_mpv.get(), tag(Reply::TempoHeard, m_transportGeneration),
                               m_hasVideo ? "time-pos" : "audio-pts", MPV_FORMAT_DOUBLE);
    }
    // mpv keeps the pitch with its time stretch (audio-pitch-correction, on by default), also for a
    // medium opened later.
    mpv_set_property_async(m_mpv.get(), 0, "speed", MPV_FORMAT_DOUBLE, &factor);
    m_speed = factor;
}

// The answer to what was heard when the tempo changed: the queue at the old tempo goes on playing until
// the jump drops it, so the jump goes to where it will have got by then.
void MpvEngine::jumpToHeard(const mpv_event_property &heard)
{
    const std::optional<double> seconds = mpvNumber(heard);
    const std::optional<double> oldSpeed = std::exchange(m_speedBeforeChange, std::nullopt);
    if (!seconds || *seconds < 0 || !oldSpeed || mode() != Mode::Playing)
        return;
    const double meanwhile = qMax<qint64>(0, monotonicNs() - m_lastWakeNs) / 1e9 * *oldSpeed;
    const double target = *seconds + meanwhile;
    command({"seek", QByteArray::number(target, 'f', 6), "absolute+exact"}, tag(Reply::Seek, m_transportGeneration));
    m_jump = Jump{toMilliseconds(target), false, {}};
    m_jumpInFlight = true;
}

QString MpvEngine::audioOutput() const
{
    return m_state.audioOutput;
}

bool MpvEngine::hasVideo() const
{
    return m_open && m_hasVideo;
}

QSize MpvEngine::videoSize() const
{
    if (!hasVideo())
        return {};
    if (m_state.displaySize.width() > 0 && m_state.displaySize.height() > 0)
        return m_state.displaySize;
    // Before the first frame is decoded, and when no renderer could be made: the size the container states.
    return m_containerVideoSize;
}

QString MpvEngine::videoOutput() const
{
    return m_state.videoOutput;
}

// Runs in one of mpv's threads: no mpv call here, only one notice until the frame is drawn. It goes to the
// rendering thread directly, so that a busy GUI thread never holds a frame up.
void MpvEngine::videoUpdate(void *engine)
{
    auto *self = static_cast<MpvEngine *>(engine);
    if (!self->m_frameQueued.exchange(true))
        emit self->m_frames->frameReady();
}

// mpv's software renderer: converted and scaled on the rendering thread, into memory the window shows.
// It needs no OpenGL, so the picture shows on any display, and never makes the GUI thread wait for a
// swap or the X server's copy of a large picture.
bool MpvEngine::createVideoRenderer()
{
    if (m_videoRenderer)
        return true;
    mpv_render_param params[]{
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(MPV_RENDER_API_TYPE_SW)},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    mpv_render_context *renderer = nullptr;
    if (mpv_render_context_create(&renderer, m_mpv.get(), params) < 0) {
        declineVideoRenderer();
        return false;
    }
    m_frameQueued = false;
    m_rendererDeclined = false;
    mpv_render_context_set_update_callback(renderer, &MpvEngine::videoUpdate, this);
    m_videoRenderer = renderer;
    // Wakes the GUI thread, which lets the held medium go on. mpv_wakeup takes no lock of mpv's core.
    mpv_wakeup(m_mpv.get());
    return true;
}

void MpvEngine::declineVideoRenderer()
{
    m_rendererDeclined = true;
    mpv_wakeup(m_mpv.get());
}

void MpvEngine::renderVideo(uchar *pixels, QSize size, qsizetype bytesPerLine)
{
    mpv_render_context *renderer = m_videoRenderer;
    if (!renderer)
        return;
    // Cleared first: a frame that comes while this one is drawn is announced again.
    m_frameQueued = false;
    // Also runs what mpv's video output left for this thread.
    mpv_render_context_update(renderer);
    // Never wait for the frame's display time here: mpv's video output already hands it over in time.
    int block = 0;
    if (!pixels) {
        int skip = 1;
        mpv_render_param params[]{
            {MPV_RENDER_PARAM_SKIP_RENDERING, &skip},
            {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        mpv_render_context_render(renderer, params);
        return;
    }
    int sizeParameter[2]{size.width(), size.height()};
    size_t stride = size_t(bytesPerLine);
    char format[] = "bgr0"; // QImage::Format_RGB32 on a little-endian machine
    mpv_render_param params[]{
        {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
        {MPV_RENDER_PARAM_SW_SIZE, sizeParameter},
        {MPV_RENDER_PARAM_SW_FORMAT, format},
        {MPV_RENDER_PARAM_SW_STRIDE, &stride},
        {MPV_RENDER_PARAM_SW_POINTER, pixels},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    mpv_render_context_render(renderer, params);
}

void MpvEngine::freeVideoRenderer()
{
    // mpv stops the video output first, so that no frame uses the context afterwards.
    if (mpv_render_context *renderer = m_videoRenderer.exchange(nullptr))
        mpv_render_context_free(renderer);
}
