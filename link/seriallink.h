// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

namespace platform {
class SerialDevice;
}

constexpr int LINK_CLOSED = 0;
constexpr int LINK_BAD_SETTINGS = 1;
constexpr int LINK_READY = 2;

// The serial channel to the programmer board: raw bytes over one COM port,
// opened by number, with fixed line settings.
class CSerialLink
{
public:
    static constexpr int kRxBufferSize = 1000;
    static constexpr int kReadChunk = 950;

    CSerialLink();
    ~CSerialLink();
    CSerialLink(const CSerialLink&) = delete;
    CSerialLink& operator=(const CSerialLink&) = delete;

    // Closes any open port, then opens and configures port n (1..9).
    void Open(int n);
    // The same steps for a device named directly (a path such as
    // /dev/ttyUSB0), for the command line's --port.
    void OpenDevice(const QString& device);
    bool SetLineSettings();
    // One read of up to 950 bytes into the receive buffer, from index 0.
    int Read();
    // One read that adds to the have bytes already in the receive buffer
    // (up to 950 in all); when nothing is waiting it waits up to waitMs for
    // the first byte. Returns how many came.
    int ReadMore(int have, int waitMs);
    // Byte i of the receive buffer; 0 outside 0..999.
    std::uint8_t GetByte(int i) const;
    void WriteByte(unsigned value);
    // The bytes of one request, handed over together.
    void Write(std::span<const std::uint8_t> bytes);
    int GetState() const { return m_nState; }
    // At program exit.
    void Close();

    // Switches the open port to another rate; false when it does not take
    // it. Open always starts at 38400.
    bool SetLineRate(int baud);
    int LineRate() const { return m_nLineRate; }

    // What the board at the far end said it offers: the tag of its last
    // version answer ("KEFLS"), empty when it named none. Open forgets it.
    void SetBoardTag(const QByteArray& tag) { m_boardTag = tag; }
    const QByteArray& BoardTag() const { return m_boardTag; }
    // Whether the program may use what the board offers at all (on unless
    // the user asked for the fixed pauses).
    void AllowExtensions(bool allowed) { m_bExtensionsAllowed = allowed; }
    bool ExtensionsAllowed() const { return m_bExtensionsAllowed; }
    // The bus speed the user asked for, in kHz: 100, 400 or 1000 ([Rovanter]
    // BusSpeed, --bus-khz); 0, also for any other number, leaves the choice
    // to the transfers (400 for the two-address-byte parts, else 100).
    void SetBusSpeed(int kHz) { m_nBusSpeed = (kHz == 100 || kHz == 400 || kHz == 1000) ? kHz : 0; }
    int BusSpeed() const { return m_nBusSpeed; }
    // A faster bus that read wrongly here: the transfers keep to this speed
    // or below until the port is opened again. 0: no limit.
    void LimitBusSpeed(int kHz) { m_nBusSpeedLimit = kHz; }
    int BusSpeedLimit() const { return m_nBusSpeedLimit; }

    // The device behind the last port opened, and why opening it or, later,
    // the device itself failed (empty when nothing failed).
    QString DeviceName() const { return m_strDevice; }
    QString FailureReason() const { return m_strFailure; }

    // The open device failed since the last Open: its line hung up, an I/O
    // error occurred, it went away or it stopped taking bytes. It closed
    // itself and the state is LINK_CLOSED from then on; a read still gives
    // the bytes that had arrived.
    bool Lost() const { return m_bLost; }
    // Runs once per loss, possibly in the middle of a request; it must not
    // open the link again from there.
    void SetLostHandler(std::function<void()> handler) { m_onLost = std::move(handler); }
    // What identified the device when it was opened (see
    // platform::SerialDeviceIdentity); empty when that cannot be told.
    QString OpenedIdentity() const { return m_strIdentity; }

    // Sees every byte written (sent, one at a time) and every read that
    // brought bytes; for request logs. Empty: nothing is traced.
    using LinkTrace = std::function<void(bool sent, const std::uint8_t* bytes, int count)>;
    void SetTrace(LinkTrace trace) { m_trace = std::move(trace); }

private:
    // Steps of Open from the device on: an empty device opens nothing.
    void OpenResolved(const QString& device, const QString& failure);
    void DeviceFailed();

    std::unique_ptr<platform::SerialDevice> m_hPort; // null: no port open
    int m_bOpen = 0;
    int m_nState = LINK_CLOSED;
    std::uint8_t m_RxBuffer[kRxBufferSize] = {};
    QString m_strDevice;
    QString m_strFailure;
    QString m_strIdentity;
    bool m_bLost = false;
    int m_nLineRate = 0;
    QByteArray m_boardTag;
    bool m_bExtensionsAllowed = true;
    int m_nBusSpeed = 0;
    int m_nBusSpeedLimit = 0;
    std::function<void()> m_onLost;
    LinkTrace m_trace;
};

// The one channel of the program, built before the main window.
extern CSerialLink theLink;
