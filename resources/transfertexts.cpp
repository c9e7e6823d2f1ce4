// SPDX-License-Identifier: GPL-3.0-or-later
#include "transfertexts.h"

#include "hardware/parts.h"

#include <array>

namespace {

using memory::TransferKind;
using memory::TransferStatus;

// What the user reads for each end; a second text where the kind of run or
// the type changes the words.
struct EndText {
    TransferStatus status;
    const char* text;        // nullptr: nothing is shown
    const char* verifyText;  // for a verify, when it differs; nullptr: text
    const char* writeText;   // for a write, when it differs; nullptr: text
    const char* otherType;   // for the AT24C01 (ShortRead) or type 3 (NoBeginEcho); nullptr: text
};

// One row per status, in the order of TransferStatus.
constexpr std::array<EndText, memory::kTransferStatusCount> kEndTexts{{
    {TransferStatus::Done, "%d Bytes read", "Memory O.K.", "%d Bytes written", nullptr},
    {TransferStatus::NoMemorySelected, "No memory selected!", nullptr, nullptr, nullptr},
    {TransferStatus::NotReady, "Programmer not ready!", nullptr, nullptr, nullptr},
    {TransferStatus::NoMemory, "No memory!", nullptr, nullptr, nullptr},
    {TransferStatus::NoBeginEcho, "No answer for 'z'!", nullptr, nullptr, "No answer for 'Z'!"},
    {TransferStatus::Difference, "Error at %X Byte: Buffer %X - Memory %X!", nullptr, nullptr, nullptr},
    {TransferStatus::ShortRead, "Error at %d Byte!", nullptr, nullptr, "Read Error!"},
    {TransferStatus::WriteFailed, "Write error!", nullptr, nullptr, nullptr},
    {TransferStatus::WriteProtected, "Memory write protected (WP pin or block protection)!", nullptr, nullptr, nullptr},
    {TransferStatus::FamilyNotOffered, "The programmer's firmware cannot drive this memory family!", nullptr, nullptr,
     nullptr},
    {TransferStatus::Interrupted, nullptr, nullptr, nullptr, nullptr},
}};

constexpr bool coversEveryStatus()
{
    for (std::size_t i = 0; i < kEndTexts.size(); ++i) {
        if (int(kEndTexts[i].status) != int(i))
            return false;
    }
    return true;
}
static_assert(coversEveryStatus());

const char* chosenText(const EndText& row, const memory::TransferResult& result)
{
    if (row.verifyText && result.kind == TransferKind::Verify)
        return row.verifyText;
    if (row.writeText && result.kind == TransferKind::Write)
        return row.writeText;
    if (row.otherType) {
        const bool other = row.status == TransferStatus::ShortRead ? result.memType == TYPE_AT24C01
                                                                   : result.memType == TYPE_WORD_ADDR;
        if (other)
            return row.otherType;
    }
    return row.text;
}

} // namespace

QString TransferText(const memory::TransferResult& result)
{
    const char* text = chosenText(kEndTexts[std::size_t(result.status)], result);
    if (!text)
        return QString();
    if (result.status == TransferStatus::Difference)
        return QString::asprintf(text, unsigned(result.first.address), unsigned(result.first.expected),
                                 unsigned(result.first.found));
    if (QByteArray(text).contains('%'))
        return QString::asprintf(text, result.position);
    return QString::fromLatin1(text);
}
