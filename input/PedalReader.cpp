#include "input/PedalReader.h"

#include <QSocketNotifier>
#include <array>
#include <cerrno>
#include <unistd.h>

#include "core/SystemErrorText.h"

namespace {
// Far above any pedal's report (64 bytes): a longer read is not one of ours and is ignored whole.
constexpr int largestReport = 256;
} // namespace

PedalReader::PedalReader(int fd, const PedalModel &model, const QString &path, QObject *parent)
    : QObject(parent), m_fd(fd), m_model(model), m_path(path),
      m_notifier(new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, this))
{
    connect(m_notifier, &QSocketNotifier::activated, this, &PedalReader::readAvailable);
    m_sinceBudget.start();
}

PedalReader::~PedalReader()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void PedalReader::end(const QString &reason)
{
    if (m_fd < 0)
        return;
    m_notifier->setEnabled(false);
    ::close(m_fd);
    m_fd = -1;
    take(0); // a pedal held while unplugged is let go, so nothing keeps playing
    emit ended(reason);
}

void PedalReader::readAvailable()
{
    std::array<char, largestReport + 1> buffer{};
    // One batch per wake: the event loop runs in between, however fast the device sends.
    for (int i = 0; i < reportsPerWake && m_fd >= 0; ++i) {
        const ssize_t size = ::read(m_fd, buffer.data(), buffer.size());
        if (size > 0) {
            ++m_read;
            const std::optional<PedalsHeld> state =
                size > largestReport ? std::nullopt : pedalsHeld(m_model, QByteArrayView(buffer.data(), size));
            if (state)
                take(*state);
            else
                ++m_ignored;
        } else if (size == 0) {
            end();
        } else if (errno == EINTR) {
            continue;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            return;
        } else {
            end(systemErrorText(errno));
        }
    }
}

void PedalReader::take(PedalsHeld state)
{
    for (int i = 0; i < pedalCount; ++i) {
        const Pedal pedal = Pedal(i);
        const bool down = state & bitOf(pedal);
        const bool announced = m_announced & bitOf(pedal);
        if (down == announced)
            continue;
        if (down && !mayPress()) {
            ++m_dropped;
            continue;
        }
        m_announced ^= bitOf(pedal);
        emit pedalChanged(pedal, down);
    }
}

bool PedalReader::mayPress()
{
    m_pressBudget = qMin<double>(pressBurst, m_pressBudget + m_sinceBudget.restart() * pressesPerSecond / 1000.0);
    if (m_pressBudget < 1.0)
        return false;
    m_pressBudget -= 1.0;
    return true;
}
