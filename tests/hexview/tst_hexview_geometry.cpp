// SPDX-License-Identifier: GPL-3.0-or-later
// The hex view's arithmetic without a window: layout, point to byte,
// highlight outline, caret block, scroll target and caret step, the colours
// of a painted row (with its marks), the texts it shows and copies, which
// fonts it takes, and its colours on a light or a dark desktop.

#include "testmain.h"

#include "hexview/hexcolours.h"
#include "hexview/hexfont.h"
#include "hexview/hexlayout.h"
#include "hexview/hexrange.h"
#include "hexview/hexrows.h"
#include "hexview/hextext.h"

#include <QFontInfo>
#include <QList>
#include <QPalette>
#include <QStyle>

#include <climits>
#include <vector>

Q_DECLARE_METATYPE(HexLayoutInput)
Q_DECLARE_METATYPE(HexRect)
Q_DECLARE_METATYPE(HexRange)

char* toString(const HexRect& r)
{
    return qstrdup(qPrintable(QStringLiteral("(%1, %2, %3, %4)").arg(r.left).arg(r.top).arg(r.right).arg(r.bottom)));
}

namespace {

// The worked example: 400 x 200 client, 8 x 12 cells, 5-digit addresses,
// characters shown, 16 bytes a row, 1024 bytes.
HexLayoutInput WorkedExample()
{
    HexLayoutInput in;
    in.bMultiLine = true;
    in.bShowAddress = true;
    in.bShowAscii = true;
    in.nBytesPerRow = 16;
    in.nAddressSize = 5;
    in.nLength = 1024;
    in.nCharWidth = 8;
    in.nCharHeight = 12;
    in.rcClient = {0, 0, 400, 200};
    return in;
}

HexLayout WorkedLayout()
{
    return ComputeHexLayout(WorkedExample()).layout;
}

QList<QPoint> Points(const QPoint* points, int n)
{
    return QList<QPoint>(points, points + n);
}

constexpr qint64 kStays = -1;

qint64 Moved(const std::optional<std::uint32_t>& position)
{
    return position ? qint64(*position) : kStays;
}

// A painted row in short: "fill 6-14 | T 0-6 S 6-14 T 14-47" (T text,
// H highlight, S selection).
QString Describe(const HexRowInks& inks)
{
    QString text = inks.nSelFrom < inks.nSelTo ? QStringLiteral("fill %1-%2 |").arg(inks.nSelFrom).arg(inks.nSelTo)
                                               : QStringLiteral("|");
    for (int i = 0; i < inks.nRuns; ++i) {
        const HexRun& run = inks.runs[i];
        const char ink = run.ink == HexInk::Text ? 'T' : run.ink == HexInk::Highlight ? 'H' : 'S';
        text += QStringLiteral(" %1 %2-%3").arg(QLatin1Char(ink)).arg(run.nFrom).arg(run.nTo);
    }
    return text;
}

// A painted row with marks: "fill 6-14 | marks 0-2 | H 0-2 T 2-6 ...".
QString Describe(const HexRowPaint& row)
{
    QString text = row.nSelFrom < row.nSelTo ? QStringLiteral("fill %1-%2 |").arg(row.nSelFrom).arg(row.nSelTo)
                                             : QStringLiteral("|");
    text += QStringLiteral(" marks");
    for (const HexSpan& span : row.marks)
        text += QStringLiteral(" %1-%2").arg(span.nFrom).arg(span.nTo);
    text += QStringLiteral(" |");
    for (const HexRun& run : row.runs) {
        const char ink = run.ink == HexInk::Text ? 'T' : run.ink == HexInk::Highlight ? 'H' : 'S';
        text += QStringLiteral(" %1 %2-%3").arg(QLatin1Char(ink)).arg(run.nFrom).arg(run.nTo);
    }
    return text;
}

struct PaletteColours {
    QColor window, windowText, base, text, button, highlight, highlightedText;
};

QPalette MakePalette(const PaletteColours& c)
{
    QPalette palette;
    palette.setColor(QPalette::Window, c.window);
    palette.setColor(QPalette::WindowText, c.windowText);
    palette.setColor(QPalette::Base, c.base);
    palette.setColor(QPalette::Text, c.text);
    palette.setColor(QPalette::Button, c.button);
    palette.setColor(QPalette::ButtonText, c.windowText);
    palette.setColor(QPalette::Highlight, c.highlight);
    palette.setColor(QPalette::HighlightedText, c.highlightedText);
    return palette;
}

QByteArray Block(std::uint32_t count, const QByteArray& bytes)
{
    QByteArray block(4, '\0');
    for (int i = 0; i < 4; ++i)
        block[i] = char((count >> (8 * i)) & 0xFF);
    return block + bytes;
}

} // namespace

