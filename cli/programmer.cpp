// SPDX-License-Identifier: GPL-3.0-or-later
#include "programmer.h"

#include "console.h"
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

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace cli {

namespace {

static_assert(ihex::kImageSize == kMemoryBufferSize);

// Differences named one by one; the rest are counted.
constexpr int kListedDifferences = 10;
// How long a board that has just been reset may take to answer, and the
// pause between two version requests meanwhile.
constexpr int kBootWaitMs = 2500;
constexpr int kBootRetryMs = 80;

const QString kNotReady = QStringLiteral("Programmer not ready!");
const QString kStandardStream = QStringLiteral("-");

using Image = std::vector<std::uint8_t>;

ihex::Image imageSpan(Image& image)
{
    return ihex::Image(image.data(), ihex::kImageSize);
}

// A transfer as the console shows it: a bar that follows every request, and
// the transfer's messages held until it is over, when the command knows
// whether they are results or errors.
class ConsoleTransferUi final : public TransferUi
{
public:
    ConsoleTransferUi(Console& console, const QString& label, int total)
        : m_console(console)
    {
        m_console.BeginProgress(label, total);
    }
    ~ConsoleTransferUi() override { m_console.EndProgress(); }

    void Message(const QString& text) override { m_messages << text; }
    // The bar moves with every request rather than in the window's 32 steps.
    void OpenProgress() override {}
    void StepProgress() override {}
    void CloseProgress() override {}
    void Moved(int position) override
    {
        m_nPosition = position;
        m_console.Progress(position);
    }
    bool StopRequested() override { return InterruptRequested(); }

    int Position() const { return m_nPosition; }
    const QStringList& Messages() const { return m_messages; }

private:
    Console& m_console;
    QStringList m_messages;
    int m_nPosition = 0;
};

QString describeType(const WorkingState& state, int nameIndex)
{
    return QStringLiteral("%1: type %2, address bits %3, mask %4, %5 bytes")
        .arg(QLatin1String(MemTypeNames[std::size_t(nameIndex)]))
        .arg(state.m_nMemType)
        .arg(state.m_nAddrBits)
        .arg(state.m_nMask)
        .arg(state.m_nMemSize);
}

void printResult(const QString& line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

QString typesTable()
{
    QString table = QStringLiteral("%1 %2 %3 %4 %5 %6\n")
                        .arg(QStringLiteral("Name"), -9)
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
        table += QStringLiteral("%1 %2 %3 %4 %5 %6\n")
                     .arg(QLatin1String(MemTypeNames[std::size_t(i)]), -9)
                     .arg(row.type, 4)
                     .arg(row.addrBits, 4)
                     .arg(row.mask, 4)
                     .arg(row.page, 4)
                     .arg(size, 7);
    }
    return table;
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

    void NoteFileLength();
    int CompareWithChip();
    // Exit code of a transfer that did not finish, its messages shown as
    // errors.
    int Unfinished(const ConsoleTransferUi& ui, memory::TransferEnd end, const QString& interruptedNote);
    int Interrupted(int position, const QString& note);

    const CommandLine& m_cmd;
    Console& m_console;
    WorkingState m_state;
    // Bytes no file covers count as those of an erased memory.
    Image m_image = Image(std::size_t(kMemoryBufferSize), 0xFF);
    ihex::LoadResult m_loaded;
    int m_nRawLength = -1; // a raw file's length, -1 for HEX
    ImageSaver m_output;
};

int Job::Run()
{
    if (m_cmd.command == Command::Types) {
        std::fputs(qPrintable(typesTable()), stdout);
        std::fflush(stdout);
        return kExitDone;
    }
    // Files first: a bad file is found before the board is touched.
    int code = kExitDone;
    if (m_cmd.command == Command::Verify || m_cmd.command == Command::Write) {
        code = LoadImageFile(m_cmd.file, FileLimit(m_cmd.memory), imageSpan(m_image), m_console, m_loaded);
        m_nRawLength = RawFileLength(m_loaded);
    } else if (m_cmd.command == Command::Read) {
        code = m_output.Check(m_cmd.file, m_console);
    }
    if (code != kExitDone)
        return code;

    RequestLog log;
    if (!m_cmd.logFile.isEmpty()) {
        if (!log.Open(m_cmd.logFile)) {
            m_console.Error(QStringLiteral("%1: Error open file!").arg(m_cmd.logFile));
            return kExitFile;
        }
        log.Attach(theLink);
    }
    code = RunOnBoard();
    theLink.Open(0);
    return code;
}

int Job::RunOnBoard()
{
    if (const int code = OpenLink(); code != kExitDone)
        return code;
    // As the window does when it opens the port; the answer also names what
    // the board offers for faster transfers.
    const char version = AwaitBoard();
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
        NoteFileLength();
        return CompareWithChip();
    case Command::Write:
        NoteFileLength();
        return Write();
    case Command::Erase:
        std::fill(m_image.begin(), m_image.end(), m_cmd.eraseValue);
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
    QString where;
    if (!m_cmd.portDevice.isEmpty()) {
        where = m_cmd.portDevice;
        theLink.OpenDevice(m_cmd.portDevice);
    } else {
        // The window's port unless one is given.
        const int number = m_cmd.portNumber != 0
                               ? m_cmd.portNumber
                               : platform::GetProfileInt(QStringLiteral("Rovanter"), QStringLiteral("Port"), 1);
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
    return kExitDone;
}

char Job::AwaitBoard()
{
    // An Arduino resets when its port is opened and its bootloader keeps the
    // line for up to about two seconds: a board that has not answered yet
    // is asked again until it does, or the time is up.
    const qint64 deadline = platform::CurrentClock().NowMs() + kBootWaitMs;
    for (;;) {
        const char version = board::RequestVersion(theLink);
        if (version != 0 || theLink.GetState() != LINK_READY || InterruptRequested()
            || platform::CurrentClock().NowMs() >= deadline)
            return version;
        platform::Sleep(kBootRetryMs);
    }
}

int Job::Version(char version)
{
    if (version == 0) {
        printResult(QStringLiteral("Void"));
        return kExitBoard;
    }
    if (version > '1')
        m_console.Error(QStringLiteral("Warning! Higher SW version in Arduino!"));
    printResult(QString::asprintf("Ver %c", version));
    return kExitDone;
}

int Job::Detect()
{
    const std::optional<QString> detected = DetectType();
    if (!detected)
        return kExitBoard;
    printResult(*detected);
    return kExitDone;
}

// Detect as the window does it; a board that names no type has no memory
// to offer.
std::optional<QString> Job::DetectType()
{
    memory::DetectMemoryType(m_state, theLink);
    const int nameIndex = memory::ApplyMemoryType(m_state);
    if (m_state.m_nMemType == TYPE_NONE) {
        m_console.Error(QStringLiteral("No memory!"));
        return std::nullopt;
    }
    return describeType(m_state, nameIndex);
}

int Job::Read()
{
    const QString note = QStringLiteral("nothing saved");
    ConsoleTransferUi ui(m_console, QStringLiteral("read"), m_state.m_nMemSize);
    const memory::TransferEnd end = memory::OnReadMemory(m_state, m_image.data(), theLink, ui);
    if (end != memory::TransferEnd::Finished)
        return Unfinished(ui, end, note);
    // Stopped once the last request was done: the user still asked for it.
    if (InterruptRequested())
        return Interrupted(ui.Position(), note);
    for (const QString& message : ui.Messages())
        m_console.Note(message);
    return m_output.Save(ihex::ConstImage(m_image.data(), ihex::kImageSize), m_state.m_nMemSize, m_console);
}

int Job::Write()
{
    {
        ConsoleTransferUi ui(m_console, QStringLiteral("write"), m_state.m_nMemSize);
        const memory::TransferEnd end = memory::OnWriteMemory(m_state, m_image.data(), theLink, ui);
        const QString note = QStringLiteral("the memory is only partly written");
        if (end != memory::TransferEnd::Finished)
            return Unfinished(ui, end, note);
        for (const QString& message : ui.Messages())
            m_console.Note(message);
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

// Reads the whole memory and compares it with the image here: the requests
// are those of a verify that passes, and a failing one can still count every
// difference.
int Job::CompareWithChip()
{
    Image chip(std::size_t(kMemoryBufferSize), 0);
    const int size = m_state.m_nMemSize;
    {
        ConsoleTransferUi ui(m_console, QStringLiteral("verify"), size);
        const memory::TransferEnd end = memory::OnReadMemory(m_state, chip.data(), theLink, ui);
        const QString note = QStringLiteral("not verified");
        if (end != memory::TransferEnd::Finished)
            return Unfinished(ui, end, note);
        if (InterruptRequested())
            return Interrupted(ui.Position(), note);
    }
    int differences = 0;
    QStringList listed;
    int first = -1;
    for (int a = 0; a < size; ++a) {
        const unsigned expected = m_image[std::size_t(a)];
        const unsigned found = chip[std::size_t(a)];
        if (expected == found)
            continue;
        if (first < 0)
            first = a;
        if (listed.size() < kListedDifferences)
            listed << QString::asprintf("%04X: expected %02X, found %02X", unsigned(a), expected, found);
        ++differences;
    }
    if (differences == 0) {
        m_console.Note(QStringLiteral("Memory O.K."));
        return kExitDone;
    }
    m_console.Error(QString::asprintf("Error at %X Byte: Buffer %X - Memory %X!", unsigned(first),
                                      unsigned(m_image[std::size_t(first)]), unsigned(chip[std::size_t(first)])));
    m_console.Error(differences == 1 ? QStringLiteral("1 byte differs")
                                     : QStringLiteral("%1 bytes differ").arg(differences));
    for (const QString& line : listed)
        m_console.Error(line);
    if (const int rest = differences - int(listed.size()); rest > 0)
        m_console.Error(QStringLiteral("and %1 more").arg(rest));
    return kExitDifferences;
}

int Job::Unfinished(const ConsoleTransferUi& ui, memory::TransferEnd end, const QString& interruptedNote)
{
    if (end == memory::TransferEnd::Interrupted)
        return Interrupted(ui.Position(), interruptedNote);
    for (const QString& message : ui.Messages())
        m_console.Error(message);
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

void Job::NoteFileLength()
{
    const int size = m_state.m_nMemSize;
    const QString name = m_cmd.file == kStandardStream ? QStringLiteral("standard input") : m_cmd.file;
    if (m_nRawLength < 0) {
        // HEX data beyond the memory is kept out of the transfer; data that
        // is all FF there cannot be told from none.
        if (std::any_of(m_image.begin() + size, m_image.end(), [](std::uint8_t b) { return b != 0xFF; }))
            m_console.Note(QStringLiteral("%1 has data beyond the memory's %2 bytes: it is not used")
                               .arg(name)
                               .arg(size));
        return;
    }
    if (m_nRawLength == size)
        return;
    m_console.Note(m_nRawLength < size
                       ? QStringLiteral("%1 holds %2 bytes, the memory %3: the rest counts as FF")
                             .arg(name)
                             .arg(m_nRawLength)
                             .arg(size)
                       : QStringLiteral("%1 holds %2 bytes, the memory %3: only the first %3 are used")
                             .arg(name)
                             .arg(m_nRawLength)
                             .arg(size));
}

} // namespace

int RunCommandLine(const CommandLine& commandLine, Console& console)
{
    Job job(commandLine, console);
    return job.Run();
}

} // namespace cli
