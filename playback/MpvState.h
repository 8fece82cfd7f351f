#pragma once

#include <QSize>
#include <QString>

#include <optional>

struct mpv_handle;
struct mpv_node;
struct mpv_event_property;

// What a medium's track list says: whether it holds sound or moving pictures, and the picture's size.
struct MpvTracks {
    bool audioOrVideo = false;
    bool video = false;
    QSize videoSize;

    static MpvTracks fromNode(const mpv_node &list);
};

// What mpv has told of itself through its observed properties and the answers to the engine's reads of
// the position, as last reported. The engine answers from here, so that the GUI thread never waits for
// mpv's core, which may be busy decoding for a long while. A property that becomes unavailable (between
// two files) keeps its last value: the next file's loading sets what matters afresh.
class MpvState {
public:
    enum class Change { None, Mode, Position, VideoSize, SoundOutput };

    static void observe(mpv_handle *mpv);
    // A property change, or the reply to a read of the same name; atNs is when mpv reported it.
    Change take(const mpv_event_property &property, qint64 atNs);
    // Both positions taken as standing at seconds since atNs, until mpv reports them anew.
    void holdPosition(double seconds, qint64 atNs);

    bool coreIdle = true;
    bool eofReached = false;
    double duration = 0;
    std::optional<double> timePos;
    std::optional<double> audioPts; // below 0 while a video's sound has not begun
    qint64 positionAtNs = 0;        // when the latest of the two was reported
    QSize displaySize;
    QString audioOutput;
    QString videoOutput;
};

// A flag as mpv reports it, or nothing while it is unavailable.
std::optional<bool> mpvFlag(const mpv_event_property &property);
std::optional<double> mpvNumber(const mpv_event_property &property);
