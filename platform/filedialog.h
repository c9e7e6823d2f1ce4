// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

namespace platform {

// One use of the platform's open or save file dialog.
struct FileDialogRequest {
    bool open = true;      // open (the file must exist) or save (confirm replacing)
    QString filter;        // "Intel hex files (*.hex)|*.hex|All files (*.*)|*.*||"
    QString initialName;   // "*.hex"
    QString defaultExt;    // added to a typed name without extension
    QString folder;        // where the dialog starts; empty: the platform's choice
    QWidget* owner = nullptr;
};

// The chosen file's full path, or nothing when the user cancelled.
std::optional<QString> RunFileDialog(const FileDialogRequest& request);

// Seam: a test answers the dialog with a path or a cancel.
using FileDialogHandler = std::function<std::optional<QString>(const FileDialogRequest&)>;
FileDialogHandler SetFileDialogHandler(FileDialogHandler handler);

// "Name (*.a)|*.a|All (*.*)|*.*||" as Qt's "Name (*.a);;All (*.*)": one entry
// per description and pattern pair, in order.
QStringList FileDialogFilters(const QString& pipeFilter);

} // namespace platform
