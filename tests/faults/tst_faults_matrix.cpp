// SPDX-License-Identifier: GPL-3.0-or-later
// The fault matrix: the real program (window and karvelin-cli) against the
// simulated boards on a pseudo-terminal, in real time, for each way a board,
// its line or its chip can fail. Every row checks the same things: the
// message, how long the program took to give it, the CPU it costs after
// the fault, what the memory buffer holds, and that the board can be used
// again afterwards.

#include "childrun.h"
#include "faultboard.h"
#include "messagerecorder.h"
#include "scopedseam.h"
#include "testmain.h"

#include "app/memorybuffer.h"
#include "app/programmerdlg.h"
#include "boardsim/simulatedboard.h"
#include "link/requests.h"
#include "link/seriallink.h"
#include "memory/memorytype.h"
#include "platform/dialog.h"
#include "platform/settings.h"
#include "platform/styles.h"
#include "resources/resource.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

using faults::BoardKind;
using faults::FaultBoard;
using testsupport::MessageRecorder;

namespace {

// A 24C04: two blocks, so the progress window is up during its transfers;
// 16 reads of 32 bytes, 64 writes of 8.
constexpr int kChip = 5;
constexpr int kChipSize = 512;
// The share of a core the program may use once the fault has happened.
constexpr double kIdleCpuShare = 0.05;
constexpr int kIdleMeasureMs = 500;
// karvelin-cli: its own start-up is over by then (some 30 ms with the
// sanitizers); what it uses afterwards is measured when the run goes on for
// long enough to tell.
constexpr int kCliSampleAtMs = 100;
constexpr int kCliMeasureMs = 200;
// The firmware's board plugged in again for Set Port: after the loss has
// shown, even behind the silence of a fall-back.
constexpr int kAvrReplugMs = 2000;
// The smallest write request: a write lost on a working line leaves
// whole ones of these as they were.
constexpr int kWriteChunk = 8;

// The rows are shared out among processes of this test running side by
// side: this is shard k of n (KARVELIN_FAULTS_SHARD=k/n).
int gShard = 0;
int gShards = 1;
constexpr int kAvrShards = 2;

// The firmware's board takes some 40 % of a core in real time, and falls
// behind its answers when starved: its rows go to two of the processes
// only, so that CI's two cores keep up with them; those two take half as
// many of the other rows.
int avrShardOf(int row)
{
    const int spread = std::min(gShards, kAvrShards);
    return row % spread * (gShards / spread);
}

int shardOf(int row)
{
    std::vector<int> places;
    for (int shard = 0; shard < gShards; ++shard) {
        places.push_back(shard);
        bool takesAvr = false;
        for (int k = 0; k < std::min(gShards, kAvrShards); ++k)
            takesAvr = takesAvr || avrShardOf(k) == shard;
        if (!takesAvr)
            places.push_back(shard);
    }
    return places[std::size_t(row) % places.size()];
}

enum class Step { Startup, Idle, Detect, Read, Verify, Write, InMessageBox };
// What shows the board can be used again.
enum class Then {
    GoodRead,     // the next read is whole and right
    Replugged,    // the window connects by itself when the device is back
    SetPort,      // the device is back and Set Port with the same number connects
    StillStalled, // Set Port ends in time with the line still blocked
    VersionOnly,  // the board answers the version (it has no chip)
};

struct Row {
    const char* name;
    BoardKind board;
    QStringList args;
    Step step;
    QStringList messages;
    int boundMs = 0;         // 0: the step's own bound
    bool lost = false;       // the window shows the line as lost
    Then then = Then::GoodRead;
    int goodPrefix = -1;     // bytes from 0 holding the chip's; -1: whole requests up to the position
    bool fixedPauses = false; // the window's FastTransfers setting is 0
    QString version = QStringLiteral("Ver 1"); // the version label after the step
    int chip = kChip;        // row of MemTypeNames
    bool isLong = false;     // only with KARVELIN_FAULTS_LONG=1 (ctest label long)
};

// How long a step may take at the fixed pauses (24C04: a read is 16 reads
// of 30 ms, a write 64 writes of 30 ms), with room for a loaded machine.
int stepBoundMs(Step step)
{
    switch (step) {
    case Step::Startup:
        return 400;
    case Step::Idle:
        return 1500;
    case Step::Detect:
        return 700;
    case Step::Read:
    case Step::Verify:
        return 1000;
    case Step::Write:
        return 2600;
    case Step::InMessageBox:
        return 2000;
    }
    return 0;
}

// karvelin-cli against a board: each run opens the port anew, so the next
// good run is the reconnect.
enum class Cli { Version, Detect, Read, Verify, Write };
struct CliRow {
    const char* name;
    BoardKind board;
    QStringList args;
    Cli command;
    int exitCode;
    QString says;        // a line of its standard error, after the program's name
    int boundMs;
    Then then = Then::GoodRead;
    bool fixedPauses = false;
};

QStringList fault(const QString& text)
{
    return {QStringLiteral("--fault"), text};
}

// The fault of a row named "step: fault", or just "fault".
QString faultOf(const char* name)
{
    return QString::fromLatin1(name).section(QStringLiteral(": "), -1);
}

// What the buffer held before each row: unlike the chip at every address.
std::uint8_t heldByte(int a)
{
    return std::uint8_t(boardsim::SimulatedBoard::PatternByte(a) ^ 0xA5);
}

QByteArray bufferBytes(int from, int to)
{
    return QByteArray(reinterpret_cast<const char*>(MemoryBuffer) + from, to - from);
}

// clang-format off
std::vector<Row> windowRows()
{
    std::vector<Row> rows = {
        // The line closed.
        {"closed at start-up", BoardKind::Sim, fault("unplug,on=version,nth=1,delay=0"), Step::Startup, {}, 600, true, Then::SetPort},
        {"closed while idle", BoardKind::Sim, fault("unplug,on=version,nth=1,delay=300"), Step::Idle, {}, 1500, true, Then::Replugged},
        {"closed during detect", BoardKind::Sim, fault("unplug,on=detect,nth=1,delay=0"), Step::Detect, {"Memory size - 1024 Bytes"}, 600, true, Then::SetPort},
        {"closed during read", BoardKind::Sim, fault("unplug,on=read,nth=5"), Step::Read, {"Error at 160 Byte!"}, 800, true, Then::SetPort},
        {"closed during verify", BoardKind::Sim, fault("unplug,on=read,nth=5"), Step::Verify, {"Error at 160 Byte!"}, 800, true, Then::SetPort},
        {"closed during write", BoardKind::Sim, fault("unplug,on=write,nth=3"), Step::Write, {"Write error!"}, 800, true, Then::SetPort},
        {"closed under a message box", BoardKind::Sim, fault("unplug,on=read,nth=16,delay=200"), Step::InMessageBox, {"512 Bytes read"}, 1500, true, Then::Replugged},
        // The board stops reading.
        {"stops reading during read", BoardKind::Sim, fault("stall,on=read,nth=5"), Step::Read, {"Error at 160 Byte!"}, 1500, true, Then::StillStalled},
        {"stops reading during write", BoardKind::Sim, fault("stall,on=write,nth=3"), Step::Write, {"Write error!"}, 1500, true, Then::StillStalled},
        // No chip in the socket.
        {"no chip: read", BoardKind::Sim, fault("no-chip"), Step::Read, {"No memory!"}, 300, false, Then::VersionOnly},
        {"no chip: write", BoardKind::Sim, fault("no-chip"), Step::Write, {"No memory!"}, 300, false, Then::VersionOnly},
        {"no chip: detect", BoardKind::Sim, {"--type", "None"}, Step::Detect, {"Memory size - 1024 Bytes"}, 600, false, Then::VersionOnly},
    };
    // Late, garbage, short, long and missing answers, once each, for each
    // request kind. A missing answer to a probe, begin-read or write counts
    // as a good one; a read is judged by its count; a late answer holds
    // back the answers after it.
    const struct {
        const char* fault;
        Step step;
        const char* message; // "": none; the version label for start-up
    } answers[] = {
        {"late,on=version,nth=1,delay=400", Step::Startup, "Void"},
        {"garbage,on=version,nth=1,bytes=3F3F3F3F", Step::Startup, "Void"},
        {"short,on=version,nth=1", Step::Startup, "Void"},
        {"long,on=version,nth=1,count=2", Step::Startup, "Ver 1"},
        {"no-answer,on=version,nth=1", Step::Startup, "Void"},
        {"late,on=detect,nth=1,delay=400", Step::Detect, "Memory size - 1024 Bytes"},
        {"garbage,on=detect,nth=1,bytes=3F3F3F3F", Step::Detect, "Memory size - 1024 Bytes"},
        {"short,on=detect,nth=1", Step::Detect, "Memory size - 1024 Bytes"},
        {"long,on=detect,nth=1,count=2", Step::Detect, "Memory size - 1024 Bytes"},
        {"no-answer,on=detect,nth=1", Step::Detect, "Memory size - 1024 Bytes"},
        {"late,on=probe,nth=1,delay=400", Step::Read, "Error at 0 Byte!"},
        {"garbage,on=probe,nth=1,bytes=3F3F3F3F", Step::Read, "No memory!"},
        {"short,on=probe,nth=1", Step::Read, "512 Bytes read"},
        {"long,on=probe,nth=1,count=2", Step::Read, "512 Bytes read"},
        {"no-answer,on=probe,nth=1", Step::Read, "512 Bytes read"},
        {"late,on=begin-read,nth=1,delay=400", Step::Read, "Error at 0 Byte!"},
        {"garbage,on=begin-read,nth=1,bytes=3F3F3F3F", Step::Read, "No answer for 'z'!"},
        {"short,on=begin-read,nth=1", Step::Read, "512 Bytes read"},
        {"long,on=begin-read,nth=1,count=2", Step::Read, "512 Bytes read"},
        {"no-answer,on=begin-read,nth=1", Step::Read, "512 Bytes read"},
        {"late,on=read,nth=3,delay=400", Step::Read, "Error at 64 Byte!"},
        {"garbage,on=read,nth=3,bytes=3F3F3F3F", Step::Read, "Error at 68 Byte!"},
        {"short,on=read,nth=3", Step::Read, "Error at 95 Byte!"},
        {"long,on=read,nth=3,count=2", Step::Read, "Error at 98 Byte!"},
        {"no-answer,on=read,nth=3", Step::Read, "Error at 64 Byte!"},
        {"verify: late,on=read,nth=3,delay=400", Step::Verify, "Error at 64 Byte!"},
        {"verify: garbage,on=read,nth=3,bytes=3F3F3F3F", Step::Verify, "Error at 40 Byte: Buffer 40 - Memory 3F!"},
        {"verify: short,on=read,nth=3", Step::Verify, "Error at 95 Byte!"},
        {"verify: long,on=read,nth=3,count=2", Step::Verify, "Error at 60 Byte: Buffer 60 - Memory 3F!"},
        {"verify: no-answer,on=read,nth=3", Step::Verify, "Error at 64 Byte!"},
        {"late,on=write,nth=3,delay=400", Step::Write, "512 Bytes written"},
        {"garbage,on=write,nth=3,bytes=3F3F3F3F", Step::Write, "Write error!"},
        {"short,on=write,nth=3", Step::Write, "512 Bytes written"},
        {"long,on=write,nth=3,count=2", Step::Write, "512 Bytes written"},
        {"no-answer,on=write,nth=3", Step::Write, "512 Bytes written"},
    };
    for (const auto& answer : answers) {
        Row row{answer.fault, BoardKind::Sim, fault(faultOf(answer.fault)), answer.step, {}};
        if (answer.step == Step::Startup)
            row.version = QLatin1String(answer.message);
        else
            row.messages << QLatin1String(answer.message);
        rows.push_back(row);
    }
    return rows;
}

// A board that offers the extensions: early answers, long reads, the faster
// line. Where a fault plays out as at the fixed pauses, the rows above
// cover it. A switch back to 38400 that goes unanswered (the line not yet
// closed, a late answer in its way) adds the board's silence.
std::vector<Row> fastRows()
{
    const BoardKind fast = BoardKind::FastSim;
    const int fallBackMs = stepBoundMs(Step::Read) + LINE_SILENCE_MS;
    std::vector<Row> rows = {
        {"closed during a long read", fast, fault("unplug,on=long-read,nth=1"), Step::Read, {"Error at 256 Byte!"}, fallBackMs, true, Then::SetPort},
        {"closed during write", fast, fault("unplug,on=write,nth=3"), Step::Write, {"Write error!"}, 0, true, Then::SetPort},
        // Whether the switch back finds the line full or goes out and waits
        // unanswered is a race with the board's refilling.
        {"stops reading during a long read", fast, fault("stall,on=long-read,nth=1"), Step::Read, {"Error at 256 Byte!"}, fallBackMs, true, Then::StillStalled},
        {"stops reading during write", fast, fault("stall,on=write,nth=3"), Step::Write, {"Write error!"}, 0, true, Then::StillStalled},
        {"no chip", fast, fault("no-chip"), Step::Read, {"No memory!"}, 0, false, Then::VersionOnly},
        {"closed during the switch to the faster line", fast, fault("unplug,on=line-speed,nth=1,delay=0"), Step::Read, {"No answer for 'z'!"}, fallBackMs, true, Then::SetPort},
        {"closed after the faster line's confirm", fast, fault("unplug,on=line-confirm,nth=1,delay=0"), Step::Read, {"No answer for 'z'!"}, fallBackMs, true, Then::SetPort},
        {"stops reading during the switch to the faster line", fast, fault("stall,on=line-speed,nth=1"), Step::Read, {"No answer for 'z'!"}, fallBackMs, true, Then::StillStalled},
        {"closed during the switch back", fast, fault("unplug,on=line-speed,nth=2,delay=0"), Step::Read, {"512 Bytes read"}, fallBackMs, true, Then::SetPort},
        {"closed and back at once during a long read", fast, fault("unplug,on=long-read,nth=1") + QStringList{"--replug", "0"}, Step::Read, {"Error at 256 Byte!"}, fallBackMs, false, Then::Replugged},
    };
    const struct {
        const char* fault;
        Step step;
        const char* message;
        int boundMs = 0;
    } answers[] = {
        {"late,on=detect,nth=1,delay=400", Step::Detect, "Memory size - 1024 Bytes"},
        {"long,on=detect,nth=1,count=2", Step::Detect, "Memory size - 1024 Bytes"},
        {"late,on=probe,nth=1,delay=400", Step::Read, "512 Bytes read", fallBackMs},
        {"long,on=probe,nth=1,count=2", Step::Read, "512 Bytes read"},
        {"late,on=long-read,nth=1,delay=400", Step::Read, "Error at 0 Byte!", fallBackMs},
        {"garbage,on=long-read,nth=1,bytes=3F3F3F3F", Step::Read, "Error at 4 Byte!"},
        {"short,on=long-read,nth=1", Step::Read, "Error at 255 Byte!"},
        {"long,on=long-read,nth=1,count=2", Step::Read, "Error at 258 Byte!"},
        {"no-answer,on=long-read,nth=1", Step::Read, "Error at 0 Byte!"},
        {"late-last,on=long-read,nth=1,delay=20", Step::Read, "512 Bytes read"},
        {"verify: late,on=long-read,nth=1,delay=400", Step::Verify, "Error at 0 Byte!", fallBackMs},
        {"verify: garbage,on=long-read,nth=1,bytes=3F3F3F3F", Step::Verify, "Error at 0 Byte: Buffer 0 - Memory 3F!"},
        {"verify: short,on=long-read,nth=1", Step::Verify, "Error at 255 Byte!"},
        {"verify: long,on=long-read,nth=1,count=2", Step::Verify, "Error at 100 Byte: Buffer 1 - Memory 3F!"},
        {"garbage,on=line-speed,nth=1,bytes=3F", Step::Read, "512 Bytes read", fallBackMs},
        {"no-answer,on=line-confirm,nth=1", Step::Read, "512 Bytes read", fallBackMs},
        // The firmware answers every write: one whose answer did not come
        // in time was not made as far as anyone can tell.
        {"late,on=write,nth=3,delay=400", Step::Write, "Write error!"},
        {"garbage,on=write,nth=3,bytes=3F3F3F3F", Step::Write, "Write error!"},
        {"long,on=write,nth=3,count=2", Step::Write, "512 Bytes written"},
        {"no-answer,on=write,nth=3", Step::Write, "Write error!"},
    };
    for (const auto& answer : answers)
        rows.push_back({answer.fault, fast, fault(faultOf(answer.fault)), answer.step, {QLatin1String(answer.message)}, answer.boundMs});
    return rows;
}

// The firmware on karvelin-avrboard: faults of the board itself, counted
// in complete requests since it was powered (the window asks the version
// as it opens). The firmware offers the fast transfers: a read of the
// 24C04 is then P, S, U, z and two long reads of 256 (requests 2 to 7), S
// back to 38400 (8); a write P, S, U, then 32 writes. At the fixed pauses a
// read is P, z and 16 reads (4 to 19).
std::vector<Row> avrRows()
{
    const BoardKind avr = BoardKind::Avr;
    const auto after = [](const char* what, int n) {
        return QStringList{QStringLiteral("--%1-after").arg(QLatin1String(what)), QString::number(n)};
    };
    const int fallBackMs = stepBoundMs(Step::Read) + LINE_SILENCE_MS;
    std::vector<Row> rows = {
        {"closed while idle, plugged in again", avr, after("unplug", 1), Step::Idle, {}, 1500, true, Then::Replugged},
        {"closed during a long read", avr, after("unplug", 6), Step::Read, {"Error at 256 Byte!"}, fallBackMs, true, Then::SetPort},
        {"closed during verify", avr, after("unplug", 6), Step::Verify, {"Error at 256 Byte!"}, fallBackMs, true, Then::SetPort},
        {"closed during write", avr, after("unplug", 8), Step::Write, {"Write error!"}, 0, true, Then::SetPort},
        {"closed under a message box", avr, after("unplug", 8), Step::InMessageBox, {"512 Bytes read"}, 1500, true, Then::Replugged},
        {"stops reading during a long read", avr, after("stall", 6), Step::Read, {"Error at 256 Byte!"}, 0, true, Then::StillStalled},
        {"stops reading during write", avr, after("stall", 8), Step::Write, {"Write error!"}, 0, true, Then::StillStalled},
        {"reset during a long read", avr, after("reset", 6), Step::Read, {"Error at 0 Byte!"}, fallBackMs, false, Then::GoodRead},
        // The request the reset cut short gets no answer, so the write is
        // not reported done.
        {"reset during write", avr, after("reset", 8), Step::Write, {"Write error!"}, fallBackMs, false, Then::GoodRead},
        {"no chip: read", avr, {"--type", "None"}, Step::Read, {"No memory!"}, 300, false, Then::VersionOnly},
        {"no chip: detect", avr, {"--type", "None"}, Step::Detect, {"Memory size - 1024 Bytes"}, 600, false, Then::VersionOnly},
        {"chip busy: write", avr, {"--write-time", "40"}, Step::Write, {"Write error!"}, 0, false, Then::GoodRead},
    };
    // The same at the fixed pauses, where the requests differ.
    std::vector<Row> fixed = {
        {"fixed: closed during read", avr, after("unplug", 8), Step::Read, {"Error at 160 Byte!"}, 800, true, Then::SetPort},
        {"fixed: stops reading during read", avr, after("stall", 8), Step::Read, {"Error at 160 Byte!"}, 1500, true, Then::StillStalled},
        {"fixed: reset during read", avr, after("reset", 5), Step::Read, {"Error at 32 Byte!"}, 0, false, Then::GoodRead},
        {"fixed: reset during write", avr, after("reset", 5), Step::Write, {"Write error!"}, 0, false, Then::GoodRead},
        {"fixed: chip busy: write", avr, {"--write-time", "40"}, Step::Write, {"Write error!"}, 0, false, Then::GoodRead},
    };
    for (Row& row : fixed) {
        row.fixedPauses = true;
        rows.push_back(row);
    }
    return rows;
}

// Faults far into the big chips' transfers. A whole 24C256 at the fixed
// pauses takes half a minute on the firmware's board: long.
std::vector<Row> bigChipRows()
{
    constexpr int c24C256 = 11;
    constexpr int c24C4096 = 15;
    std::vector<Row> rows = {
        {"24C4096: closed during a long read", BoardKind::FastSim, fault("unplug,on=long-read,nth=40"), Step::Read, {"Error at 163840 Byte!"}, 3000, true, Then::SetPort},
        {"24C4096: closed during write", BoardKind::FastSim, fault("unplug,on=write,nth=2100"), Step::Write, {"Write error!"}, 4000, true, Then::SetPort},
        {"24C256: firmware reset during a long read", BoardKind::Avr, {"--reset-after", "12"}, Step::Read, {"Error at 20480 Byte!"}, 3000, false, Then::GoodRead},
        {"24C256: firmware stops reading during write", BoardKind::Avr, {"--stall-after", "200"}, Step::Write, {"Write error!"}, 4000, true, Then::StillStalled},
        {"24C256 at the fixed pauses: the firmware's line closed after 10 requests of a write", BoardKind::Avr, {"--unplug-after", "10"}, Step::Write, {"Write error!"}, 1000, true, Then::SetPort},
        {"24C256 at the fixed pauses: the firmware's line closed near the end of a read", BoardKind::Avr, {"--unplug-after", "1000"}, Step::Read, {"Error at 31904 Byte!"}, 40000, true, Then::SetPort},
    };
    for (Row& row : rows)
        row.chip = row.board == BoardKind::FastSim ? c24C4096 : c24C256;
    for (Row& row : rows) {
        if (QByteArray(row.name).contains("fixed pauses")) {
            row.fixedPauses = true;
            row.isLong = true;
        }
    }
    return rows;
}

// karvelin-cli with a type given on the firmware asks the version, then
// checks the type against its detect: a read is V, T, P, S, U, z and long
// reads; at the fixed pauses V, T, P, z and reads of 32.
std::vector<CliRow> cliRows()
{
    const BoardKind sim = BoardKind::Sim;
    const BoardKind fast = BoardKind::FastSim;
    const BoardKind avr = BoardKind::Avr;
    const auto after = [](const char* what, int n) {
        return QStringList{QStringLiteral("--%1-after").arg(QLatin1String(what)), QString::number(n)};
    };
    std::vector<CliRow> rows = {
        {"closed at start-up", sim, fault("unplug,on=version,nth=1,delay=0"), Cli::Read, 3, "No memory!", 800, Then::SetPort},
        {"closed during detect", sim, fault("unplug,on=detect,nth=1,delay=0"), Cli::Detect, 3, "", 800, Then::SetPort},
        {"closed during read", sim, fault("unplug,on=read,nth=5"), Cli::Read, 3, "Error at 160 Byte!", 1200, Then::SetPort},
        {"closed during verify", sim, fault("unplug,on=read,nth=5"), Cli::Verify, 3, "Error at 160 Byte!", 1200, Then::SetPort},
        {"closed during write", sim, fault("unplug,on=write,nth=3"), Cli::Write, 3, "Write error!", 1200, Then::SetPort},
        {"stops reading during read", sim, fault("stall,on=read,nth=5"), Cli::Read, 3, "Error at 160 Byte!", 2000, Then::StillStalled},
        {"stops reading during write", sim, fault("stall,on=write,nth=3"), Cli::Write, 3, "Write error!", 2000, Then::StillStalled},
        {"no chip", sim, fault("no-chip"), Cli::Read, 3, "No memory!", 800, Then::VersionOnly},
        {"no answer to begin-read", sim, fault("garbage,on=begin-read,nth=1,bytes=3F"), Cli::Read, 3, "No answer for 'z'!", 1200},
        {"late read", sim, fault("late,on=read,nth=3,delay=400"), Cli::Read, 3, "Error at 64 Byte!", 1600},
        {"short read", sim, fault("short,on=read,nth=3"), Cli::Read, 3, "Error at 95 Byte!", 1200},
        {"garbage to a write", sim, fault("garbage,on=write,nth=3,bytes=3F"), Cli::Write, 3, "Write error!", 1200},
        {"fast: closed during a long read", fast, fault("unplug,on=long-read,nth=1"), Cli::Read, 3, "Error at 256 Byte!", 800 + LINE_SILENCE_MS, Then::SetPort},
        {"fast: stops reading during a long read", fast, fault("stall,on=long-read,nth=1"), Cli::Read, 3, "Error at 256 Byte!", 2000, Then::StillStalled},
        {"fast: closed during the switch to the faster line", fast, fault("unplug,on=line-speed,nth=1,delay=0"), Cli::Read, 3, "No answer for 'z'!", 800 + LINE_SILENCE_MS, Then::SetPort},
        {"fast: closed during write", fast, fault("unplug,on=write,nth=3"), Cli::Write, 3, "Write error!", 800 + LINE_SILENCE_MS, Then::SetPort},
        {"fast: short long read", fast, fault("short,on=long-read,nth=1"), Cli::Read, 3, "Error at 255 Byte!", 800},
        {"firmware: closed during a long read", avr, after("unplug", 7), Cli::Read, 3, "Error at 256 Byte!", 800 + LINE_SILENCE_MS, Then::SetPort},
        {"firmware: stops reading during write", avr, after("stall", 9), Cli::Write, 3, "Write error!", 2000, Then::StillStalled},
        {"firmware: reset during a long read", avr, after("reset", 7), Cli::Read, 3, "Error at 0 Byte!", 800 + LINE_SILENCE_MS},
        {"firmware: no chip", avr, {"--type", "None"}, Cli::Read, 3, "No memory!", 800, Then::VersionOnly},
        {"firmware: chip busy", avr, {"--write-time", "40"}, Cli::Write, 3, "Write error!", 3000},
        {"firmware: fixed: reset during read", avr, after("reset", 6), Cli::Read, 3, "Error at 32 Byte!", 1500, Then::GoodRead, true},
    };
    // Each answer fault for each request kind a read or a write makes.
    const struct {
        const char* fault;
        Cli command;
        int exitCode;
        const char* says;
    } answers[] = {
        {"late,on=version,nth=1,delay=400", Cli::Read, 0, "512 Bytes read"},
        {"garbage,on=version,nth=1,bytes=3F3F3F3F", Cli::Read, 0, "512 Bytes read"},
        {"short,on=version,nth=1", Cli::Read, 0, "512 Bytes read"},
        {"long,on=version,nth=1,count=2", Cli::Read, 0, "512 Bytes read"},
        {"no-answer,on=version,nth=1", Cli::Read, 0, "512 Bytes read"},
        {"late,on=detect,nth=1,delay=400", Cli::Detect, 3, "No memory!"},
        {"garbage,on=detect,nth=1,bytes=3F3F3F3F", Cli::Detect, 3, "No memory!"},
        {"short,on=detect,nth=1", Cli::Detect, 3, "No memory!"},
        {"long,on=detect,nth=1,count=2", Cli::Detect, 3, "No memory!"},
        {"no-answer,on=detect,nth=1", Cli::Detect, 3, "No memory!"},
        {"late,on=probe,nth=1,delay=400", Cli::Read, 3, "Error at 0 Byte!"},
        {"garbage,on=probe,nth=1,bytes=3F3F3F3F", Cli::Read, 3, "No memory!"},
        {"short,on=probe,nth=1", Cli::Read, 0, "512 Bytes read"},
        {"long,on=probe,nth=1,count=2", Cli::Read, 0, "512 Bytes read"},
        {"no-answer,on=probe,nth=1", Cli::Read, 0, "512 Bytes read"},
        {"late,on=begin-read,nth=1,delay=400", Cli::Read, 3, "Error at 0 Byte!"},
        {"short,on=begin-read,nth=1", Cli::Read, 0, "512 Bytes read"},
        {"long,on=begin-read,nth=1,count=2", Cli::Read, 0, "512 Bytes read"},
        {"no-answer,on=begin-read,nth=1", Cli::Read, 0, "512 Bytes read"},
        {"garbage,on=read,nth=3,bytes=3F3F3F3F", Cli::Read, 3, "Error at 68 Byte!"},
        {"long,on=read,nth=3,count=2", Cli::Read, 3, "Error at 98 Byte!"},
        {"no-answer,on=read,nth=3", Cli::Read, 3, "Error at 64 Byte!"},
        {"verify: garbage,on=read,nth=3,bytes=3F3F3F3F", Cli::Verify, 3, "Error at 68 Byte!"},
        {"verify: short,on=read,nth=3", Cli::Verify, 3, "Error at 95 Byte!"},
        {"late,on=write,nth=3,delay=400", Cli::Write, 0, "512 Bytes written"},
        {"short,on=write,nth=3", Cli::Write, 0, "512 Bytes written"},
        {"long,on=write,nth=3,count=2", Cli::Write, 0, "512 Bytes written"},
        {"no-answer,on=write,nth=3", Cli::Write, 0, "512 Bytes written"},
    };
    // A write is 64 writes and the verify's 16 reads at the fixed pauses.
    for (const auto& answer : answers)
        rows.push_back({answer.fault, sim, fault(faultOf(answer.fault)), answer.command, answer.exitCode,
                        QLatin1String(answer.says), answer.command == Cli::Write ? 3500 : 2000});
    return rows;
}
// clang-format on

// Lines of the window's end-to-end run: the board, the window on COM1
// (which names the board's link), recorded message boxes.
class WindowRun
{
public:
    WindowRun(BoardKind kind, const QStringList& args, bool fixedPauses, int chip)
        : m_board(kind, QStringList{QStringLiteral("--type"), QLatin1String(MemTypeNames[std::size_t(chip)]),
                                    QStringLiteral("--pattern")}
                            + args)
        , m_nChip(chip)
    {
        platform::SetRegistryKey(QStringLiteral("Oldrevant"));
        platform::WriteProfileString(QStringLiteral("Ports"), QStringLiteral("COM1"), m_board.LinkPath());
        platform::WriteProfileInt(QStringLiteral("Rovanter"), QStringLiteral("Port"), 1);
        platform::WriteProfileInt(QStringLiteral("Rovanter"), QStringLiteral("FastTransfers"), fixedPauses ? 0 : 1);
    }
    ~WindowRun()
    {
        m_dlg.reset();
        theLink.Open(0);
    }

