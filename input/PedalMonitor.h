#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <array>

#include "input/PedalModels.h"

class PedalReader;
class QSocketNotifier;
struct udev;
struct udev_device;
struct udev_monitor;

// Why the node cannot be opened, for the user: without access, how to get it.
QString pedalOpenProblem(const QString &path, const PedalModel &model, int error);

// Finds the known foot controls among the hidraw devices through udev, at start and whenever one is
// plugged in, and reads each with a PedalReader. What all of them report is merged: a pedal is down
// while any device holds it. A device that cannot be opened is kept with the reason, for the dialog.
class PedalMonitor : public QObject {
    Q_OBJECT
public:
    struct Device {
        QString path;
        QString model;
        // Empty while it is read; else why it cannot be (German, with the path).
        QString problem;
    };

    explicit PedalMonitor(QObject *parent = nullptr);
    ~PedalMonitor() override;

    // Looks at the devices present and watches for new ones; without udev it finds nothing.
    void start();
    // Reads the given descriptor as a device of that model, as if found: the seam for tests.
    PedalReader *addDevice(int fd, const PedalModel &model, const QString &path);
    // Opens the node and reads it, or records why it cannot.
    void openDevice(const QString &path, const PedalModel &model);

    QList<Device> devices() const;
    bool isDown(Pedal pedal) const { return m_holding[int(pedal)] > 0; }

signals:
    void pedalChanged(Pedal pedal, bool down);
    void devicesChanged();

private:
    void findPresent();
    void watch();
    void takeMonitorEvent();
    void consider(udev_device *device);
    void forget(const QString &path);
    void onPedalChanged(Pedal pedal, bool down);

    udev *m_udev = nullptr;
    udev_monitor *m_monitor = nullptr;
    QSocketNotifier *m_monitorNotifier = nullptr;
    QList<PedalReader *> m_readers;
    QList<Device> m_refused;
    std::array<int, pedalCount> m_holding{};
};
