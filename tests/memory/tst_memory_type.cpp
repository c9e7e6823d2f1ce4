// SPDX-License-Identifier: GPL-3.0-or-later
#include "testmain.h"

#include "boardsim/chiptypes.h"
#include "memory/blockorder.h"
#include "memory/memorytype.h"

#include <vector>

class TestMemoryType : public QObject
{
    Q_OBJECT

private slots:
    void standardTypesDeriveTheirSizeAndName_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("page");
        constexpr int sizes[] = {1024, 128, 16, 128, 256, 512, 1024, 2048,
                                 4096, 8192, 16384, 32768, 65536, 131072, 262144, 524288};
        for (int index = 0; index < kMemTypeCount; ++index) {
            const int size = sizes[index];
            const int page = size > 4095 ? 32 : size > 2047 ? 16 : size > 127 ? 8 : 1;
            QTest::newRow(MemTypeNames[std::size_t(index)]) << index << size << page;
        }
    }
    void standardTypesDeriveTheirSizeAndName()
    {
        QFETCH(int, index);
        QFETCH(int, size);
        QFETCH(int, page);
        WorkingState state; // 1024 bytes, as at start-up
        const StandardType row = StandardTypeAt(index);
        state.m_nMemType = row.type;
        state.m_nAddrBits = row.addrBits;
        state.m_nMask = row.mask;
        const int nameIndex = memory::ApplyMemoryType(state);
        QCOMPARE(state.m_nMemSize, size);
        QCOMPARE(state.m_nPage, page);
        QCOMPARE(nameIndex, index);
    }

    void tableRowsAsTheDialogHandsThemOut()
    {
        // Rows a reader is most likely to get wrong.
        QCOMPARE(StandardTypeAt(1).addrBits, 8);
        QCOMPARE(StandardTypeAt(1).page, 4);
        QCOMPARE(StandardTypeAt(3).addrBits, 7);
        QCOMPARE(StandardTypeAt(3).page, 8);
        QCOMPARE(StandardTypeAt(2).page, 1);
        QCOMPARE(StandardTypeAt(7).page, 16);
        for (int outside : {-1, 16, 1000}) {
            const StandardType row = StandardTypeAt(outside);
            QCOMPARE((QList<int>{row.type, row.addrBits, row.mask, row.page}), (QList<int>{0, 1, 0, 1}));
        }
    }

    void handMadeTypesAreNamedBySize_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("addrBits");
        QTest::addColumn<int>("mask");
        QTest::addColumn<int>("sizeBefore");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("name");
        QTest::newRow("type 3, 1 bit: a 24C04") << 3 << 1 << 0 << 1024 << 512 << 8 << "24C04";
        QTest::newRow("type 2, 5 bits: no such memory") << 2 << 5 << 0 << 1024 << 32 << 1 << "None";
        QTest::newRow("type 2, 8 bits, mask 5") << 2 << 8 << 5 << 1024 << 1024 << 8 << "24C08";
        QTest::newRow("AT24C01! doubled by its mask") << 1 << 8 << 1 << 1024 << 256 << 8 << "AT24C01!";
        QTest::newRow("type 0 keeps the size") << 0 << 8 << 0 << 2048 << 2048 << 16 << "None";
        QTest::newRow("type 0 doubles by its mask") << 0 << 1 << 3 << 1024 << 4096 << 32 << "None";
        QTest::newRow("type 0 held at the buffer's end") << 0 << 1 << 7 << 131072 << 0x80000 << 32 << "None";
        QTest::newRow("type 0 at the end stays there") << 0 << 1 << 1 << 0x80000 << 0x80000 << 32 << "None";
        QTest::newRow("detect without answer, 0 bits") << 0 << 0 << 0 << 256 << 256 << 8 << "None";
        QTest::newRow("detected type 3, 0 bits") << 3 << 0 << 0 << 1024 << 256 << 8 << "24C02";
    }
    void handMadeTypesAreNamedBySize()
    {
        QFETCH(int, type);
        QFETCH(int, addrBits);
        QFETCH(int, mask);
        QFETCH(int, sizeBefore);
        QFETCH(int, size);
        QFETCH(int, page);
        QFETCH(QString, name);
        const memory::DerivedType derived = memory::DeriveMemoryType(type, addrBits, mask, sizeBefore);
        QCOMPARE(derived.size, size);
        QCOMPARE(derived.page, page);
        QCOMPARE(QString::fromLatin1(MemTypeNames[std::size_t(derived.nameIndex)]), name);
    }

    // The simulated board's parts against the program's types: the sixteen
    // in the same order with the same numbers, and every part as large as
    // its numbers make it.
    void theBoardsPartsMatchTheMemoryTypes_data()
    {
        QTest::addColumn<int>("row");
        for (int row = 0; row < int(std::size(boardsim::kChipTypes)); ++row)
            QTest::newRow(boardsim::kChipTypes[row].name) << row;
    }
    void theBoardsPartsMatchTheMemoryTypes()
    {
        QFETCH(int, row);
        const boardsim::ChipType& chip = boardsim::kChipTypes[row];
        if (row < kMemTypeCount) {
            const StandardType type = kStandardTypes[std::size_t(row)];
            QCOMPARE(QLatin1String(chip.name), QLatin1String(MemTypeNames[std::size_t(row)]));
            QCOMPARE(chip.type, type.type);
            QCOMPARE(chip.addrBits, type.addrBits);
            QCOMPARE(chip.mask, type.mask);
            QCOMPARE(chip.bankSize, 0);
        } else {
            QVERIFY2(chip.bankSize > 0, "parts beyond the sixteen are banked");
            QCOMPARE(chip.bankSize, memory::BlockSizeOf(chip.type, chip.addrBits));
        }
        // "None" holds nothing; the others as much as their numbers say.
        const int size =
            chip.type == TYPE_NONE ? 0 : memory::DeriveMemoryType(chip.type, chip.addrBits, chip.mask, 0).size;
        QCOMPARE(chip.size, size);
    }

    void blocksLieInsideTheMask_data()
    {
        QTest::addColumn<int>("mask");
        QTest::addColumn<QList<int>>("blocks");
        QTest::newRow("0") << 0 << QList<int>{0};
        QTest::newRow("1") << 1 << QList<int>{0, 1};
        QTest::newRow("3") << 3 << QList<int>{0, 1, 2, 3};
        QTest::newRow("5") << 5 << QList<int>{0, 1, 4, 5};
        QTest::newRow("6") << 6 << QList<int>{0, 2, 4, 6};
        QTest::newRow("7") << 7 << QList<int>{0, 1, 2, 3, 4, 5, 6, 7};
    }
    void blocksLieInsideTheMask()
    {
        QFETCH(int, mask);
        QFETCH(QList<int>, blocks);
        QList<int> visited;
        for (std::uint8_t block : BlockOrder(mask))
            visited.append(block);
        QCOMPARE(visited, blocks);
    }
};

KARVELIN_TEST_MAIN(TestMemoryType)
#include "tst_memory_type.moc"
