// SPDX-License-Identifier: GPL-3.0-or-later
#include "chiptypes.h"

namespace boardsim {

const ChipType* FindChipType(const QString& name)
{
    for (const ChipType& chip : kChipTypes) {
        if (name.compare(QLatin1String(chip.name), Qt::CaseInsensitive) == 0)
            return &chip;
    }
    return nullptr;
}

QStringList ChipTypeNames()
{
    QStringList names;
    for (const ChipType& chip : kChipTypes)
        names << QLatin1String(chip.name);
    return names;
}

} // namespace boardsim
