// SPDX-License-Identifier: GPL-3.0-or-later
#include "transferbench.h"

#include "hardware/parttable.h"
#include "link/requests.h"
#include "memory/memorytype.h"
#include "platform/settings.h"

#include <algorithm>

namespace {
// Sets up and drives a simulated board for transfer tests. The constructor maps and opens the
// port, Choose() loads a part's parameters into the working state, and ClearRecords() separates
// preparation from the run being measured. The free functions supply reference data and checksums.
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
    // Set after ApplyMemoryType(), so the row's page stands whatever that call leaves in the
    // state.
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
    // A negative result is raised to 0, so a name that is not found selects the first list
    // position.
    return std::max(hardware::StandardTypeIndex(name.toStdString()), 0);
}

void Offer(TransferBench& bench, const QByteArray& tag)
{
    // The tag must be set before the version is requested. Clearing the records afterwards keeps
    // this exchange out of the test's counts.
    bench.board.SetTag(tag);
    board::RequestVersion(bench.link);
    bench.ClearRecords();
}

std::uint16_t CrcBitByBit(const QByteArray& bytes)
{
    std::uint16_t crc = 0xFFFF;
    for (const char c : bytes) {
        crc ^= std::uint16_t(std::uint8_t(c) << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? std::uint16_t((crc << 1) ^ 0x1021) : std::uint16_t(crc << 1);
    }
    return crc;
}

void FillUnlikeThePattern(std::vector<std::uint8_t>& buffer, int size)
{
    // Since 7 * 256 is a multiple of 256, a * 7 + 3 alone would repeat every 256 bytes. Adding a
    // >> 8 shifts each block: byte 0 is 3, byte 256 is 4.
    for (int a = 0; a < size; ++a)
        buffer[std::size_t(a)] = std::uint8_t(a * 7 + 3 + (a >> 8));
}
