#include "programmerdlg.h"

#include "ihex/imagefiles.h"
#include "platform/filedialog.h"
#include "platform/messagebox.h"

#include <QFileInfo>

// Open File and Save File: the dialogs, and the messages for what the file
// layer reports.

namespace {

static_assert(ihex::kImageSize == kMemoryBufferSize);

constexpr char kFileFilter[] = "Intel hex files (*.hex)|*.hex|All files (*.*)|*.*||";

platform::FileDialogRequest fileRequest(bool open, QWidget* owner)
{
    platform::FileDialogRequest request;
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

} // namespace

void CProgrammerDlg::OnOpenFile()
{
    if (const std::optional<QString> path = platform::RunFileDialog(fileRequest(true, this))) {
        if (ihex::IsHexFileName(displayName(*path))) {
            LoadHexFile(*path);
        } else if (ihex::LoadRawImage(*path, MemoryBuffer).status != ihex::FileStatus::Ok) {
            platform::MessageBox(QStringLiteral("File read error!"), QString(), this);
        }
        m_ctrlHexView.SetData(MemoryBuffer, std::uint32_t(m_nMemSize), false);
        UpdateData(true);
    }
    m_ctrlHexView.setFocus();
}

void CProgrammerDlg::OnSaveFile()
{
    const std::optional<QString> path = platform::RunFileDialog(fileRequest(false, this));
    if (!path)
        return;
    const QString name = displayName(*path);
    if (ihex::IsHexFileName(name)) {
        SaveHexFile(*path);
        return;
    }
    switch (ihex::SaveRawImage(*path, MemoryBuffer, m_nMemSize)) {
    case ihex::FileStatus::Ok:
        break;
    case ihex::FileStatus::WriteFailed:
        platform::MessageBox(QStringLiteral("Error writing file!"), name, this);
        break;
    default:
        platform::MessageBox(QStringLiteral("File read error!"), QString(), this);
        break;
    }
}

// name is the chosen file's path; messages show it without the folder.
void CProgrammerDlg::LoadHexFile(QString name)
{
    const QString shown = displayName(name);
    const ihex::LoadResult result = ihex::LoadHexImage(name, MemoryBuffer);
    switch (result.status) {
    case ihex::FileStatus::MissingName:
        platform::MessageBox(QStringLiteral("Mssing filename!"), QString(), this);
        return;
    case ihex::FileStatus::OpenFailed:
        platform::MessageBox(QStringLiteral("Error open file!"), shown, this);
        return;
    default:
        break;
    }
    // Both filled in one pass: a "%1" in the file name is not a placeholder.
    if (result.nBadLine != 0)
        platform::MessageBox(QStringLiteral("Error in: '%1', line: %2\n").arg(shown, QString::number(result.nBadLine)),
                             QString(), this);
    if (result.status == ihex::FileStatus::Ok)
        platform::MessageBox(QStringLiteral("Loaded %1 bytes.").arg(result.nLoaded), QString(), this);
}

// name is the chosen file's path; messages show it without the folder.
void CProgrammerDlg::SaveHexFile(QString name)
{
    const QString shown = displayName(name);
    switch (ihex::SaveHexImage(name, MemoryBuffer, m_nMemSize)) {
    case ihex::FileStatus::Ok:
        platform::MessageBox(QStringLiteral("File saved!"), QString(), this);
        break;
    case ihex::FileStatus::MissingName:
        platform::MessageBox(QStringLiteral("Mssing filename!"), QString(), this);
        break;
    case ihex::FileStatus::OpenFailed:
        platform::MessageBox(QStringLiteral("Error open file!"), shown, this);
        break;
    default:
        platform::MessageBox(QStringLiteral("Error writing file!"), shown, this);
        break;
    }
}
