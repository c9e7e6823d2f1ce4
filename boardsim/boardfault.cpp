// SPDX-License-Identifier: GPL-3.0-or-later
#include "boardfault.h"

#include <QRegularExpression>
#include <QStringList>

namespace boardsim {

namespace {

// Describes the faults a simulated board can be told to make, and converts them from text. Two
// tables pair each request and fault kind with its spelling, and the name functions search them in
// either direction. A BoardFault comes from one of the factory functions or from ParseFault, which
// reads a fault name followed by comma-separated settings. Both ways must start from the same
// defaults for a kind, so a change to one belongs in the other as well.
struct KindName {
    RequestKind kind;
    const char* name;
};

// A kind without a row here has an empty name and cannot be chosen with "on=".
constexpr KindName kKindNames[] = {
    {RequestKind::Any, "any"},
    {RequestKind::Version, "version"},
    {RequestKind::Detect, "detect"},
    {RequestKind::Probe, "probe"},
    {RequestKind::BeginRead, "begin-read"},
    {RequestKind::Read, "read"},
    {RequestKind::Write, "write"},
    {RequestKind::Unknown, "unknown"},
    {RequestKind::BusSpeed, "bus-speed"},
    {RequestKind::LongRead, "long-read"},
    {RequestKind::LineSpeed, "line-speed"},
    {RequestKind::LineConfirm, "line-confirm"},
    {RequestKind::PageWrite, "page-write"},
    {RequestKind::Family, "family"},
};

struct FaultName {
    FaultKind kind;
    const char* name;
};

// ParseFault knows only the spellings listed here, so a new FaultKind needs a row before text can
// select it.
constexpr FaultName kFaultNames[] = {
    {FaultKind::NoAnswer, "no-answer"},
    {FaultKind::WrongFirstByte, "wrong-byte"},
    {FaultKind::ShortAnswer, "short"},
    {FaultKind::LongAnswer, "long"},
    {FaultKind::LateAnswer, "late"},
    {FaultKind::LateLastByte, "late-last"},
    {FaultKind::Garbage, "garbage"},
    {FaultKind::NoChip, "no-chip"},
    {FaultKind::Unplug, "unplug"},
    {FaultKind::Stall, "stall"},
};

// Callers may pass a null error when they do not want the reason.
bool fail(QString* error, const QString& why)
{
    if (error)
        *error = why;
    return false;
}

// Base 0 accepts decimal and 0x hex. Negative numbers, empty text and values too big for an int
// all give nothing.
std::optional<int> number(const QString& text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 0);
    if (!ok || value < 0)
        return std::nullopt;
    return value;
}

// A single character stands for itself; anything else is a number (0x41, 65).
std::optional<std::uint8_t> byteValue(const QString& text)
{
    // This also holds for digits: "5" is the character 0x35, and the number five has to be written
    // 0x05.
    if (text.size() == 1)
        return std::uint8_t(text.at(0).unicode() & 0xFF);
    const std::optional<int> value = number(text);
    if (!value || *value > 0xFF)
        return std::nullopt;
    return std::uint8_t(*value);
}

} // namespace

// The other factories start from this one and then replace the kind, so the request kind and nth
// are set in a single place.
BoardFault BoardFault::NoAnswer(RequestKind on, int nth)
{
    BoardFault fault;
    fault.what = FaultKind::NoAnswer;
    fault.on = on;
    fault.nth = nth;
    return fault;
}

BoardFault BoardFault::WrongFirstByte(RequestKind on, std::uint8_t value, int nth)
{
    BoardFault fault = NoAnswer(on, nth);
    fault.what = FaultKind::WrongFirstByte;
    fault.value = value;
    return fault;
}

BoardFault BoardFault::ShortAnswer(RequestKind on, int missing, int nth)
{
    BoardFault fault = NoAnswer(on, nth);
    fault.what = FaultKind::ShortAnswer;
    fault.count = missing;
    return fault;
}

BoardFault BoardFault::LongAnswer(RequestKind on, int extra, std::uint8_t value, int nth)
{
    BoardFault fault = NoAnswer(on, nth);
    fault.what = FaultKind::LongAnswer;
    fault.count = extra;
    fault.value = value;
    return fault;
}

BoardFault BoardFault::LateAnswer(RequestKind on, int delayMs, int nth)
{
    BoardFault fault = NoAnswer(on, nth);
    fault.what = FaultKind::LateAnswer;
    fault.delayMs = delayMs;
    return fault;
}

BoardFault BoardFault::LateLastByte(RequestKind on, int delayMs, int nth)
{
    BoardFault fault = LateAnswer(on, delayMs, nth);
    fault.what = FaultKind::LateLastByte;
    return fault;
}

BoardFault BoardFault::Garbage(RequestKind on, const QByteArray& bytes, int count, int nth)
{
    BoardFault fault = NoAnswer(on, nth);
    fault.what = FaultKind::Garbage;
    fault.bytes = bytes;
    fault.count = count;
    return fault;
}

BoardFault BoardFault::NoChip(int nth, std::uint8_t value)
{
    // Only probes can be answered this way, so the caller has no request kind to choose.
    BoardFault fault = NoAnswer(RequestKind::Probe, nth);
    fault.what = FaultKind::NoChip;
    fault.value = value;
    return fault;
}

