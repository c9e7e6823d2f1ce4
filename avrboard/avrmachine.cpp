// SPDX-License-Identifier: GPL-3.0-or-later
#include "avrmachine.h"

#include <QFile>

extern "C" {
#include <avr_ioport.h>
#include <avr_uart.h>
#include <sim_avr.h>
#include <sim_elf.h>
#include <sim_io.h>
}

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace avrboard {

namespace {

// Data space addresses of the ATmega328P registers the board uses.
constexpr int kPinB = 0x23;
constexpr int kPinC = 0x26;
constexpr int kPinD = 0x29;
constexpr int kSpcr = 0x4C;
constexpr int kSpsr = 0x4D;
constexpr int kSpdr = 0x4E;
constexpr int kDdrC = 0x27;
constexpr int kPortC = 0x28;
constexpr int kUcsr0A = 0xC0;
constexpr int kUcsr0B = 0xC1;
constexpr int kUcsr0C = 0xC2;
constexpr int kUbrr0L = 0xC4;
constexpr int kUbrr0H = 0xC5;
constexpr int kTwbr = 0xB8;
constexpr int kTwsr = 0xB9;
constexpr int kTwdr = 0xBB;
constexpr int kTwcr = 0xBC;

constexpr std::uint8_t kUdre0 = 1 << 5; // in UCSR0A
constexpr std::uint8_t kTxc0 = 1 << 6;

constexpr std::uint8_t kSda = 1 << 4;
constexpr std::uint8_t kScl = 1 << 5;

// Port B: the Microwire part's ORG and the SPI pins; port D: the Microwire pins.
constexpr std::uint8_t kOrg = 1 << 0;
constexpr std::uint8_t kSpiCs = 1 << 2;
constexpr std::uint8_t kMosi = 1 << 3;
constexpr std::uint8_t kMiso = 1 << 4;
constexpr std::uint8_t kSck = 1 << 5;
// This mask covers the pins whose PINB bits RefreshPins replaces; the other bits keep what simavr
// holds. kPortDModelled does the same for PIND.
constexpr std::uint8_t kPortBModelled = kOrg | kSpiCs | kMosi | kMiso | kSck;
constexpr std::uint8_t kWireCs = 1 << 4;
constexpr std::uint8_t kSk = 1 << 5;
constexpr std::uint8_t kDi = 1 << 6;
constexpr std::uint8_t kDo = 1 << 7;
constexpr std::uint8_t kPortDModelled = kWireCs | kSk | kDi | kDo;

constexpr std::uint32_t kFlashSize = 0x8000;

// simavr reports through one global logger; its chatter would land on
// standard output, where only the device path belongs.
void logToStandardError(avr_t*, const int level, const char* format, va_list arguments)
{
    // simavr's levels rise with verbosity, so errors and warnings pass and traces are dropped.
    if (level > LOG_WARNING)
        return;
    std::fputs("simavr: ", stderr);
    std::vfprintf(stderr, format, arguments);
}

void noSleep(avr_t*, avr_cycle_count_t)
{
    // Pacing to the wall clock is the server's.
}

// Flash contents of an Intel HEX file, from address 0 up to the last byte it
// sets, 0xFF where it sets none.
bool readFlashHex(const QString& path, std::vector<std::uint8_t>* flash)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    std::uint32_t base = 0;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line.isEmpty())
            continue;
        // The colon is cut off before decoding, so record holds the count, two address bytes, the
        // type, the data and the checksum.
        const QByteArray record = QByteArray::fromHex(line.mid(1));
        // Five bytes is a record without data. The count byte must match the length: a count of 16
        // needs 21 bytes.
        if (line.at(0) != ':' || record.size() < 5 || record.size() != 5 + std::uint8_t(record.at(0)))
            return false;
        // The sum runs over the checksum byte as well, so an intact record adds up to 0 modulo
        // 256. The end record 00 00 00 01 FF gives 0x100, which is cut to 0.
        std::uint8_t sum = 0;
        for (char byte : record)
            sum = std::uint8_t(sum + std::uint8_t(byte));
        if (sum != 0)
            return false;
        const auto at = [&record](int i) { return std::uint32_t(std::uint8_t(record.at(i))); };
        const std::uint32_t count = at(0);
        switch (at(3)) {
        case 0x00: {
            const std::uint32_t address = base + (at(1) << 8 | at(2));
            if (address + count > kFlashSize)
                return false;
            // Records may come in any order. The vector grows only when one ends past the current
            // size, and the gap is filled with 0xFF, as erased flash reads.
            if (flash->size() < address + count)
                flash->resize(address + count, 0xFF);
            std::copy_n(record.constData() + 4, count, flash->begin() + address);
            break;
        }
        case 0x01:
            // Nothing after the end record is read. A file that set no flash byte fails here, so
            // Load never programs an empty image.
            return !flash->empty();
        case 0x02:
            // A segment base counts in units of 16 bytes: 0x1000 becomes 0x10000. It is added to
            // the address of the data records that follow, until another base record replaces it.
            base = (at(4) << 8 | at(5)) << 4;
            break;
        case 0x04:
            base = (at(4) << 8 | at(5)) << 16;
            break;
        default: // start addresses
            break;
        }
    }
    // A file that lacks an end record is still accepted if it gave some contents.
    return !flash->empty();
}

