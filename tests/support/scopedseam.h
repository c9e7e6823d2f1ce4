// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <type_traits>
#include <utility>

namespace testsupport {

// Installs a value into one of the program's seams for its lifetime and puts
// the previous one back, for the setters that return what they replace:
//
//     testsupport::ScopedSeam clock(platform::SetClock, &virtualClock);
//     testsupport::ScopedSeam devices(platform::SetSerialDeviceFactory, factory);
template <typename Value>
class ScopedSeam
{
public:
    using Setter = Value (*)(Value);

    ScopedSeam(Setter set, std::type_identity_t<Value> value)
        : m_set(set)
        , m_previous(set(std::move(value)))
    {
    }
    ~ScopedSeam() { m_set(std::move(m_previous)); }
    ScopedSeam(const ScopedSeam&) = delete;
    ScopedSeam& operator=(const ScopedSeam&) = delete;

private:
    Setter m_set;
    Value m_previous;
};

} // namespace testsupport