BoardFault BoardFault::Unplug(int k, RequestKind on)
{
    BoardFault fault = NoAnswer(on, k);
    fault.what = FaultKind::Unplug;
    // Only a default: the caller can change delayMs in the fault it gets back.
    fault.delayMs = kUnplugGraceMs;
    return fault;
}

BoardFault BoardFault::Stall(int k, RequestKind on)
{
    BoardFault fault = NoAnswer(on, k);
    fault.what = FaultKind::Stall;
    return fault;
}

QString RequestKindName(RequestKind kind)
{
    for (const KindName& entry : kKindNames) {
        if (entry.kind == kind)
            return QLatin1String(entry.name);
    }
    return QString();
}

// Upper and lower case are treated alike, so "Read" and "read" both give RequestKind::Read. An
// empty name matches no row.
std::optional<RequestKind> RequestKindFromName(const QString& name)
{
    for (const KindName& entry : kKindNames) {
        if (name.compare(QLatin1String(entry.name), Qt::CaseInsensitive) == 0)
            return entry.kind;
    }
    return std::nullopt;
}

QString FaultKindName(FaultKind kind)
{
    for (const FaultName& entry : kFaultNames) {
        if (entry.kind == kind)
            return QLatin1String(entry.name);
    }
    return QString();
}

// Takes the fault's name first and then applies the settings from left to right, a later one
// replacing an earlier one of the same key. "late,on=read,delay=40" gives LateAnswer for Read with
// delayMs 40, and nth stays 0, so it applies to every read. A setting the fault does not use is
// stored all the same.
std::optional<BoardFault> ParseFault(const QString& text, QString* error)
{
    // Splitting gives at least one part even for empty text, so first() below has something to
    // return.
    const QStringList parts = text.split(QLatin1Char(','));
    BoardFault fault;
    bool known = false;
    for (const FaultName& entry : kFaultNames) {
        if (parts.first().trimmed().compare(QLatin1String(entry.name), Qt::CaseInsensitive) == 0) {
            fault.what = entry.kind;
            known = true;
        }
    }
    if (!known) {
        fail(error, QStringLiteral("unknown fault '%1'").arg(parts.first()));
        return std::nullopt;
    }
    // Defaults of the kind go in before the settings are read, so that an explicit value=, count=
    // or delay= replaces them. They match those of the NoChip, Garbage and Unplug factories.
    if (fault.what == FaultKind::NoChip) {
        fault.on = RequestKind::Probe;
        fault.value = REPLY_REFUSED;
    }
    if (fault.what == FaultKind::Garbage)
        fault.count = 4;
    if (fault.what == FaultKind::Unplug)
        fault.delayMs = kUnplugGraceMs;

    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QString part = parts.at(i).trimmed();
        // Only the first '=' separates, so "value==" sets the character '='. A comma or a space
        // cannot be given as a character, since it is split off or trimmed; 0x2C and 0x20 work.
        const qsizetype equals = part.indexOf(QLatin1Char('='));
        // Without an '=' the index is -1 and left() returns the whole part. A bare "on" thus has
        // an empty value and is refused, and so is the empty part after a trailing comma.
        const QString key = part.left(equals).trimmed();
        const QString value = equals < 0 ? QString() : part.mid(equals + 1).trimmed();
        bool ok = true;
        if (key == QLatin1String("on")) {
            const std::optional<RequestKind> kind = RequestKindFromName(value);
            ok = kind.has_value();
            if (ok)
                fault.on = *kind;
        } else if (key == QLatin1String("nth") || key == QLatin1String("delay")
                   || key == QLatin1String("count")) {
            const std::optional<int> n = number(value);
            ok = n.has_value();
            // Range errors return at once, so that their message names the limit instead of the
            // general one at the end of the loop. delay=60000 passes, delay=60001 does not.
            if (ok && key == QLatin1String("delay") && *n > kMaxFaultDelayMs) {
                fail(error, QStringLiteral("delay=%1 is out of range: at most %2 ms").arg(*n).arg(kMaxFaultDelayMs));
                return std::nullopt;
            }
            if (ok && key == QLatin1String("count") && *n > kMaxFaultCount) {
                fail(error, QStringLiteral("count=%1 is out of range: at most %2").arg(*n).arg(kMaxFaultCount));
                return std::nullopt;
            }
            if (ok) {
                if (key == QLatin1String("nth"))
                    fault.nth = *n;
                else if (key == QLatin1String("delay"))
                    fault.delayMs = *n;
                else
                    fault.count = *n;
            }
        } else if (key == QLatin1String("value")) {
            const std::optional<std::uint8_t> b = byteValue(value);
            ok = b.has_value();
            if (ok)
                fault.value = *b;
        } else if (key == QLatin1String("bytes")) {
            // Checked first because fromHex skips characters that are not hex digits instead of
            // failing. Whole pairs are required: "4B30" gives two bytes, "4B3" is refused.
            static const QRegularExpression hexBytes(QStringLiteral("^([0-9A-Fa-f]{2})+$"));
            ok = hexBytes.match(value).hasMatch();
            if (ok)
                fault.bytes = QByteArray::fromHex(value.toLatin1());
        } else {
            ok = false;
        }
        if (!ok) {
            fail(error, QStringLiteral("bad fault setting '%1'").arg(part));
            return std::nullopt;
        }
    }
    return fault;
}

} // namespace boardsim
