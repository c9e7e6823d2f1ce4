// SPDX-License-Identifier: GPL-3.0-or-later
// The transfers on the wire: what the board receives, every pause and what
// the user sees, in order. A few whole runs are written out as they are; a
// sweep over the part table checks every run against a plain layout of the
// memory, worked out here from the type's numbers alone.

#include "scopedseam.h"
#include "testmain.h"
#include "transferbench.h"

#include "boardsim/boardfault.h"
#include "hardware/parttable.h"
#include "memory/memorytype.h"
#include "memory/transfers.h"
#include "platform/clock.h"
#include "resources/transfertexts.h"

#include <algorithm>

using boardsim::SimulatedBoard;

namespace {

// "tx <bytes>" for the bytes the board received since the last entry, then
// "sleep <ms>", "open", "step", "close" and "message <text>" as they happen.
// Two requests without a pause between them show as one "tx".
class Trace
{
public:
    explicit Trace(const SimulatedBoard& board)
        : m_board(board)
        , m_seen(board.ReceivedBytes().size())
    {
    }

    void Add(const QString& entry)
    {
        const QByteArray& received = m_board.ReceivedBytes();
        if (received.size() > m_seen) {
            events << QStringLiteral("tx ") + SimulatedBoard::LogLine(received.mid(m_seen));
            m_seen = received.size();
        }
        events << entry;
    }

    QStringList events;

private:
    const SimulatedBoard& m_board;
    qsizetype m_seen;
};

// The bench's virtual time, with its pauses in the trace.
class TracingClock final : public platform::Clock
{
public:
    explicit TracingClock(Trace& trace)
        : m_trace(trace)
        , m_time(platform::CurrentClock())
        , m_installed(platform::SetClock, this)
    {
    }

    qint64 NowMs() const override { return m_time.NowMs(); }
    void Sleep(int ms) override
    {
        m_trace.Add(QStringLiteral("sleep %1").arg(ms));
        m_time.Sleep(ms);
    }
    void Advance(int ms) override { m_time.Advance(ms); }

private:
    Trace& m_trace;
    platform::Clock& m_time;
    testsupport::ScopedSeam<platform::Clock*> m_installed;
};

class TracingUi final : public TransferUi
{
public:
    explicit TracingUi(Trace& trace)
        : m_trace(trace)
    {
    }
    void Ended(const memory::TransferResult& result) override
    {
        m_trace.Add(QStringLiteral("message ") + TransferText(result));
    }
    void OpenProgress() override { m_trace.Add(QStringLiteral("open")); }
    void StepProgress() override { m_trace.Add(QStringLiteral("step")); }
    void CloseProgress() override { m_trace.Add(QStringLiteral("close")); }

private:
    Trace& m_trace;
};

enum class Op { Read, Verify, Write };

// Runs op on the bench and returns its trace.
QStringList traced(TransferBench& bench, Op op)
{
    Trace trace(bench.board);
    TracingClock clock(trace);
    TracingUi ui(trace);
    switch (op) {
    case Op::Read:
        memory::OnReadMemory(bench.state, bench.buffer.data(), bench.link, ui);
        break;
    case Op::Verify:
        memory::OnVerify(bench.state, bench.buffer.data(), bench.link, ui);
        break;
    case Op::Write:
        memory::OnWriteMemory(bench.state, bench.buffer.data(), bench.link, ui);
        break;
    }
    trace.Add(QStringLiteral("end"));
    return trace.events;
}

struct Memory {
    int type;
    int addrBits;
    int mask;
    int page;
    int size; // as the type's size follows from its numbers
};

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray result;
    for (int value : values)
        result.append(char(value));
    return result;
}

// A stretch of a trace: from the "tx" entry of request n on (the probe is
// request 1), or with n 0 the trace's last entries.
struct Excerpt {
    int request = 0;
    QStringList entries;
};

// ---------------------------------------------------------------------------
// The memory as a whole run must cover it, from the type's numbers alone:
// the blocks are the numbers 0..7 whose bits all lie inside the mask, in
// increasing order, each an equal share of the size behind the device byte
// 0x50 OR its number. The AT24C01 is one stretch of 128 bytes whose offset
// takes the device byte's place.

struct Layout {
    int type = 0;
    QList<int> blocks; // none for the AT24C01
    int blockBytes = 0;
    int bytes = 0;      // what a whole run reads or writes
    int writeChunk = 0; // the most data bytes of one write
    bool window = false;
    int stepBytes = 0; // a step of the bar at every multiple; 0: none
};