// Every pointer must be null or come from malloc. Load zeroes the struct before reading the ELF
// file, so this also works after a read that failed halfway.
void freeFirmware(elf_firmware_t& firmware)
{
    std::free(firmware.flash);
    std::free(firmware.eeprom);
    std::free(firmware.fuse);
    std::free(firmware.lockbits);
#if ELF_SYMBOLS
    for (std::uint32_t i = 0; i < firmware.symbolcount; ++i)
        std::free(firmware.symbol[i]);
    std::free(firmware.symbol);
#endif
}

} // namespace

AvrMachine::AvrMachine()
{
#if defined(__SANITIZE_ADDRESS__)
    // simavr keeps its interrupt lines and their names past avr_terminate.
    __lsan::ScopedDisabler simavrKeepsItsIrqs;
#endif
    // The logger goes in first, so that messages from building the processor already reach
    // standard error.
    avr_global_logger_set(logToStandardError);
    m_avr = avr_make_mcu_by_name("atmega328p");
    avr_init(m_avr);
    // avr_init fills in its own clock and sleep hook, so both are replaced after it, not before.
    m_avr->frequency = kFrequency;
    m_avr->sleep = noSleep;
    // The cast relies on avr_io_t being the first member of avr_uart_t. If no module matches,
    // m_uart stays null, and the code that uses it checks for that.
    for (avr_io_t* io = m_avr->io_port; io; io = io->next) {
        if (std::strcmp(io->kind, "uart") == 0 && reinterpret_cast<avr_uart_t*>(io)->name == '0')
            m_uart = reinterpret_cast<avr_uart_t*>(io);
    }
    m_uartInput = avr_io_getirq(m_avr, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_INPUT);
    avr_irq_register_notify(avr_io_getirq(m_avr, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_OUTPUT), onUartOutput, this);
    avr_irq_register_notify(avr_io_getirq(m_avr, AVR_IOCTL_IOPORT_GETIRQ('C'), IOPORT_IRQ_DIRECTION_ALL),
                            onDirection, this);
    avr_irq_register_notify(avr_io_getirq(m_avr, AVR_IOCTL_IOPORT_GETIRQ('C'), IOPORT_IRQ_REG_PORT), onPort, this);
    // Ports B and D feed the SPI and Microwire pins, each with its own pair of callbacks, because
    // the callback is told the new value but not the port.
    for (const char port : {'B', 'D'}) {
        const bool b = port == 'B';
        avr_irq_register_notify(avr_io_getirq(m_avr, AVR_IOCTL_IOPORT_GETIRQ(port), IOPORT_IRQ_DIRECTION_ALL),
                                b ? onDirectionB : onDirectionD, this);
        avr_irq_register_notify(avr_io_getirq(m_avr, AVR_IOCTL_IOPORT_GETIRQ(port), IOPORT_IRQ_REG_PORT),
                                b ? onPortB : onPortD, this);
    }
    // The callbacks capture this, which stays valid because the machine cannot be copied. The
    // units pass the cycle at which a pin moves, so the wires change at that time and not at the
    // time of the call.
    m_twi.SetPinSink([this](std::uint64_t cycle) { ApplyMaster(cycle); });
    m_spi.SetPinSink([this](std::uint64_t cycle) { ApplyPins(cycle); });
    m_spi.SetMisoSource([this](std::uint64_t cycle) { return MisoLevel(CyclesToNs(cycle)); });
    InstallTwi();
    InstallSpi();
    // This and InstallLineStatus save the handlers they find, so they must run once and after
    // avr_init. A second run would save our own handler as the original, which would then call
    // itself without end.
    InstallPinReads();
    InstallLineStatus();
    Configure();
}

void AvrMachine::InstallTwi()
{
    // simavr's TWI keeps these registers for itself; ours takes them over,
    // and they read back as plain memory that it keeps up to date.
    for (const int address : {kTwbr, kTwsr, kTwdr, kTwcr}) {
        auto& io = m_avr->io[AVR_DATA_TO_IO(address)];
        // With a write handler set, simavr no longer stores the value itself. What the firmware
        // reads back is what SyncTwiRegisters puts into the data space.
        io.w.c = onTwiWrite;
        io.w.param = this;
        io.r.c = nullptr;
        io.r.param = nullptr;
    }
    m_twi.Reset(Cycle());
    SyncTwiRegisters();
}

