// SPDX-License-Identifier: GPL-3.0-or-later
#include "hexeditvalue.h"

namespace {

// Turns the field's text into a 32-bit number and back. IsHexModeText picks the base,
// ReadFieldValue hands the text to ScanUnsigned in that base, and ConvertFieldText writes the
// number in the other one. Nothing here reports an error: unreadable text gives 0.
int DigitValue(QChar c, int base)
{
    const char16_t u = c.unicode();
    int digit = -1;
    if (u >= u'0' && u <= u'9')
        digit = u - u'0';
    else if (u >= u'a' && u <= u'f')
        digit = u - u'a' + 10;
    else if (u >= u'A' && u <= u'F')
        digit = u - u'A' + 10;
    // In base 10 an "A" yields 10 and is turned into -1, which ends the scan.
    return digit < base ? digit : -1;
}

bool IsBlank(QChar c)
{
    const char16_t u = c.unicode();
    return u == u' ' || (u >= u'\t' && u <= u'\r');
}

} // namespace

bool IsHexModeText(const QString& text)
{
    if (text.startsWith(QLatin1String("0x")))
        return true;
    for (const QChar c : text) {
        if (c >= QLatin1Char('A') && c <= QLatin1Char('F'))
            return true;
    }
    return false;
}

std::uint32_t ScanUnsigned(const QString& text, int base)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && IsBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    // "0x" counts as a prefix only when a digit follows; "0xg" reads as 0.
    if (base == 16 && i + 2 < n && text[i] == QLatin1Char('0')
        && (text[i + 1] == QLatin1Char('x') || text[i + 1] == QLatin1Char('X'))
        && DigitValue(text[i + 2], 16) >= 0)
        i += 2;

    std::uint64_t value = 0;
    bool saturated = false;
    for (; i < n; ++i) {
        const int digit = DigitValue(text[i], base);
        if (digit < 0)
            break;
        value = value * std::uint64_t(base) + std::uint64_t(digit);
        // Clamping at each digit keeps the next multiplication far inside 64 bits, however long
        // the text is.
        if (value > 0xFFFFFFFFu) {
            saturated = true;
            value = 0xFFFFFFFFu;
        }
    }
    // Returned before the sign is applied; negating the clamped value would turn "-99999999999"
    // into 1.
    if (saturated)
        return 0xFFFFFFFFu;
    const auto result = std::uint32_t(value);
    // "-5" gives 0 - 5 modulo 2^32, which is 4294967291.
    return negative ? std::uint32_t(0u - result) : result;
}

std::uint32_t ReadFieldValue(const QString& text, bool hexMode)
{
    if (!hexMode)
        return ScanUnsigned(text, 10);
    // A bare "0x" leaves an empty string to scan and so reads as 0.
    if (text.startsWith(QLatin1String("0x")))
        return ScanUnsigned(text.mid(2), 16);
    return ScanUnsigned(text, 16);
}

QString FormatFieldValue(std::uint32_t value, bool hex)
{
    if (hex)
        return QLatin1String("0x") + QString::number(value, 16);
    return QString::number(value);
}

// "0xFF" becomes "255", and "255" becomes "0xFF". Only the digits are upper-cased: the "x" must
// stay lower-case for IsHexModeText to see the prefix.
QString ConvertFieldText(const QString& text, bool hexMode)
{
    if (hexMode)
        return QString::number(ReadFieldValue(text, true));
    // The decimal number goes out as its 32-bit pattern, so "-5" gives
    // "0xFFFFFFFB" as a signed read would, and every unsigned value survives
    // the round trip.
    return QLatin1String("0x") + QString::number(ScanUnsigned(text, 10), 16).toUpper();
}
