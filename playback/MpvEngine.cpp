#include "playback/MpvEngine.h"
#include "playback/WaveHeaderFix.h"

#include <QDeadlineTimer>
#include <QMetaMethod>
#include <QMetaObject>

#include <mpv/client.h>
#include <mpv/render_gl.h>
#include <mpv/stream_cb.h>

#include <cmath>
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

// A flag property, or nothing while it is unavailable, such as one of the file while none is loaded.
std::optional<bool> flagOrNothing(mpv_handle *mpv, const char *property)
{
    int value = 0;
    if (mpv_get_property(mpv, property, MPV_FORMAT_FLAG, &value) < 0)
        return std::nullopt;
    return value != 0;
}

// The value under key in an mpv map node, if it has the expected format.
const mpv_node *nodeValue(const mpv_node &map, const char *key, mpv_format format)
{
    if (map.format != MPV_FORMAT_NODE_MAP)
        return nullptr;
    for (int i = 0; i < map.u.list->num; ++i) {
        if (qstrcmp(map.u.list->keys[i], key) == 0 && map.u.list->values[i].format == format)
            return &map.u.list->values[i];
    }
    return nullptr;
}

bool nodeFlag(const mpv_node &map, const char *key)
{
    const mpv_node *value = nodeValue(map, key, MPV_FORMAT_FLAG);
    return value && value->u.flag != 0;
}

qint64 nodeInt(const mpv_node &map, const char *key)
{
    const mpv_node *value = nodeValue(map, key, MPV_FORMAT_INT64);
    return value ? value->u.int64 : 0;
}

