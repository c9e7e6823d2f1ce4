// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace platform {

// The per-user settings store: one INI file per maker and application,
// $XDG_CONFIG_HOME/<maker>/<application>.conf (~/.config when unset).
void SetRegistryKey(const QString& maker);
QString RegistryKey();

// A missing value and one that is no number both give defaultValue.
int GetProfileInt(const QString& section, const QString& entry, int defaultValue);
// The same, but a value that is there and no number gives notANumber.
int GetProfileInt(const QString& section, const QString& entry, int defaultValue, int notANumber);
bool WriteProfileInt(const QString& section, const QString& entry, int value);
QString GetProfileString(const QString& section, const QString& entry,
                         const QString& defaultValue = QString());
bool WriteProfileString(const QString& section, const QString& entry, const QString& value);

// Where the store lives for the current maker and application.
QString SettingsFilePath();

} // namespace platform
