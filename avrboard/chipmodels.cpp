// SPDX-License-Identifier: GPL-3.0-or-later
#include "chipmodels.h"

#include "boardsim/chiptypes.h"

#include <cstring>
#include <vector>

namespace avrboard {

namespace {

std::vector<ChipModel> buildModels()
{
    std::vector<ChipModel> models;
    for (const boardsim::ChipType& type : boardsim::kChipTypes) {
        if (type.type == 0)
            continue;
        ChipModel model = {type.name, type.size, type.pageSize, type.type - 1, type.mask, 0, 0};
        // The 24C00 has no address pins and answers any block bits.
        if (std::strcmp(type.name, "24C00") == 0)
            model.ignoredMask = 7;
        // A banked part (the 24LC515: bit b2 of the device address picks a
        // 32 KiB bank) keeps a sequential read inside its bank.
        if (type.bankSize != 0) {
            model.blockMask = 0;
            model.bankMask = type.mask;
        }
        models.push_back(model);
    }
    return models;
}

const std::vector<ChipModel>& models()
{
    static const std::vector<ChipModel> all = buildModels();
    return all;
}

} // namespace

const ChipModel* FindChipModel(const QString& name)
{
    for (const ChipModel& model : models()) {
        if (name.compare(QLatin1String(model.name), Qt::CaseInsensitive) == 0)
            return &model;
    }
    return nullptr;
}

QStringList ChipModelNames()
{
    QStringList names;
    for (const ChipModel& model : models())
        names << QLatin1String(model.name);
    return names;
}

} // namespace avrboard