void AvrMachine::onTwiWrite(avr_t*, std::uint16_t address, std::uint8_t value, void* param)
{
    auto* self = static_cast<AvrMachine*>(param);
    switch (address) {
    case kTwbr:
        self->m_twi.WriteBitRate(value);
        break;
    case kTwsr:
        self->m_twi.WriteStatus(value);
        break;
    case kTwdr:
        self->m_twi.WriteData(value);
        break;
    case kTwcr:
        self->m_twi.WriteControl(value, self->Cycle());
        break;
    default:
        break;
    }
    // The unit decides what each register holds after a write, so its state is copied back rather
    // than the value written.
    self->SyncTwiRegisters();
}

void AvrMachine::InstallSpi()
{
    // As the TWI unit: ours in place of simavr's. Reading SPSR and SPDR
    // clears SPIF, so those reads come to it too.
    for (const int address : {kSpcr, kSpsr, kSpdr}) {
        auto& io = m_avr->io[AVR_DATA_TO_IO(address)];
        io.w.c = onSpiWrite;
        io.w.param = this;
        // SPCR has no side effect on reading and stays plain memory; the other two go through
        // onSpiRead.
        io.r.c = address == kSpcr ? nullptr : onSpiRead;
        io.r.param = address == kSpcr ? nullptr : this;
    }
    m_spi.Reset(Cycle());
    SyncSpiRegisters();
}

void AvrMachine::InstallPinReads()
{
    // PINB and PIND get the modelled pins' levels as the processor reads
    // them; simavr's own read then merges the outputs in.
    for (const int address : {kPinB, kPinD}) {
        auto& io = m_avr->io[AVR_DATA_TO_IO(address)];
        IoRead& original = address == kPinB ? m_pinBRead : m_pinDRead;
        original = {io.r.c, io.r.param};
        io.r.c = onPinRead;
        io.r.param = this;
    }
}

std::uint8_t AvrMachine::onPinRead(avr_t* avr, std::uint16_t address, void* param)
{
    auto* self = static_cast<AvrMachine*>(param);
    // The SPI unit is brought up to the current cycle first, so that the SCK and MOSI levels read
    // are those of now and not of its last event.
    self->m_spi.RunUntil(self->Cycle());
    self->RefreshPins();
    const IoRead& original = address == kPinB ? self->m_pinBRead : self->m_pinDRead;
    return original.read ? original.read(avr, address, original.param) : avr->data[address];
}

void AvrMachine::InstallLineStatus()
{
    // simavr clears UDRE0 for a whole frame after each byte, as if UDR0
    // were the shift register: a firmware that waits for it could not
    // keep the line busy. The USART holds one byte in UDR0 while the one
    // before leaves; UDRE0 and TXC0 come from the line here.
    auto& io = m_avr->io[AVR_DATA_TO_IO(kUcsr0A)];
    m_statusRead = {io.r.c, io.r.param};
    m_statusWrite = {io.w.c, io.w.param};
    io.r.c = onLineStatusRead;
    io.r.param = this;
    io.w.c = onLineStatusWrite;
    io.w.param = this;
}

std::uint8_t AvrMachine::onLineStatusRead(avr_t* avr, std::uint16_t address, void* param)
{
    auto* self = static_cast<AvrMachine*>(param);
    const IoRead& original = self->m_statusRead;
    // simavr's read comes first and supplies the other bits, such as RXC0; only UDRE0 and TXC0 are
    // then replaced.
    std::uint8_t status = original.read ? original.read(avr, address, original.param) : avr->data[address];
    const std::uint64_t now = self->Cycle();
    // With m_nSentStart 1000 and m_nSentEnd 2000, UDRE0 reads 0 up to cycle 999 and 1 from cycle
    // 1000, when the byte moves into the shift register.
    const bool empty = !self->m_bSentAny || now >= self->m_nSentStart;
    // In the same example TXC0 reads 1 from cycle 2000. Clearing it at 1500 does not hide the
    // later completion; clearing it at 2000 or after does.
    const bool complete = self->m_bSentAny && now >= self->m_nSentEnd && self->m_nTxcClearedAt < self->m_nSentEnd;
    status = std::uint8_t((status & ~(kUdre0 | kTxc0)) | (empty ? kUdre0 : 0) | (complete ? kTxc0 : 0));
    return status;
}