class TestHexViewGeometry : public QObject
{
    Q_OBJECT

private slots:
    void layout_data()
    {
        QTest::addColumn<HexLayoutInput>("in");
        QTest::addColumn<HexRect>("content");
        QTest::addColumn<uint>("fullRows");
        QTest::addColumn<uint>("visibleRows");
        QTest::addColumn<uint>("lastRowHeight");
        QTest::addColumn<uint>("bytesPerRow");
        QTest::addColumn<int>("hexPos");
        QTest::addColumn<uint>("hexWidth");
        QTest::addColumn<int>("asciiPos");
        QTest::addColumn<uint>("maxScrollX");
        QTest::addColumn<uint>("maxTopRow");

        HexLayoutInput in = WorkedExample();
        QTest::newRow("worked example") << in << HexRect{5, 5, 395, 195} << 15u << 16u << 10u << 16u << 45 << 381u
                                        << 426 << 164u << 49u;

        in = WorkedExample();
        in.bAutoBytesPerRow = true;
        // 390 - 45 - 5 = 340 = 10 * 32 + 20, and 20 < 24: ten bytes.
        QTest::newRow("auto-fit") << in << HexRect{5, 5, 395, 195} << 15u << 16u << 10u << 10u << 45 << 237u << 282
                                  << 0u << 88u;

        in = WorkedExample();
        in.rcClient = {0, 0, 400, 190}; // 180 = 15 * 12
        QTest::newRow("exact fit") << in << HexRect{5, 5, 395, 185} << 15u << 15u << 12u << 16u << 45 << 381u << 426
                                   << 164u << 49u;

        in = WorkedExample();
        in.rcClient = {0, 0, 9, 8};
        QTest::newRow("under 10 px") << in << HexRect{5, 5, 5, 5} << 0u << 0u << 12u << 16u << 45 << 381u << 426
                                     << 554u << 64u;

        in = WorkedExample();
        in.bAutoBytesPerRow = true;
        in.rcClient = {0, 0, 40, 200}; // content 30 wide, addresses 45
        QTest::newRow("auto-fit narrower than the addresses")
            << in << HexRect{5, 5, 35, 195} << 15u << 16u << 10u << 1u << 45 << 21u << 66 << 44u << 1009u;

        in = WorkedExample();
        in.bAutoBytesPerRow = true;
        in.bShowAscii = false;
        // 390 - 45 = 345 = 14 * 24 + 9, and 9 < 16: fourteen bytes.
        QTest::newRow("auto-fit without characters")
            << in << HexRect{5, 5, 395, 195} << 15u << 16u << 10u << 14u << 45 << 333u << 0 << 0u << 59u;

        in = WorkedExample();
        in.bAutoBytesPerRow = true;
        in.bShowAscii = false;
        in.rcClient = {0, 0, 410, 200}; // 355 = 14 * 24 + 19, and 19 >= 16: the last byte's cell fits
        QTest::newRow("auto-fit without characters, remainder") << in << HexRect{5, 5, 405, 195} << 15u << 16u << 10u
                                                                << 15u << 45 << 357u << 0 << 0u << 54u;

        in = WorkedExample();
        in.bMultiLine = false;
        in.nLength = 300;
        in.rcClient = {0, 0, 400, 14};
        QTest::newRow("single line, 300 bytes") << in << HexRect{0, 0, 400, 14} << 1u << 2u << 2u << 300u << 45
                                                << 7197u << 7242 << 9242u << 0u;

        in = WorkedExample();
        in.nLength = 0;
        QTest::newRow("no data") << in << HexRect{5, 5, 395, 195} << 15u << 16u << 10u << 16u << 45 << 381u << 426
                                 << 164u << 0u;
    }
    void layout()
    {
        QFETCH(HexLayoutInput, in);
        QFETCH(HexRect, content);
        QFETCH(uint, fullRows);
        QFETCH(uint, visibleRows);
        QFETCH(uint, lastRowHeight);
        QFETCH(uint, bytesPerRow);
        QFETCH(int, hexPos);
        QFETCH(uint, hexWidth);
        QFETCH(int, asciiPos);
        QFETCH(uint, maxScrollX);
        QFETCH(uint, maxTopRow);
        const HexLayoutResult result = ComputeHexLayout(in);
        const HexLayout& l = result.layout;
        QCOMPARE(l.rcContent, content);
        QCOMPARE(l.nFullRows, fullRows);
        QCOMPARE(l.nVisibleRows, visibleRows);
        QCOMPARE(l.nLastRowHeight, lastRowHeight);
        QCOMPARE(l.nBytesPerRow, bytesPerRow);
        QCOMPARE(l.nHexPos, hexPos);
        QCOMPARE(l.nHexWidth, hexWidth);
        QCOMPARE(l.nAsciiPos, asciiPos);
        QCOMPARE(l.nAsciiWidth, in.bShowAscii ? bytesPerRow * in.nCharWidth : 0u);
        QCOMPARE(l.nAddressWidth, in.bShowAddress ? in.nAddressSize * in.nCharWidth + 5 : 0u);
        QCOMPARE(result.nMaxScrollX, maxScrollX);
        QCOMPARE(result.nMaxTopRow, maxTopRow);
    }

