// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ihex/image.h"

#include <QRandomGenerator>

#include <cstdint>
#include <vector>

// A full buffer of reproducible random bytes.
inline std::vector<std::uint8_t> randomImage(quint32 seed)
{
    std::vector<std::uint8_t> image(ihex::kImageSize);
    QRandomGenerator generator(seed);
    for (auto& byte : image)
        byte = std::uint8_t(generator.generate());
    return image;
}
