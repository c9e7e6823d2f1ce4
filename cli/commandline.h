// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "memory/memorytype.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace cli {

constexpr char kProgramName[] = "karvelin-cli";

// What a script sees when the program ends.
enum ExitCode : int {
    kExitDone = 0,
    kExitDifferences = 1, // verify found differences
    kExitUsage = 2,
    kExitBoard = 3,       // board or line: not ready, no memory, no answer, write error
    kExitFile = 4,        // cannot open, bad HEX line, cannot write
    kExitInterrupted = 130,
};

enum class Command { Version, Detect, Read, Verify, Write, Erase, Types, Convert };

// An image file's format as --format names it.
enum class FileFormat { Hex, SRecord, Raw };

// How the memory type is chosen: a name of the type list, the board's answer
// to Detect, or four numbers given by hand.
enum class TypeChoice { None, Named, Detect, Params };

struct MemoryChoice {
    TypeChoice how = TypeChoice::None;
    int nameIndex = 0;      // Named: row of MemTypeNames
    StandardType numbers{}; // Named: that row; Params: as given
};

struct CommandLine {
    Command command = Command::Types;
    QString file;       // read, verify, write, convert's input; "-" is standard output or input
    QString output;     // convert: the file written; "-" is standard output
    // The format of the file written (read, convert) or read (verify,
    // write), instead of the one its content or name gives.
    std::optional<FileFormat> format;
    int portNumber = 0; // 1..9 for COM1..COM9; 0: see portDevice
    QString portDevice; // a device path; both empty: the window's port
    MemoryChoice memory;
    bool verifyAfterWrite = true;
    std::uint8_t eraseValue = 0xFF;
    bool quiet = false;
    // -v: a line per request on standard error; -vv: every byte, as --log.
    int verbosity = 0;
    // One JSON object on standard output for the command's result.
    bool json = false;
    // write, erase: what would be sent, nothing sent.
    bool dryRun = false;
    QString logFile;
    // The request table's pauses even with a board that offers faster
    // transfers.
    bool fixedPauses = false;
    // The bus speed asked for, kHz (100, 400, 1000); 0: [Rovanter] BusSpeed.
    int busKHz = 0;
    // write: the bytes the file does not hold are written with this value
    // instead of being left as the chip holds them.
    std::optional<std::uint8_t> padValue;
    // write, verify: a file larger than the memory is cut to its size
    // instead of refused.
    bool truncate = false;
    // read, write, erase: go ahead although the board detects another type
    // than the one given.
    bool force = false;
};

enum class ParseStatus { Run, Help, Version, Error };

struct ParseOutcome {
    ParseStatus status = ParseStatus::Error;
    CommandLine commandLine;
    QString error; // Error: one line, without the program's name
};

// arguments[0] is the program's name. Prints nothing and needs no
// application object.
ParseOutcome ParseCommandLine(const QStringList& arguments);

QString HelpText();
QString VersionText();

// Row of MemTypeNames for a name in any case; -1 when there is none.
int FindMemoryTypeName(const QString& name);

// A byte value in decimal or with 0x in hexadecimal, the whole text.
std::optional<std::uint8_t> ParseByteValue(const QString& text);

} // namespace cli
