// SPDX-License-Identifier: GPL-3.0-or-later
#include "programmer.h"

#include "console.h"
#include "dryrun.h"
#include "imagefiles_cli.h"
#include "interrupt.h"
#include "requestlog.h"

#include "ihex/imagefiles.h"
#include "link/requests.h"
#include "link/seriallink.h"
#include "memory/memorytype.h"
#include "memory/transferui.h"
#include "memory/transfers.h"
#include "platform/clock.h"
#include "platform/portnames.h"
#include "platform/settings.h"
#include "resources/transfertexts.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include <sys/stat.h>

namespace cli {

namespace {

static_assert(ihex::kImageSize == kMemoryBufferSize);

// Differences named one by one; the rest are counted.
constexpr int kListedDifferences = 10;

const QString kNotReady = QStringLiteral("Programmer not ready!");
const QString kStandardStream = QStringLiteral("-");

using Image = std::vector<std::uint8_t>;

ihex::Image imageSpan(Image& image)
{
    return ihex::Image(image.data(), ihex::kImageSize);
}

// A transfer as the console shows it: a bar that follows every request. How
// the transfer ended comes back from it; the command knows whether that is a
// result or an error.
class ConsoleTransferUi final : public TransferUi
{
public:
    ConsoleTransferUi(Console& console, const QString& label, int total)
        : m_console(console)
    {
        m_console.BeginProgress(label, total);
    }
    ~ConsoleTransferUi() override { m_console.EndProgress(); }

