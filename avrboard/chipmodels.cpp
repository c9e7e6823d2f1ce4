// SPDX-License-Identifier: GPL-3.0-or-later
#include "chipmodels.h"

#include "hardware/parttable.h"

#include <array>

namespace avrboard {

namespace {

constexpr ChipModel modelOf(const hardware::Part& part)
{
    ChipModel model = {part.name,         int(part.size),    part.chip_page, part.family - TYPE_AT24C01, part.mask, 0,
                       part.ignored_mask, int(part.bus_khz)};
    // A banked part (the 24LC515: bit b2 of the device address picks a
    // 32 KiB bank) keeps a sequential read inside its bank.
    if (part.bank_size != 0) {
        model.blockMask = 0;
        model.bankMask = part.mask;
    }
    return model;
}

// The table's rows after "None".
constexpr auto kModels = [] {
    std::array<ChipModel, hardware::kParts.size() - 1> models{};
    for (std::size_t i = 0; i < models.size(); ++i)
        models[i] = modelOf(hardware::kParts[i + 1]);
    return models;
}();
static_assert(hardware::kParts[0].family == TYPE_NONE);

} // namespace

const ChipModel* FindChipModel(const QString& name)
{
    const int index = hardware::PartIndex(name.toStdString());
    return index < 1 ? nullptr : &kModels[std::size_t(index - 1)];
}

} // namespace avrboard
