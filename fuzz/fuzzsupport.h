// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>

// What the fuzz targets share: a failed invariant ends the run with its
// condition and a detail, so libFuzzer keeps the input as a crash.

namespace fuzzsupport {

[[noreturn]] void Fail(const char* condition, const char* file, int line, const QString& detail);

// The application the widget targets need, from LLVMFuzzerInitialize; it
// lives as long as the process.
void StartWidgets(int* argc, char*** argv);

} // namespace fuzzsupport

#define FUZZ_CHECK(condition) FUZZ_CHECK_WHY(condition, QString())
#define FUZZ_CHECK_WHY(condition, detail)                                                   \
    do {                                                                                    \
        if (!(condition))                                                                   \
            ::fuzzsupport::Fail(#condition, __FILE__, __LINE__, (detail));                  \
    } while (false)
