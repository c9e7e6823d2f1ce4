#include "faultboard.h"

#include "boardsim/simulatedboard.h"
#include "platform/serialdevice.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <chrono>
#include <csignal>
#include <thread>

#include <sys/resource.h>

namespace faults {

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

FaultBoard::FaultBoard(BoardKind kind, const QStringList& arguments)
    : m_kind(kind)
{
    QStringList all = arguments;
    all << QStringLiteral("--link") << LinkPath() << QStringLiteral("--log") << LogPath() << QStringLiteral("--save")
        << ImagePath();
    if (kind == BoardKind::FastSim)
        all = QStringList{QStringLiteral("--tag"), QStringLiteral("KEFLS")} + all;
    if (kind == BoardKind::Avr)
        m_avr.emplace(all, 20000);
    else
        m_sim.emplace(all);
}

bool FaultBoard::Started() const
{
    return m_sim ? m_sim->IsRunning() : m_avr->IsRunning();
}

QString FaultBoard::Why() const
{
    return m_sim ? m_sim->ErrorText() : m_avr->ErrorText();
}

qint64 FaultBoard::ProcessId() const
{
    return m_sim ? m_sim->ProcessId() : m_avr->ProcessId();
}

void FaultBoard::Replug() const
{
    if (m_sim)
        ::kill(pid_t(m_sim->ProcessId()), SIGUSR1);
}

bool FaultBoard::WaitForDevice(int timeoutMs) const
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (platform::SerialDeviceIdentity(LinkPath()).isEmpty()) {
        if (elapsed.elapsed() > timeoutMs)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

bool FaultBoard::Stop()
{
    return m_sim ? m_sim->Stop() : m_avr->Stop();
}

QByteArray FaultBoard::SavedImage() const
{
    QFile file(ImagePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList FaultBoard::Requests() const
{
    if (m_avr)
        return testsupport::AvrBoardProcess::Requests(LogPath());
    QFile file(LogPath());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QStringList lines = QString::fromLatin1(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    lines.removeIf([](const QString& line) { return line.startsWith(QLatin1Char('#')); });
    return lines;
}

QByteArray PatternImage(int size)
{
    QByteArray bytes(size, 0);
    for (int a = 0; a < size; ++a)
        bytes[a] = char(boardsim::SimulatedBoard::PatternByte(a));
    return bytes;
}

double ProcessCpuMs()
{
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    auto ms = [](const timeval& t) { return double(t.tv_sec) * 1000.0 + double(t.tv_usec) / 1000.0; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

double IdleCpuShare(int ms)
{
    const double before = ProcessCpuMs();
    QElapsedTimer wall;
    wall.start();
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    return (ProcessCpuMs() - before) / double(std::max<qint64>(1, wall.elapsed()));
}

} // namespace faults
