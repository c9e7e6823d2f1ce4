// SPDX-License-Identifier: GPL-3.0-or-later
#include "faultboard.h"

#include "boardsim/simulatedboard.h"

#include <QElapsedTimer>
#include <QFile>

#include <csignal>


namespace faults {

namespace {

// Runs a simulated board with its link, request log and saved image in a temporary folder, and
// lets a test unplug-and-return cycle be waited for. The constructor passes the three paths to the
// board process, and the later calls find the device, log and image through the same paths.
QStringList withFiles(const QStringList& arguments, const QString& link, const QString& log, const QString& image)
{
    return arguments + QStringList{QStringLiteral("--link"), link, QStringLiteral("--log"), log,
                                   QStringLiteral("--save"), image};
}

} // namespace

// The paths come from m_dir, which must stay declared before m_board so that the folder exists
// when the board starts.
FaultBoard::FaultBoard(BoardKind kind, const QStringList& arguments)
    : m_board(kind, withFiles(arguments, LinkPath(), LogPath(), ImagePath()))
{
}

bool FaultBoard::Started() const
{
    return m_board.IsRunning();
}

QString FaultBoard::Why() const
{
    return m_board.ErrorText();
}

qint64 FaultBoard::ProcessId() const
{
    return m_board.ProcessId();
}

void FaultBoard::Replug() const
{
    if (m_board.Kind() != BoardKind::Avr)
        ::kill(pid_t(m_board.ProcessId()), SIGUSR1);
}

bool FaultBoard::WaitForDevice(int timeoutMs) const
{
    return testsupport::WaitForDevicePath(LinkPath(), true, timeoutMs);
}

bool FaultBoard::WaitForReplug(int timeoutMs) const
{
    QElapsedTimer elapsed;
    elapsed.start();
    if (!testsupport::WaitForDevicePath(LinkPath(), false, timeoutMs))
        return false;
    // Sent only once the link has lost its device, since the signal is meant for an unplugged
    // board.
    Replug();
    // Both waits share one limit: of 5000 ms, a loss seen after 1200 leaves 3800.
    return WaitForDevice(int(timeoutMs - elapsed.elapsed()));
}

bool FaultBoard::Stop()
{
    return m_board.Stop();
}

QByteArray FaultBoard::SavedImage() const
{
    QFile file(ImagePath());
    // An image that cannot be opened gives the same empty result as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList FaultBoard::Requests() const
{
    return m_board.Requests(LogPath());
}

} // namespace faults