    FaultBoard& board() { return m_board; }
    MessageRecorder& messages() { return m_messages; }
    CProgrammerDlg& Open()
    {
        m_dlg = std::make_unique<CProgrammerDlg>();
        m_dlg->Create();
        return *m_dlg;
    }
    CProgrammerDlg& dlg() { return *m_dlg; }
    QString Label(int id) const { return m_dlg->GetDlgItemText(id); }

    // The chip by hand: Detect would be a request of its own.
    void ChooseChip()
    {
        const StandardType chip = StandardTypeAt(m_nChip);
        m_dlg->m_nMemType = chip.type;
        m_dlg->m_nAddrBits = chip.addrBits;
        m_dlg->m_nMask = chip.mask;
        m_dlg->ApplyMemoryType();
    }
    void SetPortSameNumber()
    {
        testsupport::ScopedSeam answer(platform::SetModalHook, [](platform::CDialog& dialog) {
            qobject_cast<QLineEdit*>(dialog.GetDlgItem(IDC_PORT_NUMBER))->setText(QStringLiteral("1"));
            dialog.OnCommand(IDC_OK, BN_CLICKED, nullptr);
            return platform::IDCANCEL;
        });
        m_dlg->OnSetPort();
    }

private:
    MessageRecorder m_messages;
    FaultBoard m_board;
    int m_nChip;
    std::unique_ptr<CProgrammerDlg> m_dlg;
};

} // namespace

