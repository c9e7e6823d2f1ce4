// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace boardsim {

// The two ends of a pseudo-terminal that serves as a board's line: the
// board's (master) and the device the program opens. The board keeps the
// device end open itself, raw at 38400, so that the line stays up between
// programs and keeps its settings.
struct PtyEnds {
    int master = -1; // non-blocking
    int device = -1;
    QString path; // of the device, e.g. /dev/pts/4
};

// Opens a new pseudo-terminal; false with *error set when it cannot.
bool OpenPty(PtyEnds* ends, QString* error);
// Makes path a symbolic link to device. A link left behind by an earlier
// run is replaced; anything else is not.
bool LinkDevice(const QString& device, const QString& path, QString* error);
// Removes path when it is a symbolic link.
void RemoveLink(const QString& path);
// Fills the line towards the board with bytes of its own: once the buffer
// is full, the program's writes wait as on a board that has stopped reading.
void FillLine(int deviceFd);
// Closes both ends.
void ClosePty(PtyEnds* ends);

// "what: the system's reason" for the last failed call.
QString SystemError(const char* what);

} // namespace boardsim