Layout layoutOf(const Memory& m)
{
    Layout l;
    l.type = m.type;
    if (m.type == TYPE_AT24C01) {
        l.blockBytes = l.bytes = 128;
        l.writeChunk = 4;
        return l;
    }
    for (int block = 0; block < 8; ++block) {
        if ((block & ~m.mask) == 0)
            l.blocks << block;
    }
    l.bytes = m.size;
    l.blockBytes = m.size / int(l.blocks.size());
    l.writeChunk = std::min(m.page, 16);
    l.window = m.type == TYPE_WORD_ADDR || m.mask != 0;
    l.stepBytes = m.size / 32;
    return l;
}

// What a walk over a run's requests found: the first request that is not
// the next one the layout asks for, and the steps the bar should take.
struct Walk {
    QString fault;
    int steps = 0;
};

// Request index + 1 (the probe is request 1) was not the one expected;
// nothing expected: the run should have ended before it.
QString unexpected(std::size_t index, const QByteArray& got, const QByteArray& expected)
{
    return QStringLiteral("request %1: %2, expected %3")
        .arg(index + 1)
        .arg(SimulatedBoard::LogLine(got),
             expected.isEmpty() ? QStringLiteral("none") : SimulatedBoard::LogLine(expected));
}

// Reads of 32 bytes (fewer where the block has fewer left) that take every
// byte once, in address order, each behind its block's device byte. The
// bar steps when the offset inside the block reaches a multiple of its step.
Walk walkReads(const std::vector<SimulatedBoard::Request>& requests, std::size_t first, const Layout& l)
{
    Walk walk;
    int position = 0;
    for (std::size_t i = first; i < requests.size(); ++i) {
        if (position >= l.bytes)
            return {unexpected(i, requests[i].bytes, QByteArray())};
        const int offset = position % l.blockBytes;
        const int count = std::min(32, l.blockBytes - offset);
        const int addressOrDevice = l.blocks.isEmpty() ? offset : 0x50 | l.blocks[position / l.blockBytes];
        const QByteArray expected = bytes({0x52, addressOrDevice, count});
        if (requests[i].bytes != expected)
            return {unexpected(i, requests[i].bytes, expected)};
        position += count;
        if (l.window && l.stepBytes > 0 && (offset + count) % l.stepBytes == 0)
            ++walk.steps;
    }
    if (position != l.bytes)
        walk.fault = QStringLiteral("the reads end at byte %1 of %2").arg(position).arg(l.bytes);
    return walk;
}

// Writes of the chunk (fewer where the block has fewer left) that carry
// every byte of the buffer once, in address order, addressed by the offset
// inside their block. The bar steps when the bytes sent reach a multiple of
// its step.
Walk walkWrites(const std::vector<SimulatedBoard::Request>& requests, std::size_t first, const Layout& l,
                const std::vector<std::uint8_t>& buffer)
{
    Walk walk;
    int position = 0;
    for (std::size_t i = first; i < requests.size(); ++i) {
        if (position >= l.bytes)
            return {unexpected(i, requests[i].bytes, QByteArray())};
        const int offset = position % l.blockBytes;
        const int n = std::min(l.writeChunk, l.blockBytes - offset);
        QByteArray expected;
        if (l.type == TYPE_AT24C01) {
            expected = bytes({0x57, n + 1, offset});
        } else if (l.type == TYPE_BYTE_ADDR) {
            expected = bytes({0x57, n + 2, 0x50 | l.blocks[position / l.blockBytes], offset});
        } else {
            expected = bytes({0x57, n + 3, 0x50 | l.blocks[position / l.blockBytes], offset >> 8, offset & 0xFF});
        }
        expected.append(reinterpret_cast<const char*>(buffer.data()) + position, n);
        if (requests[i].bytes != expected)
            return {unexpected(i, requests[i].bytes, expected)};
        position += n;
        if (l.window && l.stepBytes > 0 && position % l.stepBytes == 0)
            ++walk.steps;
    }
    if (position != l.bytes)
        walk.fault = QStringLiteral("the writes end at byte %1 of %2").arg(position).arg(l.bytes);
    return walk;
}

int shown(const RecordingUi& ui, const char* event)
{
    return int(ui.events.count(QLatin1String(event)));
}

