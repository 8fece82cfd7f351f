/*
 * Turns mpv's typed property events and track-list nodes into Qt values and keeps the last ones
 * reported. observe() subscribes to the properties, take() files each event under its name and
 * returns the kind of change, and holdPosition() bridges the time until mpv reports a position
 * again. Values pass a format check before their union member or data pointer is read, so a
 * property without a value arrives as nothing.
 */
#include "playback/MpvState.h"

#include <mpv/client.h>

namespace {

// The value under key in an mpv map node, if it has the expected format.
const mpv_node *nodeValue(const mpv_node &map, const char *key, mpv_format format)
{
    // The list member of the union is valid only for this format, so any other node must be turned
    // away before the loop reads it.
    if (map.format != MPV_FORMAT_NODE_MAP)
        return nullptr;
    for (int i = 0; i < map.u.list->num; ++i) {
        // A key whose value has another format is passed over, so callers cannot tell it from a
        // missing key.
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
    // QByteArray copies the characters, so the result stays valid after the node is freed.
    return value ? QByteArray(value->u.string) : QByteArray();
}

std::optional<qint64> mpvInteger(const mpv_event_property &property)
{
    if (property.format != MPV_FORMAT_INT64 || !property.data)
        return std::nullopt;
    return *static_cast<const int64_t *>(property.data);
}

std::optional<QString> mpvString(const mpv_event_property &property)
{
    if (property.format != MPV_FORMAT_STRING || !property.data)
        return std::nullopt;
    // For a string, data points to a char pointer rather than to the characters, hence the extra
    // dereference.
    return QString::fromUtf8(*static_cast<const char *const *>(property.data));
}

bool named(const mpv_event_property &property, const char *name)
{
    return qstrcmp(property.name, name) == 0;
}

} // namespace

MpvTracks MpvTracks::fromNode(const mpv_node &list)
{
    MpvTracks result;
    if (list.format != MPV_FORMAT_NODE_ARRAY)
        return result;
    for (int i = 0; i < list.u.list->num; ++i) {
        const mpv_node &track = list.u.list->values[i];
        const QByteArray type = nodeString(track, "type");
        // A still picture, also a cover, counts as neither: mpv would show it and play nothing.
        const bool video = type == "video" && !nodeFlag(track, "image") && !nodeFlag(track, "albumart");
        // Sound with a cover gives audioOrVideo true from the audio track, while the cover leaves
        // video false.
        result.audioOrVideo = result.audioOrVideo || video || type == "audio";
        // The first moving picture sets the size and later ones leave it alone; a missing
        // dimension becomes 0.
        if (video && !result.video) {
            result.video = true;
            result.videoSize = QSize(int(nodeInt(track, "demux-w")), int(nodeInt(track, "demux-h")));
        }
    }
    return result;
}

std::optional<bool> mpvFlag(const mpv_event_property &property)
{
    if (property.format != MPV_FORMAT_FLAG || !property.data)
        return std::nullopt;
    // mpv stores a flag as an int, so it has to be read at that width, not as a bool.
    return *static_cast<const int *>(property.data) != 0;
}

std::optional<double> mpvNumber(const mpv_event_property &property)
{
    if (property.format != MPV_FORMAT_DOUBLE || !property.data)
        return std::nullopt;
    return *static_cast<const double *>(property.data);
}

void MpvState::observe(mpv_handle *mpv)
{
    // All observations share the reply id 0, so take() tells events apart by name alone.
    for (const char *flag : {"pause", "core-idle", "eof-reached", "idle-active"})
        mpv_observe_property(mpv, 0, flag, MPV_FORMAT_FLAG);
    // Not the position: it changes with every piece of sound decoded. The engine reads it now and then.
    mpv_observe_property(mpv, 0, "duration", MPV_FORMAT_DOUBLE);
    mpv_observe_property(mpv, 0, "dwidth", MPV_FORMAT_INT64);
    mpv_observe_property(mpv, 0, "dheight", MPV_FORMAT_INT64);
    mpv_observe_property(mpv, 0, "current-ao", MPV_FORMAT_STRING);
    mpv_observe_property(mpv, 0, "current-vo", MPV_FORMAT_STRING);
}

void MpvState::holdPosition(double seconds, qint64 atNs)
{
    timePos = seconds;
    // A video's sound that has not begun stays so.
    if (audioPts && *audioPts >= 0)
        audioPts = seconds;
    positionAtNs = atNs;
}

MpvState::Change MpvState::take(const mpv_event_property &property, qint64 atNs)
{
    // A position without a value empties its field, and the time is stamped all the same.
    if (named(property, "time-pos") || named(property, "audio-pts")) {
        (named(property, "time-pos") ? timePos : audioPts) = mpvNumber(property);
        positionAtNs = atNs;
        return Change::Position;
    }
    if (named(property, "dwidth") || named(property, "dheight")) {
        const std::optional<qint64> value = mpvInteger(property);
        if (!value)
            return Change::None;
        // Width and height come as separate events: going from 640x480 to 1280x720, the first
        // VideoSize change may show 1280x480.
        if (named(property, "dwidth"))
            displaySize.setWidth(int(*value));
        else
            displaySize.setHeight(int(*value));
        return Change::VideoSize;
    }
    if (named(property, "current-ao")) {
        if (const std::optional<QString> name = mpvString(property))
            audioOutput = *name;
        return Change::SoundOutput;
    }
    if (named(property, "current-vo")) {
        // Unlike the sound output above, a video output that goes away is cleared to an empty
        // name.
        videoOutput = mpvString(property).value_or(QString());
        return Change::None;
    }
    if (named(property, "duration")) {
        if (const std::optional<double> seconds = mpvNumber(property))
            duration = *seconds;
    } else if (named(property, "core-idle")) {
        coreIdle = mpvFlag(property).value_or(coreIdle);
    } else if (named(property, "eof-reached")) {
        eofReached = mpvFlag(property).value_or(eofReached);
    }
    // Duration ends here too, as do pause and idle-active, which have no field but still count as
    // a change of mode.
    return Change::Mode;
}
