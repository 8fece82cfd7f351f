#pragma once

#include <QStringList>

#include "playback/PlaybackError.h"
#include "playback/MediaEngine.h"

// A media engine for handler tests: it plays nothing, records every call in `calls`
// ("open <path>", "close", "seek <ms>", "play", "pause", "stop", "speed <factor>") and answers from its fields.
class FakeEngine : public MediaEngine {
    Q_OBJECT
public:
    using MediaEngine::MediaEngine;

    QStringList calls;
    int mediumLength = 10500;
    // When set, open() refuses with this message.
    QString refusal;

    void open(const QString &path) override;
    void close() override;
    bool isOpen() const override { return m_open; }
    int length() const override { return mediumLength; }
    int position() const override { return m_position; }
    void seek(int ms) override;
    void play() override;
    void pause() override;
    void stop() override;
    Mode mode() const override { return m_mode; }
    void setSpeed(double factor) override;
    bool hasSoundOutput() const override { return m_soundOutput; }

    // As a real engine does when its sound device goes away or comes back.
    void setSoundOutput(bool heard);

    // Lets time pass while playing: moves the position on, stopping at the end.
    void advance(int ms);

private:
    void setMode(Mode mode);

    bool m_open = false;
    int m_position = 0;
    Mode m_mode = Mode::NotOpen;
    bool m_soundOutput = true;
};
