#include "portnames.h"

#include "settings.h"

#include <QCollator>
#include <QFileInfo>
#include <QSerialPortInfo>

#include <algorithm>

namespace platform {

QString PortName(int number)
{
    if (number < 1 || number > 9)
        return QString();
    return QStringLiteral("COM%1").arg(number);
}

QStringList OrderedSerialDevices(const QStringList& deviceNames)
{
    QCollator collator;
    collator.setNumericMode(true);
    auto isAdapter = [](const QString& path) {
        const QString base = QFileInfo(path).fileName();
        return base.startsWith(QLatin1String("ttyUSB")) || base.startsWith(QLatin1String("ttyACM"));
    };
    QStringList adapters;
    QStringList others;
    for (const QString& name : deviceNames)
        (isAdapter(name) ? adapters : others).append(name);
    auto byName = [&](const QString& a, const QString& b) { return collator.compare(a, b) < 0; };
    std::sort(adapters.begin(), adapters.end(), byName);
    std::sort(others.begin(), others.end(), byName);
    return adapters + others;
}

QStringList MachineSerialDevices()
{
    QStringList names;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        names.append(info.systemLocation());
    return OrderedSerialDevices(names);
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
    const int number = portName.mid(3).toInt(&ok);
    if (!portName.startsWith(QLatin1String("COM")) || !ok || number < 1)
        return QString();
    const QStringList devices = MachineSerialDevices();
    return number <= devices.size() ? devices.at(number - 1) : QString();
#endif
}

} // namespace platform
