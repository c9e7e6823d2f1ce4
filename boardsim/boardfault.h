// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "hardware/protocol.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace boardsim {

// The requests the board tells apart, by their command byte.
enum class RequestKind {
    Any,       // matches every request (for faults only)
    Version,   // V
    Detect,    // T
    Probe,     // P, address byte
    BeginRead, // z or Z
    Read,      // R, address or device byte, count
    Write,     // W, count, the bytes it counts
    Unknown,   // any other byte, taken as a request of its own
    // Only on a board whose tag names them:
    BusSpeed,    // F, speed digit
    LongRead,    // L, address or device byte, count high, count low
    LineSpeed,   // S, rate digit
    LineConfirm, // the byte after the switch to a faster line, U
    PageWrite,   // X, flags, device, address, count, the bytes it counts, CRC
    Family,      // Q, family, op, flags, address, length, count, the data, CRC (tag I or O)
};
inline constexpr int kRequestKindCount = 14;

QString RequestKindName(RequestKind kind);
std::optional<RequestKind> RequestKindFromName(const QString& name);

// What goes wrong with an answer.
enum class FaultKind {
    NoAnswer,       // the request is carried out, its answer never comes
    WrongFirstByte, // the first byte of the answer is `value`
    ShortAnswer,    // the last `count` bytes of the answer are missing
    LongAnswer,     // `count` bytes of `value` follow the answer
    LateAnswer,     // the answer comes `delayMs` later than it would
    LateLastByte,   // the last byte of the answer comes `delayMs` after the rest
    Garbage,        // `count` noise bytes (or `bytes`) instead of the answer
    NoChip,         // a probe is answered with `value` instead of Y
    Unplug,         // the line goes dead after this request's answer; on a
                    // pseudo-terminal it closes `delayMs` later
    Stall,          // the board stops reading after this request's answer:
                    // its line fills up and takes no more bytes
};

// How long a pseudo-terminal stays up after an unplug fault, by default, so
// the last answer can still be read.
inline constexpr int kUnplugGraceMs = 100;
// The largest count a fault takes: more than any read asks for or the
// program's receive buffer holds.
inline constexpr int kMaxFaultCount = 1000;
// The longest delay a fault takes.
inline constexpr int kMaxFaultDelayMs = 60000;

QString FaultKindName(FaultKind kind);

// One fault, for the requests of one kind (or all of them) and, when `nth`
// is set, only for the nth such request after the fault was added.
struct BoardFault {
    FaultKind what = FaultKind::NoAnswer;
    RequestKind on = RequestKind::Any;
    int nth = 0;                 // 1-based; 0: every matching request
    int delayMs = 0;             // LateAnswer, LateLastByte, Unplug
    int count = 1;               // ShortAnswer, LongAnswer, Garbage
    std::uint8_t value = '?';    // WrongFirstByte, LongAnswer, NoChip
    QByteArray bytes;            // Garbage: these bytes instead of noise

    static BoardFault NoAnswer(RequestKind on = RequestKind::Any, int nth = 0);
    static BoardFault WrongFirstByte(RequestKind on, std::uint8_t value, int nth = 0);
    static BoardFault ShortAnswer(RequestKind on, int missing = 1, int nth = 0);
    static BoardFault LongAnswer(RequestKind on, int extra = 1, std::uint8_t value = 0xEE, int nth = 0);
    static BoardFault LateAnswer(RequestKind on, int delayMs, int nth = 0);
    static BoardFault LateLastByte(RequestKind on, int delayMs, int nth = 0);
    // Empty bytes: count bytes of noise.
    static BoardFault Garbage(RequestKind on, const QByteArray& bytes, int count = 4, int nth = 0);
    // Probes answered with value instead of Y.
    static BoardFault NoChip(int nth = 0, std::uint8_t value = REPLY_REFUSED);
    // The line goes dead after the kth request of that kind.
    static BoardFault Unplug(int k, RequestKind on = RequestKind::Any);
    // The board stops reading after the kth request of that kind.
    static BoardFault Stall(int k, RequestKind on = RequestKind::Any);
};

// Parses "WHAT[,on=KIND][,nth=K][,delay=MS][,count=N][,value=B][,bytes=HEX]",
// for example "late,on=read,delay=40" or "no-answer,on=write,nth=3". B is a
// character or 0x.. hex; KIND is one of version, detect, probe, begin-read,
// read, write, unknown, bus-speed, long-read, line-speed, line-confirm,
// page-write, family, any; N is at most kMaxFaultCount, MS at most
// kMaxFaultDelayMs. On failure returns nothing and says why.
std::optional<BoardFault> ParseFault(const QString& text, QString* error = nullptr);

} // namespace boardsim
