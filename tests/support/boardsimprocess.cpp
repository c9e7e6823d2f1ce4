#include "boardsimprocess.h"

#include <QDeadlineTimer>

namespace testsupport {

QString BoardSimProcess::Executable()
{
    return QStringLiteral(KARVELIN_BOARDSIM_PATH);
}

BoardSimProcess::BoardSimProcess(const QStringList& arguments, int timeoutMs)
{
    // Its log goes where ours goes; a pipe nobody reads could fill up and
    // stop the board.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(Executable(), arguments);
    if (!m_process.waitForStarted(timeoutMs)) {
        m_strError = m_process.errorString();
        return;
    }
    const QDeadlineTimer deadline(timeoutMs);
    while (!m_process.canReadLine() && m_process.state() == QProcess::Running && !deadline.hasExpired())
        m_process.waitForReadyRead(int(deadline.remainingTime()));
    if (!m_process.canReadLine()) {
        m_strError = m_process.state() == QProcess::Running
                         ? QStringLiteral("no device path within %1 ms").arg(timeoutMs)
                         : QStringLiteral("karvelin-boardsim ended with status %1").arg(m_process.exitCode());
        return;
    }
    m_strDevice = QString::fromLocal8Bit(m_process.readLine()).trimmed();
}

BoardSimProcess::~BoardSimProcess()
{
    Stop();
}

bool BoardSimProcess::IsRunning() const
{
    return m_process.state() == QProcess::Running;
}

bool BoardSimProcess::Stop(int timeoutMs)
{
    if (m_process.state() == QProcess::NotRunning)
        return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
    m_process.terminate();
    if (!m_process.waitForFinished(timeoutMs)) {
        m_process.kill();
        m_process.waitForFinished(timeoutMs);
        return false;
    }
    return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
}

} // namespace testsupport
