// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target: the board's firmware, built for the PC over the model of
// the line and the parts, fed any bytes at any pace, with line errors, on any
// part of any family or none and a bus that may be stuck. It never writes the
// part unless a write request's letter came, its family's pins are inputs
// again between requests, and after a quiet second it is back at 38400 baud
// and answers the next good requests as the program expects: version, probe
// (or the family's detect) and a read from the start of the memory.

#include "fuzzsupport.h"

#include "commands.h"
#include "firmwarehost.h"
#include "linkspeed.h"

#include "hardware/parttable.h"
#include "hardware/protocoltable.h"

#include <QByteArray>

#include <fuzzer/FuzzedDataProvider.h>

#include <memory>
#include <vector>

using fwhost::Chip;
using fwhost::Host;
using fwhost::MicrowirePart;
using fwhost::SpiPart;

namespace {

constexpr const char* kParts[] = {
    "AT24C01!", "24C00", "24C01",  "24C02",  "24C04",   "24C08",   "24C16",   "24C32",
    "24C64",    "24C128", "24C256", "24C512", "24C1024", "24C2048", "24C4096",
};
constexpr const char* kFamilyParts[] = {"25LC010", "25LC040", "25LC256", "25LC1024", "93C46", "93C66", "93C86"};

QByteArray Family(char which, char op, int flags, int length)
{
    QByteArray request;
    for (const int byte : {int(CMD_FAMILY), int(which), int(op), flags, 0, 0, 0, length >> 8, length, 0, 0})
        request += char(byte);
    const std::uint16_t crc = hardware::PageCrc(
        std::span(reinterpret_cast<const std::uint8_t*>(request.constData()), std::size_t(request.size())));
    return request + char(crc >> 8) + char(crc);
}

QByteArray Start(const Chip& chip, int count)
{
    QByteArray bytes;
    for (int i = 0; i < count; ++i)
        bytes.append(char(chip.memory[std::size_t(i % chip.size)]));
    return bytes;
}

QString Hex(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex(' '));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    Host host;
    const auto part = in.ConsumeIntegralInRange<std::size_t>(0, std::size(kParts));
    Chip* chip = nullptr;
    if (part > 0) {
        auto made = std::make_unique<Chip>(Chip::Named(QLatin1String(kParts[part - 1])));
        made->FillPattern();
        made->anyDevice = in.ConsumeBool();
        made->pointerPastDropped = in.ConsumeBool();
        made->refusesData = in.ConsumeIntegralInRange(0, 7) == 0;
        chip = made.get();
        host.SetChip(std::move(made));
    }
    // Or a part of another family (the I2C bus then empty).
    SpiPart* spi = nullptr;
    MicrowirePart* microwire = nullptr;
    const hardware::Part* familyPart = nullptr;
    if (part == 0 && in.ConsumeBool()) {
        const char* name = kFamilyParts[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kFamilyParts) - 1)];
        familyPart = hardware::FindPart(name);
        if (familyPart->family == TYPE_SPI) {
            auto made = std::make_unique<SpiPart>(SpiPart::Named(QLatin1String(name)));
            made->FillPattern();
            made->bp = std::uint8_t(in.ConsumeIntegralInRange(0, 3) == 0 ? 0x0C : 0);
            made->wpLow = in.ConsumeIntegralInRange(0, 3) == 0;
            spi = made.get();
            host.SetSpiPart(std::move(made));
        } else {
            auto made = std::make_unique<MicrowirePart>(MicrowirePart::Named(QLatin1String(name)));
            made->FillPattern();
            made->refusesWrites = in.ConsumeIntegralInRange(0, 3) == 0;
            made->fixedX16 = in.ConsumeIntegralInRange(0, 3) == 0;
            microwire = made.get();
            host.SetMicrowirePart(std::move(made));
        }
    }
    const std::vector<std::uint8_t> spiBefore = spi ? spi->memory : std::vector<std::uint8_t>();
    const std::vector<std::uint8_t> microwireBefore = microwire ? microwire->memory : std::vector<std::uint8_t>();
    const bool stuck = in.ConsumeIntegralInRange(0, 15) == 0;
    host.SetBusStuck(stuck);
    const std::vector<std::uint8_t> before = chip ? chip->memory : std::vector<std::uint8_t>();

    bool writeLetter = false;
    while (in.remaining_bytes() > 0) {
        switch (in.ConsumeIntegralInRange(0, 7)) {
        case 0:
            host.Idle(in.ConsumeIntegralInRange(0, 160) / 4.0);
            break;
        case 1:
            host.LineError();
            break;
        case 2:
            host.Answer();
            break;
        default: {
            const double gap = in.ConsumeIntegralInRange(0, 60) / 4.0;
            const std::string bytes = in.ConsumeRandomLengthString(8);
            const QByteArray request(bytes.data(), qsizetype(bytes.size()));
            writeLetter = writeLetter || request.contains('W') || request.contains('X') || request.contains('Q');
            host.Send(request, gap);
            break;
        }
        }
    }
    // Reading and detecting leave the memory as it was.
    if (chip && !writeLetter)
        FUZZ_CHECK(chip->writeCycles == 0 && chip->memory == before);
    if (spi && !writeLetter)
        FUZZ_CHECK(spi->writeCycles == 0 && spi->memory == spiBefore);
    if (microwire && !writeLetter)
        FUZZ_CHECK(microwire->writeCycles == 0 && microwire->erases == 0 && microwire->memory == microwireBefore);

    host.Idle(LINKSPEED_IDLE_MS + 20);
    host.Answer();
    FUZZ_CHECK(host.LineRate() == 0);
    const QByteArray version = host.Exchange("V");
    FUZZ_CHECK_WHY(version == FIRMWARE_VERSION_ANSWER, Hex(version));
    FUZZ_CHECK(!host.BusFast());

    // A write cycle under way answers first; then the family's pins are
    // inputs again.
    FUZZ_CHECK(!host.MicrowireOpen() && !host.SpiOpen());
    if (familyPart) {
        const bool isSpi = familyPart->family == TYPE_SPI;
        const int bits = familyPart->addr_bits;
        const bool x16 = microwire && microwire->fixedX16;
        const int flags = isSpi ? (bits <= 9 ? 1 : bits <= 16 ? 2 : 3) | (bits == 9 ? SPI_FLAG_NINTH_BIT : 0)
                                : (x16 ? bits - 1 : bits) | (x16 ? MICROWIRE_FLAG_X16 : 0);
        const QByteArray read = host.Exchange(Family(isSpi ? 'S' : 'M', 'R', flags, 32));
        const std::vector<std::uint8_t>& memory = spi ? spi->memory : microwire->memory;
        const QByteArray start(reinterpret_cast<const char*>(memory.data()), 32);
        FUZZ_CHECK_WHY(read == start, Hex(read) + QStringLiteral(" against ") + Hex(start));
        FUZZ_CHECK(!host.MicrowireOpen() && !host.SpiOpen());
    }

    const bool at24c01 = part == 1;
    const QByteArray probe = host.Exchange(QByteArray("P") + char(at24c01 ? 0x78 : 0x50));
    FUZZ_CHECK_WHY(probe == (chip && !stuck ? "Y" : "N"), Hex(probe));

    if (chip && !stuck) {
        const int count = std::min(32, chip->size);
        if (!at24c01) {
            const QByteArray begin(part >= 8 ? "Z" : "z");
            FUZZ_CHECK(host.Exchange(begin) == begin);
        }
        const QByteArray read = host.Exchange(QByteArray("R") + char(at24c01 ? 0x00 : 0x50) + char(count));
        FUZZ_CHECK_WHY(read == Start(*chip, count), Hex(read) + QStringLiteral(" against ") + Hex(Start(*chip, count)));
    }
    return 0;
}