void AvrMachine::onLineStatusWrite(avr_t* avr, std::uint16_t address, std::uint8_t value, void* param)
{
    auto* self = static_cast<AvrMachine*>(param);
    // TXC0 is cleared by writing it 1.
    if (value & kTxc0)
        self->m_nTxcClearedAt = self->Cycle();
    // The write still goes on to simavr, which keeps the rest of the register, among it the double
    // speed bit that UpdateLineTiming reads.
    const IoWrite& original = self->m_statusWrite;
    if (original.write)
        original.write(avr, address, value, original.param);
    else
        avr->data[address] = value;
}

void AvrMachine::onSpiWrite(avr_t*, std::uint16_t address, std::uint8_t value, void* param)
{
    auto* self = static_cast<AvrMachine*>(param);
    // A transfer under way runs up to this cycle under the old settings before the write changes
    // them.
    self->m_spi.RunUntil(self->Cycle());
    switch (address) {
    case kSpcr:
        self->m_spi.WriteControl(value, self->Cycle());
        // Enabled or not, the unit has SCK and MOSI or gives them back; a
        // master with SS a low input falls back at once.
        self->UpdatePins(self->Cycle());
        break;
    case kSpsr:
        self->m_spi.WriteStatus(value);
        break;
    case kSpdr:
        self->m_spi.WriteData(value, self->Cycle());
        break;
    default:
        break;
    }
    self->SyncSpiRegisters();
}

std::uint8_t AvrMachine::onSpiRead(avr_t*, std::uint16_t address, void* param)
{
    auto* self = static_cast<AvrMachine*>(param);
    self->m_spi.RunUntil(self->Cycle());
    const std::uint8_t value = address == kSpsr ? self->m_spi.ReadStatus() : self->m_spi.ReadData();
    // The read may have changed the flags, so the copies in the data space are renewed after the
    // value is taken.
    self->SyncSpiRegisters();
    return value;
}

void AvrMachine::SyncSpiRegisters()
{
    // Storing into data directly bypasses the write handlers; going through them would feed these
    // values back to the unit as firmware writes.
    m_avr->data[kSpcr] = m_spi.Control();
    m_avr->data[kSpsr] = m_spi.StatusRegister();
    m_avr->data[kSpdr] = m_spi.Data();
}

void AvrMachine::SyncTwiRegisters()
{
    m_avr->data[kTwbr] = m_twi.BitRate();
    m_avr->data[kTwsr] = m_twi.StatusRegister();
    m_avr->data[kTwdr] = m_twi.Data();
    m_avr->data[kTwcr] = m_twi.Control();
}

AvrMachine::~AvrMachine()
{
    // avr_terminate releases what the processor holds but not the struct itself, which is freed
    // after it. The attached parts are not touched.
    avr_terminate(m_avr);
    std::free(m_avr);
}

void AvrMachine::Configure()
{
    // Without this simavr sleeps whenever the firmware polls the receiver.
    std::uint32_t flags = 0;
    avr_ioctl(m_avr, AVR_IOCTL_UART_GET_FLAGS('0'), &flags);
    // Only these two flags are cleared and the others are kept. With the STDIO flag off, simavr
    // does not print the firmware's serial output as text.
    flags &= ~std::uint32_t(AVR_UART_FLAG_POLL_SLEEP | AVR_UART_FLAG_STDIO);
    avr_ioctl(m_avr, AVR_IOCTL_UART_SET_FLAGS('0'), &flags);
}

// The first bytes decide between ELF and Intel HEX. Each failure returns before flash is touched,
// so the earlier program stays loaded and the processor is not reset; error is then set.
bool AvrMachine::Load(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    // Twenty bytes reach just past e_machine, which lies at offsets 18 and 19.
    const QByteArray header = file.peek(20);
    file.close();
    // The literal is split because E is a hex digit and would otherwise be taken into the \x
    // escape.
    const bool elf = header.startsWith(QByteArrayLiteral("\x7f" "ELF"));
    // e_machine, little-endian: EM_AVR is 83.
    if (elf && (header.size() < 20 || header.at(18) != 83 || header.at(19) != 0)) {
        *error = QStringLiteral("%1 is no AVR program").arg(path);
        return false;
    }
    const QByteArray name = QFile::encodeName(path);
    if (elf) {
        elf_firmware_t firmware = {};
        // A program without flash contents is refused, and so is one that ends past flash: base
        // 0x7F00 with size 0x200 ends at 0x8100, above 0x8000.
        if (elf_read_firmware(name.constData(), &firmware) != 0 || firmware.flashsize == 0
            || firmware.flashbase + firmware.flashsize > kFlashSize) {
            freeFirmware(firmware);
            *error = QStringLiteral("%1 is no AVR program").arg(path);
            return false;
        }
        // This replaces any clock the ELF file itself names; the conversions between cycles and
        // time assume kFrequency.
        firmware.frequency = kFrequency;
        avr_load_firmware(m_avr, &firmware);
        freeFirmware(firmware);
    } else {
        std::vector<std::uint8_t> flash;
        if (!readFlashHex(path, &flash)) {
            *error = QStringLiteral("%1 is neither ELF nor Intel HEX with flash contents").arg(path);
            return false;
        }
        avr_loadcode(m_avr, flash.data(), std::uint32_t(flash.size()), 0);
    }
    m_avr->frequency = kFrequency;
    Reset();
    return true;
}

