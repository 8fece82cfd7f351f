#pragma once

#include <QObject>
#include <QString>

#include "playback/VideoFrameSource.h"

// The seam between the player and whatever decodes and plays. Positions are milliseconds.
// The player checks that a medium is open before it calls length, seek or play.
class MediaEngine : public QObject {
    Q_OBJECT
public:
    enum class Mode {
        NotOpen,
        Stopped, // stands still: after open, a seek, Stop, or at the end of the medium
        Playing, // playback really runs
        Paused,  // paused by the transport's Pause button
    };

    using QObject::QObject;
    ~MediaEngine() override = default;

    // Opens the file and waits until it is loaded and stands at 0, not playing. The path may hold bytes
    // that are not UTF-8, escaped as core/LocalPath.h does.
    // Throws PlaybackError with a German text naming the reason when the file is refused.
    virtual void open(const QString &path) = 0;
    // Opens the file without waiting where the engine can: returns at once and emits openFinished when the
    // medium stands at 0, or when it was refused. A refusal known at once (no such file, say) is thrown as
    // open() throws it. A later open, startOpening or close ends it without openFinished. An engine that
    // cannot open in the background opens here and emits openFinished before returning.
    virtual void startOpening(const QString &path)
    {
        open(path);
        emit openFinished(QString());
    }
    // Whether a startOpening() has not finished yet.
    virtual bool isOpening() const { return false; }
    // Closes the medium; does nothing when none is open; never throws.
    virtual void close() = 0;
    virtual bool isOpen() const = 0;

    virtual int length() const = 0;
    virtual int position() const = 0;
    // Waits until the player stands at ms, not playing. A position outside the medium is ignored.
    virtual void seek(int ms) = 0;
    // Plays from the current position and returns at once; at the end of the medium it plays nothing.
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
    virtual Mode mode() const = 0;
    // Plays faster (above 1) or slower (below 1) from now on, keeping the pitch.
    virtual void setSpeed(double factor) = 0;
    // The pictures of the open medium, for the video window; null for an engine that plays sound only.
    // Lives as long as the engine.
    virtual VideoFrameSource *videoFrameSource() { return nullptr; }
    // Whether what plays is heard: false while no sound device could be found or reached and the medium
    // plays silently. An engine that cannot tell says true.
    virtual bool hasSoundOutput() const { return true; }

signals:
    // Emitted on the GUI thread whenever mode() or the open medium may have changed.
    void stateChanged();
    // Emitted on the GUI thread when hasSoundOutput() changed.
    void soundOutputChanged();
    // The end of a startOpening(): refusal is empty when the medium stands at 0, else it names the reason.
    void openFinished(const QString &refusal);
};
