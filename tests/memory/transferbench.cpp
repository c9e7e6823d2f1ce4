// SPDX-License-Identifier: GPL-3.0-or-later
#include "transferbench.h"

#include "hardware/parttable.h"
#include "memory/memorytype.h"
#include "platform/settings.h"

#include <algorithm>

namespace {
const QString kDevice = QStringLiteral("sim-memory");
}

QStringList RecordingUi::messages() const
{
    QStringList texts;
    for (const QString& event : events) {
        if (event.startsWith(QLatin1String("message ")))
            texts << event.mid(8);
    }
    return texts;
}

TransferBench::TransferBench(const QString& chip)
    : board(m_ports.AddBoard(kDevice, chip))
    , buffer(std::size_t(kMemoryBufferSize), 0)
{
    platform::SetRegistryKey(QStringLiteral("Oldrevant"));
    boardsim::SimulatedPorts::MapPort(1, kDevice);
    link.Open(1);
    state.m_nPort = 1;
    state.m_bLinkReady = link.GetState() == LINK_READY ? 1 : 0;
    ClearRecords();
}

TransferBench::~TransferBench()
{
    link.Close();
}

void TransferBench::Choose(int index)
{
    const StandardType row = StandardTypeAt(index);
    state.m_nMemType = row.type;
    state.m_nAddrBits = row.addrBits;
    state.m_nMask = row.mask;
    memory::ApplyMemoryType(state);
    state.m_nPage = row.page;
}

void TransferBench::Choose(const QString& name)
{
    Choose(StandardIndex(name));
}

void TransferBench::ClearRecords()
{
    board.ClearRecords();
    m_clock.clock().Reset();
    ui.events.clear();
    ui.moved.clear();
    ui.stopAfter = -1;
}

QByteArray TransferBench::BufferBytes(int from, int count) const
{
    return QByteArray(reinterpret_cast<const char*>(buffer.data()) + from, count);
}

int StandardIndex(const QString& name)
{
    return std::max(hardware::StandardTypeIndex(name.toStdString()), 0);
}
