// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace platform {

// Language identifiers of the system's default language.
constexpr unsigned short LANGID_CZECH = 0x0405;
constexpr unsigned short LANGID_ENGLISH_US = 0x0409;

// The system's default language as a language identifier (Czech 0x0405,
// English 0x0409, ...); 0 for a language it has no identifier for.
unsigned short GetSystemDefaultLangID();
// Seam: 0 restores the system's own answer.
void SetSystemLanguageOverride(unsigned short langId);

} // namespace platform