    void pointToOffset_data()
    {
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<uint>("topRow");
        QTest::addColumn<uint>("scrollX");
        QTest::addColumn<uint>("length");
        QTest::addColumn<uint>("offset");
        QTest::addColumn<bool>("high");

        // Worked layout: the first digit starts at x = 5 + 45 = 50, rows at y = 5.
        QTest::newRow("left half of the first digit") << QPoint(51, 6) << 0u << 0u << 1024u << 0u << true;
        QTest::newRow("right half of the first digit") << QPoint(54, 6) << 0u << 0u << 1024u << 0u << false;
        QTest::newRow("right half of the space before byte 1") << QPoint(70, 6) << 0u << 0u << 1024u << 1u << true;
        QTest::newRow("middle of the space behind byte 0") << QPoint(69, 6) << 0u << 0u << 1024u << 0u << false;
        QTest::newRow("address column gives the row's first byte") << QPoint(10, 30) << 0u << 0u << 1024u << 32u
                                                                   << true;
        QTest::newRow("character column gives the row's last byte") << QPoint(450, 30) << 0u << 0u << 1024u << 47u
                                                                    << false;
        QTest::newRow("above the content: first visible row") << QPoint(51, -20) << 3u << 0u << 1024u << 48u << true;
        QTest::newRow("below the view: the row below it") << QPoint(51, 500) << 0u << 0u << 1024u << 256u << true;
        QTest::newRow("past the data: last byte, low digit") << QPoint(51, 500) << 49u << 0u << 1024u << 1023u
                                                             << false;
        QTest::newRow("scrolled sideways") << QPoint(51, 6) << 0u << 24u << 1024u << 1u << true;
        QTest::newRow("no data") << QPoint(51, 6) << 0u << 0u << 0u << 0xFFFFFFFFu << false;
    }
    void pointToOffset()
    {
        QFETCH(QPoint, point);
        QFETCH(uint, topRow);
        QFETCH(uint, scrollX);
        QFETCH(uint, length);
        QFETCH(uint, offset);
        QFETCH(bool, high);
        const HexPosition pos = HexPointToOffset(WorkedLayout(), HexViewState{true, topRow, scrollX, length}, point);
        QCOMPARE(pos.nOffset, offset);
        QCOMPARE(pos.bHighNibble, high);
    }

    void highlightOutline_data()
    {
        QTest::addColumn<uint>("topRow");
        QTest::addColumn<uint>("begin");
        QTest::addColumn<uint>("end");
        QTest::addColumn<QList<QPoint>>("points");

        // R: the first digit at x = 50, the digits end at 50 + 376 = 426, row tops at 5 + 12 r.
        QTest::newRow("inside one row") << 0u << 2u << 4u
                                        << QList<QPoint>{{96, 17}, {96, 5}, {164, 5}, {164, 17}};
        QTest::newRow("ends at the end of its row") << 0u << 4u << 15u
                                                    << QList<QPoint>{{144, 17}, {144, 5}, {428, 5}, {428, 17}};
        QTest::newRow("middle of one row to the middle of the next")
            << 0u << 4u << 19u
            << QList<QPoint>{{144, 17}, {144, 5}, {427, 5}, {427, 17}, {140, 17}, {140, 29}, {48, 29}, {48, 17}};
        QTest::newRow("starts in the row above the view")
            << 1u << 4u << 19u
            << QList<QPoint>{{144, 5}, {144, -7}, {427, -7}, {427, 5}, {140, 5}, {140, 17}, {48, 17}, {48, 5}};
        QTest::newRow("starts two rows above the view")
            << 2u << 0u << 51u << QList<QPoint>{{48, 4}, {427, 4}, {427, 17}, {140, 17}, {140, 29}, {48, 29}, {48, 4}};
        QTest::newRow("entirely above the view") << 2u << 4u << 31u << QList<QPoint>{};
        QTest::newRow("below the view") << 0u << 256u << 300u << QList<QPoint>{};
    }
    void highlightOutline()
    {
        QFETCH(uint, topRow);
        QFETCH(uint, begin);
        QFETCH(uint, end);
        QFETCH(QList<QPoint>, points);
        const HexLayout l = WorkedLayout();
        const HexRect R{50, 5, 426, 17};
        QPoint out[8];
        const int n = BuildHexHighlightPolygon(l, topRow, R, begin, end, out);
        QCOMPARE(Points(out, n), points);
    }

