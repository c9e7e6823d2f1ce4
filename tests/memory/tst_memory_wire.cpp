// SPDX-License-Identifier: GPL-3.0-or-later
// The transfers as one trace of what the board receives, every pause and
// everything the user sees, in order, against a model of the protocol that
// is written out here on its own (it shares nothing with the transfers but
// the names of the fields).

#include "scopedseam.h"
#include "testmain.h"
#include "transferbench.h"

#include "boardsim/boardfault.h"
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

// ---------------------------------------------------------------------------
// The model.

struct Memory {
    int type;
    int addrBits;
    int mask;
    int page;
    int size; // as the type's size follows from its numbers
};

class Expected
{
public:
    void Request(const QByteArray& bytes, int pauseMs)
    {
        events << QStringLiteral("tx ") + SimulatedBoard::LogLine(bytes) << QStringLiteral("sleep %1").arg(pauseMs);
    }
    void Show(const QString& entry) { events << entry; }
    void Message(const QString& text) { events << QStringLiteral("message ") + text; }
    QStringList Done() { return events << QStringLiteral("end"); }

    QStringList events;
};

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray result;
    for (int value : values)
        result.append(char(value));
    return result;
}

// Every block number whose bits all lie inside the mask, increasing.
QList<int> blocksOf(int mask)
{
    QList<int> blocks;
    for (int block = 0; block < 8; ++block) {
        if ((block & ~mask) == 0)
            blocks << block;
    }
    return blocks;
}

void probe(Expected& e, const Memory& m)
{
    e.Request(bytes({0x50, m.type == 1 ? 0x78 : 0x50}), 50);
}

// Bytes of one block: 2 to the power of the address bits for type 2, 256
// shifted left by them for type 3, never more than the memory.
int blockBytes(const Memory& m)
{
    return std::min(m.type == 3 ? 256 << m.addrBits : 1 << m.addrBits, m.size);
}

// A read or verify that the board answers in full: every block at its own
// size, in requests of up to 32 bytes.
QStringList expectedRead(const Memory& m, bool verify)
{
    Expected e;
    probe(e, m);
    int position = 0;
    const auto finish = [&] {
        e.Message(verify ? QStringLiteral("Memory O.K.") : QStringLiteral("%1 Bytes read").arg(position));
        return e.Done();
    };
    if (m.type == 1) {
        const int count = std::min(m.size, 32);
        for (int i = 0, offset = 0; i < 4; ++i, offset += count) {
            if (offset < m.size) {
                e.Request(bytes({0x52, offset & 0xFF, count}), 30);
                position += count;
            }
        }
        return finish();
    }
    const bool word = m.type == 3;
    e.Request(bytes({word ? 0x5A : 0x7A}), 20);
    const bool window = word || m.mask != 0;
    const int stepMask = m.size / 32 - 1;
    const int block = blockBytes(m);
    const int count = std::min(block, 32);
    if (window)
        e.Show(QStringLiteral("open"));
    for (int number : blocksOf(m.mask)) {
        for (int offset = 0; offset < block && position < m.size;) {
            e.Request(bytes({0x52, 0x50 | number, count}), 30);
            offset += count;
            position += count;
            if (window && (offset & stepMask) == 0)
                e.Show(QStringLiteral("step"));
        }
    }
    if (window)
        e.Show(QStringLiteral("close"));
    return finish();
}

