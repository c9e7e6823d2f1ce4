// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace testsupport {

// CPU time of this process so far, user and system, in ms.
double ProcessCpuMs();
// The share of a core this process used while its event loop ran for ms
// milliseconds with nothing else to do.
double IdleCpuShare(int ms);

} // namespace testsupport
