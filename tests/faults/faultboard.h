#pragma once

#include "avrboardprocess.h"
#include "boardsimprocess.h"

#include <QByteArray>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

namespace faults {

// Which simulated board a run talks to: karvelin-boardsim, the same naming
// the firmware's extensions, or the firmware itself on karvelin-avrboard.
enum class BoardKind { Sim, FastSim, Avr };

const char* BoardKindName(BoardKind kind);

// A board on a pseudo-terminal reached through a symbolic link of its own,
// which follows the board when it is plugged in again; its request log and
// its image at the end stay in a folder of its own.
class FaultBoard
{
public:
    FaultBoard(BoardKind kind, const QStringList& arguments);

    bool Started() const;
    QString Why() const;
    BoardKind Kind() const { return m_kind; }
    // The path the program opens: the link to the current device.
    QString LinkPath() const { return m_dir.filePath(QStringLiteral("board")); }
    QString LogPath() const { return m_dir.filePath(QStringLiteral("requests.log")); }
    qint64 ProcessId() const;

    // karvelin-boardsim only: plug an unplugged board in again now.
    void Replug() const;
    // Until the link names a device again (without running the event loop).
    bool WaitForDevice(int timeoutMs) const;
    // Stops the board; its image is saved then.
    bool Stop();
    QByteArray SavedImage() const;
    // The requests the board logged, one line of hex bytes each.
    QStringList Requests() const;

private:
    QString ImagePath() const { return m_dir.filePath(QStringLiteral("memory.bin")); }

    BoardKind m_kind;
    QTemporaryDir m_dir;
    std::optional<testsupport::BoardSimProcess> m_sim;
    std::optional<testsupport::AvrBoardProcess> m_avr;
};

// The bytes of a board started with --pattern.
QByteArray PatternImage(int size);

// CPU time of this process so far, user and system, in ms.
double ProcessCpuMs();
// The share of a core this process used while its event loop ran for ms.
double IdleCpuShare(int ms);

} // namespace faults
