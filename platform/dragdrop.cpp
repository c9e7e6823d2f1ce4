// SPDX-License-Identifier: GPL-3.0-or-later
#include "dragdrop.h"

#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

namespace platform {

// Accepts drag data only when it holds exactly one local URL that is not a directory; whether the
// file exists is not checked, so callers must expect opening to fail.
std::optional<QString> DroppedFile(const QMimeData* data)
{
    if (!data || !data->hasUrls())
        return std::nullopt;
    const QList<QUrl> urls = data->urls();
    if (urls.size() != 1 || !urls.first().isLocalFile())
        return std::nullopt;
    const QString path = urls.first().toLocalFile();
    if (QFileInfo(path).isDir())
        return std::nullopt;
    return path;
}

} // namespace platform
