/*
 * Finds known foot pedals among the hidraw nodes, at start and as they are plugged in or pulled
 * out, and merges their presses into one stream of pedal changes. Enumeration and udev events both
 * lead through consider(), which matches the USB ids against the model table, to openDevice(),
 * which leaves either a PedalReader or an entry in m_refused that says why. The readers report to
 * onPedalChanged(), which counts the holders of each pedal across devices. A node that goes away,
 * or is about to be opened again, passes through forget().
 */
#include "input/PedalMonitor.h"

#include <QFile>
#include <QSocketNotifier>
#include <cerrno>
#include <fcntl.h>
#include <libudev.h>
#include <unistd.h>

#include "core/SystemErrorText.h"
#include "input/PedalReader.h"

namespace {

// Reads a sysfs id, which is hex without a prefix: "07b4" gives 0x07b4. A missing, malformed or
// over-long value gives nothing, so modelOf() finds no model instead of matching a truncated id.
std::optional<quint16> hexAttribute(udev_device *device, const char *name)
{
    const char *text = udev_device_get_sysattr_value(device, name);
    if (!text)
        return std::nullopt;
    bool valid = false;
    const uint value = QString::fromLatin1(text).toUInt(&valid, 16);
    if (!valid || value > 0xffff)
        return std::nullopt;
    return quint16(value);
}

// The model of the USB device a hidraw node belongs to, if it is one we read.
const PedalModel *modelOf(udev_device *hidraw)
{
    // The parent belongs to the hidraw device and lives as long as it does, so it gets no unref of
    // its own.
    udev_device *usb = udev_device_get_parent_with_subsystem_devtype(hidraw, "usb", "usb_device");
    if (!usb)
        return nullptr;
    const std::optional<quint16> vendor = hexAttribute(usb, "idVendor");
    const std::optional<quint16> product = hexAttribute(usb, "idProduct");
    return vendor && product ? findPedalModel(*vendor, *product) : nullptr;
}

} // namespace

QString pedalOpenProblem(const QString &path, const PedalModel &model, int error)
{
    const QString device = QStringLiteral("%1 (%2)").arg(path, QString::fromLatin1(model.name));
    if (error == EACCES || error == EPERM)
        return QStringLiteral("Kein Zugriff auf den Fußschalter %1: %2. Die udev-Regel von Hearback "
                              "(70-hearback-pedals.rules, mit dem Paket oder „cmake --install“ installiert) gibt "
                              "dem angemeldeten Benutzer Zugriff; nach dem Installieren „sudo udevadm control "
                              "--reload-rules && sudo udevadm trigger“ ausführen und den Fußschalter neu einstecken.")
            .arg(device, systemErrorText(error));
    // systemErrorText() has trimmed the system's own full stop, so the one here ends the sentence.
    return QStringLiteral("Der Fußschalter %1 lässt sich nicht öffnen: %2.").arg(device, systemErrorText(error));
}

PedalMonitor::PedalMonitor(QObject *parent) : QObject(parent) {}

PedalMonitor::~PedalMonitor()
{
    // The readers go first, without announcing anything to a window that is going too.
    for (PedalReader *reader : m_readers) {
        // Cuts the connection to the ended() lambda too, which would otherwise change m_readers
        // while the loop walks it.
        disconnect(reader, nullptr, this, nullptr);
        delete reader;
    }
    if (m_monitor)
        udev_monitor_unref(m_monitor);
    if (m_udev)
        udev_unref(m_udev);
}

void PedalMonitor::start()
{
    m_udev = udev_new();
    if (m_udev) {
        watch(); // before looking, so that a device plugged in meanwhile is not missed
        findPresent();
    }
#ifdef HEARBACK_PEDAL_TEST_HOOK
    // Outside the udev branch, so the hook works even where udev_new() fails; the device is read
    // with the layout of the table's first model.
    if (const QString path = qEnvironmentVariable("HEARBACK_PEDAL_DEVICE"); !path.isEmpty())
        openDevice(path, knownPedalModels().front());
#endif
}

void PedalMonitor::watch()
{
    // "udev" delivers events after the rules have run, "kernel" before; by then the node has the
    // access rights that openDevice() depends on.
    m_monitor = udev_monitor_new_from_netlink(m_udev, "udev");
    // Without a monitor start() still goes on to findPresent(): pedals already plugged in work,
    // later ones go unnoticed.
    if (!m_monitor)
        return;
    if (udev_monitor_filter_add_match_subsystem_devtype(m_monitor, "hidraw", nullptr) < 0
        || udev_monitor_enable_receiving(m_monitor) < 0) {
        udev_monitor_unref(m_monitor);
        m_monitor = nullptr;
        return;
    }
    const int fd = udev_monitor_get_fd(m_monitor);
    // libudev's socket is non-blocking: a wake with nothing to take does no harm.
    m_monitorNotifier = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, this);
    connect(m_monitorNotifier, &QSocketNotifier::activated, this, &PedalMonitor::takeMonitorEvent);
}

