// SPDX-License-Identifier: GPL-3.0-or-later
// Plays an Arduino bootloader's side of STK500v1 on a pseudo-terminal, so
// that avrdude can flash "an ATmega328P" with no board: sync, parameters,
// signature 1E 95 0F, load address, program page and read page. It prints
// the terminal's path, serves until the programmer leaves programming mode
// (or goes quiet), then compares the flash it got with an Intel HEX file.
//
// stk500responder HEX [--signature HHHHHH]
// Prints "path /dev/pts/N", at the end the speed the programmer set
// ("baud 115200") and "match N bytes" or "differ at 0xADDR"; exits 0 only on
// a match.

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr std::uint8_t kEop = 0x20;       // Sync_CRC_EOP
constexpr std::uint8_t kInSync = 0x14;    // Resp_STK_INSYNC
constexpr std::uint8_t kNoSync = 0x15;    // Resp_STK_NOSYNC
constexpr std::uint8_t kOk = 0x10;        // Resp_STK_OK
constexpr int kFlashSize = 32768;
constexpr int kQuietMs = 5000;

std::vector<std::uint8_t> flash(kFlashSize, 0xFF);
std::uint32_t address = 0; // bytes
bool left = false;

int master = -1;
int slave = -1;
speed_t speed = 0; // as the programmer set it, seen at its first byte

std::optional<std::uint8_t> next()
{
    pollfd p{master, POLLIN, 0};
    const int ready = poll(&p, 1, kQuietMs);
    if (ready <= 0) {
        std::fprintf(stderr, "stk500responder: %s\n", ready == 0 ? "no byte for 5 s" : std::strerror(errno));
        return std::nullopt;
    }
    std::uint8_t byte;
    if (read(master, &byte, 1) != 1)
        return std::nullopt;
    if (speed == 0) {
        termios used{};
        tcgetattr(slave, &used);
        speed = cfgetospeed(&used);
    }
    return byte;
}

void send(const std::vector<std::uint8_t>& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(master, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            return;
        done += std::size_t(n);
    }
}

// Reads count argument bytes and the EOP; false when the EOP is missing.
bool arguments(std::vector<std::uint8_t>& args, std::size_t count)
{
    args.clear();
    for (std::size_t i = 0; i < count; ++i) {
        const auto byte = next();
        if (!byte)
            return false;
        args.push_back(*byte);
    }
    const auto eop = next();
    return eop && *eop == kEop;
}

std::uint8_t parameter(std::uint8_t which)
{
    switch (which) {
    case 0x80: return 0x02; // hardware version
    case 0x81: return 0x04; // software major
    case 0x82: return 0x04; // software minor
    default: return 0x00;
    }
}

void serve(const std::array<std::uint8_t, 3>& signature)
{
    std::vector<std::uint8_t> args;
    while (!left) {
        const auto command = next();
        if (!command)
            return;
        bool ok = true;
        std::vector<std::uint8_t> reply;
        switch (*command) {
        case 0x30: // get sync
        case 0x50: // enter programming mode
        case 0x52: // chip erase
            ok = arguments(args, 0);
            if (*command == 0x52)
                std::fill(flash.begin(), flash.end(), 0xFF);
            break;
        case 0x51: // leave programming mode
            ok = arguments(args, 0);
            left = ok;
            break;
        case 0x40: // set parameter
            ok = arguments(args, 2);
            break;
        case 0x41: // get parameter
            ok = arguments(args, 1);
            if (ok)
                reply.push_back(parameter(args[0]));
            break;
        case 0x42: // set device
            ok = arguments(args, 20);
            break;
        case 0x45: { // set device, extended: its first byte counts itself and the rest
            const auto size = next();
            ok = size && *size >= 1 && arguments(args, std::size_t(*size - 1));
            break;
        }
        case 0x55: // load address, in words
            ok = arguments(args, 2);
            if (ok)
                address = std::uint32_t(args[0] | (args[1] << 8)) * 2;
            break;
        case 0x56: // universal: a chip erase is the only one that does anything
            ok = arguments(args, 4);
            if (ok && args[0] == 0xAC && args[1] == 0x80)
                std::fill(flash.begin(), flash.end(), 0xFF);
            reply.push_back(0x00);
            break;
        case 0x64: { // program page
            std::vector<std::uint8_t> head;
            for (int i = 0; i < 3 && ok; ++i) {
                const auto byte = next();
                ok = bool(byte);
                if (byte)
                    head.push_back(*byte);
            }
            if (!ok)
                break;
            const std::size_t count = std::size_t(head[0] << 8 | head[1]);
            ok = arguments(args, count);
            if (ok && head[2] == 'F') {
                for (std::size_t i = 0; i < count && address + i < flash.size(); ++i)
                    flash[address + i] = args[i];
            }
            break;
        }
        case 0x74: // read page
            ok = arguments(args, 3);
            if (ok) {
                const std::size_t count = std::size_t(args[0] << 8 | args[1]);
                for (std::size_t i = 0; i < count; ++i)
                    reply.push_back(args[2] == 'F' && address + i < flash.size() ? flash[address + i] : 0xFF);
            }
            break;
        case 0x75: // read signature
            ok = arguments(args, 0);
            reply.assign(signature.begin(), signature.end());
            break;
        default:
            ok = false;
            break;
        }
        if (!ok) {
            send({kNoSync});
            continue;
        }
        reply.insert(reply.begin(), kInSync);
        reply.push_back(kOk);
        send(reply);
    }
}

