#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <sys/mount.h>

// A small tmpfs for one test, to fill up or to make read-only. Mounting needs root (or the right
// capability); tests check isMounted() and skip with whyNotMounted() otherwise.
class ScratchDisk {
public:
    ScratchDisk(const QString &folder, const char *options) : m_folder(QFile::encodeName(folder)), m_options(options)
    {
        QDir().mkpath(folder);
        m_mounted = ::mount("tmpfs", m_folder.constData(), "tmpfs", 0, m_options) == 0;
        if (!m_mounted)
            m_error = "cannot mount a tmpfs here: " + QByteArray(std::strerror(errno));
    }
    ScratchDisk(const ScratchDisk &) = delete;
    ScratchDisk &operator=(const ScratchDisk &) = delete;
    ~ScratchDisk()
    {
        if (m_mounted)
            ::umount2(m_folder.constData(), MNT_DETACH);
    }

    bool isMounted() const { return m_mounted; }
    const char *whyNotMounted() const { return m_error.constData(); }
    bool remountReadOnly()
    {
        return ::mount("tmpfs", m_folder.constData(), "tmpfs", MS_REMOUNT | MS_RDONLY, m_options) == 0;
    }

private:
    QByteArray m_folder;
    const char *m_options;
    bool m_mounted = false;
    QByteArray m_error;
};
