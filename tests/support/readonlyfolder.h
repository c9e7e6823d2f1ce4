// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDir>
#include <QFile>
#include <QString>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace testsupport {

// A folder in which no file can be created, for the lifetime of this object:
// its write bits are cleared, and for root the override of permission bits is
// dropped from the effective capabilities (it stays permitted and comes back
// afterwards). Files already in the folder stay writable.
class ReadOnlyFolder
{
public:
    explicit ReadOnlyFolder(const QString& path)
        : m_path(path)
        , m_permissions(QFile::permissions(path))
    {
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadUser
                                        | QFileDevice::ExeUser);
        if (geteuid() == 0 && capabilities(false, m_caps)) {
            __user_cap_data_struct lowered[2] = {m_caps[0], m_caps[1]};
            lowered[0].effective &= ~(1u << CAP_DAC_OVERRIDE);
            m_lowered = capabilities(true, lowered);
        }
        QFile probe(QDir(path).filePath(QStringLiteral("probe")));
        m_active = !probe.open(QIODevice::WriteOnly);
        if (!m_active)
            probe.remove();
    }
    ~ReadOnlyFolder()
    {
        if (m_lowered)
            capabilities(true, m_caps);
        QFile::setPermissions(m_path, m_permissions);
    }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    bool active() const { return m_active; }

private:
    static bool capabilities(bool set, __user_cap_data_struct (&data)[2])
    {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        return syscall(set ? SYS_capset : SYS_capget, &header, data) == 0;
    }

    QString m_path;
    QFileDevice::Permissions m_permissions;
    __user_cap_data_struct m_caps[2] = {};
    bool m_lowered = false;
    bool m_active = false;
};

} // namespace testsupport