Q_DECLARE_METATYPE(Step)
Q_DECLARE_METATYPE(Then)
Q_DECLARE_METATYPE(BoardKind)
Q_DECLARE_METATYPE(Cli)

class TestFaultsMatrix : public QObject
{
    Q_OBJECT

private slots:
    void window_data() { addRows(windowRows()); }
    void window() { runWindowRow(); }
    void fastBoard_data() { addRows(fastRows()); }
    void fastBoard() { runWindowRow(); }
    void firmware_data() { addRows(avrRows()); }
    void firmware() { runWindowRow(); }
    void bigChips_data() { addRows(bigChipRows()); }
    void bigChips() { runWindowRow(); }
    void cli_data();
    void cli();

private:
    bool mine(BoardKind board)
    {
        return board == BoardKind::Avr ? avrShardOf(m_nAvrRows++) == gShard : shardOf(m_nRows++) == gShard;
    }
    static bool noRowsHere() { return !QTest::currentDataTag() || !*QTest::currentDataTag(); }

    int m_nRows = 0;
    int m_nAvrRows = 0;

    void addRows(const std::vector<Row>& rows)
    {
        static const bool withLong = qEnvironmentVariableIntValue("KARVELIN_FAULTS_LONG") != 0;
        QTest::addColumn<BoardKind>("board");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<Step>("step");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<int>("boundMs");
        QTest::addColumn<bool>("lost");
        QTest::addColumn<Then>("then");
        QTest::addColumn<int>("goodPrefix");
        QTest::addColumn<bool>("fixedPauses");
        QTest::addColumn<QString>("version");
        QTest::addColumn<int>("chip");
        for (const Row& row : rows) {
            if ((row.isLong && !withLong) || !mine(row.board))
                continue;
            QTest::newRow(row.name) << row.board << row.args << row.step << row.messages
                                    << (row.boundMs > 0 ? row.boundMs : stepBoundMs(row.step)) << row.lost
                                    << row.then << row.goodPrefix << row.fixedPauses << row.version << row.chip;
        }
    }

