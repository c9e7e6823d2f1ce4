// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

namespace platform {

// "COM1" .. "COM9" for port numbers 1..9; an empty string names nothing.
QString PortName(int number);

// The device behind a port name: the string value of that name in settings
// group "Ports" when present (COM1=/dev/ttyUSB0); otherwise, on Windows, the
// name itself; elsewhere the n-th serial port of the machine in a stable
// order. Empty when there is no such device.
QString PortDevice(const QString& portName);

// The machine's serial devices in the order PortDevice counts them: USB and
// ACM adapters first, then the others, each group sorted by name.
QStringList OrderedSerialDevices(const QStringList& deviceNames);
QStringList MachineSerialDevices();

// The name the system's by-id folder (/dev/serial/by-id) gives a serial
// device: the name of the link there that leads to it, e.g.
// "usb-Arduino_..._if00", which says which board it is. Empty when none does.
QString SerialIdName(const QString& device);
// Seam: tests put the by-id folder elsewhere; an empty path restores it.
void SetSerialIdFolder(const QString& folder);

} // namespace platform