TransferEnd run(TransferBench& bench, Op op)
{
    switch (op) {
    case Op::Read:
        return EndOf(memory::OnReadMemory(bench.state, bench.buffer.data(), bench.link, bench.ui));
    case Op::Verify:
        return EndOf(memory::OnVerify(bench.state, bench.buffer.data(), bench.link, bench.ui));
    case Op::Write:
        break;
    }
    return EndOf(memory::OnWriteMemory(bench.state, bench.buffer.data(), bench.link, bench.ui));
}

// Where two traces part, for the failure message.
QString firstDifference(const QStringList& actual, const QStringList& expected)
{
    const qsizetype n = std::min(actual.size(), expected.size());
    for (qsizetype i = 0; i < n; ++i) {
        if (actual[i] != expected[i])
            return QStringLiteral("entry %1: got \"%2\", expected \"%3\"").arg(i).arg(actual[i], expected[i]);
    }
    return QStringLiteral("lengths %1 and %2").arg(actual.size()).arg(expected.size());
}

// The working state as the Type command leaves it: the numbers, the size
// they give, and the dialog's page.
void choose(TransferBench& bench, const Memory& m)
{
    bench.state.m_nMemType = m.type;
    bench.state.m_nAddrBits = m.addrBits;
    bench.state.m_nMask = m.mask;
    memory::ApplyMemoryType(bench.state);
    bench.state.m_nPage = m.page;
}

QByteArray fault(const QString& text)
{
    return text.toLatin1();
}

} // namespace

Q_DECLARE_METATYPE(Memory)
Q_DECLARE_METATYPE(Op)
Q_DECLARE_METATYPE(Excerpt)

