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

namespace {

QStringList withFiles(const QStringList& arguments, const QString& link, const QString& log, const QString& image)
{
    return arguments + QStringList{QStringLiteral("--link"), link, QStringLiteral("--log"), log,
                                   QStringLiteral("--save"), image};
}

} // namespace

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
    QElapsedTimer elapsed;
    elapsed.start();
    while (platform::SerialDeviceIdentity(LinkPath()).isEmpty()) {
        if (elapsed.elapsed() > timeoutMs)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

bool FaultBoard::WaitForReplug(int timeoutMs) const
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!platform::SerialDeviceIdentity(LinkPath()).isEmpty()) {
        if (elapsed.elapsed() > timeoutMs)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    Replug();
    return WaitForDevice(int(timeoutMs - elapsed.elapsed()));
}

bool FaultBoard::Stop()
{
    return m_board.Stop();
}

QByteArray FaultBoard::SavedImage() const
{
    QFile file(ImagePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList FaultBoard::Requests() const
{
    return m_board.Requests(LogPath());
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
