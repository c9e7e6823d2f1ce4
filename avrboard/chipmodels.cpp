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
        models.push_back(model);
    }
    // Two 32 KiB banks at 0x50 and 0x54 (bit b2 of the device address is the
    // bank); a sequential read stays inside its bank.
    models.push_back({"24LC515", 65536, 64, 2, 0, 4, 0});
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
