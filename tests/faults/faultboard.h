// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "boardprocess.h"
#include "cpuusage.h"

#include <QByteArray>
#include <QStringList>
#include <QTemporaryDir>


namespace faults {

using testsupport::BoardKind;
using testsupport::BoardKindName;
using testsupport::IdleCpuShare;
using testsupport::ProcessCpuMs;

// A board on a pseudo-terminal reached through a symbolic link of its own,
// which follows the board when it is plugged in again; its request log and
// its image at the end stay in a folder of its own.
class FaultBoard
{
public:
    FaultBoard(BoardKind kind, const QStringList& arguments);

    bool Started() const;
    QString Why() const;
    BoardKind Kind() const { return m_board.Kind(); }
    // The path the program opens: the link to the current device.
    QString LinkPath() const { return m_dir.filePath(QStringLiteral("board")); }
    QString LogPath() const { return m_dir.filePath(QStringLiteral("requests.log")); }
    qint64 ProcessId() const;

    // karvelin-boardsim only: plug an unplugged board in again now.
    void Replug() const;
    // Until the link names a device again (without running the event loop).
    bool WaitForDevice(int timeoutMs) const;
    // Until the device has gone (if it has not yet) and is back:
    // karvelin-boardsim is plugged in again then, the firmware's board by
    // its --replug.
    bool WaitForReplug(int timeoutMs) const;
    // Stops the board; its image is saved then.
    bool Stop();
    QByteArray SavedImage() const;
    // The requests the board logged, one line of hex bytes each.
    QStringList Requests() const;

private:
    QString ImagePath() const { return m_dir.filePath(QStringLiteral("memory.bin")); }

    QTemporaryDir m_dir;
    testsupport::BoardProcess m_board;
};

} // namespace faults