    void runWindowRow()
    {
        if (noRowsHere())
            QSKIP("none of these rows in this process");
        QFETCH(BoardKind, board);
        QFETCH(QStringList, args);
        QFETCH(Step, step);
        QFETCH(QStringList, messages);
        QFETCH(int, boundMs);
        QFETCH(bool, lost);
        QFETCH(Then, then);
        QFETCH(int, goodPrefix);
        QFETCH(bool, fixedPauses);
        QFETCH(QString, version);
        QFETCH(int, chip);
        const int size = memory::DeriveMemoryType(StandardTypeAt(chip).type, StandardTypeAt(chip).addrBits,
                                                  StandardTypeAt(chip).mask, 0)
                             .size;

        // karvelin-boardsim is plugged in again at once for Set Port; the
        // firmware's board comes back by itself, once the window has seen
        // it go (it would connect again by itself).
        if (then == Then::Replugged)
            args << QStringLiteral("--replug") << QStringLiteral("300");
        else if (then == Then::SetPort && board == BoardKind::Avr)
            args << QStringLiteral("--replug") << QString::number(kAvrReplugMs);
        WindowRun run(board, args, fixedPauses, chip);
        QVERIFY2(run.board().Started(), qPrintable(run.board().Why()));
        const QByteArray image = boardsim::SimulatedBoard::PatternImage(size);
        // What the buffer holds before the step (the window starts with it
        // empty).
        // A verify starts from the chip's own bytes, so it has something to
        // compare up to the fault.
        QByteArray held;
        const auto fillBuffer = [&] {
            for (int a = 0; a < kMemoryBufferSize; ++a)
                MemoryBuffer[a] = heldByte(a);
            if (step == Step::Verify)
                std::memcpy(MemoryBuffer, image.constData(), std::size_t(size));
            held = bufferBytes(0, kMemoryBufferSize);
        };

        double cpuShare = -1;
        QString labelUnderBox;
        QElapsedTimer elapsed;
        elapsed.start();
        if (step == Step::Startup) {
            run.Open();
            fillBuffer();
        } else {
            CProgrammerDlg& dlg = run.Open();
            QCOMPARE(run.Label(IDC_PORT_STATUS), QStringLiteral("Ready..."));
            if (step != Step::Detect && step != Step::Idle)
                run.ChooseChip();
            run.messages().clear();
            fillBuffer();
            if (step == Step::InMessageBox) {
                run.messages().onShow = [&](const MessageRecorder::Message&) {
                    cpuShare = faults::IdleCpuShare(kIdleMeasureMs + 300);
                    labelUnderBox = run.Label(IDC_PORT_STATUS);
                };
            }
            elapsed.restart();
            switch (step) {
            case Step::Idle:
                QTRY_COMPARE_WITH_TIMEOUT(run.Label(IDC_PORT_STATUS), QStringLiteral("Error..."), boundMs);
                break;
            case Step::Detect:
                dlg.OnDetect();
                break;
            case Step::Read:
            case Step::InMessageBox:
                dlg.OnReadMemory();
                break;
            case Step::Verify:
                dlg.OnVerify();
                break;
            case Step::Write:
                dlg.OnWriteMemory();
                break;
            case Step::Startup:
                break;
            }
        }
        const qint64 tookMs = elapsed.elapsed();
        run.messages().onShow = nullptr;

        // The message, in time.
        QCOMPARE(run.messages().texts(), messages);
        QVERIFY2(tookMs <= boundMs, qPrintable(QStringLiteral("%1 ms, bound %2 ms").arg(tookMs).arg(boundMs)));
        // The line's state, and nothing spinning once the fault has happened.
        if (lost)
            QTRY_COMPARE_WITH_TIMEOUT(run.Label(IDC_PORT_STATUS), QStringLiteral("Error..."), 2000);
        else
            QCOMPARE(run.Label(IDC_PORT_STATUS), QStringLiteral("Ready..."));
        if (!lost)
            QCOMPARE(run.Label(IDC_FW_VERSION), version);
        if (step == Step::InMessageBox)
            QCOMPARE(labelUnderBox, QStringLiteral("Error..."));
        else
            cpuShare = faults::IdleCpuShare(kIdleMeasureMs);
        QVERIFY2(cpuShare >= 0 && cpuShare < kIdleCpuShare,
                 qPrintable(QStringLiteral("%1 % of a core").arg(cpuShare * 100, 0, 'f', 1)));
        // The buffer: what came from the chip in order, the rest as it was.
        if (step == Step::Read || step == Step::InMessageBox) {
            const int position = messages.isEmpty() ? 0 : run.dlg().LastTransfer().position;
            const int good = goodPrefix >= 0 ? goodPrefix : position / 32 * 32;
            QCOMPARE(bufferBytes(0, good), image.left(good));
            QCOMPARE(bufferBytes(position, kMemoryBufferSize), held.mid(position));
        } else {
            QVERIFY(bufferBytes(0, kMemoryBufferSize) == held);
        }

        // The board can be used again.
        switch (then) {
        case Then::Replugged:
            QTRY_COMPARE_WITH_TIMEOUT(run.Label(IDC_PORT_STATUS), QStringLiteral("Ready..."), 5000);
            break;
        case Then::SetPort:
            // karvelin-boardsim's device stays away until it is plugged in
            // again: Set Port meanwhile ends at once, quietly, still lost.
            if (board != BoardKind::Avr) {
                run.messages().clear();
                QElapsedTimer setPort;
                setPort.start();
                run.SetPortSameNumber();
                QVERIFY2(setPort.elapsed() < 500, qPrintable(QStringLiteral("%1 ms").arg(setPort.elapsed())));
                QCOMPARE(run.messages().texts(), QStringList());
                QCOMPARE(run.Label(IDC_PORT_STATUS), QStringLiteral("Error..."));
            }
            run.board().Replug();
            QVERIFY(run.board().WaitForDevice(5000));
            run.SetPortSameNumber();
            QCOMPARE(run.Label(IDC_PORT_STATUS), QStringLiteral("Ready..."));
            break;
        case Then::StillStalled: {
            QElapsedTimer setPort;
            setPort.start();
            run.SetPortSameNumber();
            QVERIFY2(setPort.elapsed() < 1500, qPrintable(QStringLiteral("%1 ms").arg(setPort.elapsed())));
            QTRY_COMPARE_WITH_TIMEOUT(run.Label(IDC_PORT_STATUS), QStringLiteral("Error..."), 2000);
            return;
        }
        case Then::GoodRead:
        case Then::VersionOnly:
            break;
        }
        if (then != Then::GoodRead && then != Then::VersionOnly)
            QCOMPARE(run.Label(IDC_FW_VERSION), QStringLiteral("Ver 1"));
        QCOMPARE(board::RequestVersion(theLink), '1');
        if (then == Then::VersionOnly)
            return;
        run.ChooseChip();
        run.messages().clear();
        run.dlg().OnReadMemory();
        QCOMPARE(run.messages().texts(), QStringList{QStringLiteral("%1 Bytes read").arg(size)});
        if (step == Step::Write)
            checkWritten(bufferBytes(0, size), held.left(size), image, lost);
        else
            QVERIFY(bufferBytes(0, size) == image);
    }

public:
    // The chip after a write that failed: each write request's bytes
    // whole, either written or as they were; after a lost line nothing
    // past the first that did not get through.
    static void checkWritten(const QByteArray& now, const QByteArray& image, const QByteArray& chip, bool lost)
    {
        QCOMPARE(now.size(), chip.size());
        bool stopped = false;
        for (int a = 0; a < now.size(); a += kWriteChunk) {
            const QByteArray piece = now.mid(a, kWriteChunk);
            const bool old = piece == chip.mid(a, kWriteChunk);
            QVERIFY2(old || (!stopped && piece == image.mid(a, kWriteChunk)),
                     qPrintable(QStringLiteral("at %1: %2").arg(a).arg(QString::fromLatin1(piece.toHex(' ')))));
            stopped = stopped || (old && lost);
        }
    }
};

