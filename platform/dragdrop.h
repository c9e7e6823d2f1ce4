// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <optional>

class QMimeData;

namespace platform {

// The one local file a drag from the desktop carries; nothing for several
// files, a folder, a remote address or plain text.
std::optional<QString> DroppedFile(const QMimeData* data);

} // namespace platform
