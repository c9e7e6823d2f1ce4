// SPDX-License-Identifier: GPL-3.0-or-later
#include "programmerdlg.h"

#include "commandrunning.h"

#include "ihex/imagefiles.h"
#include "platform/filedialog.h"
#include "platform/messagebox.h"
#include "platform/settings.h"

#include <QFileInfo>
#include <QMenu>

#include <array>

// Open File and Save File: the dialogs, and the messages for what the file
// layer reports.

namespace {

static_assert(ihex::kImageSize == kMemoryBufferSize);

constexpr char kFileFilter[] = "Intel hex files (*.hex)|*.hex|All files (*.*)|*.*||";

const QString kSection = QStringLiteral("Rovanter");
constexpr int kRecentFiles = 6;

QString recentEntry(int index)
{
    return QStringLiteral("Recent%1").arg(index + 1);
}

platform::FileDialogRequest fileRequest(bool open, QWidget* owner, const QString& folder)
{
    platform::FileDialogRequest request;
    request.folder = folder;
    request.open = open;
    request.filter = QString::fromLatin1(kFileFilter);
    request.initialName = QStringLiteral("*.hex");
    request.defaultExt = QStringLiteral("hex");
    request.owner = owner;
    return request;
}

// What messages show: the name without its folder.
QString displayName(const QString& path)
{
    return QFileInfo(path).fileName();
}

// What a message takes from the result, filled in one pass: a "%1" in the
// file name is not a placeholder.
enum class Fill {
    None,
    Count,       // "%1": the loaded-byte count
    NameAndLine, // "%1": the file's name, "%2": the bad line
};

// What one file operation tells the user about each result.
struct FileMessage {
    ihex::FileStatus status;
    const char* text;  // nullptr: nothing is shown
    bool bNameCaption; // the file's name as caption, else the program's
    Fill fill = Fill::None;
};
using FileMessages = std::array<FileMessage, ihex::kFileStatusCount>;

// One row per status, in the order of FileStatus.
constexpr bool coversEveryStatus(const FileMessages& table)
{
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (int(table[i].status) != int(i))
            return false;
    }
    return true;
}

using ihex::FileStatus;

constexpr char kBadLine[] = "Error in: '%1', line: %2\n";

// Rows for results an operation never gives show its general failure.
constexpr FileMessages kHexLoadMessages{{
    {FileStatus::Ok, "Loaded %1 bytes.", false, Fill::Count},
    // Half an image must not pass for a whole one.
    {FileStatus::NoEndRecord, "No end record!", true},
    {FileStatus::MissingName, "Mssing filename!", false},
    {FileStatus::OpenFailed, "Error open file!", true},
    {FileStatus::ReadFailed, "Error open file!", true},
    {FileStatus::WriteFailed, "Error open file!", true},
    {FileStatus::BadLine, kBadLine, false, Fill::NameAndLine},
}};

constexpr FileMessages kRawLoadMessages{{
    {FileStatus::Ok, nullptr, false},
    {FileStatus::NoEndRecord, "File read error!", false},
    {FileStatus::MissingName, "File read error!", false},
    {FileStatus::OpenFailed, "File read error!", false},
    {FileStatus::ReadFailed, "File read error!", false},
    {FileStatus::WriteFailed, "File read error!", false},
    {FileStatus::BadLine, "File read error!", false},
}};

constexpr FileMessages kHexSaveMessages{{
    {FileStatus::Ok, "File saved!", false},
    {FileStatus::NoEndRecord, "Error writing file!", true},
    {FileStatus::MissingName, "Mssing filename!", false},
    {FileStatus::OpenFailed, "Error open file!", true},
    {FileStatus::ReadFailed, "Error writing file!", true},
    {FileStatus::WriteFailed, "Error writing file!", true},
    {FileStatus::BadLine, "Error writing file!", true},
}};

// The raw save shares the raw load's text for a file it cannot create.
constexpr FileMessages kRawSaveMessages{{
    {FileStatus::Ok, nullptr, false},
    {FileStatus::NoEndRecord, "File read error!", false},
    {FileStatus::MissingName, "File read error!", false},
    {FileStatus::OpenFailed, "File read error!", false},
    {FileStatus::ReadFailed, "File read error!", false},
    {FileStatus::WriteFailed, "Error writing file!", true},
    {FileStatus::BadLine, "File read error!", false},
}};

static_assert(coversEveryStatus(kHexLoadMessages) && coversEveryStatus(kRawLoadMessages)
              && coversEveryStatus(kHexSaveMessages) && coversEveryStatus(kRawSaveMessages));

// path is the chosen file's path; messages show it without the folder.
void showFileMessage(const FileMessages& table, FileStatus status, const QString& path, QWidget* owner,
                     int nLoaded = 0, int nBadLine = 0)
{
    const FileMessage& message = table[std::size_t(status)];
    if (!message.text)
        return;
    QString text = QString::fromLatin1(message.text);
    switch (message.fill) {
    case Fill::None:
        break;
    case Fill::Count:
        text = text.arg(nLoaded);
        break;
    case Fill::NameAndLine:
        text = text.arg(displayName(path), QString::number(nBadLine));
        break;
    }
    platform::MessageBox(text, message.bNameCaption ? displayName(path) : QString(), owner);
}

