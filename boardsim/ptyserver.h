#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace boardsim {

class SimulatedBoard;
struct BoardOptions;

// The board's end of a pseudo-terminal. The program opens the other end (the
// slave device) as its serial port. The server keeps a slave descriptor of
// its own open, so a client closing the port does not hang the line up and
// a new client can open it again.
class PtyServer
{
public:
    using LogSink = std::function<void(const QString& line)>;

    PtyServer() = default;
    ~PtyServer();
    PtyServer(const PtyServer&) = delete;
    PtyServer& operator=(const PtyServer&) = delete;

    bool Open(QString* error);
    QString DevicePath() const { return m_strDevice; }
    // A symbolic link to the device, removed again when the line closes.
    bool Link(const QString& path, QString* error);

    // Serves the board until SIGINT or SIGTERM arrives (see BlockStopSignals).
    // Requests are logged as they complete. After an unplug fault the line
    // is closed and the server only waits for the signal.
    void Serve(SimulatedBoard& board, const LogSink& log);

    // Blocks SIGINT and SIGTERM; Serve lets them in only while it waits.
    static void BlockStopSignals();

private:
    void CloseLine();
    bool FlushOutput();

    int m_nMaster = -1;
    int m_nSlave = -1;
    QString m_strDevice;
    QString m_strLink;
    QByteArray m_output; // answer bytes the line has not taken yet
};

// All of karvelin-boardsim after parsing: the pty, the link, the log, the
// served board, and the image saved on exit. Returns the exit status.
int RunBoardServer(const BoardOptions& options, SimulatedBoard& board);

} // namespace boardsim
