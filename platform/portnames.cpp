// SPDX-License-Identifier: GPL-3.0-or-later
#include "portnames.h"

#include "settings.h"

#include <QDir>
#include <QFileInfo>
#include <QSerialPortInfo>

#include <algorithm>

namespace platform {

// Turns port names such as COM3 into serial devices. A device set for the name in the settings
// wins; without one, Windows takes the name as it is, and other systems use its number as an index
// into the list of ports present. That list is built anew for each such lookup, so plugging in an
// adapter can shift what a number means. A separate lookup goes the other way, from a device to
// the by-id link that resolves to it.
QString PortName(int number)
{
    if (number < 1 || number > 9)
        return QString();
    return QStringLiteral("COM%1").arg(number);
}

namespace {

// Name order that counts runs of digits as numbers: ttyS2 before ttyS10.
bool lessByName(const QString& a, const QString& b)
{
    int i = 0;
    int j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            int ei = i;
            int ej = j;
            while (ei < a.size() && a[ei].isDigit())
                ++ei;
            while (ej < b.size() && b[ej].isDigit())
                ++ej;
            const qulonglong na = a.mid(i, ei - i).toULongLong();
            const qulonglong nb = b.mid(j, ej - j).toULongLong();
            if (na != nb)
                return na < nb;
            // Equal numbers skip both whole runs, which may differ in length: 01 and 1 tie here
            // and the characters after them decide.
            i = ei;
            j = ej;
            continue;
        }
        if (a[i] != b[j])
            return a[i] < b[j];
        ++i;
        ++j;
    }
    // At least one name is used up: the one with less left goes first, so ttyS precedes ttyS0, and
    // identical names give false, as std::sort needs.
    return a.size() - i < b.size() - j;
}

} // namespace

QStringList OrderedSerialDevices(const QStringList& deviceNames)
{
    auto isAdapter = [](const QString& path) {
        const QString base = QFileInfo(path).fileName();
        return base.startsWith(QLatin1String("ttyUSB")) || base.startsWith(QLatin1String("ttyACM"));
    };
    QStringList adapters;
    QStringList others;
    for (const QString& name : deviceNames)
        (isAdapter(name) ? adapters : others).append(name);
    std::sort(adapters.begin(), adapters.end(), lessByName);
    std::sort(others.begin(), others.end(), lessByName);
    return adapters + others;
}

QStringList MachineSerialDevices()
{
    QStringList names;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        names.append(info.systemLocation());
    return OrderedSerialDevices(names);
}

namespace {

QString& serialIdFolder()
{
    static QString folder;
    return folder;
}

} // namespace

void SetSerialIdFolder(const QString& folder)
{
    serialIdFolder() = folder;
}

QString SerialIdName(const QString& device)
{
    const QString byIdFolder = serialIdFolder().isEmpty() ? QStringLiteral("/dev/serial/by-id") : serialIdFolder();
    const QString target = QFileInfo(device).canonicalFilePath();
    // A path that does not exist resolves to an empty string; without this check a dangling link,
    // which also resolves to empty, would match it.
    if (target.isEmpty())
        return QString();
    const QDir folder(byIdFolder);
    // Device nodes are not regular files, so links to them are listed only because of
    // QDir::System.
    for (const QString& name : folder.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
        if (QFileInfo(folder.filePath(name)).canonicalFilePath() == target)
            return name;
    }
    return QString();
}

QString PortDevice(const QString& portName)
{
    if (portName.isEmpty())
        return QString();
    const QString mapped = GetProfileString(QStringLiteral("Ports"), portName).trimmed();
    if (!mapped.isEmpty())
        return mapped;
#ifdef Q_OS_WIN
    return portName;
#else
    bool ok = false;
    // COM3 leaves "3" and so picks devices.at(2); a name of three characters or fewer leaves
    // nothing, and toInt fails.
    const int number = portName.mid(3).toInt(&ok);
    if (!portName.startsWith(QLatin1String("COM")) || !ok || number < 1)
        return QString();
    const QStringList devices = MachineSerialDevices();
    return number <= devices.size() ? devices.at(number - 1) : QString();
#endif
}

} // namespace platform