void TestFaultsMatrix::cli_data()
{
    QTest::addColumn<BoardKind>("board");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<Cli>("command");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("says");
    QTest::addColumn<int>("boundMs");
    QTest::addColumn<Then>("then");
    QTest::addColumn<bool>("fixedPauses");
    for (const CliRow& row : cliRows()) {
        if (mine(row.board))
            QTest::newRow(row.name) << row.board << row.args << row.command << row.exitCode << row.says
                                    << row.boundMs << row.then << row.fixedPauses;
    }
}

void TestFaultsMatrix::cli()
{
    if (noRowsHere())
        QSKIP("none of these rows in this process");
    QFETCH(BoardKind, board);
    QFETCH(QStringList, args);
    QFETCH(Cli, command);
    QFETCH(int, exitCode);
    QFETCH(QString, says);
    QFETCH(int, boundMs);
    QFETCH(Then, then);
    QFETCH(bool, fixedPauses);

    if (then == Then::SetPort && board == BoardKind::Avr)
        args << QStringLiteral("--replug") << QString::number(kAvrReplugMs);
    // karvelin-cli follows the window's setting; a window row may have
    // left it at the fixed pauses.
    platform::SetRegistryKey(QStringLiteral("Oldrevant"));
    platform::WriteProfileInt(QStringLiteral("Rovanter"), QStringLiteral("FastTransfers"), 1);
    FaultBoard target(board, QStringList{QStringLiteral("--type"), QStringLiteral("24C04"), QStringLiteral("--pattern")}
                                 + args);
    QVERIFY2(target.Started(), qPrintable(target.Why()));
    QTemporaryDir files;
    const QByteArray chip = boardsim::SimulatedBoard::PatternImage(kChipSize);
    QByteArray image(kChipSize, 0);
    for (int a = 0; a < kChipSize; ++a)
        image[a] = char(heldByte(a));
    const QString in = files.filePath(QStringLiteral("in.bin"));
    const QString out = files.filePath(QStringLiteral("out.bin"));
    {
        QFile file(in);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(command == Cli::Verify ? chip : image);
    }
    const auto run = [&](Cli what, const QString& file, int timeoutMs, int sampleAtMs = 0) {
        QStringList arguments{QStringLiteral("-P"), target.LinkPath(), QStringLiteral("-t"), QStringLiteral("24C04")};
        if (fixedPauses)
            arguments << QStringLiteral("--fixed-pauses");
        switch (what) {
        case Cli::Version:
            arguments << QStringLiteral("version");
            break;
        case Cli::Detect:
            arguments << QStringLiteral("detect");
            break;
        case Cli::Read:
            arguments << QStringLiteral("read") << file;
            break;
        case Cli::Verify:
            arguments << QStringLiteral("verify") << file;
            break;
        case Cli::Write:
            arguments << QStringLiteral("write") << file;
            break;
        }
        return faults::RunChild(QStringLiteral(KARVELIN_CLI_PATH), arguments, timeoutMs, {}, sampleAtMs);
    };

    const faults::ChildResult result = run(command, command == Cli::Read ? out : in, boundMs + 5000, kCliSampleAtMs);
    const QString err = QString::fromLocal8Bit(result.err);
    QVERIFY2(result.finished, qPrintable(err));
    QVERIFY2(result.exitCode == exitCode, qPrintable(QStringLiteral("exit %1: %2").arg(result.exitCode).arg(err)));
    // One line per message, each with the program's name.
    const QStringList lines = err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& line : lines)
        QVERIFY2(line.startsWith(QLatin1String("karvelin-cli: ")), qPrintable(err));
    if (!says.isEmpty())
        QVERIFY2(lines.contains(QStringLiteral("karvelin-cli: ") + says), qPrintable(err));
    else
        QVERIFY2(!lines.isEmpty(), "a failure says why");
    QVERIFY2(result.wallMs <= boundMs, qPrintable(QStringLiteral("%1 ms, bound %2 ms").arg(result.wallMs).arg(boundMs)));
    // Its CPU while it waits on the faulty board, to one clock tick.
    if (result.sampledMs >= kCliMeasureMs) {
        const double share = std::max(0.0, result.sampledCpuMs - result.tickMs) / double(result.sampledMs);
        QVERIFY2(share < kIdleCpuShare, qPrintable(QStringLiteral("%1 ms of CPU over %2 ms")
                                                       .arg(result.sampledCpuMs)
                                                       .arg(result.sampledMs)));
    }
    // A read that failed leaves no file behind.
    if (command == Cli::Read)
        QCOMPARE(QFile::exists(out), exitCode == 0);

    // The board can be used again: the next run opens the port anew, once
    // a late answer of this one has gone by (a board plugged in anew would
    // not send it).
    static const QRegularExpression late(QStringLiteral("^late,.*delay=(\\d+)"));
    const QRegularExpressionMatch lateness = late.match(args.value(args.indexOf(QStringLiteral("--fault")) + 1));
    if (lateness.hasMatch())
        std::this_thread::sleep_for(std::chrono::milliseconds(std::max<qint64>(0, lateness.captured(1).toInt() + 100 - result.wallMs)));
    switch (then) {
    case Then::SetPort:
    case Then::Replugged:
        QVERIFY(target.WaitForReplug(5000));
        break;
    case Then::StillStalled: {
        const faults::ChildResult again = run(Cli::Version, {}, 5000);
        QVERIFY(again.finished);
        QCOMPARE(again.exitCode, 3);
        QVERIFY2(again.wallMs < 1500, qPrintable(QStringLiteral("%1 ms").arg(again.wallMs)));
        return;
    }
    case Then::GoodRead:
    case Then::VersionOnly:
        break;
    }
    const faults::ChildResult version = run(Cli::Version, {}, 5000);
    QCOMPARE(version.exitCode, 0);
    QCOMPARE(version.out.trimmed(), QByteArray("Ver 1"));
    if (then == Then::VersionOnly)
        return;
    const faults::ChildResult read = run(Cli::Read, out, 5000);
    QVERIFY2(read.exitCode == 0, read.err.constData());
    QFile file(out);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray now = file.readAll();
    QCOMPARE(now.size(), kChipSize);
    if (command == Cli::Write)
        checkWritten(now, image, chip, then == Then::SetPort);
    else
        QCOMPARE(now, chip);
}


// Without arguments the rows run in processes of their own side by side
// (they mostly wait on the line); with arguments, or as one of those
// processes, as any test.
int main(int argc, char** argv)
{
    const QByteArray shard = qgetenv("KARVELIN_FAULTS_SHARD");
    if (!shard.isEmpty()) {
        const QList<QByteArray> parts = shard.split('/');
        gShard = parts.value(0).toInt();
        gShards = std::max(1, parts.value(1).toInt());
    } else if (argc == 1) {
        const int jobs = std::clamp(qEnvironmentVariableIntValue("KARVELIN_FAULTS_JOBS"), 0, 32);
        return faults::RunShards(argv[0], jobs > 0 ? jobs : 6);
    }
    testsupport::PrepareEnvironment();
    QApplication app(argc, argv);
    testsupport::AfterApplication();
    TestFaultsMatrix test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_faults_matrix.moc"