class TestMemoryWire : public QObject
{
    Q_OBJECT

private slots:
    // Whole runs as the board and the user see them. The buffer holds the
    // part's pattern, so a write's data bytes are those the board would read.
    void wholeRunsAsTheyAre_data()
    {
        QTest::addColumn<QString>("chip");
        QTest::addColumn<Memory>("memory");
        QTest::addColumn<Op>("op");
        QTest::addColumn<int>("requests"); // the probe included
        QTest::addColumn<QList<Excerpt>>("excerpts");
        const QString s20 = QStringLiteral("sleep 20");
        const QString s30 = QStringLiteral("sleep 30");
        const QString s50 = QStringLiteral("sleep 50");

        QTest::newRow("AT24C01! read")
            << "AT24C01!" << Memory{1, 8, 0, 4, 128} << Op::Read << 5
            << QList<Excerpt>{{1, {"tx 50 78", s50, "tx 52 00 20", s30, "tx 52 20 20", s30, "tx 52 40 20", s30,
                                   "tx 52 60 20", s30, "message 128 Bytes read", "end"}}};
        QTest::newRow("AT24C01! write")
            << "AT24C01!" << Memory{1, 8, 0, 4, 128} << Op::Write << 1 + 32
            << QList<Excerpt>{{1, {"tx 50 78", s50, "tx 57 05 00 00 01 02 03", s30, "tx 57 05 04 04 05 06 07", s30}},
                              {0, {"tx 57 05 7C 7C 7D 7E 7F", s30, "message 128 Bytes written", "end"}}};
        QTest::newRow("24C00 read: one request of 16 bytes")
            << "24C00" << Memory{2, 4, 0, 1, 16} << Op::Read << 3
            << QList<Excerpt>{{1, {"tx 50 50", s50, "tx 7A", s20, "tx 52 50 10", s30, "message 16 Bytes read", "end"}}};
        QTest::newRow("24C02 read: no window")
            << "24C02" << Memory{2, 8, 0, 8, 256} << Op::Read << 2 + 8
            << QList<Excerpt>{{1, {"tx 50 50", s50, "tx 7A", s20, "tx 52 50 20", s30, "tx 52 50 20", s30,
                                   "tx 52 50 20", s30, "tx 52 50 20", s30, "tx 52 50 20", s30, "tx 52 50 20", s30,
                                   "tx 52 50 20", s30, "tx 52 50 20", s30, "message 256 Bytes read", "end"}}};
        // Eight blocks of eight reads, a step every 64 bytes.
        QTest::newRow("24C16 read")
            << "24C16" << Memory{2, 8, 7, 16, 2048} << Op::Read << 2 + 64
            << QList<Excerpt>{{1, {"tx 50 50", s50, "tx 7A", s20, "open", "tx 52 50 20", s30, "tx 52 50 20", s30,
                                   "step"}},
                              {10, {"tx 52 50 20", s30, "step", "tx 52 51 20", s30}},
                              {0, {"tx 52 57 20", s30, "step", "close", "message 2048 Bytes read", "end"}}};
        // Sixteen writes a block, each address the offset inside it.
        QTest::newRow("24C16 write")
            << "24C16" << Memory{2, 8, 7, 16, 2048} << Op::Write << 1 + 128
            << QList<Excerpt>{{1, {"tx 50 50", s50, "open",
                                   "tx 57 12 50 00 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F", s30,
                                   "tx 57 12 50 10 10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F", s30}},
                              {17, {"tx 57 12 50 F0 F0 F1 F2 F3 F4 F5 F6 F7 F8 F9 FA FB FC FD FE FF", s30, "step",
                                    "tx 57 12 51 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10", s30}},
                              {0, {"tx 57 12 57 F0 F7 F8 F9 FA FB FC FD FE FF 00 01 02 03 04 05 06", s30, "step",
                                   "close", "message 2048 Bytes written", "end"}}};
        QTest::newRow("24C32 read")
            << "24C32" << Memory{3, 4, 0, 32, 4096} << Op::Read << 2 + 128
            << QList<Excerpt>{{1, {"tx 50 50", s50, "tx 5A", s20, "open", "tx 52 50 20", s30, "tx 52 50 20", s30,
                                   "tx 52 50 20", s30, "tx 52 50 20", s30, "step"}},
                              {0, {"tx 52 50 20", s30, "step", "close", "message 4096 Bytes read", "end"}}};
        // The block byte moves on after 2048 reads of the first 64 KiB.
        QTest::newRow("24C1024 read")
            << "24C1024" << Memory{3, 8, 1, 32, 131072} << Op::Read << 2 + 4096
            << QList<Excerpt>{{1, {"tx 50 50", s50, "tx 5A", s20, "open", "tx 52 50 20", s30}},
                              {2050, {"tx 52 50 20", s30, "step", "tx 52 51 20", s30}},
                              {0, {"tx 52 51 20", s30, "step", "close", "message 131072 Bytes read", "end"}}};
        // The second block starts again at address 0000.
        QTest::newRow("24C1024 write")
            << "24C1024" << Memory{3, 8, 1, 32, 131072} << Op::Write << 1 + 8192
            << QList<Excerpt>{{1, {"tx 50 50", s50, "open",
                                   "tx 57 13 50 00 00 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F", s30}},
                              {4097, {"tx 57 13 50 FF F0 EF F0 F1 F2 F3 F4 F5 F6 F7 F8 F9 FA FB FC FD FE", s30, "step",
                                      "tx 57 13 51 00 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10", s30}},
                              {0, {"tx 57 13 51 FF F0 F0 F1 F2 F3 F4 F5 F6 F7 F8 F9 FA FB FC FD FE FF", s30, "step",
                                   "close", "message 131072 Bytes written", "end"}}};
        // A banked part by hand-made numbers: two banks of 32 KiB behind 0x50
        // and 0x54, each visited at its own size.
        QTest::newRow("24LC515 numbers read")
            << "24LC515" << Memory{3, 7, 4, 32, 65536} << Op::Read << 2 + 2048
            << QList<Excerpt>{{1, {"tx 50 50", s50, "tx 5A", s20, "open", "tx 52 50 20", s30}},
                              {1026, {"tx 52 50 20", s30, "step", "tx 52 54 20", s30}},
                              {0, {"tx 52 54 20", s30, "step", "close", "message 65536 Bytes read", "end"}}};
        QTest::newRow("24LC515 numbers write")
            << "24LC515" << Memory{3, 7, 4, 32, 65536} << Op::Write << 1 + 4096
            << QList<Excerpt>{{1, {"tx 50 50", s50, "open",
                                   "tx 57 13 50 00 00 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F", s30}},
                              {2049, {"tx 57 13 50 7F F0 6F 70 71 72 73 74 75 76 77 78 79 7A 7B 7C 7D 7E", s30, "step",
                                      "tx 57 13 54 00 00 80 81 82 83 84 85 86 87 88 89 8A 8B 8C 8D 8E 8F", s30}},
                              {0, {"tx 57 13 54 7F F0 EF F0 F1 F2 F3 F4 F5 F6 F7 F8 F9 FA FB FC FD FE", s30, "step",
                                   "close", "message 65536 Bytes written", "end"}}};
        // A page of 3 does not divide the block: each block ends with a write
        // of the one byte left, and the next starts at its own offset 0. The
        // bar steps where the bytes sent reach a multiple of 16.
        QTest::newRow("24C04 numbers, page 3 write")
            << "24C04" << Memory{2, 8, 1, 3, 512} << Op::Write << 1 + 2 * 86
            << QList<Excerpt>{{1, {"tx 50 50", s50, "open", "tx 57 05 50 00 00 01 02", s30, "tx 57 05 50 03 03 04 05",
                                   s30}},
                              {17, {"tx 57 05 50 2D 2D 2E 2F", s30, "step", "tx 57 05 50 30 30 31 32", s30}},
                              {86, {"tx 57 05 50 FC FC FD FE", s30, "tx 57 03 50 FF FF", s30, "step",
                                    "tx 57 05 51 00 01 02 03", s30}},
                              {0, {"tx 57 05 51 FC FD FE FF", s30, "tx 57 03 51 FF 00", s30, "step", "close",
                                   "message 512 Bytes written", "end"}}};
    }
    void wholeRunsAsTheyAre()
    {
        QFETCH(QString, chip);
        QFETCH(Memory, memory);
        QFETCH(Op, op);
        QFETCH(int, requests);
        QFETCH(QList<Excerpt>, excerpts);
        TransferBench bench(chip);
        choose(bench, memory);
        QCOMPARE(bench.state.m_nMemSize, memory.size);
        bench.board.FillPattern();
        const QByteArray image = bench.board.Image();
        std::copy(image.begin(), image.end(), bench.buffer.begin());

        const QStringList trace = traced(bench, op);
        QList<qsizetype> sent; // the entry of each request
        for (qsizetype i = 0; i < trace.size(); ++i) {
            if (trace[i].startsWith(QLatin1String("tx ")))
                sent << i;
        }
        QCOMPARE(int(sent.size()), requests);
        for (const Excerpt& excerpt : excerpts) {
            QVERIFY(excerpt.request <= requests);
            const qsizetype from =
                excerpt.request > 0 ? sent[excerpt.request - 1] : trace.size() - excerpt.entries.size();
            const QStringList part = trace.mid(from, excerpt.entries.size());
            QVERIFY2(part == excerpt.entries,
                     qPrintable(QStringLiteral("from request %1, ").arg(excerpt.request)
                                + firstDifference(part, excerpt.entries)));
        }
        QCOMPARE(bench.state.m_bVerify, 0);
    }

