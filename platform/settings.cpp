// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings.h"

#include "appinfo.h"

#include <QSettings>

namespace platform {

namespace {

// Reads and writes per-user settings, each value under the key section/entry. Each access opens
// its own QSettings, whose organisation is the name given to SetRegistryKey or, while that is
// empty, the application's name. Changing that name later makes the following accesses use another
// place, where values written before are not found.
QString& maker()
{
    static QString name;
    return name;
}

QSettings open()
{
    const QString organisation = maker().isEmpty() ? ApplicationName() : maker();
    // The native format is an INI file named <application>.conf on Linux and
    // the registry on Windows.
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, organisation, ApplicationName());
}

QString key(const QString& section, const QString& entry)
{
    return section + QLatin1Char('/') + entry;
}

} // namespace

void SetRegistryKey(const QString& name)
{
    maker() = name;
}

QString RegistryKey()
{
    return maker();
}

int GetProfileInt(const QString& section, const QString& entry, int defaultValue)
{
    return GetProfileInt(section, entry, defaultValue, defaultValue);
}

int GetProfileInt(const QString& section, const QString& entry, int defaultValue, int notANumber)
{
    const QVariant value = open().value(key(section, entry));
    if (!value.isValid())
        return defaultValue;
    bool ok = false;
    // A missing entry has already returned defaultValue; here " 12 " is trimmed and gives 12,
    // while "12x" fails and gives notANumber.
    const int number = value.toString().trimmed().toInt(&ok);
    return ok ? number : notANumber;
}

bool WriteProfileInt(const QString& section, const QString& entry, int value)
{
    QSettings settings = open();
    settings.setValue(key(section, entry), value);
    // Writes the value out now, so that status() can tell the caller about a failed write;
    // setValue alone returns nothing.
    settings.sync();
    return settings.status() == QSettings::NoError;
}

QString GetProfileString(const QString& section, const QString& entry, const QString& defaultValue)
{
    return open().value(key(section, entry), defaultValue).toString();
}

bool WriteProfileString(const QString& section, const QString& entry, const QString& value)
{
    QSettings settings = open();
    settings.setValue(key(section, entry), value);
    settings.sync();
    return settings.status() == QSettings::NoError;
}

QString SettingsFilePath()
{
    return open().fileName();
}

} // namespace platform