QByteArray nodeString(const mpv_node &map, const char *key)
{
    const mpv_node *value = nodeValue(map, key, MPV_FORMAT_STRING);
    return value ? QByteArray(value->u.string) : QByteArray();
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
    bool attach(GetProcAddress getProcAddress, void *context) override
    {
        return m_engine.createVideoRenderer(getProcAddress, context);
    }
    void declineRenderer() override { m_engine.declineVideoRenderer(); }
    bool isAttached() const override { return m_engine.m_videoRenderer != nullptr; }
    void render(int framebuffer, QSize pixels, bool draw) override { m_engine.renderVideo(framebuffer, pixels, draw); }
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
    mpv_observe_property(m_mpv.get(), 0, "dwidth", MPV_FORMAT_INT64);
    mpv_observe_property(m_mpv.get(), 0, "dheight", MPV_FORMAT_INT64);
    mpv_observe_property(m_mpv.get(), 0, "pause", MPV_FORMAT_FLAG);
    mpv_observe_property(m_mpv.get(), 0, "core-idle", MPV_FORMAT_FLAG);
    mpv_observe_property(m_mpv.get(), 0, "eof-reached", MPV_FORMAT_FLAG);
    mpv_observe_property(m_mpv.get(), 0, "idle-active", MPV_FORMAT_FLAG);
    mpv_observe_property(m_mpv.get(), 0, "duration", MPV_FORMAT_DOUBLE);
    watchSoundOutput();
    mpv_set_wakeup_callback(m_mpv.get(), &MpvEngine::wakeUp, this);
    m_loadCheck.setInterval(100);
    connect(&m_loadCheck, &QTimer::timeout, this, &MpvEngine::checkLoading);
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

int MpvEngine::command(const QList<QByteArray> &args, mpv_node *result)
{
    QList<const char *> argv;
    for (const QByteArray &arg : args)
        argv.append(arg.constData());
    argv.append(nullptr);
    if (result)
        return mpv_command_ret(m_mpv.get(), argv.data(), result);
    return mpv_command(m_mpv.get(), argv.data());
}

void MpvEngine::setPause(bool paused)
{
    int value = paused ? 1 : 0;
    mpv_set_property(m_mpv.get(), "pause", MPV_FORMAT_FLAG, &value);
    m_stateChanged = true;
}

bool MpvEngine::flag(const char *property) const
{
    return flagOrNothing(m_mpv.get(), property).value_or(false);
}

double MpvEngine::number(const char *property) const
{
    double value = 0;
    if (mpv_get_property(m_mpv.get(), property, MPV_FORMAT_DOUBLE, &value) < 0)
        return 0;
    return value;
}

// Runs in one of mpv's threads: no mpv call here, only one queued drain at a time.
void MpvEngine::wakeUp(void *engine)
{
    auto *self = static_cast<MpvEngine *>(engine);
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
        if (m_load && m_startedId == m_load->entryId)
            m_load->fileLoaded = true;
        break;
    case MPV_EVENT_SEEK:
        if (m_seek)
            m_seek->seeking = true;
        break;
    case MPV_EVENT_PLAYBACK_RESTART:
        if (m_load && m_load->fileLoaded)
            m_load->restarted = true;
        if (m_seek && m_seek->seeking)
            m_seek->restarted = true;
        if (std::exchange(m_heldUntilRestart, false))
            m_heldPosition.reset();
        break;
    case MPV_EVENT_END_FILE: {
        const auto *end = static_cast<const mpv_event_end_file *>(event.data);
        if (m_load && end->playlist_entry_id == m_load->entryId) {
            // A file that ends without an error before it could play holds nothing to play.
            m_load->endError = end->reason == MPV_END_FILE_REASON_ERROR ? end->error : MPV_ERROR_NOTHING_TO_PLAY;
        }
        if (m_open && end->playlist_entry_id == m_entryId) {
            // Only possible behind our back: mpv gave up on the file while it played.
            m_open = false;
            m_entryId = 0;
            m_heldPosition.reset();
            m_stateChanged = true;
        }
        break;
    }
    case MPV_EVENT_PROPERTY_CHANGE:
        if (qstrcmp(static_cast<const mpv_event_property *>(event.data)->name, "current-ao") == 0)
            noteSoundOutput();
        else if (qstrcmp(static_cast<const mpv_event_property *>(event.data)->name, "dwidth") == 0
            || qstrcmp(static_cast<const mpv_event_property *>(event.data)->name, "dheight") == 0)
            m_videoSizeChanged = true;
        else
            m_stateChanged = true;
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

void MpvEngine::emitIfChanged()
{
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
                      && tracks().video;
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

MpvEngine::Tracks MpvEngine::tracks() const
{
    Tracks result;
    mpv_node list;
    if (mpv_get_property(m_mpv.get(), "track-list", MPV_FORMAT_NODE, &list) < 0)
        return result;
    if (list.format == MPV_FORMAT_NODE_ARRAY) {
        for (int i = 0; i < list.u.list->num; ++i) {
            const mpv_node &track = list.u.list->values[i];
            const QByteArray type = nodeString(track, "type");
            // A still picture, also a cover, counts as neither: mpv would show it and play nothing.
            const bool video = type == "video" && !nodeFlag(track, "image") && !nodeFlag(track, "albumart");
            result.audioOrVideo = result.audioOrVideo || video || type == "audio";
            if (video && !result.video) {
                result.video = true;
                result.videoSize = QSize(int(nodeInt(track, "demux-w")), int(nodeInt(track, "demux-h")));
            }
        }
    }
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
    mpv_node result;
    if (const int error = command({"loadfile", loadTarget(absolutePath, file.get()), "replace"}, &result); error < 0)
        throw refusal(fileName, error);
    // The entry id tells this file's END_FILE from that of the medium stopped above.
    m_load.emplace();
    m_load->entryId = nodeInt(result, "playlist_entry_id");
    m_load->fileName = fileName;
    m_load->deadline = QDeadlineTimer(openTimeoutMs);
    mpv_free_node_contents(&result);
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
    if (!load.fileLoaded)
        return waitOrGiveUp();
    if (!load.tracks)
        load.tracks = tracks();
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
    if (!load.restarted)
        return waitOrGiveUp();
    // Right after loading mpv may still end the file: at once when the sound output cannot be started for
    // it, or on Play when it holds no sound at all. Either way it stands at its end already or is being
    // unloaded (its end state unavailable). A very short file stands at its end too, but has a length.
    if (!load.endReasonDeadline && (flagOrNothing(m_mpv.get(), "eof-reached").value_or(true) || flag("idle-active")))
        load.endReasonDeadline = QDeadlineTimer(endOfFileReasonTimeoutMs);
    if (load.endReasonDeadline) {
        if (!load.endError && !load.endReasonDeadline->hasExpired())
            return std::nullopt;
        if (load.endError || number("duration") <= 0)
            return refused(refusal(load.fileName, load.endError.value_or(MPV_ERROR_NOTHING_TO_PLAY)));
    }
    // A bare stream without container (raw H.264) states no length, and mpv cannot jump in it: a jump back
    // to the loop start would leave it standing for good.
    if (number("duration") <= 0)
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
    m_heldPosition = 0;
    m_fileName = m_load->fileName;
    m_hasVideo = m_load->tracks->video;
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
    m_heldPosition.reset();
    m_heldUntilRestart = false;
    m_seekUnconfirmed = false;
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
    // Read afresh each time: without a header, a VBR MP3's duration grows while mpv reads on.
    return toMilliseconds(number("duration"));
}

int MpvEngine::position() const
{
    if (!m_open)
        return 0;
    // After a paused seek time-pos reads short by the sound device's latency, though playback will start
    // exactly at the target.
    if (m_heldPosition)
        return *m_heldPosition;
    // With a picture, mpv's position is the picture's, which the sound follows.
    return toMilliseconds(m_hasVideo ? number("time-pos") : heardSeconds().value_or(0));
}

void MpvEngine::seek(int ms)
{
    // mpv would count a negative position from the end; outside the medium nothing happens.
    if (!m_open || ms < 0 || ms > length())
        return;
    setPause(true);
    m_pausedByUser = false;
    m_heldUntilRestart = false;
    m_seek = SeekProgress{};
    if (command({"seek", QByteArray::number(ms / 1000.0, 'f', 3), "absolute+exact"}) >= 0) {
        m_heldPosition = ms;
        // With a picture shown, mpv reports the restart only once this thread has drawn the first new
        // frame, which it cannot while it waits here: the window would stand still for mpv's 200 ms
        // timeout at every loop restart. mpv carries out the seek and a following play in order anyway.
        if (hasVideo() && m_videoRenderer)
            m_seekUnconfirmed = true;
        else
            waitForEvents([this] { return m_seek->restarted || !m_open; }, seekTimeoutMs);
    }
    m_seek.reset();
    emitIfChanged();
}

void MpvEngine::play()
{
    if (!m_open)
        return;
    m_pausedByUser = false;
    m_heldPosition.reset();
    m_heldUntilRestart = false;
    const bool seekUnconfirmed = std::exchange(m_seekUnconfirmed, false);
    reconnectLostSound(Retry::Spaced);
    // At the end there is nothing to play. Where mpv has not noticed the end yet (right after a jump
    // there), it pauses again at once (keep-open), so nothing plays and nothing rewinds either.
    if (seekUnconfirmed || !flag("eof-reached"))
        setPause(false);
    emitIfChanged();
}

void MpvEngine::pause()
{
    if (!m_open)
        return;
    setPause(true);
    m_pausedByUser = true;
    emitIfChanged();
}

void MpvEngine::stop()
{
    if (!m_open)
        return;
    setPause(true);
    m_pausedByUser = false;
    emitIfChanged();
}

MediaEngine::Mode MpvEngine::mode() const
{
    if (!m_open)
        return Mode::NotOpen;
    if (m_pausedByUser)
        return Mode::Paused;
    if (!flag("pause") && !flag("core-idle") && !flag("eof-reached"))
        return Mode::Playing;
    return Mode::Stopped;
}

void MpvEngine::setSpeed(double factor)
{
    // What mpv and the sound server have queued (a third of a second) would still play at the old tempo.
    // A jump to what is heard now drops it, as a seek does, and is not waited for: playback runs on.
    // What is heard is read first: mpv counts the queue back from the sound decoded last at the speed in
    // force, so once the speed has changed it is off by the queue times the change.
    const std::optional<double> heard = mode() == Mode::Playing ? heardSeconds() : std::nullopt;
    // mpv keeps the pitch with its time stretch (audio-pitch-correction, on by default), also for a
    // medium opened later.
    mpv_set_property(m_mpv.get(), "speed", MPV_FORMAT_DOUBLE, &factor);
    if (heard && command({"seek", QByteArray::number(*heard, 'f', 6), "absolute+exact"}) >= 0) {
        // Until playback restarts there, mpv counts what is still queued at the new speed.
        m_heldPosition = toMilliseconds(*heard);
        m_heldUntilRestart = true;
    }
}

// The position of the sound leaving the device now: audio-pts is computed when asked, where time-pos is that
// of mpv's last turn of its loop, up to a buffer's length old. Without sound, mpv's own position.
std::optional<double> MpvEngine::heardSeconds() const
{
    double seconds = 0;
    // Below 0 while a video's sound has not begun.
    if (mpv_get_property(m_mpv.get(), "audio-pts", MPV_FORMAT_DOUBLE, &seconds) >= 0 && seconds >= 0)
        return seconds;
    if (mpv_get_property(m_mpv.get(), "time-pos", MPV_FORMAT_DOUBLE, &seconds) >= 0)
        return seconds;
    return std::nullopt;
}

QString MpvEngine::audioOutput() const
{
    char *name = mpv_get_property_string(m_mpv.get(), "current-ao");
    if (!name)
        return {};
    const QString result = QString::fromUtf8(name);
    mpv_free(name);
    return result;
}

bool MpvEngine::hasVideo() const
{
    return m_open && m_hasVideo;
}

QSize MpvEngine::videoSize() const
{
    if (!hasVideo())
        return {};
    qint64 width = 0;
    qint64 height = 0;
    if (mpv_get_property(m_mpv.get(), "dwidth", MPV_FORMAT_INT64, &width) >= 0
        && mpv_get_property(m_mpv.get(), "dheight", MPV_FORMAT_INT64, &height) >= 0 && width > 0 && height > 0)
        return QSize(int(width), int(height));
    // Before the first frame is decoded, and when no renderer could be made: the size the container states.
    return tracks().videoSize;
}

QString MpvEngine::videoOutput() const
{
    char *name = mpv_get_property_string(m_mpv.get(), "current-vo");
    if (!name)
        return {};
    const QString result = QString::fromUtf8(name);
    mpv_free(name);
    return result;
}

// Runs in one of mpv's threads: no mpv call here, only one notice until the frame is drawn. It goes to the
// rendering thread directly, so that a busy GUI thread never holds a frame up.
void MpvEngine::videoUpdate(void *engine)
{
    auto *self = static_cast<MpvEngine *>(engine);
    if (!self->m_frameQueued.exchange(true))
        emit self->m_frames->frameReady();
}

bool MpvEngine::createVideoRenderer(VideoFrameSource::GetProcAddress getProcAddress, void *context)
{
    if (m_videoRenderer)
        return true;
    mpv_opengl_init_params glInit{getProcAddress, context};
    mpv_render_param params[]{
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(MPV_RENDER_API_TYPE_OPENGL)},
        {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &glInit},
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

void MpvEngine::renderVideo(int framebuffer, QSize pixels, bool draw)
{
    mpv_render_context *renderer = m_videoRenderer;
    if (!renderer)
        return;
    // Cleared first: a frame that comes while this one is drawn is announced again.
    m_frameQueued = false;
    mpv_opengl_fbo target{framebuffer, pixels.width(), pixels.height(), 0};
    int flipY = 1;
    int skip = draw ? 0 : 1;
    // Never wait for the frame's display time here: that would hold the GUI thread up to a frame long.
    int block = 0;
    mpv_render_param params[]{
        {MPV_RENDER_PARAM_OPENGL_FBO, &target},
        {MPV_RENDER_PARAM_FLIP_Y, &flipY},
        {MPV_RENDER_PARAM_SKIP_RENDERING, &skip},
        {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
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