void PedalMonitor::findPresent()
{
    udev_enumerate *enumerate = udev_enumerate_new(m_udev);
    if (!enumerate)
        return;
    udev_enumerate_add_match_subsystem(enumerate, "hidraw");
    udev_enumerate_scan_devices(enumerate);
    udev_list_entry *entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate))
    {
        // The entry's name is the device's sysfs path. The list belongs to the enumeration, which
        // is therefore released only after the loop.
        if (udev_device *device = udev_device_new_from_syspath(m_udev, udev_list_entry_get_name(entry))) {
            consider(device);
            udev_device_unref(device);
        }
    }
    udev_enumerate_unref(enumerate);
}

void PedalMonitor::takeMonitorEvent()
{
    // A few at a time: a storm of udev events does not hold up the window.
    for (int i = 0; i < 16; ++i) {
        // Nothing left ends the round early. If more than 16 events wait, the socket stays
        // readable and the notifier fires again from the event loop.
        udev_device *device = udev_monitor_receive_device(m_monitor);
        if (!device)
            return;
        const QString action = QString::fromLatin1(udev_device_get_action(device));
        const char *node = udev_device_get_devnode(device);
        if (action == QLatin1String("add"))
            consider(device);
        else if (action == QLatin1String("remove") && node)
            forget(QString::fromLocal8Bit(node));
        // The received device is ours to release; consider() only borrows it.
        udev_device_unref(device);
    }
}

void PedalMonitor::consider(udev_device *device)
{
    const char *node = udev_device_get_devnode(device);
    const PedalModel *model = modelOf(device);
    if (node && model)
        openDevice(QString::fromLocal8Bit(node), *model);
}

void PedalMonitor::openDevice(const QString &path, const PedalModel &model)
{
    // This also covers a pedal plugged in between watch() and findPresent(), which is both
    // enumerated and announced: the second opening replaces the first, so its presses do not count
    // twice.
    forget(path); // a node number comes back with the next device plugged in
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        m_refused.append({path, QString::fromLatin1(model.name), pedalOpenProblem(path, model, errno)});
        emit devicesChanged();
        return;
    }
    addDevice(fd, model, path);
}

PedalReader *PedalMonitor::addDevice(int fd, const PedalModel &model, const QString &path)
{
    auto *reader = new PedalReader(fd, model, path, this);
    m_readers.append(reader);
    connect(reader, &PedalReader::pedalChanged, this, &PedalMonitor::onPedalChanged);
    connect(reader, &PedalReader::ended, this, [this, reader] {
        m_readers.removeOne(reader);
        // The reader is still emitting ended() here, so it must outlive this call; deleting it at
        // once would return into a destroyed object.
        reader->deleteLater();
        emit devicesChanged();
    });
    emit devicesChanged();
    return reader;
}

void PedalMonitor::forget(const QString &path)
{
    if (m_refused.removeIf([&](const Device &device) { return device.path == path; }) > 0)
        emit devicesChanged();
    // Walks a copy, because end() makes the ended() handler remove the reader from m_readers
    // during the loop.
    const QList<PedalReader *> readers = m_readers;
    for (PedalReader *reader : readers) {
        if (reader->path() == path)
            reader->end(); // releases its pedals; ended() takes it off the list
    }
}

// Counts per pedal how many devices hold it. With two devices on the left pedal the count runs 1,
// 2, 1, 0, and only the first and last step are announced. A reader that ends must release its
// held pedals, or the count would never return to 0.
void PedalMonitor::onPedalChanged(Pedal pedal, bool down)
{
    int &holding = m_holding[int(pedal)];
    holding = qMax(0, holding + (down ? 1 : -1));
    // Only the first device down and the last one up count: two pedals pressed together are one.
    if ((down && holding == 1) || (!down && holding == 0))
        emit pedalChanged(pedal, down);
}

// Lists the open devices first, with an empty problem text, then the refused ones with the message
// from pedalOpenProblem().
QList<PedalMonitor::Device> PedalMonitor::devices() const
{
    QList<Device> result;
    for (const PedalReader *reader : m_readers)
        result.append({reader->path(), QString::fromLatin1(reader->model().name), QString()});
    return result + m_refused;
}
