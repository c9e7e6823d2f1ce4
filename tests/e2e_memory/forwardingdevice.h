// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/serialdevice.h"

#include <memory>

// The real serial device behind another one: every call goes through, and
// a benchmark overrides what it times or limits.
class ForwardingDevice : public platform::SerialDevice
{
public:
    // The wrapper owns its device from construction on. The forwarding methods use m_device
    // without a null check, so a derived class must not reset it or move it away while calls can
    // still come.
    ForwardingDevice()
        : m_device(platform::CreateQtSerialDevice())
    {
    }
    bool Open(const QString& name) override { return m_device->Open(name); }
    bool IsOpen() const override { return m_device->IsOpen(); }
    QString ErrorString() const override { return m_device->ErrorString(); }
    bool ApplyLineSettings() override { return m_device->ApplyLineSettings(); }
    bool ApplyReadTimeouts() override { return m_device->ApplyReadTimeouts(); }
    void SetQueueSizes(int input, int output) override { m_device->SetQueueSizes(input, output); }
    int Read(std::uint8_t* buffer, int max) override { return m_device->Read(buffer, max); }
    // Goes straight to the inner ReadWithin and not through Read above, so a subclass that times
    // or limits reading has to override both.
    int ReadWithin(std::uint8_t* buffer, int max, int waitMs) override
    {
        return m_device->ReadWithin(buffer, max, waitMs);
    }
    bool SetBaudRate(int baud) override { return m_device->SetBaudRate(baud); }
    bool WriteByte(std::uint8_t byte) override { return m_device->WriteByte(byte); }
    // The span is handed on whole; an override of WriteByte sees none of these bytes.
    bool Write(std::span<const std::uint8_t> bytes) override { return m_device->Write(bytes); }
    void Purge() override { m_device->Purge(); }
    void Close() override { m_device->Close(); }
    bool Failed() const override { return m_device->Failed(); }
    // The handler moves into the inner device and no copy stays here.
    void SetFailureHandler(FailureHandler handler) override { m_device->SetFailureHandler(std::move(handler)); }

protected:
    std::unique_ptr<platform::SerialDevice> m_device;
};
