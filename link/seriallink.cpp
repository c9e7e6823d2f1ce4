// SPDX-License-Identifier: GPL-3.0-or-later
#include "seriallink.h"

#include "platform/warning.h"
#include "platform/portnames.h"
#include "platform/serialdevice.h"

#include <algorithm>

// Owns the program's serial channel to the board and turns a port number or a device path into an
// open, configured device. Both opening calls end in OpenResolved, which drops the previous device
// and its per-port state before it sets up the new one. After that, Write sends requests, while
// Read and ReadMore fill m_RxBuffer for GetByte. A failing device reports through DeviceFailed,
// which closes the state but keeps the device object.
CSerialLink theLink;

CSerialLink::CSerialLink() = default;

CSerialLink::~CSerialLink()
{
    Close();
}

void CSerialLink::Open(int n)
{
    const QString portName = platform::PortName(n);
    const QString device = portName.isEmpty() ? QString() : platform::PortDevice(portName);
    // A number without a port name opens nothing and leaves no reason; a name without a device
    // leaves the text built here.
    OpenResolved(device, portName.isEmpty() || !device.isEmpty()
                             ? QString()
                             : QStringLiteral("no serial device for %1").arg(portName));
}

void CSerialLink::OpenDevice(const QString& device)
{
    OpenResolved(device, QString());
}

void CSerialLink::OpenResolved(const QString& deviceName, const QString& failure)
{
    m_nState = LINK_CLOSED;
    if (m_hPort) {
        m_hPort->Purge();
        m_hPort->Close();
        m_hPort.reset();
    }
    m_strDevice = deviceName;
    m_strFailure = failure;
    m_strIdentity.clear();
    m_bLost = false;
    m_nLineRate = 0;
    m_boardTag.clear();
    m_nBusSpeedLimit = 0;

    if (!m_strDevice.isEmpty()) {
        std::unique_ptr<platform::SerialDevice> device = platform::CreateSerialDevice();
        if (device->Open(m_strDevice)) {
            m_hPort = std::move(device);
            // Installed only after Open succeeded, so a refused open is reported through
            // m_strFailure alone and never runs the lost handler. Capturing this holds because the
            // link owns the device and cannot be copied.
            m_hPort->SetFailureHandler([this] { DeviceFailed(); });
            m_strIdentity = platform::SerialDeviceIdentity(m_strDevice);
        } else {
            m_strFailure = device->ErrorString();
        }
    }
    m_bOpen = m_hPort ? 1 : 0;
    if (!m_bOpen)
        return;

    // The steps below can only lower this. A failure during them may set LINK_CLOSED and then be
    // overwritten with LINK_BAD_SETTINGS, which is why m_bLost is checked last.
    m_nState = LINK_READY;
    m_nLineRate = platform::kBaseBaudRate;
    if (!SetLineSettings())
        m_nState = LINK_BAD_SETTINGS;
    if (!m_hPort->ApplyReadTimeouts()) {
        platform::Warning(QStringLiteral("Not able to set Timeouts"), QStringLiteral("Warning!"));
        m_nState = LINK_BAD_SETTINGS;
    }
    m_hPort->SetQueueSizes(1000, 100);
    // A device that failed while being set up is as lost as one failing later.
    if (m_bLost)
        m_nState = LINK_CLOSED;
}

void CSerialLink::DeviceFailed()
{
    // State, flag and reason are set before m_onLost runs, so the handler sees the finished loss.
    // m_hPort is not reset here, because the call comes from that very device.
    m_nState = LINK_CLOSED;
    m_bLost = true;
    m_strFailure = m_hPort ? m_hPort->ErrorString() : QString();
    if (m_onLost)
        m_onLost();
}

bool CSerialLink::SetLineSettings()
{
    if (m_hPort && m_hPort->ApplyLineSettings())
        return true;
    platform::Warning(QStringLiteral("Not able to set COM parameters"), QStringLiteral("Warning!"));
    return false;
}

int CSerialLink::Read()
{
    if (!m_hPort)
        return 0;
    const int count = m_hPort->Read(m_RxBuffer, kReadChunk);
    if (m_trace && count > 0)
        m_trace(false, m_RxBuffer, count);
    return count;
}

int CSerialLink::ReadMore(int have, int waitMs)
{
    have = std::clamp(have, 0, kReadChunk);
    if (!m_hPort || have == kReadChunk)
        return 0;
    // With 900 bytes present, at most 50 more are read, placed from index 900 on; the earlier
    // bytes stay.
    const int count = m_hPort->ReadWithin(m_RxBuffer + have, kReadChunk - have, waitMs);
    if (m_trace && count > 0)
        m_trace(false, m_RxBuffer + have, count);
    return count;
}

bool CSerialLink::SetLineRate(int baud)
{
    if (!m_hPort || !m_hPort->SetBaudRate(baud))
        return false;
    m_nLineRate = baud;
    return true;
}

std::uint8_t CSerialLink::GetByte(int i) const
{
    if (i < 0 || i >= kRxBufferSize)
        return 0;
    // Reads do not clear the buffer, so an index past the last count gives a byte from an earlier
    // read.
    return m_RxBuffer[i];
}

void CSerialLink::WriteByte(unsigned value)
{
    const std::uint8_t byte = std::uint8_t(value & 0xFF);
    Write({&byte, 1});
}

void CSerialLink::Write(std::span<const std::uint8_t> bytes)
{
    if (bytes.empty())
        return;
    // Traced before the port check, so a request shows up even when no port is open.
    if (m_trace)
        m_trace(true, bytes.data(), int(bytes.size()));
    if (m_hPort)
        m_hPort->Write(bytes);
}

void CSerialLink::Close()
{
    // The destructor's call after an explicit Close finds no device and does nothing.
    if (m_hPort) {
        m_hPort->Close();
        m_hPort.reset();
    }
}