// A write the board acknowledges throughout: every block at its own size,
// addressed by the offset inside it. A chunk that does not divide the block
// ends it with the bytes that remain.
QStringList expectedWrite(const Memory& m, const std::vector<std::uint8_t>& buffer)
{
    Expected e;
    probe(e, m);
    int position = 0;
    const auto data = [&](int n) {
        return QByteArray(reinterpret_cast<const char*>(buffer.data()) + position, n);
    };
    if (m.type == 1) {
        for (int i = 0; i < 32; ++i, position += 4)
            e.Request(bytes({0x57, 5, position & 0xFF}) + data(4), 30);
        e.Message(QStringLiteral("%1 Bytes written").arg(position));
        return e.Done();
    }
    const bool word = m.type == 3;
    const int chunk = std::min(m.page, 16);
    const int block = blockBytes(m);
    const bool window = word || m.mask != 0;
    const int stepMask = m.size / 32 - 1;
    if (window)
        e.Show(QStringLiteral("open"));
    for (int number : blocksOf(m.mask)) {
        for (int offset = 0; offset < block && position < m.size;) {
            const int n = std::min(chunk, block - offset);
            QByteArray request = bytes({0x57, (n + (word ? 3 : 2)) & 0xFF, 0x50 | number});
            if (word)
                request.append(char((offset >> 8) & 0xFF));
            request.append(char(offset & 0xFF));
            e.Request(request + data(n), 30);
            position += n;
            offset += n;
            if (window && (position & stepMask) == 0)
                e.Show(QStringLiteral("step"));
        }
    }
    if (window)
        e.Show(QStringLiteral("close"));
    e.Message(QStringLiteral("%1 Bytes written").arg(position));
    return e.Done();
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

class TestMemoryWire : public QObject
{
    Q_OBJECT

private slots:
    void transfersCarryTheProtocol_data()
    {
        QTest::addColumn<QString>("chip"); // the board's part
        QTest::addColumn<Memory>("memory");
        QTest::addColumn<bool>("readsTheChip"); // the read gives the part's bytes in order

        QTest::newRow("AT24C01!") << "AT24C01!" << Memory{1, 8, 0, 4, 128} << true;
        QTest::newRow("24C00") << "24C00" << Memory{2, 4, 0, 1, 16} << true;
        QTest::newRow("24C01") << "24C01" << Memory{2, 7, 0, 8, 128} << true;
        QTest::newRow("24C02") << "24C02" << Memory{2, 8, 0, 8, 256} << true;
        QTest::newRow("24C04") << "24C04" << Memory{2, 8, 1, 8, 512} << true;
        QTest::newRow("24C08") << "24C08" << Memory{2, 8, 3, 8, 1024} << true;
        QTest::newRow("24C16") << "24C16" << Memory{2, 8, 7, 16, 2048} << true;
        QTest::newRow("24C32") << "24C32" << Memory{3, 4, 0, 32, 4096} << true;
        QTest::newRow("24C64") << "24C64" << Memory{3, 5, 0, 32, 8192} << true;
        QTest::newRow("24C256") << "24C256" << Memory{3, 7, 0, 32, 32768} << true;
        QTest::newRow("24C512") << "24C512" << Memory{3, 8, 0, 32, 65536} << true;
        QTest::newRow("24C1024") << "24C1024" << Memory{3, 8, 1, 32, 131072} << true;
        QTest::newRow("24C4096") << "24C4096" << Memory{3, 8, 7, 32, 524288} << true;
        // Hand-made numbers.
        QTest::newRow("type 2, mask 5: blocks 0, 1, 4, 5") << "24C08" << Memory{2, 8, 5, 8, 1024} << true;
        QTest::newRow("type 3, 1 bit, page 8") << "24C04" << Memory{3, 1, 0, 8, 512} << true;
        QTest::newRow("type 2, 5 bits, page 4") << "24C02" << Memory{2, 5, 0, 4, 32} << true;
        QTest::newRow("24C02 numbers, page 3") << "24C02" << Memory{2, 8, 0, 3, 256} << true;
        QTest::newRow("24C32 numbers, page 7") << "24C32" << Memory{3, 4, 0, 7, 4096} << true;
        QTest::newRow("type 3, mask 5") << "24C2048" << Memory{3, 8, 5, 32, 262144} << true;
        QTest::newRow("AT24C01! numbers, mask 1") << "AT24C01!" << Memory{1, 8, 1, 4, 256} << false;
        // Blocks smaller than a standard block: each is visited at its own
        // size, the block byte moving on when it is used up.
        QTest::newRow("type 2, 4 bits, mask 7") << "24C01" << Memory{2, 4, 7, 8, 128} << true;
        QTest::newRow("type 2, 7 bits, mask 3") << "24C04" << Memory{2, 7, 3, 8, 512} << true;
        QTest::newRow("type 3, 1 bit, mask 7") << "24C32" << Memory{3, 1, 7, 32, 4096} << true;
        QTest::newRow("type 3, 7 bits, mask 1") << "24C512" << Memory{3, 7, 1, 32, 65536} << true;
        QTest::newRow("24LC515: type 3, 7 bits, mask 4") << "24LC515" << Memory{3, 7, 4, 32, 65536} << true;
    }
    void transfersCarryTheProtocol()
    {
        QFETCH(QString, chip);
        QFETCH(Memory, memory);
        QFETCH(bool, readsTheChip);
        TransferBench bench(chip);
        choose(bench, memory);
        QCOMPARE(bench.state.m_nMemSize, memory.size);
        bench.board.FillPattern();
        bench.board.SetPageWrap(false);

        const QStringList read = traced(bench, Op::Read);
        QVERIFY2(read == expectedRead(memory, false), qPrintable(firstDifference(read, expectedRead(memory, false))));
        if (readsTheChip)
            QCOMPARE(bench.BufferBytes(0, memory.size), bench.board.Image().left(memory.size));
        QCOMPARE(bench.state.m_bVerify, 0);

        const QStringList verify = traced(bench, Op::Verify);
        QVERIFY2(verify == expectedRead(memory, true), qPrintable(firstDifference(verify, expectedRead(memory, true))));
        QCOMPARE(bench.state.m_bVerify, 0);

        for (int a = 0; a < kMemoryBufferSize; ++a)
            bench.buffer[std::size_t(a)] = std::uint8_t(a * 7 + 3 + (a >> 8));
        const QStringList write = traced(bench, Op::Write);
        const QStringList expected = expectedWrite(memory, bench.buffer);
        QVERIFY2(write == expected, qPrintable(firstDifference(write, expected)));
    }

    // Each case: the part, the numbers, a fault, the operation and the trace
    // after the probe's request and pause. The buffer holds the part's
    // pattern.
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