    // Every part of the part table, and numbers made by hand, read, verified
    // and written whole: each byte once, in address order, in as few
    // requests as the limits allow, at the pauses of the requests alone.
    void everyRunCoversTheMemoryOnceInOrder_data()
    {
        QTest::addColumn<QString>("chip"); // the board's part
        QTest::addColumn<Memory>("memory");
        QTest::addColumn<bool>("ownPart"); // the part's own numbers: its pages wrap as on the real part
        QTest::addColumn<bool>("keeps");   // the part keeps a write's bytes at the addresses the program means

        for (const hardware::Part& part : hardware::kParts) {
            if (hardware::IsI2cPart(part)) {
                QTest::newRow(part.name) << QString::fromLatin1(part.name)
                                         << Memory{part.family, part.addr_bits, part.mask, part.page, int(part.size)}
                                         << true << true;
            }
        }
        // Blocks the part does not have: the wire is what counts.
        QTest::newRow("type 2, mask 5: blocks 0, 1, 4, 5") << "24C08" << Memory{2, 8, 5, 8, 1024} << false << false;
        QTest::newRow("type 3, mask 5") << "24C2048" << Memory{3, 8, 5, 32, 262144} << false << false;
        QTest::newRow("type 2, 4 bits, mask 7: blocks of 16") << "24C01" << Memory{2, 4, 7, 8, 128} << false << false;
        QTest::newRow("type 2, 7 bits, mask 3: blocks of 128") << "24C04" << Memory{2, 7, 3, 8, 512} << false << false;
        QTest::newRow("type 3, 1 bit, mask 7: blocks of 512") << "24C32" << Memory{3, 1, 7, 32, 4096} << false << false;
        QTest::newRow("type 3, 7 bits, mask 1: blocks of 32 KiB")
            << "24C512" << Memory{3, 7, 1, 32, 65536} << false << false;
        QTest::newRow("AT24C01! numbers, mask 1: still 128 bytes")
            << "AT24C01!" << Memory{1, 8, 1, 4, 256} << false << true;
        // Pages by hand: every byte still at its own address.
        QTest::newRow("type 3, 1 bit, page 8") << "24C32" << Memory{3, 1, 0, 8, 512} << false << true;
        QTest::newRow("type 2, 5 bits, page 4") << "24C02" << Memory{2, 5, 0, 4, 32} << false << true;
        QTest::newRow("24C02 numbers, page 3") << "24C02" << Memory{2, 8, 0, 3, 256} << false << true;
        QTest::newRow("24C02 numbers, page 4") << "24C02" << Memory{2, 8, 0, 4, 256} << false << true;
        QTest::newRow("24C02 numbers, page 32: chunks of 16") << "24C02" << Memory{2, 8, 0, 32, 256} << false << true;
        QTest::newRow("24C16 numbers, page 3") << "24C16" << Memory{2, 8, 7, 3, 2048} << false << true;
        QTest::newRow("24C32 numbers, page 7") << "24C32" << Memory{3, 4, 0, 7, 4096} << false << true;
        QTest::newRow("24LC515 numbers, page 7") << "24LC515" << Memory{3, 7, 4, 7, 65536} << false << true;
    }
    void everyRunCoversTheMemoryOnceInOrder()
    {
        QFETCH(QString, chip);
        QFETCH(Memory, memory);
        QFETCH(bool, ownPart);
        QFETCH(bool, keeps);
        TransferBench bench(chip);
        choose(bench, memory);
        QCOMPARE(bench.state.m_nMemSize, memory.size);
        bench.board.SetPageWrap(ownPart);
        bench.board.FillPattern();
        const Layout layout = layoutOf(memory);
        const QStringList start = memory.type == TYPE_AT24C01 ? QStringList{"50 78"}
                                  : memory.type == TYPE_WORD_ADDR ? QStringList{"50 50", "5A"}
                                                                  : QStringList{"50 50", "7A"};
        const auto& requests = bench.board.Requests();

        QCOMPARE(run(bench, Op::Read), TransferEnd::Finished);
        QCOMPARE(bench.board.RequestLog().mid(0, start.size()), start);
        const Walk reads = walkReads(requests, std::size_t(start.size()), layout);
        QVERIFY2(reads.fault.isEmpty(), qPrintable(reads.fault));
        QCOMPARE(bench.ui.messages(), QStringList{QStringLiteral("%1 Bytes read").arg(layout.bytes)});
        QCOMPARE(bench.ui.steps(), reads.steps);
        QCOMPARE(shown(bench.ui, "open"), layout.window ? 1 : 0);
        QCOMPARE(shown(bench.ui, "close"), layout.window ? 1 : 0);
        // The board answers in memory order: each part here either runs on
        // across its blocks or is banked as the numbers say.
        QCOMPARE(bench.BufferBytes(0, layout.bytes), bench.board.Image().left(layout.bytes));
        const qint64 readMs =
            (memory.type == TYPE_AT24C01 ? 50 : 50 + 20) + 30 * qint64(requests.size() - start.size());
        QCOMPARE(bench.PausesMs(), readMs);
        QCOMPARE(bench.NowMs(), readMs);
        QCOMPARE(bench.state.m_bVerify, 0);
        const QStringList readLog = bench.board.RequestLog();

        bench.ClearRecords();
        QCOMPARE(run(bench, Op::Verify), TransferEnd::Finished);
        QCOMPARE(bench.board.RequestLog(), readLog);
        QCOMPARE(bench.ui.messages(), QStringList{QStringLiteral("Memory O.K.")});
        QCOMPARE(bench.ui.steps(), reads.steps);
        QCOMPARE(bench.PausesMs(), readMs);
        QCOMPARE(bench.state.m_bVerify, 0);

        bench.ClearRecords();
        for (int a = 0; a < kMemoryBufferSize; ++a)
            bench.buffer[std::size_t(a)] = std::uint8_t(a * 7 + 3 + (a >> 8));
        bench.board.Fill(0xFF);
        const WorkingState before = bench.state;
        QCOMPARE(run(bench, Op::Write), TransferEnd::Finished);
        QCOMPARE(bench.board.RequestLog().mid(0, 1), start.mid(0, 1));
        const Walk writes = walkWrites(requests, 1, layout, bench.buffer);
        QVERIFY2(writes.fault.isEmpty(), qPrintable(writes.fault));
        QCOMPARE(bench.ui.messages(), QStringList{QStringLiteral("%1 Bytes written").arg(layout.bytes)});
        QCOMPARE(bench.ui.steps(), writes.steps);
        QCOMPARE(shown(bench.ui, "open"), layout.window ? 1 : 0);
        QCOMPARE(shown(bench.ui, "close"), layout.window ? 1 : 0);
        if (keeps)
            QCOMPARE(bench.board.Image().left(layout.bytes), bench.BufferBytes(0, layout.bytes));
        QCOMPARE(bench.PausesMs(), 50 + 30 * qint64(requests.size() - 1));
        const auto numbers = [](const WorkingState& s) {
            return QList<int>{s.m_nMemType, s.m_nAddrBits, s.m_nMask, s.m_nPage, s.m_nMemSize};
        };
        QCOMPARE(numbers(bench.state), numbers(before));
    }

