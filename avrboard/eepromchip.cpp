// SPDX-License-Identifier: GPL-3.0-or-later
#include "eepromchip.h"

#include <algorithm>

namespace avrboard {

namespace {

// Simulates a 24Cxx EEPROM as a state machine driven by line level changes. OnLevels sorts a
// change into START, STOP or a clock edge: bits are sampled when SCL rises, and the phase moves on
// and SDA is set when it falls. Complete bytes go through TakeByte into the address counter or the
// page buffer, and Stop copies that buffer to memory. The counter survives START and STOP, so a
// later read can go on from it.
constexpr int kDeviceCode = 0x50; // 1010xxx
constexpr int kDeviceCodeMask = 0x78;

} // namespace

EepromChip::EepromChip(const ChipModel& model)
    : m_model(model)
    , m_memory(std::size_t(model.size), 0xFF)
    , m_nRatedKhz(model.ratedKhz)
    , m_page(std::size_t(model.pageSize), -1)
{
}

void EepromChip::OnLevels(bool scl, bool sda, std::int64_t timeNs)
{
    // With SCL steady, an SDA change matters while SCL is high: falling is a START, rising a STOP.
    // An SDA change that arrives together with an SCL edge is treated as part of the clock edge.
    if (scl == m_bScl) {
        if (sda == m_bSda)
            return;
        m_bSda = sda;
        if (scl) {
            if (sda)
                Stop(timeNs);
            else
                Start(timeNs);
        }
        return;
    }
    m_bScl = scl;
    m_bSda = sda;
    if (scl)
        Rise(sda);
    else
        Fall();
}

void EepromChip::Start(std::int64_t timeNs)
{
    // A repeated START drops what the page buffer holds.
    std::fill(m_page.begin(), m_page.end(), -1);
    m_nPageBase = -1;
    m_bPullSda = false;
    // Staying idle leaves the device byte unacknowledged, which is how a polling master learns
    // that the write cycle is still running.
    if (Busy(timeNs)) {
        m_phase = Phase::Idle;
        return;
    }
    m_phase = Phase::Receive;
    m_nBit = 0;
    m_shift = 0;
    m_nBytes = 0;
    m_bRead = false;
    m_nWord = 0;
    m_nWordBytes = 0;
}

void EepromChip::Stop(std::int64_t timeNs)
{
    // Only a STOP right after an acknowledge starts the write: SCL has risen
    // once since, with SDA low.
    if (m_phase == Phase::Receive && m_nBit <= 1 && m_shift == 0 && m_nPageBase >= 0 && !m_bWriteProtected) {
        // Offsets still at -1 keep their old memory content, so a partial page write changes just
        // the loaded bytes.
        for (int offset = 0; offset < m_model.pageSize; ++offset) {
            if (m_page[std::size_t(offset)] >= 0)
                m_memory[std::size_t(Physical(m_nPageBase + offset))] = std::uint8_t(m_page[std::size_t(offset)]);
        }
        m_nBusyUntilNs = timeNs + m_nWriteCycleNs;
        ++m_nWriteCycles;
    }
    std::fill(m_page.begin(), m_page.end(), -1);
    m_nPageBase = -1;
    m_phase = Phase::Idle;
    m_bPullSda = false;
}

void EepromChip::Rise(bool sda)
{
    if (m_phase == Phase::Receive && m_nBit < 8) {
        m_shift = std::uint8_t(m_shift << 1 | (sda ? 1 : 0));
        ++m_nBit;
    } else if (m_phase == Phase::AckIn) {
        m_bMasterAck = !sda;
    }
}

void EepromChip::Fall()
{
    switch (m_phase) {
    case Phase::Idle:
        break;
    case Phase::Receive:
        if (m_nBit == 8) {
            // The byte is judged on the eighth falling edge, so that SDA can be low before the
            // ninth clock rises. A refused byte leaves the part idle until the next START.
            const bool ack = TakeByte(m_shift);
            m_bPullSda = ack;
            m_phase = ack ? Phase::AckOut : Phase::Idle;
        }
        break;
    case Phase::AckOut:
        m_bPullSda = false;
        m_nBit = 0;
        m_shift = 0;
        if (m_bRead) {
            LoadByteToSend();
            m_phase = Phase::Send;
            DriveBit();
        } else {
            m_phase = Phase::Receive;
        }
        break;
    case Phase::Send:
        if (++m_nBit == 8) {
            m_bPullSda = false;
            m_phase = Phase::AckIn;
        } else {
            DriveBit();
        }
        break;
    case Phase::AckIn:
        if (m_bMasterAck) {
            LoadByteToSend();
            m_nBit = 0;
            m_phase = Phase::Send;
            DriveBit();
        } else {
            // Not acknowledged: the master ends the read with a STOP.
            m_phase = Phase::Idle;
        }
        break;
    }
}

bool EepromChip::TakeByte(std::uint8_t byte)
{
    const int index = m_nBytes++;
    if (index == 0)
        return TakeDeviceByte(byte);
    const int span = m_model.CounterSpan();
    if (m_nWordBytes < m_model.addressBytes) {
        m_nWord = m_nWord << 8 | byte;
        // With a span of 2048, one address byte, block 5 and word 0x34, the counter becomes 0x534.
        // The mask needs a span that is a power of two.
        if (++m_nWordBytes == m_model.addressBytes)
            m_nCounter = ((m_nBlock << (8 * m_model.addressBytes)) | m_nWord) & (span - 1);
        return true;
    }
    const int page = m_model.pageSize;
    // The first data byte fixes the page. With 16-byte pages and the counter at 0x1E the base is
    // 0x10: two bytes fill offsets 14 and 15, and a third wraps to 0x10.
    if (m_nPageBase < 0)
        m_nPageBase = m_nCounter & ~(page - 1);
    const int offset = m_nCounter - m_nPageBase;
    m_page[std::size_t(offset)] = byte;
    m_nCounter = m_nPageBase + (offset + 1) % page;
    return true;
}

bool EepromChip::TakeDeviceByte(std::uint8_t byte)
{
    m_bRead = (byte & 1) != 0;
    if (m_model.addressBytes == 0) {
        m_nCounter = (byte >> 1) & (m_model.CounterSpan() - 1);
        return true;
    }
    const int device = byte >> 1;
    if ((device & kDeviceCodeMask) != kDeviceCode)
        return false;
    const int select = device & 7;
    const int pins = select & ~(m_model.blockMask | m_model.bankMask | m_model.ignoredMask);
    if (pins != 0)
        return false;
    // Only a write's word address puts the block bits into the counter: a
    // current address read goes on from it whatever block it names.
    m_nBlock = select & m_model.blockMask;
    // A read's device byte switches the bank too, while the counter keeps its place inside the
    // bank.
    if (m_model.bankMask)
        m_nBank = (select & m_model.bankMask) ? 1 : 0;
    return true;
}

void EepromChip::LoadByteToSend()
{
    m_sending = m_memory[std::size_t(Physical(m_nCounter))];
    // The counter moves on at loading, so it already names the next byte while this one is being
    // sent.
    m_nCounter = (m_nCounter + 1) % m_model.CounterSpan();
}

void EepromChip::DriveBit()
{
    // Bit 7 goes first; a 1 is sent by releasing the line to its pull-up.
    m_bPullSda = ((m_sending >> (7 - m_nBit)) & 1) == 0;
}

} // namespace avrboard
