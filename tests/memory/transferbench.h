// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "boardsim/simulatedboard.h"
#include "boardsim/simulatedports.h"
#include "link/seriallink.h"
#include "memory/transferui.h"
#include "memory/workingstate.h"
#include "platform/clock.h"
#include "resources/transfertexts.h"

#include <QStringList>

#include <cstdint>
#include <vector>

// What a transfer showed, in order: "open", "step", "close" and
// "message <text>"; and the positions it reported. It asks the run to stop
// once stopAfter positions have come.
class RecordingUi final : public TransferUi
{
public:
    void Ended(const memory::TransferResult& result) override
    {
        results << result;
        if (const QString text = TransferText(result); !text.isEmpty())
            events << QStringLiteral("message ") + text;
    }
    void OpenProgress() override { events << QStringLiteral("open"); }
    void StepProgress() override { events << QStringLiteral("step"); }
    void CloseProgress() override { events << QStringLiteral("close"); }
    void Moved(int position) override { moved << position; }
    bool StopRequested() override { return int(moved.size()) == stopAfter; }

    QStringList messages() const;
    int steps() const { return int(events.count(QStringLiteral("step"))); }

    QStringList events;
    QList<memory::TransferResult> results;
    QList<int> moved;
    int stopAfter = -1;
};

// How a run ended, as the tests tell the ends apart.
enum class TransferEnd { Finished, Stopped, Interrupted };
inline TransferEnd EndOf(const memory::TransferResult& result)
{
    if (result.status == memory::TransferStatus::Interrupted)
        return TransferEnd::Interrupted;
    return result.Finished() ? TransferEnd::Finished : TransferEnd::Stopped;
}

// A link to an in-process simulated board on a virtual clock, a working
// state and a memory buffer of the program's size.
class TransferBench
{
    platform::ScopedVirtualClock m_clock;
    boardsim::SimulatedPorts m_ports;

public:
    explicit TransferBench(const QString& chip);
    ~TransferBench();

    // The standard type of that list position, as the Type command sets it.
    void Choose(int index);
    void Choose(const QString& name);

    // Starts the records afresh: requests, pauses and what the UI showed.
    void ClearRecords();
    qint64 PausesMs() { return m_clock.clock().SleptMs(); }
    int Pauses() { return m_clock.clock().SleepCount(); }
    // Virtual time gone by, pauses and waits for answers together.
    qint64 NowMs() { return m_clock.clock().NowMs(); }

    QByteArray BufferBytes(int from, int count) const;

    boardsim::SimulatedBoard& board;
    CSerialLink link;
    WorkingState state;
    std::vector<std::uint8_t> buffer;
    RecordingUi ui;
};

// List position of a standard memory's name.
int StandardIndex(const QString& name);

// A board whose tag names what it offers, the link having asked for it.
void Offer(TransferBench& bench, const QByteArray& tag);

// CRC-16/CCITT-FALSE as its definition reads, bit by bit: polynomial
// 0x1021, from 0xFFFF, no reflection, no final xor. The checked requests'
// own implementation is tested against it.
std::uint16_t CrcBitByBit(const QByteArray& bytes);

// Bytes that no part's pattern holds at the same place.
void FillUnlikeThePattern(std::vector<std::uint8_t>& buffer, int size);
