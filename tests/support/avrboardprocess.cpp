#include "avrboardprocess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>

#include <csignal>

#include <sys/prctl.h>

namespace testsupport {

namespace {

QStringList logLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromLatin1(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

// Every program of the build lands in one folder.
QString AvrBoardProcess::Executable()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/karvelin-avrboard");
}

AvrBoardProcess::AvrBoardProcess(const QStringList& arguments, int timeoutMs)
{
    // Its messages go where ours go; a pipe nobody reads could fill up and
    // stop the board.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // A test that dies leaves no board running (a polling firmware costs
    // half a core).
    m_process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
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
                         : QStringLiteral("karvelin-avrboard ended with status %1").arg(m_process.exitCode());
        return;
    }
    m_strDevice = QString::fromLocal8Bit(m_process.readLine()).trimmed();
}

AvrBoardProcess::~AvrBoardProcess()
{
    Stop();
}

bool AvrBoardProcess::IsRunning() const
{
    return m_process.state() == QProcess::Running;
}

bool AvrBoardProcess::Stop(int timeoutMs)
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

QVector<AvrBoardProcess::Exchange> AvrBoardProcess::Exchanges(const QString& logPath)
{
    static const QString cut = QStringLiteral(" (cut short)");
    QVector<Exchange> exchanges;
    for (const QString& line : logLines(logPath)) {
        if (line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype space = line.indexOf(QLatin1Char(' '));
        const double at = line.left(space).toDouble();
        const QString direction = line.mid(space + 1, 1);
        QString bytes = line.mid(space + 3);
        if (direction == QLatin1String(">")) {
            Exchange exchange;
            exchange.complete = !bytes.endsWith(cut);
            if (!exchange.complete)
                bytes.chop(cut.size());
            exchange.request = bytes;
            exchange.requestEnd = at;
            exchanges.push_back(exchange);
        } else if (direction == QLatin1String("<")) {
            // Bytes the board sends before any request have no exchange.
            if (exchanges.isEmpty())
                exchanges.push_back(Exchange{});
            exchanges.back().answer += QByteArray::fromHex(bytes.toLatin1());
            exchanges.back().answerEnd = at;
        }
    }
    return exchanges;
}

QStringList AvrBoardProcess::Requests(const QString& logPath)
{
    QStringList requests;
    for (const Exchange& exchange : Exchanges(logPath)) {
        if (!exchange.request.isEmpty())
            requests << exchange.request;
    }
    return requests;
}

QStringList AvrBoardProcess::Notes(const QString& logPath)
{
    QStringList notes;
    for (const QString& line : logLines(logPath)) {
        if (line.startsWith(QLatin1String("# ")))
            notes << line.mid(2);
    }
    return notes;
}

} // namespace testsupport
