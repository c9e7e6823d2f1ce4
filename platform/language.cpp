// SPDX-License-Identifier: GPL-3.0-or-later
#include "language.h"

#include <QLocale>

namespace platform {

namespace {

// Gives the system language as a numeric identifier: an override shared by the whole process wins
// while it is nonzero, otherwise the language Qt reports is looked up in a fixed table.
unsigned short& languageOverride()
{
    static unsigned short langId = 0;
    return langId;
}

struct LanguageId {
    QLocale::Language language;
    unsigned short id;
};

constexpr LanguageId kLanguageIds[] = {
    {QLocale::Czech, 0x0405},   {QLocale::English, 0x0409}, {QLocale::German, 0x0407},
    {QLocale::Slovak, 0x041B},  {QLocale::Polish, 0x0415},  {QLocale::French, 0x040C},
    {QLocale::Spanish, 0x0C0A}, {QLocale::Italian, 0x0410}, {QLocale::Hungarian, 0x040E},
    {QLocale::Russian, 0x0419},
};

} // namespace

unsigned short GetSystemDefaultLangID()
{
    if (languageOverride())
        return languageOverride();
    const QLocale::Language language = QLocale::system().language();
    // Only the language is compared, not the territory, so an Austrian German locale gives 0x0407
    // too; Portuguese matches no row and ends in 0.
    for (const LanguageId& entry : kLanguageIds) {
        if (entry.language == language)
            return entry.id;
    }
    return 0;
}

void SetSystemLanguageOverride(unsigned short langId)
{
    languageOverride() = langId;
}

} // namespace platform
