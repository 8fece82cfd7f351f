#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

class QThread;

// The loudness of a recording over time: the RMS level in dBFS of every 10 ms, computed by a worker thread
// that decodes the file's sound once. The levels arrive in pieces while the worker runs, so a view can fill
// in as it advances. A file the worker cannot decode simply has no profile.
//
// All members are used on the thread that owns the object; the worker only sends it queued signals.
class LoudnessProfile : public QObject {
    Q_OBJECT
public:
    static constexpr int stepMs = 10;
    // Digital silence and anything quieter is stored as this level.
    static constexpr double floorDb = -100;

    enum class State {
        Empty,     // nothing asked, or cleared
        Analysing, // levels() holds the part analysed so far
        Complete,  // levels() covers the whole recording
        Unavailable, // the file could not be decoded: no profile
    };

    explicit LoudnessProfile(QObject *parent = nullptr);
    // Stops the worker and waits for it: no thread outlives the profile.
    ~LoudnessProfile() override;

    // Forgets the current profile, stops its worker at once and starts analysing the file (made absolute).
    // Returns at once; the decoding never runs on the calling thread.
    void analyse(const QString &path);
    // Forgets the current profile and stops its worker.
    void clear();

    State state() const { return m_state; }
    QString path() const { return m_path; }
    // How far the levels are known, from the start, in ms.
    int analysedMs() const { return int(m_levels.size()) * stepMs; }
    // The recording's length as its container states it, 0 while unknown; once complete, the analysed length.
    int durationMs() const { return m_durationMs; }
    // Levels in tenths of a dB (-1000 = floorDb), one per stepMs from the start as the player counts it: a
    // sound track that begins after the picture begins with silence.
    const QList<qint16> &levels() const { return m_levels; }
    double levelDb(qsizetype step) const { return m_levels.at(step) / 10.0; }
    // Bytes the levels take.
    qsizetype memoryBytes() const { return m_levels.capacity() * qsizetype(sizeof(qint16)); }

    // Workers of every profile that are still running, and those that stopped because they were cancelled
    // (for tests and benchmarks).
    static int runningWorkers();
    static int cancelledWorkers();

signals:
    // The previous profile is gone: another file is being analysed, or the profile was cleared.
    void reset();
    // More of the recording is analysed; analysedMs() tells how far.
    void progressed(int analysedMs);
    // state() is now Complete or Unavailable.
    void finished();

private slots:
    void receiveDuration(quint64 generation, int durationMs);
    void receiveLevels(quint64 generation, const QList<qint16> &levels);
    void receiveEnd(quint64 generation, bool decoded);

private:
    struct Worker;
    void stopWorker();
    void forget();

    State m_state = State::Empty;
    QString m_path;
    QList<qint16> m_levels;
    int m_durationMs = 0;
    // Tells the current worker's signals from those of a cancelled one still in the queue.
    quint64 m_generation = 0;
    std::shared_ptr<std::atomic_bool> m_cancel;
    QList<QThread *> m_threads; // running or finishing; each deletes itself when done
};
