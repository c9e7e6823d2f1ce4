// SPDX-License-Identifier: GPL-3.0-or-later
#include "filedialog.h"

#include <QFileDialog>

namespace platform {

namespace {

// Runs an open or save file dialog and returns the chosen path, or nothing on cancel.
// RunFileDialog passes the request to the installed handler if there is one, and otherwise to
// runReal, which sets up a QFileDialog with the filters FileDialogFilters has converted. The
// handler is one shared function object that SetFileDialogHandler swaps.
FileDialogHandler& handler()
{
    static FileDialogHandler current;
    return current;
}

std::optional<QString> runReal(const FileDialogRequest& request)
{
    QFileDialog dialog(request.owner);
    dialog.setAcceptMode(request.open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dialog.setFileMode(request.open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    // Only saving asks before replacing a file.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, request.open);
    dialog.setNameFilters(FileDialogFilters(request.filter));
    if (!request.folder.isEmpty())
        dialog.setDirectory(request.folder);
    if (!request.defaultExt.isEmpty())
        dialog.setDefaultSuffix(request.defaultExt);
    if (!request.initialName.isEmpty())
        dialog.selectFile(request.initialName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

} // namespace

QStringList FileDialogFilters(const QString& pipeFilter)
{
    QStringList parts = pipeFilter.split(QLatin1Char('|'));
    QStringList filters;
    // Takes the parts in pairs; a last description without patterns is dropped.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        const QString description = parts[i].trimmed();
        // The closing "||" splits into empty parts, which end the list here.
        if (description.isEmpty())
            break;
        QString patterns = parts[i + 1];
        // Qt separates patterns with blanks: "*.hex;*.bin" becomes "*.hex *.bin".
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        // The description usually names its patterns already.
        if (description.contains(QLatin1Char('(')))
            filters.append(description);
        else
            filters.append(QStringLiteral("%1 (%2)").arg(description, patterns));
    }
    return filters;
}

std::optional<QString> RunFileDialog(const FileDialogRequest& request)
{
    if (handler())
        return handler()(request);
    return runReal(request);
}

FileDialogHandler SetFileDialogHandler(FileDialogHandler next)
{
    // Returned so that the caller can put it back; an empty handler brings back the real dialog.
    FileDialogHandler previous = std::move(handler());
    handler() = std::move(next);
    return previous;
}

} // namespace platform
