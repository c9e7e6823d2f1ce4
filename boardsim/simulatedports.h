// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "simulatedboard.h"

#include "platform/serialdevice.h"

#include <QString>

#include <map>
#include <memory>

namespace boardsim {

struct SimulatedLine;

// Simulated boards behind device names, in the test's own process. While it
// lives, every serial device the program creates is a SimulatedSerialDevice
// that opens these names (exclusively, as real ports). Map a port to a name
// as a user maps a real one: MapPort(1, "sim-a") stores COM1=sim-a in the
// settings group "Ports".
class SimulatedPorts
{
public:
    SimulatedPorts();
    // Restores the previous device factory; devices still open go dead.
    ~SimulatedPorts();
    SimulatedPorts(const SimulatedPorts&) = delete;
    SimulatedPorts& operator=(const SimulatedPorts&) = delete;

    // A new board holding that part behind deviceName (replacing one there).
    SimulatedBoard& AddBoard(const QString& deviceName, const QString& chipName = QStringLiteral("24C16"));
    // The board behind deviceName, which must have been added.
    SimulatedBoard& Board(const QString& deviceName);
    // The device disappears, as an unplugged adapter: open devices go dead.
    void RemoveBoard(const QString& deviceName);

    static void MapPort(int n, const QString& deviceName);

    // The device opens but refuses its line settings / its read time-outs.
    void RefuseLineSettings(const QString& deviceName, bool refuse = true);
    void RefuseReadTimeouts(const QString& deviceName, bool refuse = true);
    // The device takes no rate above this one.
    void LimitRate(const QString& deviceName, int fastest);
    // The rate the program's end of the line runs at.
    int Rate(const QString& deviceName) const;

    bool IsOpen(const QString& deviceName) const;
    int OpenCount(const QString& deviceName) const;
    int CloseCount(const QString& deviceName) const;
    int PurgeCount(const QString& deviceName) const;

    // A device of the kind the factory makes, for a test that holds a port
    // itself (a second opener).
    std::unique_ptr<platform::SerialDevice> CreateDevice() const;

private:
    using Lines = std::map<QString, std::shared_ptr<SimulatedLine>>;

    SimulatedLine& Line(const QString& deviceName) const;

    std::shared_ptr<Lines> m_lines;
    platform::SerialDeviceFactory m_previous;
};

} // namespace boardsim
