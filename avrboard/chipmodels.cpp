// SPDX-License-Identifier: GPL-3.0-or-later
#include "chipmodels.h"

#include "hardware/parttable.h"

#include <array>

namespace avrboard {

namespace {

// Builds one lookup array per bus family from the shared part table at compile time, and finds a
// part's decoding model in them by name. The arrays keep the table's row numbers, so the index
// from a single name search fits whichever array a Find function passes in. A row of another
// family stays empty, and its null name is what makes the lookup return nullptr. The pointers
// handed out refer to static data, so callers must not free them.
constexpr ChipModel modelOf(const hardware::Part& part)
{
    // The family's distance from TYPE_AT24C01 is the number of word address bytes, so that family
    // itself gets 0. Reordering the family constants would break this.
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

constexpr SpiModel spiModelOf(const hardware::Part& part)
{
    const int bits = part.addr_bits;
    // Nine address bits still take one address byte, because the ninth travels in the instruction;
    // 10 to 16 bits take two bytes, 17 or more take three.
    return {part.name, int(part.size), part.chip_page, bits <= 9 ? 1 : bits <= 16 ? 2 : 3, bits == 9,
            int(part.bus_khz)};
}

constexpr MicrowireModel microwireModelOf(const hardware::Part& part)
{
    const bool x16 = (part.mask & MICROWIRE_MASK_X16) != 0;
    // For an x16 part the table holds the narrower x16 width: 6 bits there give 7 for x8.
    return {part.name, int(part.size), part.addr_bits + (x16 ? 1 : 0), int(part.bus_khz)};
}

// The table's rows after "None", each as its family decodes it (the
// others' rows are left empty).
template <typename Model>
constexpr auto modelsOf(bool (*family)(const hardware::Part&), Model (*make)(const hardware::Part&))
{
    std::array<Model, hardware::kParts.size()> models{};
    for (std::size_t i = 1; i < models.size(); ++i) {
        if (family(hardware::kParts[i]))
            models[i] = make(hardware::kParts[i]);
    }
    return models;
}

constexpr bool isSpi(const hardware::Part& part)
{
    return part.family == TYPE_SPI;
}
constexpr bool isMicrowire(const hardware::Part& part)
{
    return part.family == TYPE_MICROWIRE;
}

constexpr auto kModels = modelsOf<ChipModel>(hardware::IsI2cPart, modelOf);
constexpr auto kSpiModels = modelsOf<SpiModel>(isSpi, spiModelOf);
constexpr auto kMicrowireModels = modelsOf<MicrowireModel>(isMicrowire, microwireModelOf);
static_assert(hardware::kParts[0].family == TYPE_NONE);

template <typename Model, std::size_t N>
const Model* find(const std::array<Model, N>& models, const QString& name)
{
    const int index = hardware::PartIndex(name.toStdString());
    if (index < 1 || !models[std::size_t(index)].name)
        return nullptr;
    return &models[std::size_t(index)];
}

} // namespace

const ChipModel* FindChipModel(const QString& name)
{
    return find(kModels, name);
}

const SpiModel* FindSpiModel(const QString& name)
{
    return find(kSpiModels, name);
}

const MicrowireModel* FindMicrowireModel(const QString& name)
{
    return find(kMicrowireModels, name);
}

} // namespace avrboard
