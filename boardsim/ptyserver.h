// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ptyends.h"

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
    QString DevicePath() const { return m_pty.path; }
    // A symbolic link to the device, removed again when the line closes.
    bool Link(const QString& path, QString* error);

    // Serves the board until SIGINT or SIGTERM arrives (see BlockStopSignals).
    // Requests are logged as they complete. After an unplug fault the line
    // is closed; SIGUSR1, or replugMs later when that is not negative, plugs
    // the board in again on a new pseudo-terminal behind the same link,
    // whose path then goes to standard output. After a stall fault the board
    // reads no more and fills its line.
    void Serve(SimulatedBoard& board, const LogSink& log, int replugMs = -1);

    // Blocks SIGINT, SIGTERM and SIGUSR1; Serve lets them in only while it
    // waits.
    static void BlockStopSignals();

private:
    void CloseLine();
    bool FlushOutput();
    bool Replug(SimulatedBoard& board, const LogSink& log);
    void FillLine();
    // The rate the program has set on its end of the line, for a board that
    // switches its own; a rate that cannot be told passes.
    int ProgramRate(SimulatedBoard& board, qint64 nowMs) const;

    PtyEnds m_pty;
    QString m_strLink;     // the link made, removed when the line closes
    QString m_strLinkPath; // the link asked for, made again on a replug
    QByteArray m_output; // answer bytes the line has not taken yet
};

// All of karvelin-boardsim after parsing: the pty, the link, the log, the
// served board, and the image saved on exit. Returns the exit status.
int RunBoardServer(const BoardOptions& options, SimulatedBoard& board);

} // namespace boardsim
