// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "boardshell/ptyline.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace boardsim {

class SimulatedBoard;
struct BoardOptions;

// A simulated board served on a pseudo-terminal line, whose device the
// program opens as its serial port.
class PtyServer
{
public:
    using LogSink = std::function<void(const QString& line)>;

    PtyServer() = default;
    PtyServer(const PtyServer&) = delete;
    PtyServer& operator=(const PtyServer&) = delete;

    bool Open(QString* error) { return m_line.Open(error); }
    QString DevicePath() const { return m_line.DevicePath(); }
    // A symbolic link to the device, removed again when the line closes.
    bool Link(const QString& path, QString* error) { return m_line.Link(path, error); }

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
    bool FlushOutput();
    bool Replug(SimulatedBoard& board, const LogSink& log);
    // The rate the program has set on its end of the line, for a board that
    // switches its own; a rate that cannot be told passes.
    int ProgramRate(SimulatedBoard& board, qint64 nowMs) const;

    boardshell::PtyLine m_line;
    QByteArray m_output; // answer bytes the line has not taken yet
};

// All of karvelin-boardsim after parsing: the board as the options set it
// up, the pty, the link, the log, serving, and the image saved on exit.
// Returns the exit status.
int RunBoardSim(const BoardOptions& options);

} // namespace boardsim
