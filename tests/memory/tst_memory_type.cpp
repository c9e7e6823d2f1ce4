// SPDX-License-Identifier: GPL-3.0-or-later
#include "testmain.h"

#include "hardware/parttable.h"
#include "memory/blockorder.h"
#include "memory/memorytype.h"

#include <vector>

// Checks how a memory's type, address bits and mask turn into a size, a page and a name, and how a
// part is found by the name a user types. No board or link is involved. Rows of the part table are
// copied into a WorkingState for ApplyMemoryType, while hand-made numbers go straight to
// DeriveMemoryType; both paths end in an index into MemTypeNames. A slot ending in _data fills the
// rows with which Qt Test runs the slot of the same name. The last test covers the order in which
// the blocks under a mask are visited.
class TestMemoryType : public QObject
{
    Q_OBJECT

private slots:
    // Every part as the Select Memory Type dialog hands out its numbers (the
    // parts beyond the sixteen as typed by hand): the size, the page and the
    // title as the model derives them, which the part's own size matches.
    void partsDeriveTheirSizeAndName_data()
    {
        QTest::addColumn<QString>("part");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("title");
        // None has no size of its own: 1024 is what a fresh WorkingState holds, and the page of 8
        // goes with that size.
        QTest::newRow("None keeps the size") << "None" << 1024 << 8 << "None";
        QTest::newRow("AT24C01!") << "AT24C01!" << 128 << 8 << "AT24C01!";
        QTest::newRow("24C00") << "24C00" << 16 << 1 << "24C00";
        QTest::newRow("24C01") << "24C01" << 128 << 8 << "24C01";
        QTest::newRow("24C02") << "24C02" << 256 << 8 << "24C02";
        QTest::newRow("24C04") << "24C04" << 512 << 8 << "24C04";
        QTest::newRow("24C08") << "24C08" << 1024 << 8 << "24C08";
        QTest::newRow("24C16") << "24C16" << 2048 << 16 << "24C16";
        QTest::newRow("24C32") << "24C32" << 4096 << 32 << "24C32";
        QTest::newRow("24C64") << "24C64" << 8192 << 32 << "24C64";
        QTest::newRow("24C128") << "24C128" << 16384 << 32 << "24C128";
        QTest::newRow("24C256") << "24C256" << 32768 << 32 << "24C256";
        QTest::newRow("24C512") << "24C512" << 65536 << 32 << "24C512";
        QTest::newRow("24C1024") << "24C1024" << 131072 << 32 << "24C1024";
        QTest::newRow("24C2048") << "24C2048" << 262144 << 32 << "24C2048";
        QTest::newRow("24C4096") << "24C4096" << 524288 << 32 << "24C4096";
        // The families: 2^bits bytes for a 25xx part, 2^bits bytes or words
        // for a 93Cxx part, halved where it ignores its top address bit.
        QTest::newRow("25LC010") << "25LC010" << 128 << 16 << "25LC010";
        QTest::newRow("25LC040, ninth bit") << "25LC040" << 512 << 16 << "25LC040";
        QTest::newRow("25LC320") << "25LC320" << 4096 << 32 << "25LC320";
        QTest::newRow("25LC256") << "25LC256" << 32768 << 64 << "25LC256";
        QTest::newRow("25LC512") << "25LC512" << 65536 << 128 << "25LC512";
        QTest::newRow("25LC1024") << "25LC1024" << 131072 << 256 << "25LC1024";
        QTest::newRow("93C46") << "93C46" << 128 << 1 << "93C46";
        // The same 128 bytes as in the row above; the page of 2 is one 16-bit word instead of one
        // byte.
        QTest::newRow("93C46 x16") << "93C46 x16" << 128 << 2 << "93C46 x16";
        // Nine address bits would reach 512 bytes; the part ignores the top one, which leaves 256.
        QTest::newRow("93C56 half of 9 bits") << "93C56" << 256 << 1 << "93C56";
        QTest::newRow("93C56 x16") << "93C56 x16" << 256 << 2 << "93C56 x16";
        QTest::newRow("93C66") << "93C66" << 512 << 1 << "93C66";
        QTest::newRow("93C76 x16") << "93C76 x16" << 1024 << 2 << "93C76 x16";
        QTest::newRow("93C86") << "93C86" << 2048 << 1 << "93C86";
        QTest::newRow("93C86 x16") << "93C86 x16" << 2048 << 2 << "93C86 x16";
        // This part has the 65536 bytes of a 24C512 and takes its title, so a title does not
        // identify the part.
        QTest::newRow("24LC515 titled by its size") << "24LC515" << 65536 << 32 << "24C512";
    }
    void partsDeriveTheirSizeAndName()
    {
        QFETCH(QString, part);
        QFETCH(int, size);
        QFETCH(int, page);
        QFETCH(QString, title);
        const hardware::Part* row = hardware::FindPart(part.toStdString());
        QVERIFY(row);
        WorkingState state; // 1024 bytes, as at start-up
        state.m_nMemType = row->family;
        state.m_nAddrBits = row->addr_bits;
        state.m_nMask = row->mask;
        // Takes type, address bits and mask from the state, writes size and page back to it and
        // returns the index of the name, so the three fields have to be set first.
        const int nameIndex = memory::ApplyMemoryType(state);
        QCOMPARE(state.m_nMemSize, size);
        QCOMPARE(state.m_nPage, page);
        QCOMPARE(QLatin1String(MemTypeNames[std::size_t(nameIndex)]), title);
        if (row->family != TYPE_NONE)
            QCOMPARE(int(row->size), size);
        // The page is compared with the table for the families alone, since elsewhere the two can
        // differ: tableRowsAsTheDialogHandsThemOut expects a page of 4 in row 1, the AT24C01!,
        // while 8 is derived for it.
        if (memory::IsFamilyType(row->family))
            QCOMPARE(int(row->page), page);
        // A bank is what one device byte addresses.
        if (row->bank_size != 0)
            QCOMPARE(int(row->bank_size), memory::BlockSizeOf(row->family, row->addr_bits));
    }

