#include "helpfile.h"

#include "platform/appinfo.h"
#include "platform/shell.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QString& dataDirOverride()
{
    static QString folder;
    return folder;
}

} // namespace

QString HelpFileName(unsigned short langId)
{
    return langId == platform::LANGID_CZECH ? QStringLiteral("Karvhelp_cz.txt")
                                            : QStringLiteral("Karvhelp_en.txt");
}

QStringList HelpFolders()
{
    const QString data = dataDirOverride().isEmpty() ? platform::ProgramDataDir() : dataDirOverride();
    return {QDir::currentPath(), data};
}

QString FindHelpFile(const QString& name, const QStringList& folders)
{
    for (const QString& folder : folders) {
        QFile file(QDir(folder).absoluteFilePath(name));
        if (file.open(QIODevice::ReadOnly)) {
            file.close();
            return QFileInfo(file).absoluteFilePath();
        }
    }
    return QString();
}

void SetHelpDataDir(const QString& folder)
{
    dataDirOverride() = folder;
}
