#include "shell.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QLocale>
#include <QUrl>

namespace platform {

namespace {

ShellOpenHandler& openHandler()
{
    static ShellOpenHandler current;
    return current;
}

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

bool ShellOpen(const QString& path)
{
    if (openHandler())
        return openHandler()(path);
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
}

ShellOpenHandler SetShellOpenHandler(ShellOpenHandler next)
{
    ShellOpenHandler previous = std::move(openHandler());
    openHandler() = std::move(next);
    return previous;
}

unsigned short GetSystemDefaultLangID()
{
    if (languageOverride())
        return languageOverride();
    const QLocale::Language language = QLocale::system().language();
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
