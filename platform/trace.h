// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Diagnostic trace lines for developers. They reach qDebug in debug builds
// only; a release build writes nothing, so users never see them.
namespace platform {

void Trace(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

} // namespace platform

#ifdef NDEBUG
#define TRACE(...) ((void)0)
#else
#define TRACE(...) ::platform::Trace(__VA_ARGS__)
#endif