void AvrMachine::Reset(std::uint64_t holdCycles)
{
    // The pending input timer is cancelled together with its flag. If the flag stayed set,
    // ArmInput would return at once and later bytes would never be delivered.
    avr_cycle_timer_cancel(m_avr, onInputDue, this);
    m_bInputArmed = false;
    avr_reset(m_avr);
    Configure();
    m_line.DropReceived();
    m_bSentAny = false;
    m_nTxcClearedAt = 0;
    m_bReportedStop = false;
    // With holdCycles 0 this is the current cycle, so Held is false at once. With 16000 the
    // processor stands still for 1 ms.
    m_nHoldUntil = Cycle() + holdCycles;
    // Every pin is an input again and the TWI unit off: the processor lets
    // go of the bus.
    m_twi.Reset(Cycle());
    SyncTwiRegisters();
    // This must follow the unit's reset: ApplyMaster asks the TWI unit first and would keep its
    // pulls while it was still enabled.
    UpdateMaster(0, 0);
    m_spi.Reset(Cycle());
    SyncSpiRegisters();
    // The port copies are cleared before ApplyPins, which computes the levels for the parts from
    // them.
    m_ddrB = m_portB = m_ddrD = m_portD = 0;
    ApplyPins(Cycle());
}

std::uint64_t AvrMachine::Cycle() const
{
    // With simavr at cycle 1000 and 500 cycles held, this is 1500. The bus, the units and the
    // serial line use this count; a cycle handed to simavr must have m_nHeldCycles taken off.
    return m_avr->cycle + m_nHeldCycles;
}

bool AvrMachine::Running() const
{
    return m_avr->state != cpu_Done && m_avr->state != cpu_Crashed;
}

void AvrMachine::RunUntil(std::uint64_t cycle)
{
    // The firmware may have changed the baud rate or frame format since the last call.
    UpdateLineTiming();
    while (Cycle() < cycle) {
        if (m_nHoldUntil > Cycle()) {
            // Held time passes without running an instruction. At cycle 1000, held until 5000 and
            // asked for 3000, this adds 2000 and the loop ends; the next call continues the hold.
            m_nHeldCycles += std::min(cycle, m_nHoldUntil) - Cycle();
            continue;
        }
        if (!Running()) {
            if (!m_bReportedStop)
                Note(m_avr->state == cpu_Crashed ? "the processor crashed" : "the processor stopped");
            m_bReportedStop = true;
            // Time goes on after a stop, so callers still reach the cycle they asked for. The note
            // is given once until the next Reset.
            m_nHeldCycles += cycle - Cycle();
            break;
        }
        // The target is converted to simavr's own count, which leaves out the held cycles.
        const std::uint64_t until = cycle - m_nHeldCycles;
        while (m_avr->cycle < until && Running()) {
            // An instruction is not cut short, so Cycle() can end slightly past the requested
            // cycle.
            avr_run(m_avr);
            // The units run only when an event is due. They come before the bus and PINC is
            // written last, so the next instruction reads levels that include their pin changes.
            if (m_twi.NextEventCycle() <= Cycle()) {
                m_twi.RunUntil(Cycle());
                SyncTwiRegisters();
            }
            if (m_spi.NextEventCycle() <= Cycle()) {
                m_spi.RunUntil(Cycle());
                SyncSpiRegisters();
            }
            const std::int64_t ns = CyclesToNs(Cycle());
            if (m_bus.NextChangeNs() <= ns)
                m_bus.Advance(ns);
            // The pull-ups and the parts decide what an input pin reads.
            const std::uint8_t levels = (m_bus.Scl() ? kScl : 0) | (m_bus.Sda() ? kSda : 0);
            m_avr->data[kPinC] = std::uint8_t((m_avr->data[kPinC] & ~(kScl | kSda)) | levels);
        }
    }
}

SerialLine::Byte AvrMachine::Send(std::uint8_t byte, std::uint64_t atCycle)
{
    UpdateLineTiming();
    // A time already past is raised to now. The timing is refreshed first, so the byte is measured
    // at the current baud rate.
    const SerialLine::Byte timing = m_line.Receive(byte, std::max(atCycle, Cycle()));
    if (timing.startCycle < m_nHoldUntil) {
        // The bootloader takes it.
        m_line.DropReceived();
        return timing;
    }
    ArmInput();
    return timing;
}