int hexValue(const std::string& text, std::size_t at, int digits)
{
    return int(std::strtol(text.substr(at, std::size_t(digits)).c_str(), nullptr, 16));
}

// The bytes an Intel HEX file puts into flash (record types 00, 01, 02, 04).
bool loadHex(const char* path, std::vector<int>& image)
{
    std::ifstream file(path);
    if (!file)
        return false;
    image.assign(kFlashSize, -1);
    std::uint32_t base = 0;
    std::string line;
    while (std::getline(file, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.size() < 11 || line[0] != ':')
            continue;
        const int count = hexValue(line, 1, 2);
        const int offset = hexValue(line, 3, 4);
        const int type = hexValue(line, 7, 2);
        if (type == 1)
            break;
        if (type == 2)
            base = std::uint32_t(hexValue(line, 9, 4)) << 4;
        if (type == 4)
            base = std::uint32_t(hexValue(line, 9, 4)) << 16;
        if (type != 0)
            continue;
        for (int i = 0; i < count; ++i) {
            const std::uint32_t at = base + std::uint32_t(offset + i);
            if (at < image.size())
                image[at] = hexValue(line, 9 + 2 * std::size_t(i), 2);
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: stk500responder HEX [--signature HHHHHH]\n");
        return 2;
    }
    std::array<std::uint8_t, 3> signature = {0x1E, 0x95, 0x0F};
    if (argc >= 4 && std::strcmp(argv[2], "--signature") == 0) {
        const std::string text = argv[3];
        for (int i = 0; i < 3; ++i)
            signature[std::size_t(i)] = std::uint8_t(hexValue(text, std::size_t(2 * i), 2));
    }
    std::vector<int> expected;
    if (!loadHex(argv[1], expected)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 2;
    }

    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
        return 2;
    const char* path = ptsname(master);
    // Held open until the programmer has the terminal: a master whose slave
    // was never opened reads as closed.
    slave = open(path, O_RDWR | O_NOCTTY);
    termios raw{};
    tcgetattr(slave, &raw);
    cfmakeraw(&raw);
    tcsetattr(slave, TCSANOW, &raw);
    std::printf("path %s\n", path);
    std::fflush(stdout);

    serve(signature);

    // avrdude spins on a terminal that goes away under it: keep ours until
    // it has closed its side, which reads as an error on the master.
    close(slave);
    for (int waited = 0; waited < 500; ++waited) {
        std::uint8_t byte;
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 10) > 0 && read(master, &byte, 1) < 0)
            break;
    }
    std::printf("baud %s\n", speed == B115200 ? "115200" : speed == B57600 ? "57600" : "other");

    int programmed = 0;
    for (std::size_t a = 0; a < expected.size(); ++a) {
        if (expected[a] < 0)
            continue;
        if (flash[a] != expected[a]) {
            std::printf("differ at 0x%04zX\n", a);
            return 1;
        }
        ++programmed;
    }
    std::printf("match %d bytes\n", programmed);
    return programmed > 0 ? 0 : 1;
}
