// SPDX-License-Identifier: GPL-3.0-or-later
#include "chiptypes.h"

namespace boardsim {

// Looks parts up by name in kChipTypes; the shared part table's index fits directly because the
// array is built in the same order.
const ChipType* FindChipType(const QString& name)
{
    const int index = hardware::PartIndex(name.toStdString());
    return index < 0 ? nullptr : &kChipTypes[std::size_t(index)];
}

QStringList ChipTypeNames()
{
    QStringList names;
    for (const ChipType& chip : kChipTypes)
        names << QLatin1String(chip.name);
    return names;
}

} // namespace boardsim