    void addresses_data()
    {
        QTest::addColumn<uint>("address");
        QTest::addColumn<uint>("digits");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("zero-padded") << 0x10u << 5u << QByteArray("00010");
        QTest::newRow("upper case") << 0xABCDEu << 5u << QByteArray("ABCDE");
        QTest::newRow("never cut") << 0x7FFF0u << 4u << QByteArray("7FFF0");
        QTest::newRow("eight digits") << 0xFFFFFFFFu << 8u << QByteArray("FFFFFFFF");
    }
    void addresses()
    {
        QFETCH(uint, address);
        QFETCH(uint, digits);
        QFETCH(QByteArray, text);
        char out[40];
        const int n = FormatHexAddress(address, digits, out);
        QCOMPARE(QByteArray(out, n), text);
    }

    void charactersShowOnlyPrintableBytes()
    {
        std::vector<std::uint8_t> bytes(256);
        for (int i = 0; i < 256; ++i)
            bytes[size_t(i)] = std::uint8_t(i);
        std::vector<char> out(256);
        FormatAsciiRow(bytes.data(), 256, out.data());
        for (int i = 0; i < 256; ++i) {
            const char expected = (i >= 0x20 && i <= 0x7E) ? char(i) : '.';
            QVERIFY2(out[size_t(i)] == expected, qPrintable(QStringLiteral("byte %1").arg(i, 2, 16)));
        }
    }

    void copyText_data()
    {
        QTest::addColumn<uint>("begin");
        QTest::addColumn<uint>("end");
        QTest::addColumn<QByteArray>("text");
        // The bytes are their own offsets.
        QTest::newRow("three bytes") << 10u << 12u << QByteArray("0A 0B 0C\n");
        QTest::newRow("rows of the view, the first indented")
            << 14u << 33u
            << QByteArray(42, ' ') + "0E 0F\n10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F\n20 21\n";
        QTest::newRow("B + 1 bytes start at column 0")
            << 5u << 21u << QByteArray("05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 14\n15\n");
        QTest::newRow("one full row from its start") << 16u << 31u
                                                     << QByteArray("10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F\n");
        QTest::newRow("one byte") << 255u << 255u << QByteArray("FF\n");
    }
    void copyText()
    {
        QFETCH(uint, begin);
        QFETCH(uint, end);
        QFETCH(QByteArray, text);
        std::vector<std::uint8_t> data(256);
        for (int i = 0; i < 256; ++i)
            data[size_t(i)] = std::uint8_t(i);
        QCOMPARE(BuildHexCopyText(data.data(), begin, end, 16), text);
    }

    void binaryBlockCarriesCountAndBytes()
    {
        const std::uint8_t data[] = {0, 0, 0x41, 0x42, 0x0A, 0};
        QCOMPARE(BuildBinaryDataBlock(data, 2, 4), QByteArray("\x03\x00\x00\x00\x41\x42\x0A", 7));
    }