    // How a run that stops takes its window away: after its message, but
    // before it for a difference of type 3 (a run that ends closes before
    // its message, as the whole runs above show). Each case: the part, the
    // numbers, a fault, the operation and the trace after the probe's request
    // and pause. The buffer holds the part's pattern.
    void stopsAndTheirOrder_data()
    {
        QTest::addColumn<QString>("chip");
        QTest::addColumn<Memory>("memory");
        QTest::addColumn<QByteArray>("fault");
        QTest::addColumn<Op>("op");
        QTest::addColumn<QStringList>("after");

        const Memory c16{2, 8, 7, 16, 2048};
        const Memory c32{3, 4, 0, 32, 4096};
        const Memory c02{2, 8, 0, 8, 256};
        const Memory at01{1, 8, 0, 4, 128};
        const QString z = QStringLiteral("tx 7A");
        const QString bigZ = QStringLiteral("tx 5A");
        const QString s20 = QStringLiteral("sleep 20");
        const QString s30 = QStringLiteral("sleep 30");

        // A long answer's bytes are compared before its count is judged:
        // the extra byte is the difference.
        QTest::newRow("verify, type 2 window: difference before close")
            << "24C16" << c16 << fault("long,on=read,nth=1,count=1,value=0xAA") << Op::Verify
            << QStringList{z, s20, "open", "tx 52 50 20", s30, "message Error at 20 Byte: Buffer 20 - Memory AA!",
                           "close", "end"};
        QTest::newRow("verify, type 3: close before difference")
            << "24C32" << c32 << fault("long,on=read,nth=1,count=1,value=0xAA") << Op::Verify
            << QStringList{bigZ, s20, "open", "tx 52 50 20", s30, "close",
                           "message Error at 20 Byte: Buffer 20 - Memory AA!", "end"};
        QTest::newRow("verify, no window") << "24C02" << c02 << fault("long,on=read,nth=2,count=1,value=0xAA")
                                           << Op::Verify
                                           << QStringList{z, s20, "tx 52 50 20", s30, "tx 52 50 20", s30,
                                                          "message Error at 40 Byte: Buffer 40 - Memory AA!", "end"};
        QTest::newRow("read, long answer: count after the bytes")
            << "24C16" << c16 << fault("long,on=read,nth=1,count=2,value=0xAA") << Op::Read
            << QStringList{z, s20, "open", "tx 52 50 20", s30, "message Error at 34 Byte!", "close", "end"};
        QTest::newRow("read, type 3 short: message before close")
            << "24C32" << c32 << fault("short,on=read,nth=1") << Op::Read
            << QStringList{bigZ, s20, "open", "tx 52 50 20", s30, "message Error at 31 Byte!", "close", "end"};
        QTest::newRow("type 1 verify, long answer") << "AT24C01!" << at01
                                                    << fault("long,on=read,nth=1,count=1,value=0xAA") << Op::Verify
                                                    << QStringList{"tx 52 00 20", s30,
                                                                   "message Error at 20 Byte: Buffer 20 - Memory AA!",
                                                                   "end"};
        QTest::newRow("type 1 read, short") << "AT24C01!" << at01 << fault("short,on=read,nth=1") << Op::Read
                                            << QStringList{"tx 52 00 20", s30, "message Read Error!", "end"};
        QTest::newRow("begin-read answered wrongly") << "24C32" << c32 << fault("wrong-byte,on=begin-read,value=z")
                                                     << Op::Read
                                                     << QStringList{bigZ, s20, "message No answer for 'Z'!", "end"};
        QTest::newRow("write error: message before close")
            << "24C16" << c16 << fault("wrong-byte,on=write,nth=2,value=N") << Op::Write
            << QStringList{"open", "tx 57 12 50 00 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F", s30,
                           "tx 57 12 50 10 10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F", s30,
                           "message Write error!", "close", "end"};
        QTest::newRow("write error, type 3: message before close")
            << "24C32" << c32 << fault("wrong-byte,on=write,nth=2,value=N") << Op::Write
            << QStringList{"open", "tx 57 13 50 00 00 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F", s30,
                           "tx 57 13 50 00 10 10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F", s30,
                           "message Write error!", "close", "end"};
        QTest::newRow("type 1 write error") << "AT24C01!" << at01 << fault("wrong-byte,on=write,nth=1,value=N")
                                            << Op::Write
                                            << QStringList{"tx 57 05 00 00 01 02 03", s30, "message Write error!",
                                                           "end"};
    }
    void stopsAndTheirOrder()
    {
        QFETCH(QString, chip);
        QFETCH(Memory, memory);
        QFETCH(QByteArray, fault);
        QFETCH(Op, op);
        QFETCH(QStringList, after);
        TransferBench bench(chip);
        choose(bench, memory);
        bench.board.FillPattern();
        const QByteArray image = bench.board.Image();
        std::copy(image.begin(), image.end(), bench.buffer.begin());
        bench.board.AddFault(*boardsim::ParseFault(QString::fromLatin1(fault)));

        const QStringList expected = QStringList{memory.type == 1 ? QStringLiteral("tx 50 78")
                                                                  : QStringLiteral("tx 50 50"),
                                                 QStringLiteral("sleep 50")}
                                     + after;
        const QStringList actual = traced(bench, op);
        QVERIFY2(actual == expected, qPrintable(firstDifference(actual, expected)));
        QCOMPARE(bench.state.m_bVerify, 0);
    }

