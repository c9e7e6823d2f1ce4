// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <cstdint>

// The number of the byte value entry field as text, as plain functions.

// The text is taken as hexadecimal when it begins with "0x" (lower-case x) or
// holds a capital "A" to "F". Lower-case letters and "0X" do not count.
bool IsHexModeText(const QString& text);

// Reads an unsigned number the way the C library's "%x" (base 16) and "%u"
// (base 10) conversions do: leading blanks, an optional sign, for base 16 an
// optional "0x"/"0X", then digits up to the first character that is not one.
// No digits give 0. A minus sign negates modulo 2^32. A number too large for
// 32 bits reads as 0xFFFFFFFF, so it can never pass for a small one.
std::uint32_t ScanUnsigned(const QString& text, int base);

// The field's value: in hexadecimal mode the digits after a leading "0x"
// (or the whole text) as "%x", in decimal mode the whole text as "%u".
std::uint32_t ReadFieldValue(const QString& text, bool hexMode);

// "0x%x" (lower-case letters) when hex is true, else "%u".
QString FormatFieldValue(std::uint32_t value, bool hex);

// Convert: a hexadecimal text becomes "%u", a decimal one "0x%X" (capital
// letters). Converting twice gives the number back in the first base.
QString ConvertFieldText(const QString& text, bool hexMode);