std::optional<SerialLine::Byte> AvrMachine::TakeSent()
{
    return m_line.TakeTransmitted(Cycle());
}

// One timer serves the whole queue: it is set for the first byte to finish, and onInputDue then
// moves it on to the next.
void AvrMachine::ArmInput()
{
    if (m_bInputArmed)
        return;
    const std::optional<std::uint64_t> end = m_line.NextReceivedEnd();
    if (!end)
        return;
    const std::uint64_t now = Cycle();
    // simavr takes a delay here, not an absolute cycle; a byte that is already over gets 0.
    avr_cycle_timer_register(m_avr, *end > now ? *end - now : 0, onInputDue, this);
    m_bInputArmed = true;
}

std::uint64_t AvrMachine::onInputDue(avr_t* avr, std::uint64_t when, void* param)
{
    auto* self = static_cast<AvrMachine*>(param);
    self->InjectDue();
    const std::optional<std::uint64_t> next = self->m_line.NextReceivedEnd();
    if (!next) {
        self->m_bInputArmed = false;
        return 0;
    }
    // A timer callback returns the absolute simavr cycle of its next call, or 0 to stop. With the
    // next end at 9000 and 500 cycles held that is 8500; if simavr is already at 8600, it is 8601,
    // so the timer always moves forward.
    return std::max(*next - self->m_nHeldCycles, std::max<std::uint64_t>(when, avr->cycle) + 1);
}

void AvrMachine::InjectDue()
{
    // A byte goes to simavr when its stop bit is in. simavr makes a byte in
    // an empty queue readable one frame after it came and a queued one as
    // soon as the one before it is read: the first must come at once.
    while (const std::optional<SerialLine::Byte> byte = m_line.TakeReceived(Cycle())) {
        if (!m_uart) {
            avr_raise_irq(m_uartInput, byte->value);
            continue;
        }
        // The real USART holds two bytes besides the one it is receiving.
        const int unread = (m_uart->input.write - m_uart->input.read) & (uart_fifo_fifo_size - 1);
        // The mask handles the ring's wrap-around: in a ring of 64, write 2 and read 62 give -60 &
        // 63 = 4 unread bytes. An overrun is only noted; the byte is still passed on.
        if (unread >= 3)
            Note("receive overrun: the firmware did not read UDR0 in time");
        const avr_cycle_count_t frame = m_uart->cycles_per_byte;
        // A one-cycle frame makes the first byte readable at once. The real value must be put back
        // afterwards, because simavr paces transmission by it too.
        if (unread == 0)
            m_uart->cycles_per_byte = 1;
        avr_raise_irq(m_uartInput, byte->value);
        m_uart->cycles_per_byte = frame;
    }
}

void AvrMachine::UpdateLineTiming()
{
    // The registers are read straight from the data space, so no read handler runs and no flag
    // changes.
    const std::uint8_t* data = m_avr->data;
    const int ubrr = (data[kUbrr0H] & 0x0F) << 8 | data[kUbrr0L];
    const bool doubleSpeed = (data[kUcsr0A] & 0x02) != 0;
    // UCSZ02 set is taken as nine bits; otherwise the two low size bits count up from five, so 3
    // means eight.
    const int dataBits = (data[kUcsr0B] & 0x04) ? 9 : 5 + ((data[kUcsr0C] >> 1) & 3);
    const bool parity = (data[kUcsr0C] & 0x20) != 0;
    const int stopBits = (data[kUcsr0C] & 0x08) ? 2 : 1;
    const int frameBits = 1 + dataBits + (parity ? 1 : 0) + stopBits;
    // 8N1 gives 1 + 8 + 0 + 1 = 10 bits. Seven data bits with parity also make 10, hence the
    // separate test. The note comes once in the machine's life, as Reset does not clear its flag.
    if (frameBits != 10 || parity) {
        if (!m_bReportedFrame)
            Note("the line is not 8N1");
        m_bReportedFrame = true;
    }
    m_line.SetTiming(SerialLine::BitCycles(ubrr, doubleSpeed), frameBits);
    // simavr would time a frame as one bit longer; it paces what the
    // firmware sends by this.
    if (m_uart)
        m_uart->cycles_per_byte = m_line.FrameCycles();
}

void AvrMachine::onUartOutput(avr_irq_t*, std::uint32_t value, void* param)
{
    auto* self = static_cast<AvrMachine*>(param);
    // The firmware may have set the baud rate just before this byte, within the same RunUntil.
    self->UpdateLineTiming();
    const SerialLine::Byte byte = self->m_line.Transmit(std::uint8_t(value), self->Cycle());
    // onLineStatusRead works out UDRE0 and TXC0 from these two times.
    self->m_nSentStart = byte.startCycle;
    self->m_nSentEnd = byte.endCycle;
    self->m_bSentAny = true;
}