    // Answer bytes that come after their pause wait for the next request:
    // a transfer does not empty the line before its probe.
    void aLateAnswerIsTakenForTheProbes()
    {
        TransferBench bench(QStringLiteral("24C02"));
        choose(bench, Memory{2, 8, 0, 8, 256});
        bench.board.AddFault(*boardsim::ParseFault(QStringLiteral("late,on=write,nth=32,delay=70")));
        const QStringList write = traced(bench, Op::Write);
        QCOMPARE(write.mid(write.size() - 2), (QStringList{"message 256 Bytes written", "end"}));
        bench.board.ClearFaults();

        const QStringList read = traced(bench, Op::Read);
        QCOMPARE(read, (QStringList{"tx 50 50", "sleep 50", "message No memory!", "end"}));
        QCOMPARE(bench.state.m_bVerify, 0);
    }

    void nothingGoesOutWithoutTheProgrammer_data()
    {
        QTest::addColumn<Op>("op");
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("ready");
        QTest::addColumn<QString>("message");
        QTest::newRow("read, no type") << Op::Read << 0 << false << "No memory selected!";
        QTest::newRow("verify, no type") << Op::Verify << 0 << true << "No memory selected!";
        QTest::newRow("write, no type") << Op::Write << 0 << true << "No memory selected!";
        QTest::newRow("read, not ready") << Op::Read << 2 << false << "Programmer not ready!";
        QTest::newRow("verify, not ready") << Op::Verify << 3 << false << "Programmer not ready!";
        QTest::newRow("write, not ready") << Op::Write << 1 << false << "Programmer not ready!";
    }
    void nothingGoesOutWithoutTheProgrammer()
    {
        QFETCH(Op, op);
        QFETCH(int, type);
        QFETCH(bool, ready);
        QFETCH(QString, message);
        TransferBench bench(QStringLiteral("24C16"));
        choose(bench, Memory{type, 8, 7, 16, 0});
        bench.state.m_bLinkReady = ready ? 1 : 0;
        QCOMPARE(traced(bench, op), (QStringList{QStringLiteral("message ") + message, QStringLiteral("end")}));
        QVERIFY(bench.board.ReceivedBytes().isEmpty());
        QCOMPARE(bench.state.m_bVerify, 0);
    }
};

KARVELIN_TEST_MAIN(TestMemoryWire)
#include "tst_memory_wire.moc"