    void Ended(const memory::TransferResult& /*result*/) override {}
    // The bar moves with every request rather than in the window's 32 steps.
    void OpenProgress() override {}
    void StepProgress() override {}
    void CloseProgress() override {}
    void Moved(int position) override { m_console.Progress(position); }
    bool StopRequested() override { return InterruptRequested(); }

private:
    Console& m_console;
};

// What an SPI part's block protection refuses, as detect tells it.
QString protectionNote(int bits)
{
    static constexpr const char* kBlocks[] = {"", "its upper quarter", "its upper half", "all of it"};
    return QStringLiteral("the memory's block protection (status register BP1 BP0 = %1) refuses writes to %2")
        .arg(bits)
        .arg(QLatin1String(kBlocks[bits & 3]));
}

// The family of a type, as the types table and detect name it.
QString familyOf(int type)
{
    switch (type) {
    case TYPE_NONE:
        return QStringLiteral("-");
    case TYPE_SPI:
        return QStringLiteral("SPI");
    case TYPE_MICROWIRE:
        return QStringLiteral("Microwire");
    default:
        return QStringLiteral("I2C");
    }
}

QString describeType(const WorkingState& state, int nameIndex)
{
    // The 24Cxx keep their words; a part of the other families says which.
    const QString family = memory::IsFamilyType(state.m_nMemType) ? familyOf(state.m_nMemType) + QStringLiteral(", ") : QString();
    return QStringLiteral("%1: %2type %3, address bits %4, mask %5, %6 bytes")
        .arg(QLatin1String(MemTypeNames[std::size_t(nameIndex)]), family)
        .arg(state.m_nMemType)
        .arg(state.m_nAddrBits)
        .arg(state.m_nMask)
        .arg(state.m_nMemSize);
}

// Whether two names reach the same file: the same node when both exist,
// else the same place once links and dots are resolved.
bool sameFile(const QString& a, const QString& b)
{
    struct stat first {};
    struct stat second {};
    if (::stat(QFile::encodeName(a).constData(), &first) == 0 && ::stat(QFile::encodeName(b).constData(), &second) == 0)
        return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    const auto place = [](const QString& path) {
        const QFileInfo info(path);
        const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
        return (folder.isEmpty() ? info.absolutePath() : folder) + QLatin1Char('/') + info.fileName();
    };
    return place(a) == place(b);
}

void printResult(const QString& line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

QString typesTable()
{
    QString table = QStringLiteral("%1 %2 %3 %4 %5 %6 %7\n")
                        .arg(QStringLiteral("Name"), -9)
                        .arg(QStringLiteral("Family"), -9)
                        .arg(QStringLiteral("Type"), 4)
                        .arg(QStringLiteral("Bits"), 4)
                        .arg(QStringLiteral("Mask"), 4)
                        .arg(QStringLiteral("Page"), 4)
                        .arg(QStringLiteral("Size"), 7);
    for (int i = 0; i < kMemTypeCount; ++i) {
        const StandardType& row = kStandardTypes[std::size_t(i)];
        // "None" keeps whatever size was there before: it has none of its own.
        const QString size = row.type == TYPE_NONE
                                 ? QStringLiteral("-")
                                 : QString::number(memory::DeriveMemoryType(row.type, row.addrBits, row.mask, 0).size);
        table += QStringLiteral("%1 %2 %3 %4 %5 %6 %7\n")
                     .arg(QLatin1String(MemTypeNames[std::size_t(i)]), -9)
                     .arg(familyOf(row.type), -9)
                     .arg(row.type, 4)
                     .arg(row.addrBits, 4)
                     .arg(row.mask, 4)
                     .arg(row.page, 4)
                     .arg(size, 7);
    }
    return table;
}

QJsonArray typesJson()
{
    QJsonArray types;
    for (int i = 0; i < kMemTypeCount; ++i) {
        const StandardType& row = kStandardTypes[std::size_t(i)];
        QJsonObject type{{QStringLiteral("name"), QLatin1String(MemTypeNames[std::size_t(i)])},
                         {QStringLiteral("family"), familyOf(row.type)},
                         {QStringLiteral("type"), row.type},
                         {QStringLiteral("addressBits"), row.addrBits},
                         {QStringLiteral("mask"), row.mask},
                         {QStringLiteral("page"), row.page}};
        // "None" has no size of its own.
        type.insert(QStringLiteral("size"), row.type == TYPE_NONE ? QJsonValue()
                                                                  : QJsonValue(memory::DeriveMemoryType(row.type, row.addrBits, row.mask, 0).size));
        types.append(type);
    }
    return types;
}

class Job
{
public:
    Job(const CommandLine& commandLine, Console& console)
        : m_cmd(commandLine)
        , m_console(console)
    {
    }

    int Run();

private:
    int RunCommand();
    // A result line on standard output, unless --json says it all.
    void Result(const QString& line);
    void Record(const memory::TransferResult& result);
    void PrintJson(int code);
    int RunOnBoard();
    int OpenLink();
    int ChooseMemory();
    // The board's version digit, asked for until it answers or its boot time
    // is up; 0 without one.
    char AwaitBoard();
    int Version(char version);
    int Detect();
    // The type's description, or nothing when the board named none.
    std::optional<QString> DetectType();
    int Read();
    int Write();
    // The whole part erased by its own request, then verified as a write is.
    int Erase();
    // FILE's image as OUT, without a board: its bytes from the start to the
    // end of the last one it holds (what it does not hold as FF).
    int Convert();

    QString FileName() const;
    // The file against the chosen memory: refused when it holds more than
    // the memory (unless --truncate), and the stretches it holds, which the
    // write and the verify keep to (unless --pad fills the rest).
    int FitFile(int size);
    int CompareWithChip();
    // Exit code of a transfer that did not finish, its messages shown as
    // errors.
    int Unfinished(const memory::TransferResult& result, const QString& interruptedNote);
    int Interrupted(int position, const QString& note);

    const CommandLine& m_cmd;
    Console& m_console;
    WorkingState m_state;
    // Bytes no file covers count as those of an erased memory.
    Image m_image = Image(std::size_t(kMemoryBufferSize), 0xFF);
    ihex::LoadResult m_loaded;
    int m_nRawLength = -1; // a raw file's length, -1 for HEX
    // The stretches of the memory the file holds; none: all of it.
    std::vector<memory::ByteRange> m_ranges;
    ImageSaver m_output;
    // --json: what the command found and did, besides its exit code and
    // messages.
    QJsonObject m_json;
    QJsonArray m_transfers;
    int m_nDryRunBytes = 0;
};

int Job::Run()
{
    const int code = RunCommand();
    if (m_cmd.json)
        PrintJson(code);
    return code;
}

int Job::RunCommand()
{
    if (m_cmd.command == Command::Types) {
        if (m_cmd.json) {
            m_json.insert(QStringLiteral("types"), typesJson());
            return kExitDone;
        }
        std::fputs(qPrintable(typesTable()), stdout);
        std::fflush(stdout);
        return kExitDone;
    }
    if (m_cmd.command == Command::Convert)
        return Convert();
    // Files first: a bad file is found before the board is touched.
    int code = kExitDone;
    if (m_cmd.command == Command::Verify || m_cmd.command == Command::Write) {
        // With --truncate what lies beyond the memory is left out once its
        // size is known, rather than refused.
        const int limit = m_cmd.truncate ? ihex::kImageSize : FileLimit(m_cmd.memory);
        code = LoadImageFile(m_cmd.file, limit, imageSpan(m_image), m_console, m_loaded, m_cmd.format);
        m_nRawLength = RawFileLength(m_loaded);
        // Nothing to write would still rewrite the whole chip with FF.
        if (code == kExitDone && m_loaded.covered.empty()) {
            m_console.Error(QStringLiteral("%1 holds no data; nothing was sent").arg(FileName()));
            return kExitFile;
        }
        // A memory named on the command line is known before the board.
        if (code == kExitDone && m_cmd.memory.how != TypeChoice::Detect)
            code = FitFile(FileLimit(m_cmd.memory));
    } else if (m_cmd.command == Command::Read) {
        code = m_output.Check(m_cmd.file, m_console, m_cmd.format);
    }
    if (code != kExitDone)
        return code;

    // A dry run's board answers on no line, its pauses pass at once.
    std::optional<DryRunBoard> dryRun;
    if (m_cmd.dryRun)
        dryRun.emplace();
    RequestLog log;
    if (m_cmd.verbosity > 0)
        log.EchoTo(m_console, m_cmd.verbosity >= 2 ? RequestLog::Echo::Bytes : RequestLog::Echo::Requests);
    if (!m_cmd.logFile.isEmpty()) {
        // The log would replace the very image being read or written.
        if (m_cmd.file != kStandardStream && !m_cmd.file.isEmpty() && sameFile(m_cmd.logFile, m_cmd.file)) {
            m_console.Error(QStringLiteral("--log '%1' names the file %2; give the log a name of its own")
                                .arg(m_cmd.logFile, m_cmd.command == Command::Read ? QStringLiteral("to write")
                                                                                   : QStringLiteral("to read")));
            return kExitUsage;
        }
        if (!log.Open(m_cmd.logFile)) {
            m_console.Error(QStringLiteral("cannot write log '%1': %2").arg(m_cmd.logFile, log.Error()));
            return kExitFile;
        }
    }
    if (m_cmd.verbosity > 0 || !m_cmd.logFile.isEmpty())
        log.Attach(theLink);
    code = RunOnBoard();
    if (dryRun && code == kExitDone)
        m_console.Note(QStringLiteral("Dry run: %1 write requests at the fixed pauses would carry %2 bytes; "
                                      "nothing was sent.")
                           .arg(dryRun->Writes())
                           .arg(m_nDryRunBytes));
    theLink.Open(0);
    if (!log.Error().isEmpty()) {
        m_console.Error(QStringLiteral("cannot write log '%1': %2").arg(m_cmd.logFile, log.Error()));
        if (code == kExitDone)
            code = kExitFile;
    }
    return code;
}

int Job::RunOnBoard()
{
    if (const int code = OpenLink(); code != kExitDone)
        return code;
    // As the window does when it opens the port; the answer also names what
    // the board offers for faster transfers. A dry run has nothing to ask.
    const char version = m_cmd.dryRun ? char(0) : AwaitBoard();
    if (m_cmd.command == Command::Version)
        return Version(version);
    if (m_cmd.command == Command::Detect)
        return Detect();

    if (const int code = ChooseMemory(); code != kExitDone)
        return code;
    if (InterruptRequested())
        return Interrupted(0, QString());
    switch (m_cmd.command) {
    case Command::Read:
        return Read();
    case Command::Verify:
    case Command::Write:
        if (m_cmd.memory.how == TypeChoice::Detect) {
            if (const int code = FitFile(m_state.m_nMemSize); code != kExitDone)
                return code;
        }
        return m_cmd.command == Command::Verify ? CompareWithChip() : Write();
    case Command::Erase:
        std::fill(m_image.begin(), m_image.end(), m_cmd.eraseValue);
        // A 93Cxx part erases itself to FF in one request; the others, and
        // other values, are written.
        if (m_state.m_nMemType == TYPE_MICROWIRE && m_cmd.eraseValue == 0xFF && !m_cmd.dryRun)
            return Erase();
        return Write();
    default:
        return kExitUsage;
    }
}

int Job::OpenLink()
{
    theLink.AllowExtensions(!m_cmd.fixedPauses
                            && platform::GetProfileInt(QStringLiteral("Rovanter"), QStringLiteral("FastTransfers"), 1)
                                   != 0);
    theLink.SetBusSpeed(m_cmd.busKHz != 0
                            ? m_cmd.busKHz
                            : platform::GetProfileInt(QStringLiteral("Rovanter"), QStringLiteral("BusSpeed"), 0));
    QString where;
    if (m_cmd.dryRun) {
        theLink.AllowExtensions(false);
        theLink.OpenDevice(DryRunBoard::DeviceName());
    } else if (!m_cmd.portDevice.isEmpty()) {
        where = m_cmd.portDevice;
        theLink.OpenDevice(m_cmd.portDevice);
    } else {
        // The window's port unless one is given.
        const int number = m_cmd.portNumber != 0
                               ? m_cmd.portNumber
                               : platform::GetProfileInt(QStringLiteral("Rovanter"), QStringLiteral("Port"), 1, 0);
        m_state.m_nPort = number;
        where = platform::PortName(number);
        if (where.isEmpty()) {
            m_console.Error(QStringLiteral("the window's port (%1) is none of COM1..COM9; give -P").arg(number));
            m_console.Error(kNotReady);
            return kExitBoard;
        }
        theLink.Open(number);
        if (!theLink.DeviceName().isEmpty())
            where += QStringLiteral(" (%1)").arg(theLink.DeviceName());
    }
    m_state.m_bLinkReady = theLink.GetState() == LINK_READY ? 1 : 0;
    if (m_state.m_bLinkReady)
        return kExitDone;
    // The serial channel has printed its own warnings about refused settings.
    // A port without a device names itself in the reason.
    if (!theLink.FailureReason().isEmpty())
        m_console.Error(theLink.DeviceName().isEmpty() ? theLink.FailureReason()
                                                        : QStringLiteral("%1: %2").arg(where, theLink.FailureReason()));
    m_console.Error(kNotReady);
    return kExitBoard;
}

int Job::ChooseMemory()
{
    const MemoryChoice& memory = m_cmd.memory;
    if (memory.how == TypeChoice::Detect) {
        const std::optional<QString> detected = DetectType();
        if (!detected)
            return kExitBoard;
        m_console.Note(QStringLiteral("Detected ") + *detected);
        return kExitDone;
    }
    m_state.m_nMemType = memory.numbers.type;
    m_state.m_nAddrBits = memory.numbers.addrBits;
    m_state.m_nMask = memory.numbers.mask;
    memory::ApplyMemoryType(m_state);
    // As with the window's Type: the page given wins over the derived one.
    m_state.m_nPage = memory.numbers.page;
    // A smaller type on a larger part writes its addresses over the wrong
    // bytes, a larger one reads shifted data: with a board whose detect is
    // definite, a type given by hand must be the part in the socket.
    if (m_cmd.command == Command::Verify || m_cmd.force)
        return kExitDone;
    if (const std::optional<memory::DetectedType> found = memory::OtherTypeInSocket(m_state, theLink)) {
        m_console.Error(QStringLiteral("the board detects a %1 in the socket, not the given %2; "
                                       "--force goes ahead all the same")
                            .arg(memory::TypeName(found->type, found->addrBits, found->mask, found->size),
                                 memory::TypeName(m_state.m_nMemType, m_state.m_nAddrBits, m_state.m_nMask, m_state.m_nMemSize)));
        return kExitBoard;
    }
    return kExitDone;
}

char Job::AwaitBoard()
{
    return board::RequestVersionWithin(theLink, BOARD_BOOT_WAIT_MS, [] { return InterruptRequested(); });
}

int Job::Version(char version)
{
    if (version == 0) {
        m_json.insert(QStringLiteral("version"), QJsonValue());
        Result(QStringLiteral("Void"));
        return kExitBoard;
    }
    if (version > '1')
        m_console.Error(QStringLiteral("Warning! Higher SW version in Arduino!"));
    m_json.insert(QStringLiteral("version"), QString(QLatin1Char(version)));
    m_json.insert(QStringLiteral("tag"), QString::fromLatin1(theLink.BoardTag()));
    Result(QString::asprintf("Ver %c", version));
    return kExitDone;
}

int Job::Detect()
{
    const std::optional<QString> detected = DetectType();
    if (!detected)
        return kExitBoard;
    Result(*detected);
    return kExitDone;
}

// Detect as the window does it; a board that names no type has no memory
// to offer.
std::optional<QString> Job::DetectType()
{
    const memory::DetectReport found = memory::DetectMemory(m_state, theLink);
    const int nameIndex = memory::ApplyMemoryType(m_state);
    if (found.blockProtect > 0)
        m_console.Note(protectionNote(found.blockProtect));
    if (m_state.m_nMemType == TYPE_NONE) {
        // "No memory!" is for no answer; a blank chip answers all the same.
        if (found.blank) {
            const QString what = found.family == TYPE_SPI         ? QStringLiteral("An SPI memory (25xx)")
                                 : found.family == TYPE_MICROWIRE ? QStringLiteral("A Microwire memory (93Cxx)")
                                                                  : QStringLiteral("A memory");
            m_console.Error(what + QStringLiteral(" answers, but its contents (all bytes alike) do not tell its "
                                                  "size: give its type with -t."));
        } else {
            m_console.Error(QStringLiteral("No memory!"));
        }
        return std::nullopt;
    }
    return describeType(m_state, nameIndex);
}

int Job::Read()
{
    const QString note = QStringLiteral("nothing saved");
    ConsoleTransferUi ui(m_console, QStringLiteral("read"), m_state.m_nMemSize);
    const memory::TransferResult result = memory::OnReadMemory(m_state, m_image.data(), theLink, ui);
    Record(result);
    if (!result.Finished())
        return Unfinished(result, note);
    // Stopped once the last request was done: the user still asked for it.
    if (InterruptRequested())
        return Interrupted(result.position, note);
    m_console.Note(TransferText(result));
    return m_output.Save(ihex::ConstImage(m_image.data(), ihex::kImageSize), m_state.m_nMemSize, m_console);
}

int Job::Write()
{
    {
        ConsoleTransferUi ui(m_console, QStringLiteral("write"), m_state.m_nMemSize);
        const memory::TransferResult result =
            m_ranges.empty() ? memory::OnWriteMemory(m_state, m_image.data(), theLink, ui)
                             : memory::WriteMemoryRanges(m_state, m_image.data(), m_ranges, theLink, ui);
        Record(result);
        if (!result.Finished())
            return Unfinished(result, QStringLiteral("the memory is only partly written"));
        // Nothing was written, so there is nothing to verify.
        if (m_cmd.dryRun) {
            m_nDryRunBytes = result.position;
            return kExitDone;
        }
        m_console.Note(TransferText(result));
        m_console.Note(
            QStringLiteral("pages: %1 written, %2 skipped").arg(result.pagesWritten).arg(result.pagesSkipped));
    }
    if (!m_cmd.verifyAfterWrite) {
        m_console.Note(QStringLiteral("Not verified (--no-verify)."));
        return kExitDone;
    }
    if (InterruptRequested()) {
        m_console.Error(QStringLiteral("Interrupted after the write; not verified."));
        return kExitInterrupted;
    }
    return CompareWithChip();
}

int Job::Erase()
{
    {
        ConsoleTransferUi ui(m_console, QStringLiteral("erase"), m_state.m_nMemSize);
        const memory::TransferResult result = memory::EraseMemory(m_state, theLink, ui);
        Record(result);
        if (!result.Finished())
            return Unfinished(result, QStringLiteral("the memory may be partly erased"));
        m_console.Note(TransferText(result));
    }
    if (!m_cmd.verifyAfterWrite) {
        m_console.Note(QStringLiteral("Not verified (--no-verify)."));
        return kExitDone;
    }
    if (InterruptRequested()) {
        m_console.Error(QStringLiteral("Interrupted after the erase; not verified."));
        return kExitInterrupted;
    }
    return CompareWithChip();
}

// A verify that reads on past the first difference: the requests are those
// of a verify that passes, and a failing one counts every difference.
int Job::CompareWithChip()
{
    memory::TransferResult result;
    {
        ConsoleTransferUi ui(m_console, QStringLiteral("verify"), m_state.m_nMemSize);
        result = memory::VerifyAll(m_state, m_image.data(), m_ranges, kListedDifferences, theLink, ui);
        Record(result);
        const QString note = QStringLiteral("not verified");
        if (result.status != memory::TransferStatus::Done && result.status != memory::TransferStatus::Difference)
            return Unfinished(result, note);
        if (InterruptRequested())
            return Interrupted(result.position, note);
    }
    if (result.Finished()) {
        m_console.Note(TransferText(result));
        return kExitDone;
    }
    m_console.Error(TransferText(result));
    m_console.Error(result.differences == 1 ? QStringLiteral("1 byte differs")
                                            : QStringLiteral("%1 bytes differ").arg(result.differences));
    for (const memory::ByteDifference& difference : result.listed)
        m_console.Error(QString::asprintf("%04X: expected %02X, found %02X", unsigned(difference.address),
                                          unsigned(difference.expected), unsigned(difference.found)));
    if (const int rest = result.differences - int(result.listed.size()); rest > 0)
        m_console.Error(QStringLiteral("and %1 more").arg(rest));
    return kExitDifferences;
}

int Job::Unfinished(const memory::TransferResult& result, const QString& interruptedNote)
{
    if (result.status == memory::TransferStatus::Interrupted)
        return Interrupted(result.position, interruptedNote);
    m_console.Error(TransferText(result));
    return kExitBoard;
}

int Job::Interrupted(int position, const QString& note)
{
    QString text = QStringLiteral("Interrupted at byte %1 of %2").arg(position).arg(m_state.m_nMemSize);
    if (!note.isEmpty())
        text += QStringLiteral("; ") + note;
    m_console.Error(text + QLatin1Char('.'));
    return kExitInterrupted;
}

void Job::Result(const QString& line)
{
    if (!m_cmd.json)
        printResult(line);
}

void Job::Record(const memory::TransferResult& result)
{
    // The board keeps to the slower bus for the rest of the command.
    if (result.busFellBackFromKHz > 0)
        m_console.Note(QStringLiteral("the bus at %1 kHz read the memory short or wrong; the rest runs at %2 kHz")
                           .arg(result.busFellBackFromKHz)
                           .arg(result.busKHz));
    static constexpr const char* kKinds[] = {"read", "verify", "write"};
    static constexpr const char* kStatuses[] = {"done",       "no memory selected", "not ready",
                                                "no memory",  "no begin echo",      "difference",
                                                "short read", "write failed",       "write protected",
                                                "family not offered", "interrupted"};
    static_assert(std::size(kStatuses) == std::size_t(memory::kTransferStatusCount));
    QJsonObject transfer{{QStringLiteral("kind"), QLatin1String(kKinds[int(result.kind)])},
                         {QStringLiteral("status"), QLatin1String(kStatuses[int(result.status)])},
                         {QStringLiteral("bytes"), result.position},
                         {QStringLiteral("busKHz"), result.busKHz}};
    if (result.kind == memory::TransferKind::Write) {
        transfer.insert(QStringLiteral("pagesWritten"), result.pagesWritten);
        transfer.insert(QStringLiteral("pagesSkipped"), result.pagesSkipped);
    }
    if (result.busFellBackFromKHz > 0)
        transfer.insert(QStringLiteral("busFellBackFromKHz"), result.busFellBackFromKHz);
    if (result.differences > 0) {
        QJsonArray listed;
        for (const memory::ByteDifference& difference : result.listed.empty()
                                                            ? std::vector<memory::ByteDifference>{result.first}
                                                            : result.listed)
            listed.append(QJsonObject{{QStringLiteral("address"), difference.address},
                                      {QStringLiteral("expected"), int(difference.expected)},
                                      {QStringLiteral("found"), int(difference.found)}});
        transfer.insert(QStringLiteral("differences"), result.differences);
        transfer.insert(QStringLiteral("first"), listed);
    }
    m_transfers.append(transfer);
}

void Job::PrintJson(int code)
{
    static constexpr const char* kCommands[] = {"version", "detect", "read", "verify",
                                                "write",   "erase",  "types", "convert"};
    QJsonObject out = m_json;
    out.insert(QStringLiteral("command"), QLatin1String(kCommands[int(m_cmd.command)]));
    out.insert(QStringLiteral("exit"), code);
    out.insert(QStringLiteral("ok"), code == kExitDone);
    if (!m_cmd.file.isEmpty())
        out.insert(QStringLiteral("file"), m_cmd.file);
    if (m_state.m_nMemType != TYPE_NONE) {
        const int nameIndex = memory::DeriveMemoryType(m_state.m_nMemType, m_state.m_nAddrBits, m_state.m_nMask,
                                                       m_state.m_nMemSize)
                                  .nameIndex;
        out.insert(QStringLiteral("memory"),
                   QJsonObject{{QStringLiteral("name"), memory::TypeName(m_state.m_nMemType, m_state.m_nAddrBits,
                                                                         m_state.m_nMask, m_state.m_nMemSize)},
                               {QStringLiteral("standard"), nameIndex > 0},
                               {QStringLiteral("type"), m_state.m_nMemType},
                               {QStringLiteral("addressBits"), m_state.m_nAddrBits},
                               {QStringLiteral("mask"), m_state.m_nMask},
                               {QStringLiteral("page"), m_state.m_nPage},
                               {QStringLiteral("size"), m_state.m_nMemSize}});
    }
    if (!m_ranges.empty()) {
        QJsonArray ranges;
        for (const memory::ByteRange& range : m_ranges)
            ranges.append(QJsonArray{range.begin, range.end});
        out.insert(QStringLiteral("ranges"), ranges);
    }
    if (!m_transfers.isEmpty())
        out.insert(QStringLiteral("transfers"), m_transfers);
    out.insert(QStringLiteral("messages"), QJsonArray::fromStringList(m_console.Said()));
    std::fputs(QJsonDocument(out).toJson(QJsonDocument::Compact).constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

int Job::Convert()
{
    if (const int code = LoadImageFile(m_cmd.file, ihex::kImageSize, imageSpan(m_image), m_console, m_loaded);
        code != kExitDone)
        return code;
    if (m_loaded.covered.empty()) {
        m_console.Error(QStringLiteral("%1 holds no data").arg(FileName()));
        return kExitFile;
    }
    if (const int code = m_output.Check(m_cmd.output, m_console, m_cmd.format); code != kExitDone)
        return code;
    return m_output.Save(ihex::ConstImage(m_image.data(), ihex::kImageSize), m_loaded.covered.back().end, m_console);
}

QString Job::FileName() const
{
    return m_cmd.file == kStandardStream ? QStringLiteral("standard input") : m_cmd.file;
}

// Stretches as a user reads them: 0x0000-0x00FF, 0x0200-0x020F.
QString describeRanges(const std::vector<memory::ByteRange>& ranges)
{
    constexpr std::size_t kNamed = 4;
    QStringList named;
    for (std::size_t i = 0; i < ranges.size() && i < kNamed; ++i)
        named << QString::asprintf("0x%04X-0x%04X", unsigned(ranges[i].begin), unsigned(ranges[i].end - 1));
    QString text = named.join(QStringLiteral(", "));
    if (ranges.size() > kNamed)
        text += QStringLiteral(" and %1 more stretches").arg(ranges.size() - kNamed);
    return text;
}

int Job::FitFile(int size)
{
    const QString name = FileName();
    // What the file holds beyond the memory.
    const qint64 held = m_nRawLength >= 0 ? qMax<qint64>(m_loaded.nFileBytes, m_nRawLength)
                                          : (m_loaded.covered.empty() ? 0 : m_loaded.covered.back().end);
    if (held > size || m_loaded.bBeyondLimit) {
        const QString what = m_nRawLength >= 0
                                 ? QStringLiteral("%1 holds %2 bytes, the memory %3").arg(name).arg(held).arg(size)
                                 : QStringLiteral("%1 has data beyond the memory's %2 bytes").arg(name).arg(size);
        if (!m_cmd.truncate) {
            m_console.Error(what + QStringLiteral("; --truncate uses the first %1 only").arg(size));
            return kExitFile;
        }
        m_console.Note(what + QStringLiteral(": only the first %1 are used").arg(size));
    }

    std::vector<memory::ByteRange> ranges;
    int covered = 0;
    for (const ihex::ImageRange& range : m_loaded.covered) {
        const memory::ByteRange clipped{range.begin, std::min(range.end, size)};
        if (clipped.begin >= clipped.end)
            continue;
        ranges.push_back(clipped);
        covered += clipped.end - clipped.begin;
    }
    if (ranges.empty()) {
        m_console.Error(QStringLiteral("%1 holds no data for the memory's %2 bytes; nothing was sent").arg(name).arg(size));
        return kExitFile;
    }
    if (covered == size)
        return kExitDone;
    if (m_cmd.command == Command::Write && m_cmd.padValue) {
        // The bytes the file does not hold take the value given; the whole
        // memory is written.
        std::vector<std::uint8_t> padded(std::size_t(size), *m_cmd.padValue);
        for (const memory::ByteRange& range : ranges)
            std::copy(m_image.begin() + range.begin, m_image.begin() + range.end, padded.begin() + range.begin);
        std::copy(padded.begin(), padded.end(), m_image.begin());
        m_console.Note(QStringLiteral("%1 holds %2 of the memory's %3 bytes: the rest is written as 0x%4")
                           .arg(name)
                           .arg(covered)
                           .arg(size)
                           .arg(*m_cmd.padValue, 2, 16, QLatin1Char('0')));
        return kExitDone;
    }
    m_ranges = ranges;
    m_console.Note(QStringLiteral("%1 holds %2 of the memory's %3 bytes: %4 %5 only; the rest of the memory is left as "
                                  "it is")
                       .arg(name)
                       .arg(covered)
                       .arg(size)
                       .arg(m_cmd.command == Command::Write ? QStringLiteral("writing and verifying")
                                                            : QStringLiteral("verifying"),
                            describeRanges(ranges)));
    return kExitDone;
}

} // namespace

int RunCommandLine(const CommandLine& commandLine, Console& console)
{
    Job job(commandLine, console);
    return job.Run();
}

} // namespace cli