void AvrMachine::onDirection(avr_irq_t*, std::uint32_t value, void* param)
{
    auto* self = static_cast<AvrMachine*>(param);
    // simavr reports one register at a time, but a pull depends on both, so the other one comes
    // from the copy that UpdateMaster keeps.
    self->UpdateMaster(std::uint8_t(value), self->m_port);
}

void AvrMachine::onPort(avr_irq_t*, std::uint32_t value, void* param)
{
    auto* self = static_cast<AvrMachine*>(param);
    self->UpdateMaster(self->m_ddr, std::uint8_t(value));
}

void AvrMachine::UpdateMaster(std::uint8_t ddr, std::uint8_t port)
{
    m_ddr = ddr;
    m_port = port;
    ApplyMaster(Cycle());
}

void AvrMachine::ApplyMaster(std::uint64_t cycle)
{
    const std::int64_t ns = CyclesToNs(cycle);
    if (m_twi.Enabled()) {
        m_bus.SetMaster(m_twi.PullsScl(), m_twi.PullsSda(), ns);
        return;
    }
    // A line is pulled when its DDR bit is 1 and its PORT bit 0. With DDRC 0x30 and PORTC 0x10,
    // SCL is pulled low and SDA is driven high, which the bus sees as released. The check below
    // comes after SetMaster, so a low SDA can no longer be our own pull.
    m_bus.SetMaster((m_ddr & kScl) && !(m_port & kScl), (m_ddr & kSda) && !(m_port & kSda), ns);
    if ((m_ddr & m_port & kSda) && !m_bus.Sda())
        Note("SDA driven high while a part holds it low");
}

void AvrMachine::AttachSpi(WiredChip* chip)
{
    // The part must outlive its use here or be detached by passing null. ApplyPins shows it the
    // current levels at once, without waiting for the next pin change.
    m_spiChip = chip;
    ApplyPins(Cycle());
}

void AvrMachine::AttachMicrowire(WiredChip* chip)
{
    m_microwireChip = chip;
    ApplyPins(Cycle());
}

void AvrMachine::onDirectionB(avr_irq_t*, std::uint32_t value, void* param)
{
    auto* self = static_cast<AvrMachine*>(param);
    // Bits clocked before this cycle must still go out under the old direction, so the unit
    // catches up before m_ddrB changes.
    self->m_spi.RunUntil(self->Cycle());
    self->m_ddrB = std::uint8_t(value);
    self->UpdatePins(self->Cycle());
}

void AvrMachine::onPortB(avr_irq_t*, std::uint32_t value, void* param)
{
    auto* self = static_cast<AvrMachine*>(param);
    self->m_spi.RunUntil(self->Cycle());
    self->m_portB = std::uint8_t(value);
    self->UpdatePins(self->Cycle());
}

void AvrMachine::onDirectionD(avr_irq_t*, std::uint32_t value, void* param)
{
    auto* self = static_cast<AvrMachine*>(param);
    // No SPI unit pin lies on port D, so the unit needs no catching up here.
    self->m_ddrD = std::uint8_t(value);
    self->UpdatePins(self->Cycle());
}

void AvrMachine::onPortD(avr_irq_t*, std::uint32_t value, void* param)
{
    auto* self = static_cast<AvrMachine*>(param);
    self->m_portD = std::uint8_t(value);
    self->UpdatePins(self->Cycle());
}

void AvrMachine::UpdatePins(std::uint64_t cycle)
{
    ApplyPins(cycle);
    // SS an input and low takes the SPI unit out of master mode.
    if (m_spi.Master() && !(m_ddrB & kSpiCs) && !PinLevel(m_ddrB, m_portB, kSpiCs)) {
        // Leaving master mode changes the control register, hence the sync, and takes SCK and MOSI
        // from the unit, hence the second ApplyPins.
        m_spi.SelectInputLow(cycle);
        SyncSpiRegisters();
        ApplyPins(cycle);
    }
    // A pin driven against what the part drives on it.
    const std::int64_t ns = CyclesToNs(cycle);
    // A conflict needs both sides driving at different levels; a part whose output is off never
    // causes one.
    auto against = [ns](const WiredChip* chip, bool driven, bool high) {
        if (!chip || !driven)
            return false;
        const Drive drive = chip->Output(ns);
        return drive != Drive::Off && (drive == Drive::High) != high;
    };
    // In master mode MISO is an input even with its DDRB bit set, so it cannot conflict with the
    // part.
    if (against(m_spiChip, (m_ddrB & kMiso) && !m_spi.Master(), (m_portB & kMiso) != 0))
        Note("MISO driven against the part");
    if (against(m_microwireChip, (m_ddrD & kDo) != 0, (m_portD & kDo) != 0))
        Note("DO driven against the part");
}

