// SPDX-License-Identifier: GPL-3.0-or-later
#include "ptyboardprocess.h"

#include <QDeadlineTimer>
#include <QFileInfo>

#include <csignal>

#include <sys/prctl.h>

namespace testsupport {

// Runs a board program as a child process. The constructor blocks until the first output line
// arrives and keeps it as the device path; on failure it sets the error text and leaves the path
// empty. Stop asks for an orderly end before it forces one, and the destructor relies on it.
PtyBoardProcess::PtyBoardProcess(const QString& executable, const QStringList& arguments, int timeoutMs)
{
    // Its messages go where ours go; a pipe nobody reads could fill up and
    // stop the board.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // A test that dies leaves no board running (a polling firmware costs
    // half a core).
    m_process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_process.start(executable, arguments);
    if (!m_process.waitForStarted(timeoutMs)) {
        m_strError = m_process.errorString();
        return;
    }
    // A fresh allowance: starting has its own timeoutMs, so the constructor can block for about
    // twice that.
    const QDeadlineTimer deadline(timeoutMs);
    // Output may arrive in pieces, so it waits for a full line, but gives up as soon as the child
    // has ended.
    while (!m_process.canReadLine() && m_process.state() == QProcess::Running && !deadline.hasExpired())
        m_process.waitForReadyRead(int(deadline.remainingTime()));
    if (!m_process.canReadLine()) {
        m_strError = m_process.state() == QProcess::Running
                         ? QStringLiteral("no device path within %1 ms").arg(timeoutMs)
                         : QStringLiteral("%1 ended with status %2")
                               .arg(QFileInfo(executable).fileName())
                               .arg(m_process.exitCode());
        return;
    }
    m_strDevice = QString::fromLocal8Bit(m_process.readLine()).trimmed();
}

PtyBoardProcess::~PtyBoardProcess()
{
    Stop();
}

bool PtyBoardProcess::IsRunning() const
{
    return m_process.state() == QProcess::Running;
}

bool PtyBoardProcess::Stop(int timeoutMs)
{
    // A board that ended earlier is judged by how it ended.
    if (m_process.state() == QProcess::NotRunning)
        return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
    m_process.terminate();
    if (!m_process.waitForFinished(timeoutMs)) {
        m_process.kill();
        m_process.waitForFinished(timeoutMs);
        // Having to be killed counts as a failure.
        return false;
    }
    return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
}

} // namespace testsupport