    // Names as a user types them, on the command line of the CLI and of the
    // simulated boards.
    void partsAreFoundByNameInAnyCase_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("part");     // row of the part table, -1: none
        QTest::addColumn<int>("standard"); // row of MemTypeNames, -1: none
        QTest::newRow("as listed") << "24C16" << 7 << 7;
        QTest::newRow("lower case") << "24c4096" << 15 << 15;
        QTest::newRow("mixed case") << "at24C01!" << 1 << 1;
        QTest::newRow("None is a name") << "none" << 0 << 0;
        QTest::newRow("beyond the standard types") << "24lc515" << hardware::kStandardTypeCount << -1;
        // The ! belongs to the name: without it neither the AT24C01! nor the 24C01 is found.
        QTest::newRow("without the mark") << "AT24C01" << -1 << -1;
        QTest::newRow("a prefix") << "24C1" << -1 << -1;
        QTest::newRow("longer") << "24C160" << -1 << -1;
        QTest::newRow("a space after") << "24C16 " << -1 << -1;
        QTest::newRow("empty") << "" << -1 << -1;
        // Full-width digits reach the lookup as UTF-8 bytes and must not be taken for plain ones.
        QTest::newRow("wide digits") << QStringLiteral("\uFF12\uFF14C16") << -1 << -1;
    }
    void partsAreFoundByNameInAnyCase()
    {
        QFETCH(QString, name);
        QFETCH(int, part);
        QFETCH(int, standard);
        const std::string text = name.toStdString();
        QCOMPARE(hardware::PartIndex(text), part);
        // This compares addresses, so FindPart has to return the table's own row and not a copy,
        // and a null pointer when nothing matches.
        QCOMPARE(hardware::FindPart(text), part < 0 ? nullptr : &hardware::kParts[std::size_t(part)]);
        QCOMPARE(hardware::StandardTypeIndex(text), standard);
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
        // Numbers outside the table are accepted and give a fixed row: type 0, 1 address bit, mask
        // 0, page 1.
        for (int outside : {-1, hardware::kStandardTypeCount, 1000}) {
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
        // The mask doubles the size once per bit set: 5 has two, so 256 bytes become 1024, the
        // size of a 24C08.
        QTest::newRow("type 2, 8 bits, mask 5") << 2 << 8 << 5 << 1024 << 1024 << 8 << "24C08";
        // Type 1 keeps its name at another size: 128 bytes doubled are 256, which in type 2 would
        // be a 24C02.
        QTest::newRow("AT24C01! doubled by its mask") << 1 << 8 << 1 << 1024 << 256 << 8 << "AT24C01!";
        QTest::newRow("type 0 keeps the size") << 0 << 8 << 0 << 2048 << 2048 << 16 << "None";
        QTest::newRow("type 0 doubles by its mask") << 0 << 1 << 3 << 1024 << 4096 << 32 << "None";
        // The three mask bits would make 131072 * 8 = 1048576 bytes; the size is held at 0x80000,
        // which is 524288.
        QTest::newRow("type 0 held at the buffer's end") << 0 << 1 << 7 << 131072 << 0x80000 << 32 << "None";
        QTest::newRow("type 0 at the end stays there") << 0 << 1 << 1 << 0x80000 << 0x80000 << 32 << "None";
        QTest::newRow("detect without answer, 0 bits") << 0 << 0 << 0 << 256 << 256 << 8 << "None";
        QTest::newRow("detected type 3, 0 bits") << 3 << 0 << 0 << 1024 << 256 << 8 << "24C02";
        // Hand-made family numbers: the size from the bits, never the mask's
        // doubling; named only when a listed part has them.
        QTest::newRow("SPI 18 bits: no listed part") << 4 << 18 << 0 << 1024 << 262144 << 256 << "None";
        QTest::newRow("SPI 24 bits held at the buffer's end") << 4 << 24 << 0 << 1024 << 0x80000 << 256 << "None";
        QTest::newRow("SPI 15 bits is the 25LC256") << 4 << 15 << 0 << 1024 << 32768 << 64 << "25LC256";
        // Seven bits address 128 words of 2 bytes, 256 bytes in total. The 93C56 x16 has that size
        // too, yet the name is None because families are matched by their numbers and not by their
        // size.
        QTest::newRow("Microwire x16, 7 bits") << 5 << 7 << 1 << 1024 << 256 << 2 << "None";
        QTest::newRow("Microwire x8, 9 bits, half") << 5 << 9 << 2 << 1024 << 256 << 1 << "93C56";
        // The 93C66 has the same 512 bytes and page of 1, but a mask of 4 matches no listed part,
        // so there is no name.
        QTest::newRow("Microwire mask bit 2 ignored for the size") << 5 << 9 << 4 << 1024 << 512 << 1 << "None";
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

    void blocksLieInsideTheMask_data()
    {
        QTest::addColumn<int>("mask");
        QTest::addColumn<QList<int>>("blocks");
        QTest::newRow("0") << 0 << QList<int>{0};
        QTest::newRow("1") << 1 << QList<int>{0, 1};
        QTest::newRow("3") << 3 << QList<int>{0, 1, 2, 3};
        // 5 is binary 101, so a block number may use bits 0 and 2; blocks 2 and 3 need bit 1 and
        // are left out.
        QTest::newRow("5") << 5 << QList<int>{0, 1, 4, 5};
        QTest::newRow("6") << 6 << QList<int>{0, 2, 4, 6};
        QTest::newRow("7") << 7 << QList<int>{0, 1, 2, 3, 4, 5, 6, 7};
    }
    void blocksLieInsideTheMask()
    {
        QFETCH(int, mask);
        QFETCH(QList<int>, blocks);
        QList<int> visited;
        // Blocks are collected as the loop meets them, so the comparison checks the ascending
        // order as well as which blocks appear.
        for (std::uint8_t block : BlockOrder(mask))
            visited.append(block);
        QCOMPARE(visited, blocks);
    }
};

KARVELIN_TEST_MAIN(TestMemoryType)
#include "tst_memory_type.moc"
