#pragma once

#include <QList>
#include <QString>

#include <atomic>
#include <functional>

struct AVCodecContext;
struct AVFormatContext;

// Decodes a recording's sound with FFmpeg into levels (tenths of a dB, RMS over every 10 ms and all
// channels) and hands them out in pieces. Blocking: it runs on a worker thread.
//
// Only the named regular file is read: the protocols are limited to "file" and the containers to those that
// hold sound, so that no playlist, reference or stream description makes FFmpeg read anything else.
struct LoudnessDecoder {
    // Called once the container is open, with its stated length in ms (0 when it states none).
    std::function<void(int durationMs)> onDuration;
    // Called with the next levels in order, at most every 50 ms of wall time and at the end.
    std::function<void(QList<qint16> &&levels)> onLevels;

    // Returns true when sound was decoded to the end; false when the file could not be opened or decoded,
    // held no sound, or `cancel` was set (which stops it within one packet).
    bool run(const QString &absolutePath, const std::atomic_bool &cancel);

private:
    bool decodeLevels(AVFormatContext &format, AVCodecContext &decoder, int streamIndex,
                      const std::atomic_bool &cancel);
};