    void fixedPitchIsJudgedFromTheAdvances_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<int>("pixelSize");
        QTest::addColumn<bool>("askFixed");
        QTest::addColumn<bool>("fixed");
        QTest::newRow("DejaVu Sans Mono") << "DejaVu Sans Mono" << 13 << false << true;
        // fontconfig has no spacing for it, so Qt calls it proportional.
        QTest::newRow("Noto Sans Mono") << "Noto Sans Mono" << 13 << false << true;
        QTest::newRow("Noto Sans Mono, large") << "Noto Sans Mono" << 26 << false << true;
        QTest::newRow("Noto Mono, small") << "Noto Mono" << 9 << false << true;
        QTest::newRow("DejaVu Sans") << "DejaVu Sans" << 13 << false << false;
        QTest::newRow("DejaVu Serif asked for as fixed") << "DejaVu Serif" << 13 << true << false;
    }
    void fixedPitchIsJudgedFromTheAdvances()
    {
        QFETCH(QString, family);
        QFETCH(int, pixelSize);
        QFETCH(bool, askFixed);
        QFETCH(bool, fixed);
        QFont font(family);
        font.setPixelSize(pixelSize);
        font.setFixedPitch(askFixed);
        if (QFontInfo(font).family() != family)
            QSKIP(qPrintable(family + QStringLiteral(" is not installed")));
        QCOMPARE(IsFixedPitchFont(font), fixed);
    }

    void pasteCount_data()
    {
        QTest::addColumn<QByteArray>("block");
        QTest::addColumn<uint>("destination");
        QTest::addColumn<uint>("count");
        // Into 1024 bytes.
        QTest::newRow("empty") << QByteArray() << 0u << 0u;
        QTest::newRow("1 byte") << QByteArray("\x05", 1) << 0u << 0u;
        QTest::newRow("3 bytes") << QByteArray("\x05\x00\x00", 3) << 0u << 0u;
        QTest::newRow("count 0") << Block(0, "A") << 0u << 0u;
        QTest::newRow("count as held") << Block(2, "AB") << 7u << 2u;
        QTest::newRow("count larger than the block") << Block(16, "AB") << 7u << 2u;
        QTest::newRow("count near 4 GiB") << QByteArray("\xFF\xFF\xFF\xFF\x41", 5) << 0u << 1u;
        QTest::newRow("exactly to the last byte") << Block(4, "ABCD") << 1020u << 4u;
        QTest::newRow("ends at the last byte") << Block(10, "ABCDEFGHIJ") << 1020u << 4u;
        QTest::newRow("more than the data") << Block(2000, QByteArray(2000, 'x')) << 0u << 1024u;
        QTest::newRow("destination past the data") << Block(2, "AB") << 1024u << 0u;
    }
    void pasteCount()
    {
        QFETCH(QByteArray, block);
        QFETCH(uint, destination);
        QFETCH(uint, count);
        QCOMPARE(BinaryDataPasteCount(block, destination, 1024), count);
    }

    void caretBlock_data()
    {
        QTest::addColumn<uint>("scrollX");
        QTest::addColumn<uint>("topRow");
        QTest::addColumn<uint>("offset");
        QTest::addColumn<bool>("high");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<HexRect>("block");
        // Worked layout: digits from x = 50, rows from y = 5, 16 visible of
        // which the last is 10 pixels high, the content's sides at 5 and 395.
        QTest::newRow("high digit of byte 0") << 0u << 0u << 0u << true << true << HexRect{50, 6, 58, 17};
        QTest::newRow("low digit in the second row") << 0u << 0u << 17u << false << true << HexRect{82, 18, 90, 29};
        QTest::newRow("scrolled down") << 0u << 3u << 49u << true << true << HexRect{74, 6, 82, 17};
        QTest::newRow("partial last row") << 0u << 0u << 240u << true << true << HexRect{50, 186, 58, 195};
        QTest::newRow("row above the view") << 0u << 2u << 31u << true << false << HexRect{};
        QTest::newRow("row below the view") << 0u << 0u << 256u << true << false << HexRect{};
        QTest::newRow("half past the left side") << 48u << 0u << 0u << true << true << HexRect{3, 6, 10, 17};
        QTest::newRow("one pixel left at the left side") << 54u << 0u << 0u << true << true << HexRect{3, 6, 4, 17};
        QTest::newRow("gone past the left side") << 55u << 0u << 0u << true << false << HexRect{};
        QTest::newRow("narrowed at the right side") << 18u << 0u << 15u << true << true << HexRect{392, 6, 397, 17};
        QTest::newRow("starting on the right side") << 15u << 0u << 15u << true << true << HexRect{395, 6, 397, 17};
        QTest::newRow("gone past the right side") << 14u << 0u << 15u << true << false << HexRect{};
    }
    void caretBlock()
    {
        QFETCH(uint, scrollX);
        QFETCH(uint, topRow);
        QFETCH(uint, offset);
        QFETCH(bool, high);
        QFETCH(bool, shown);
        QFETCH(HexRect, block);
        const std::optional<HexRect> caret = HexCaretBlock(WorkedLayout(), topRow, scrollX, offset, high);
        QCOMPARE(caret.has_value(), shown);
        if (shown)
            QCOMPARE(*caret, block);
    }

    void scrollTarget_data()
    {
        QTest::addColumn<uint>("topRow");
        QTest::addColumn<uint>("scrollX");
        QTest::addColumn<uint>("first");
        QTest::addColumn<uint>("last");
        QTest::addColumn<qint64>("newTopRow");
        QTest::addColumn<qint64>("newScrollX");
        // Worked layout: 15 full rows of 16 bytes, the content 390 wide from x = 5.
        QTest::newRow("in view") << 10u << 0u << 200u << 200u << kStays << kStays;
        QTest::newRow("below: its row becomes the last full one") << 0u << 0u << 500u << 500u << 17ll << kStays;
        QTest::newRow("first byte of the partial row stays") << 0u << 0u << 240u << 240u << kStays << kStays;
        QTest::newRow("second byte of the partial row") << 0u << 0u << 241u << 241u << 1ll << kStays;
        QTest::newRow("above: its row becomes the top row") << 40u << 0u << 100u << 100u << 6ll << kStays;
        QTest::newRow("taller than the view, over it") << 10u << 0u << 100u << 900u << kStays << kStays;
        QTest::newRow("taller, starting below the top") << 10u << 0u << 600u << 900u << 37ll << kStays;
        QTest::newRow("taller, ending inside") << 10u << 0u << 0u << 300u << 4ll << kStays;
        QTest::newRow("left of the content") << 0u << 100u << 0u << 0u << kStays << 45ll;
        QTest::newRow("exactly at the left side") << 0u << 45u << 0u << 0u << kStays << kStays;
        QTest::newRow("right of the content") << 0u << 0u << 15u << 15u << kStays << 36ll;
    }
    void scrollTarget()
    {
        QFETCH(uint, topRow);
        QFETCH(uint, scrollX);
        QFETCH(uint, first);
        QFETCH(uint, last);
        QFETCH(qint64, newTopRow);
        QFETCH(qint64, newScrollX);
        const HexScrollTarget target = HexScrollToShow(WorkedLayout(), topRow, scrollX, first, last);
        QCOMPARE(Moved(target.nTopRow), newTopRow);
        QCOMPARE(Moved(target.nScrollX), newScrollX);
    }

    void caretStep_data()
    {
        QTest::addColumn<uint>("pos");
        QTest::addColumn<uint>("length");
        QTest::addColumn<int>("delta");
        QTest::addColumn<bool>("high");
        QTest::addColumn<uint>("newPos");
        QTest::addColumn<bool>("newHigh");
        QTest::newRow("a row on") << 5u << 1024u << 16 << true << 21u << true;
        QTest::newRow("exactly to the last byte") << 1000u << 1024u << 23 << true << 1023u << true;
        QTest::newRow("one past the end: low digit") << 1000u << 1024u << 24 << true << 1023u << false;
        QTest::newRow("End") << 5u << 1024u << 0x07FFFFFF << true << 1023u << false;
        QTest::newRow("exactly back to byte 0") << 16u << 1024u << -16 << false << 0u << false;
        QTest::newRow("one before the start: high digit") << 15u << 1024u << -16 << false << 0u << true;
        QTest::newRow("Home") << 500u << 1024u << -0x08000000 << false << 0u << true;
        QTest::newRow("the most negative step") << 3u << 1024u << INT_MIN << false << 0u << true;
        QTest::newRow("no step") << 7u << 1024u << 0 << false << 7u << false;
        QTest::newRow("caret beyond the data") << 2000u << 1024u << -1 << true << 1022u << true;
        QTest::newRow("no data") << 3u << 0u << 5 << true << 3u << true;
        QTest::newRow("no wrap near 4 GiB") << 0xFFFFFFF0u << 0xFFFFFFFFu << INT_MAX << true << 0xFFFFFFFEu << false;
    }
    void caretStep()
    {
        QFETCH(uint, pos);
        QFETCH(uint, length);
        QFETCH(int, delta);
        QFETCH(bool, high);
        QFETCH(uint, newPos);
        QFETCH(bool, newHigh);
        QCOMPARE(HexStepCaret(pos, length, delta, high), (HexPosition{newPos, newHigh}));
    }

    void rowColours_data()
    {
        QTest::addColumn<uint>("rowFirst");
        QTest::addColumn<uint>("count");
        QTest::addColumn<HexRange>("highlight");
        QTest::addColumn<HexRange>("selection");
        QTest::addColumn<QString>("inks");
        const HexRange none;
        // A row of 16 bytes from byte 16 is 47 characters of text.
        QTest::newRow("plain") << 16u << 16u << none << none << "| T 0-47";
        QTest::newRow("selection inside the row") << 16u << 16u << none << HexRange{18, 20}
                                                  << "fill 6-14 | T 0-6 S 6-14 T 14-47";
        QTest::newRow("stored backwards, taken in order") << 16u << 16u << none << HexRange{20, 18}
                                                          << "fill 6-14 | T 0-6 S 6-14 T 14-47";
        QTest::newRow("highlight from an earlier row") << 16u << 16u << HexRange{5, 17} << none << "| H 0-5 T 5-47";
        QTest::newRow("selection going on below") << 16u << 16u << none << HexRange{30, 40}
                                                  << "fill 42-47 | T 0-42 S 42-47";
        QTest::newRow("selection over the highlight") << 16u << 16u << HexRange{16, 31} << HexRange{20, 22}
                                                      << "fill 12-20 | H 0-12 S 12-20 H 20-47";
        QTest::newRow("highlight inside the selection") << 16u << 16u << HexRange{20, 22} << HexRange{16, 31}
                                                        << "fill 0-47 | S 0-47";
        QTest::newRow("overlapping") << 16u << 16u << HexRange{16, 21} << HexRange{20, 25}
                                     << "fill 12-29 | H 0-12 S 12-29 T 29-47";
        QTest::newRow("ranges in other rows") << 16u << 16u << HexRange{40, 50} << HexRange{0, 15} << "| T 0-47";
        QTest::newRow("half-set range") << 16u << 16u << HexRange{18, HexRange::NONE} << HexRange{HexRange::NONE, 20}
                                        << "| T 0-47";
        QTest::newRow("short last row") << 1020u << 4u << none << HexRange{1022, 2000} << "fill 6-11 | T 0-6 S 6-11";
    }
    void rowColours()
    {
        QFETCH(uint, rowFirst);
        QFETCH(uint, count);
        QFETCH(HexRange, highlight);
        QFETCH(HexRange, selection);
        QFETCH(QString, inks);
        QCOMPARE(Describe(HexRowColours(rowFirst, count, highlight, selection)), inks);
    }

    void rowPaintWithMarks_data()
    {
        QTest::addColumn<HexRange>("highlight");
        QTest::addColumn<HexRange>("selection");
        QTest::addColumn<QList<uint>>("marks");
        QTest::addColumn<QString>("paint");
        const HexRange none;
        // The row of 16 bytes from byte 16: 47 characters of text.
        QTest::newRow("no marks: the plain row") << none << HexRange{18, 20} << QList<uint>{}
                                                 << "fill 6-14 | marks | T 0-6 S 6-14 T 14-47";
        QTest::newRow("one marked byte") << none << none << QList<uint>{20} << "| marks 12-14 | T 0-12 H 12-14 T 14-47";
        QTest::newRow("neighbours share a box") << none << none << QList<uint>{20, 21, 22, 25}
                                                << "| marks 12-20 27-29 | T 0-12 H 12-20 T 20-27 H 27-29 T 29-47";
        QTest::newRow("the row's first and last bytes") << none << none << QList<uint>{16, 31}
                                                        << "| marks 0-2 45-47 | H 0-2 T 2-45 H 45-47";
        QTest::newRow("the selection wins and cuts the box")
            << none << HexRange{21, 22} << QList<uint>{20, 21, 22, 23}
            << "fill 15-20 | marks 12-14 21-23 | T 0-12 H 12-14 T 14-15 S 15-20 T 20-21 H 21-23 T 23-47";
        QTest::newRow("inside the highlight: one ink") << HexRange{16, 31} << none << QList<uint>{20}
                                                       << "| marks 12-14 | H 0-47";
        QTest::newRow("a selection stored backwards") << none << HexRange{22, 21} << QList<uint>{21}
                                                      << "fill 15-20 | marks | T 0-15 S 15-20 T 20-47";
    }
    void rowPaintWithMarks()
    {
        QFETCH(HexRange, highlight);
        QFETCH(HexRange, selection);
        QFETCH(QList<uint>, marks);
        QFETCH(QString, paint);
        const std::vector<std::uint32_t> inRow(marks.begin(), marks.end());
        HexRowPaint row;
        row.marks.push_back({1, 2}); // what a row before left behind
        HexRowPaintOf(16, 16, highlight, selection, inRow, row);
        QCOMPARE(Describe(row), paint);
    }

    void lightDesktopsKeepTheViewsOwnColours_data()
    {
        QTest::addColumn<QPalette>("palette");
        QTest::newRow("the style's own") << QApplication::style()->standardPalette();
        QTest::newRow("a warm light one") << MakePalette({QColor(250, 240, 230), QColor(20, 10, 0), Qt::white, Qt::black,
                                                          QColor(230, 220, 210), QColor(200, 80, 0), Qt::white});
    }
    void lightDesktopsKeepTheViewsOwnColours()
    {
        QFETCH(QPalette, palette);
        QVERIFY(!IsDarkPalette(palette));
        const HexColours c = HexColoursFor(palette);
        const HexColours expected{.addressBk = QColor(90, 0, 0),
                                  .addressText = QColor(255, 0, 0),
                                  .asciiBk = QColor(0, 20, 0),
                                  .asciiText = QColor(0, 255, 0),
                                  .highlightBk = QColor(0, 90, 210),
                                  .highlightText = QColor(0, 200, 0),
                                  .highlightFrame = QColor(0, 255, 255),
                                  .hexText = QColor(0, 0, 255),
                                  .hexBk = QColor(180, 210, 190),
                                  .background = QColor(210, 210, 210),
                                  .notFocusedSelText = palette.color(QPalette::Active, QPalette::WindowText),
                                  .notFocusedSelBk = palette.color(QPalette::Active, QPalette::Button),
                                  .focusedSelText = palette.color(QPalette::Active, QPalette::HighlightedText),
                                  .focusedSelBk = palette.color(QPalette::Active, QPalette::Highlight)};
        QCOMPARE(c, expected);
    }

    void darkDesktopsGetReadableColours_data()
    {
        QTest::addColumn<QPalette>("palette");
        QTest::newRow("Breeze Dark") << MakePalette({QColor(49, 54, 59), QColor(239, 240, 241), QColor(35, 38, 41),
                                                     QColor(239, 240, 241), QColor(49, 54, 59), QColor(61, 174, 233),
                                                     QColor(252, 252, 252)});
        QTest::newRow("Adwaita dark") << MakePalette({QColor(53, 53, 53), QColor(238, 238, 236), QColor(45, 45, 45),
                                                      QColor(238, 238, 236), QColor(53, 53, 53), QColor(21, 83, 158),
                                                      Qt::white});
        QTest::newRow("black with a pale highlight") << MakePalette({QColor(10, 10, 10), QColor(200, 200, 200), Qt::black,
                                                                     QColor(200, 200, 200), QColor(20, 20, 20),
                                                                     QColor(200, 200, 255), Qt::white});
        QTest::newRow("dim grey, dark highlight") << MakePalette({QColor(90, 90, 90), QColor(230, 230, 230),
                                                                  QColor(70, 70, 70), QColor(230, 230, 230),
                                                                  QColor(90, 90, 90), QColor(60, 60, 80), Qt::black});
    }
    void darkDesktopsGetReadableColours()
    {
        QFETCH(QPalette, palette);
        QVERIFY(IsDarkPalette(palette));
        const HexColours c = HexColoursFor(palette);
        const struct {
            const char* what;
            QColor text, bk;
        } texts[] = {
            {"addresses", c.addressText, c.addressBk},
            {"characters", c.asciiText, c.asciiBk},
            {"hex digits", c.hexText, c.hexBk},
            {"highlighted digits", c.highlightText, c.highlightBk},
            {"selected digits", c.focusedSelText, c.focusedSelBk},
            {"selected digits without focus", c.notFocusedSelText, c.notFocusedSelBk},
        };
        for (const auto& t : texts)
            QVERIFY2(HexContrast(t.text, t.bk) >= 4.5, t.what);
        // Fills and the outline stand out from the column they lie on.
        QVERIFY(HexContrast(c.highlightBk, c.hexBk) >= 1.5);
        QVERIFY(HexContrast(c.focusedSelBk, c.hexBk) >= 1.5);
        QVERIFY(HexContrast(c.notFocusedSelBk, c.hexBk) >= 1.5);
        QVERIFY(HexContrast(c.highlightFrame, c.hexBk) >= 3);
        QVERIFY(c.notFocusedSelBk != c.focusedSelBk);
        // Still a dark view, on the desktop's own window colour.
        for (const QColor& bk : {c.hexBk, c.addressBk, c.asciiBk, c.background})
            QVERIFY(HexContrast(bk, Qt::black) < HexContrast(bk, Qt::white));
        QCOMPARE(c.background, palette.color(QPalette::Window));
    }

    void contrastRunsFromOneToTwentyOne()
    {
        QCOMPARE(HexContrast(Qt::black, Qt::white), 21.0);
        QCOMPARE(HexContrast(QColor(100, 50, 0), QColor(100, 50, 0)), 1.0);
        QCOMPARE(HexContrast(Qt::red, Qt::white), HexContrast(Qt::white, Qt::red));
    }

    void rangeContains_data()
    {
        QTest::addColumn<HexRange>("range");
        QTest::addColumn<uint>("offset");
        QTest::addColumn<bool>("contains");
        QTest::newRow("first byte") << HexRange{10, 20} << 10u << true;
        QTest::newRow("last byte") << HexRange{10, 20} << 20u << true;
        QTest::newRow("behind it") << HexRange{10, 20} << 21u << false;
        QTest::newRow("ends taken as stored") << HexRange{20, 10} << 15u << false;
        QTest::newRow("half-set range") << HexRange{10, HexRange::NONE} << 15u << false;
        QTest::newRow("unset range") << HexRange{} << HexRange::NONE << false;
    }
    void rangeContains()
    {
        QFETCH(HexRange, range);
        QFETCH(uint, offset);
        QFETCH(bool, contains);
        QCOMPARE(range.Contains(offset), contains);
    }
};

KARVELIN_TEST_MAIN(TestHexViewGeometry)
#include "tst_hexview_geometry.moc"