bool AvrMachine::PinLevel(std::uint8_t ddr, std::uint8_t port, std::uint8_t bit, bool undrivenHigh) const
{
    // An output drives its PORT bit; an input is high with its pull-up on.
    if (port & bit)
        return true;
    // With the PORT bit 0 an output is low, while an input takes undrivenHigh. That is true only
    // for ORG, which therefore reads high until the firmware drives it low.
    return (ddr & bit) ? false : undrivenHigh;
}

void AvrMachine::ApplyPins(std::uint64_t cycle)
{
    const std::int64_t ns = CyclesToNs(cycle);
    // In master mode the SPI unit has SCK and MOSI where they are outputs;
    // enabled as a slave, it makes them inputs.
    auto spiPin = [this](std::uint8_t bit, bool unitLevel) {
        // The slave's pins are inputs, so the PORT bit acts as the pull-up and sets the level,
        // whatever DDRB says.
        if (m_spi.Enabled() && !m_spi.Master())
            return (m_portB & bit) != 0;
        if (m_spi.Master() && (m_ddrB & bit))
            return unitLevel;
        return PinLevel(m_ddrB, m_portB, bit);
    };
    // The unit has no say over CS, so the port's own level is passed in as the unit level.
    const bool cs = spiPin(kSpiCs, PinLevel(m_ddrB, m_portB, kSpiCs));
    const bool sck = spiPin(kSck, m_spi.Sck());
    const bool mosi = spiPin(kMosi, m_spi.Mosi());
    const bool org = PinLevel(m_ddrB, m_portB, kOrg, true);
    // MISO is left out here, and DO below, because they depend on the part's output at the moment
    // of reading; RefreshPins adds them.
    m_pinB = std::uint8_t((org ? kOrg : 0) | (cs ? kSpiCs : 0) | (mosi ? kMosi : 0) | (sck ? kSck : 0));
    const bool wireCs = PinLevel(m_ddrD, m_portD, kWireCs);
    const bool sk = PinLevel(m_ddrD, m_portD, kSk);
    const bool di = PinLevel(m_ddrD, m_portD, kDi);
    m_pinD = std::uint8_t((wireCs ? kWireCs : 0) | (sk ? kSk : 0) | (di ? kDi : 0));
    // Both parts are called on each update, even when only the other one's pins moved, so a part
    // also gets calls with unchanged levels.
    if (m_spiChip)
        m_spiChip->OnPins({cs, sck, mosi, true}, ns);
    if (m_microwireChip)
        m_microwireChip->OnPins({wireCs, sk, di, org}, ns);
}

bool AvrMachine::OutputPinLevel(std::uint8_t ddr, std::uint8_t port, std::uint8_t bit, const WiredChip* chip,
                                std::int64_t ns, bool byFirmware) const
{
    // The order is firmware, then part, then pull-up: a pin the firmware drives reads its PORT bit
    // even against the part.
    if (byFirmware)
        return (port & bit) != 0;
    const Drive drive = chip ? chip->Output(ns) : Drive::Off;
    if (drive != Drive::Off)
        return drive == Drive::High;
    return PinLevel(ddr & ~bit, port, bit);
}

bool AvrMachine::MisoLevel(std::int64_t ns) const
{
    // The master's MISO is an input whatever DDRB says.
    return OutputPinLevel(m_ddrB, m_portB, kMiso, m_spiChip, ns, (m_ddrB & kMiso) && !m_spi.Master());
}

bool AvrMachine::DoLevel(std::int64_t ns) const
{
    return OutputPinLevel(m_ddrD, m_portD, kDo, m_microwireChip, ns, (m_ddrD & kDo) != 0);
}

void AvrMachine::RefreshPins()
{
    const std::int64_t ns = CyclesToNs(Cycle());
    std::uint8_t* data = m_avr->data;
    // The modelled bits are cleared before the fresh levels go in; otherwise a pin that went low
    // would keep reading 1.
    data[kPinB] = std::uint8_t((data[kPinB] & ~kPortBModelled) | m_pinB | (MisoLevel(ns) ? kMiso : 0));
    data[kPinD] = std::uint8_t((data[kPinD] & ~kPortDModelled) | m_pinD | (DoLevel(ns) ? kDo : 0));
}

void AvrMachine::Note(const std::string& text)
{
    // Without a sink the note is dropped.
    if (m_note)
        m_note(text);
}

} // namespace avrboard
