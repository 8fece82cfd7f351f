#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include "input/PedalModels.h"

class QSocketNotifier;

// Reads one foot control's input reports from a non-blocking descriptor (its hidraw node) whenever the
// event loop sees it readable, and reports each pedal going down or up. Reports of another length are
// ignored. A device that floods is bounded: at most a batch of reports is read per wake, and presses
// beyond a few per second are dropped (releases never are, so nothing stays held). At the end of the
// data (unplugged: end of file, ENODEV, EIO) every pedal still held is released, then ended() is sent.
class PedalReader : public QObject {
    Q_OBJECT
public:
    static constexpr int reportsPerWake = 64;
    static constexpr int pressesPerSecond = 20;
    static constexpr int pressBurst = 10;

    // Takes the descriptor over; it is closed when the reader ends or goes.
    PedalReader(int fd, const PedalModel &model, const QString &path, QObject *parent = nullptr);
    ~PedalReader() override;

    const PedalModel &model() const { return m_model; }
    QString path() const { return m_path; }
    bool isOpen() const { return m_fd >= 0; }
    PedalsHeld held() const { return m_announced; }
    qint64 reportsRead() const { return m_read; }
    qint64 ignoredReports() const { return m_ignored; }
    qint64 droppedPresses() const { return m_dropped; }

    // Releases what is held and closes the descriptor, as when the device went away.
    void end(const QString &reason = QString());

signals:
    void pedalChanged(Pedal pedal, bool down);
    // The device gave no more data; reason is the system's text, empty at a plain end of file.
    void ended(const QString &reason);

private:
    void readAvailable();
    void take(PedalsHeld state);
    bool mayPress();

    int m_fd;
    const PedalModel &m_model;
    QString m_path;
    QSocketNotifier *m_notifier;
    PedalsHeld m_announced = 0;
    qint64 m_read = 0;
    qint64 m_ignored = 0;
    qint64 m_dropped = 0;
    double m_pressBudget = pressBurst;
    QElapsedTimer m_sinceBudget;
};
