// SPDX-License-Identifier: GPL-3.0-or-later
#include "boardprocess.h"

#include "avrboardprocess.h"
#include "boardsimprocess.h"

#include "platform/serialdevice.h"

#include <QElapsedTimer>
#include <QFile>

#include <chrono>
#include <thread>

namespace testsupport {

// Puts three kinds of simulated board behind one interface. The constructor chooses the child
// process by kind, and Requests uses the stored kind again to choose how the log is read.
// WaitForDevicePath needs no board object and polls the path itself.
const char* BoardKindName(BoardKind kind)
{
    switch (kind) {
    case BoardKind::Sim:
        return "boardsim";
    case BoardKind::FastSim:
        return "boardsim --tag";
    case BoardKind::Avr:
        return "avrboard";
    }
    return "";
}

BoardProcess::BoardProcess(BoardKind kind, const QStringList& arguments)
    : m_kind(kind)
{
    switch (kind) {
    case BoardKind::Sim:
        m_process = std::make_unique<BoardSimProcess>(arguments);
        break;
    case BoardKind::FastSim:
        m_process = std::make_unique<BoardSimProcess>(QStringList{QStringLiteral("--tag"), QStringLiteral("KEFLS")}
                                                      + arguments);
        break;
    case BoardKind::Avr:
        // A wider start-up bound: it loads the firmware into the simulated
        // processor first.
        m_process = std::make_unique<AvrBoardProcess>(arguments, 20000);
        break;
    }
}

QStringList BoardProcess::Requests(const QString& logPath) const
{
    // This log carries times and directions and has to be parsed; for the other two kinds each
    // line that does not start with '#' is a request already.
    if (m_kind == BoardKind::Avr)
        return AvrBoardProcess::Requests(logPath);
    QFile file(logPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QStringList lines = QString::fromLatin1(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    lines.removeIf([](const QString& line) { return line.startsWith(QLatin1Char('#')); });
    return lines;
}

bool WaitForDevicePath(const QString& path, bool present, int timeoutMs)
{
    QElapsedTimer elapsed;
    elapsed.start();
    // True while the state is the opposite of the wanted one: with present set, an empty identity
    // keeps it waiting. Testing this before the time lets a path already in the wanted state
    // succeed at once.
    while (platform::SerialDeviceIdentity(path).isEmpty() == present) {
        if (elapsed.elapsed() > timeoutMs)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace testsupport
