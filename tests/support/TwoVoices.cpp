#include "support/TwoVoices.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace TwoVoices {

namespace {

struct Voice {
    double pitchHz;
    double amplitude;
};

// The interviewer close to the microphone, the interviewee lower and further away.
constexpr Voice voices[2] = {{210, 0.25}, {120, 0.12}};
constexpr double noiseAmplitude = 0.002; // about -57 dBFS

class Writer {
public:
    explicit Writer(quint32 seed) : m_random(seed) {}

    double uniform(double from, double to) { return std::uniform_real_distribution<double>(from, to)(m_random); }
    int ms() const { return int(qint64(m_samples.size()) * 1000 / sampleRate); }

    void silence(double ms)
    {
        for (qint64 i = 0, count = samplesIn(ms); i < count; ++i)
            append(0);
    }

    // A voiced syllable: three harmonics under a smooth rise and fall.
    void syllable(const Voice &voice, double ms)
    {
        const double pitch = voice.pitchHz * uniform(0.85, 1.15);
        const double loudness = voice.amplitude * uniform(0.6, 1.0);
        const qint64 count = samplesIn(ms);
        const qint64 edge = samplesIn(25);
        for (qint64 i = 0; i < count; ++i) {
            const double rise = std::min(1.0, double(std::min(i, count - 1 - i)) / double(edge));
            m_phase += 2 * M_PI * pitch / sampleRate;
            const double wave = std::sin(m_phase) + 0.5 * std::sin(2 * m_phase) + 0.25 * std::sin(3 * m_phase);
            append(loudness * rise * wave / 1.75);
        }
    }

    QList<qint16> take() { return std::move(m_samples); }

private:
    static qint64 samplesIn(double ms) { return qint64(ms * sampleRate / 1000); }

    void append(double value)
    {
        value += noiseAmplitude * std::normal_distribution<double>(0, 1)(m_random);
        m_samples.append(qint16(std::lround(std::clamp(value, -1.0, 1.0) * 32767)));
    }

    std::mt19937 m_random;
    QList<qint16> m_samples;
    double m_phase = 0;
};

// A phrase of words, each of one to three syllables; gaps between syllables and words stay below a pause.
void phrase(Writer &writer, const Voice &voice, double lengthMs)
{
    const int end = writer.ms() + int(lengthMs);
    while (writer.ms() < end) {
        const int syllables = int(writer.uniform(1, 4));
        for (int i = 0; i < syllables; ++i) {
            writer.syllable(voice, writer.uniform(120, 280));
            writer.silence(writer.uniform(0, 30));
        }
        writer.silence(writer.uniform(40, 120));
    }
}

} // namespace

Conversation generate(quint32 seed, int turns)
{
    Writer writer(seed);
    Conversation conversation;
    writer.silence(800);
    for (int turn = 0; turn < turns; ++turn) {
        if (turn > 0) {
            const int silentFromMs = writer.ms();
            writer.silence(writer.uniform(100, 1000)); // the gap between the turns
            conversation.turnChanges.append({silentFromMs, writer.ms()});
        }
        const int phrases = int(writer.uniform(1, 4));
        for (int i = 0; i < phrases; ++i) {
            if (i > 0)
                writer.silence(writer.uniform(200, 500)); // a pause within the turn
            // Some turns begin with a short answer ("Ja.") before the speaker goes on.
            phrase(writer, voices[turn % 2], i == 0 ? writer.uniform(300, 3500) : writer.uniform(1200, 3500));
        }
    }
    writer.silence(800);
    conversation.samples = writer.take();
    return conversation;
}

} // namespace TwoVoices
