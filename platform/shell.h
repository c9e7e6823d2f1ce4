#pragma once

#include <QString>

#include <functional>

namespace platform {

// The desktop's "open" action on a file: its default viewer for that kind.
// Returns without waiting for the viewer.
bool ShellOpen(const QString& path);
using ShellOpenHandler = std::function<bool(const QString& path)>;
ShellOpenHandler SetShellOpenHandler(ShellOpenHandler handler);

// Language identifiers of the system's default language.
constexpr unsigned short LANGID_CZECH = 0x0405;
constexpr unsigned short LANGID_ENGLISH_US = 0x0409;

// The system's default language as a language identifier (Czech 0x0405,
// English 0x0409, ...); 0 for a language it has no identifier for.
unsigned short GetSystemDefaultLangID();
// Seam: 0 restores the system's own answer.
void SetSystemLanguageOverride(unsigned short langId);

} // namespace platform
