// SPDX-License-Identifier: GPL-3.0-or-later
#include "helpfile.h"

#include "platform/appinfo.h"
#include "platform/shell.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>

namespace {

// The guides are some 30 KiB.
constexpr qint64 kLargestHelpFile = 4 * 1024 * 1024;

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
        const QFileInfo info(QDir(folder).absoluteFilePath(name));
        // Opening a FIFO of that name would wait for a writer for ever, and a
        // device would never end in the help window; a file far larger than
        // any guide is not one, and would fill the memory.
        if (!info.isFile() || info.size() > kLargestHelpFile)
            continue;
        QFile file(info.absoluteFilePath());
        if (file.open(QIODevice::ReadOnly)) {
            file.close();
            return info.absoluteFilePath();
        }
    }
    return QString();
}

void ShowHelpWindow(const QString& path, QWidget* owner)
{
    const QString windowName = QStringLiteral("helpWindow");
    for (QPlainTextEdit* shown : owner->findChildren<QPlainTextEdit*>(windowName, Qt::FindDirectChildrenOnly)) {
        if (shown->property("path").toString() == path) {
            shown->showNormal();
            shown->raise();
            shown->activateWindow();
            return;
        }
    }

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    // A window of the main window's, so its modal loop lets it take input.
    auto* view = new QPlainTextEdit(owner);
    view->setWindowFlag(Qt::Window);
    view->setAttribute(Qt::WA_DeleteOnClose);
    view->setObjectName(windowName);
    view->setProperty("path", path);
    view->setWindowTitle(QFileInfo(path).fileName());
    view->setReadOnly(true);
    view->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // The files are laid out in columns of a fixed-pitch font.
    view->setLineWrapMode(QPlainTextEdit::NoWrap);
    view->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    view->setPlainText(QString::fromUtf8(file.readAll()));

    const QFontMetrics metrics(view->font());
    QSize size(metrics.horizontalAdvance(QString(80, QLatin1Char('M'))), metrics.lineSpacing() * 40);
    size += QSize(2 * view->frameWidth() + view->verticalScrollBar()->sizeHint().width() + 8,
                  2 * view->frameWidth() + 8);
    if (const QScreen* screen = owner->screen())
        size = size.boundedTo(screen->availableGeometry().size() * 9 / 10);
    view->resize(size);
    view->show();
}

void SetHelpDataDir(const QString& folder)
{
    dataDirOverride() = folder;
}