// A load shows one message: the first bad line stops it, and nothing of
// the file is kept then.
void showLoadResult(const ihex::LoadResult& result, const QString& path, QWidget* owner)
{
    showFileMessage(result.format != ihex::ImageFormat::Raw ? kHexLoadMessages : kRawLoadMessages, result.status,
                    path, owner, result.nLoaded, result.nBadLine);
}

} // namespace

void CProgrammerDlg::OnOpenFile()
{
    if (const std::optional<QString> path = platform::RunFileDialog(fileRequest(true, this, LastFolder())))
        LoadFile(*path);
    else
        m_ctrlHexView.setFocus();
}

void CProgrammerDlg::OpenFileAtStart(const QString& path)
{
    // Before the window's start-up, which clears the buffer, it would be
    // lost: it waits for the window.
    if (!m_bInitDone) {
        m_strStartFile = path;
        return;
    }
    CommandRunning running(m_nCommandsRunning);
    LoadFile(path);
}

void CProgrammerDlg::LoadFile(const QString& path)
{
    ihex::LoadResult result;
    // HEX by the file's content or its name, else raw. A load is one undo
    // step, so a file dropped over unsaved edits takes nothing for good.
    ChangeBuffer([&] { result = ihex::LoadImageFile(path, MemoryBuffer); });
    if (result.status != FileStatus::OpenFailed && result.status != FileStatus::MissingName)
        RememberFile(path);
    showLoadResult(result, path, this);
    m_ctrlHexView.SetData(MemoryBuffer, std::uint32_t(m_nMemSize), false);
    // Without a window manager the focus change below may not repaint it.
    m_ctrlHexView.viewport()->update();
    UpdateData(true);
    m_ctrlHexView.setFocus();
    UpdateStatus();
}

void CProgrammerDlg::OnSaveFile()
{
    const std::optional<QString> path = platform::RunFileDialog(fileRequest(false, this, LastFolder()));
    if (!path)
        return;
    if (ihex::IsHexFileName(displayName(*path))) {
        SaveHexFile(*path);
        return;
    }
    const ihex::FileStatus status = ihex::SaveImageFile(*path, ihex::ConstImage(OutputBytes(), ihex::kImageSize), m_nMemSize, ihex::ImageFormat::Raw).status;
    if (status == ihex::FileStatus::Ok) {
        SetBufferChanged(false);
        RememberFile(*path);
    }
    showFileMessage(kRawSaveMessages, status, *path, this);
}

QString CProgrammerDlg::LastFolder() const
{
    return platform::GetProfileString(kSection, QStringLiteral("LastFolder"));
}

void CProgrammerDlg::RememberFile(const QString& path)
{
    const QFileInfo info(path);
    const QString full = info.absoluteFilePath();
    platform::WriteProfileString(kSection, QStringLiteral("LastFolder"), info.absolutePath());
    QStringList recent = RecentFiles();
    recent.removeAll(full);
    recent.prepend(full);
    for (int i = 0; i < kRecentFiles; ++i)
        platform::WriteProfileString(kSection, recentEntry(i), i < recent.size() ? recent[i] : QString());
}

QStringList CProgrammerDlg::RecentFiles() const
{
    QStringList recent;
    for (int i = 0; i < kRecentFiles; ++i) {
        const QString path = platform::GetProfileString(kSection, recentEntry(i));
        if (!path.isEmpty() && !recent.contains(path))
            recent.append(path);
    }
    return recent;
}

void CProgrammerDlg::OpenRecentFile(int index)
{
    const QStringList recent = RecentFiles();
    if (index < 0 || index >= recent.size())
        return;
    LoadFile(recent[index]);
}

void CProgrammerDlg::FillRecentMenu(QMenu& menu)
{
    const QStringList recent = RecentFiles();
    if (recent.isEmpty()) {
        menu.addAction(QStringLiteral("No recent files"))->setEnabled(false);
        return;
    }
    for (int i = 0; i < recent.size(); ++i) {
        QString label = recent[i];
        label.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction* action = menu.addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(label));
        connect(action, &QAction::triggered, this, [this, i] {
            if (m_nCommandsRunning > 0)
                return;
            CommandRunning running(m_nCommandsRunning);
            OpenRecentFile(i);
        });
    }
}

// name is the chosen file's path; messages show it without the folder.
void CProgrammerDlg::LoadHexFile(QString name)
{
    ihex::LoadResult result;
    ChangeBuffer([&] { result = ihex::LoadHexImage(name, MemoryBuffer); });
    showLoadResult(result, name, this);
}

// name is the chosen file's path; messages show it without the folder.
void CProgrammerDlg::SaveHexFile(QString name)
{
    const ihex::FileStatus status = ihex::SaveImageFile(name, ihex::ConstImage(OutputBytes(), ihex::kImageSize), m_nMemSize, ihex::ImageFormat::Hex).status;
    if (status == ihex::FileStatus::Ok) {
        SetBufferChanged(false);
        RememberFile(name);
    }
    showFileMessage(kHexSaveMessages, status, name, this);
}
