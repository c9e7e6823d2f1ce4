// SPDX-License-Identifier: GPL-3.0-or-later
#include "simulatedports.h"

#include "simulatedline.h"
#include "simulatedserialdevice.h"

#include "platform/settings.h"

namespace boardsim {

// Keeps a registry of simulated serial lines by device name and installs itself as the platform's
// serial device factory for as long as it lives. A device made here finds its line by name through
// the shared map, so test code and device work on the same SimulatedLine. Add a board before using
// the other calls that take its name: except for RemoveBoard and MapPort, they end the program on
// an unknown one.
SimulatedPorts::SimulatedPorts()
    : m_lines(std::make_shared<Lines>())
{
    m_previous = platform::SetSerialDeviceFactory([this] { return CreateDevice(); });
}

SimulatedPorts::~SimulatedPorts()
{
    // The installed factory captures this, so it must be replaced before the object goes.
    platform::SetSerialDeviceFactory(std::move(m_previous));
    for (auto& [name, line] : *m_lines)
        line->removed = true;
}

std::unique_ptr<platform::SerialDevice> SimulatedPorts::CreateDevice() const
{
    // The device may outlive this registry (a global link): it keeps only a
    // weak hold on the names.
    std::weak_ptr<Lines> lines = m_lines;
    // The name is looked up at each call, so boards added after the device was made are found too.
    return std::make_unique<SimulatedSerialDevice>(
        [lines](const QString& deviceName) -> std::shared_ptr<SimulatedLine> {
            const std::shared_ptr<Lines> all = lines.lock();
            if (!all)
                return nullptr;
            const auto found = all->find(deviceName);
            return found == all->end() ? nullptr : found->second;
        });
}

SimulatedBoard& SimulatedPorts::AddBoard(const QString& deviceName, const QString& chipName)
{
    // Overwriting the map entry alone would leave a device on the old line unaware that it is
    // dead.
    RemoveBoard(deviceName);
    auto line = std::make_shared<SimulatedLine>();
    line->name = deviceName;
    line->board.SetChip(chipName);
    SimulatedBoard& board = line->board;
    (*m_lines)[deviceName] = std::move(line);
    // Moving the shared pointer leaves the line where it is, so the reference stays valid.
    return board;
}

SimulatedLine& SimulatedPorts::Line(const QString& deviceName) const
{
    const auto found = m_lines->find(deviceName);
    if (found == m_lines->end())
        qFatal("SimulatedPorts: no board behind %s", qPrintable(deviceName));
    return *found->second;
}

SimulatedBoard& SimulatedPorts::Board(const QString& deviceName)
{
    return Line(deviceName).board;
}

void SimulatedPorts::RemoveBoard(const QString& deviceName)
{
    const auto found = m_lines->find(deviceName);
    if (found == m_lines->end())
        return;
    // Flagged before the erase, which may free the line if no device shares it.
    found->second->removed = true;
    m_lines->erase(found);
}

void SimulatedPorts::MapPort(int n, const QString& deviceName)
{
    // Port 3 is stored under the key COM3.
    platform::WriteProfileString(QStringLiteral("Ports"), QStringLiteral("COM%1").arg(n), deviceName);
}

void SimulatedPorts::RefuseLineSettings(const QString& deviceName, bool refuse)
{
    Line(deviceName).refuseLineSettings = refuse;
}

void SimulatedPorts::RefuseReadTimeouts(const QString& deviceName, bool refuse)
{
    Line(deviceName).refuseReadTimeouts = refuse;
}

void SimulatedPorts::LimitRate(const QString& deviceName, int fastest)
{
    Line(deviceName).fastestRate = fastest;
}

int SimulatedPorts::Rate(const QString& deviceName) const
{
    return Line(deviceName).rate;
}

bool SimulatedPorts::IsOpen(const QString& deviceName) const
{
    return Line(deviceName).held;
}

int SimulatedPorts::OpenCount(const QString& deviceName) const
{
    return Line(deviceName).opens;
}

int SimulatedPorts::CloseCount(const QString& deviceName) const
{
    return Line(deviceName).closes;
}

int SimulatedPorts::PurgeCount(const QString& deviceName) const
{
    return Line(deviceName).purges;
}

} // namespace boardsim
