// SPDX-License-Identifier: GPL-3.0-or-later
#include "testmain.h"

#include "commands.h"
#include "request.h"

#include "hardware/protocoltable.h"

#include <algorithm>
#include <span>

// The board's request table against the one description of the requests
// that the program and the simulated boards use.
namespace {

std::span<const command> firmwareTable()
{
    std::uint8_t count = 0;
    const command* rows = firmware_commands(&count);
    return {rows, count};
}

// "W 1 3..19", "X 6 1..256 in 2 + 2": a request's letter, fixed arguments,
// count range, the count's bytes and the trailer's.
template <typename Row>
QString layout(const Row& row)
{
    QString text = QStringLiteral("%1 %2").arg(QChar(row.letter)).arg(row.args);
    if (row.count_max != 0)
        text += QStringLiteral(" %1..%2").arg(row.count_min).arg(row.count_max);
    if (row.count_bytes != 0 || row.trailer != 0)
        text += QStringLiteral(" in %1 + %2").arg(row.count_bytes).arg(row.trailer);
    return text;
}

} // namespace

class TestFirmwareTable : public QObject
{
    Q_OBJECT

private slots:
    // Each shape has a row with its arguments, count range, count bytes and
    // trailer, and each row a shape: a request the program sends is one the
    // board takes apart the same way.
    void everyShapeHasItsRow()
    {
        QStringList rows;
        for (const command& row : firmwareTable()) {
            rows << layout(row);
            QVERIFY2(row.run, qPrintable(rows.last()));
            if (row.count_max != 0)
                QVERIFY2(row.begin && row.data && row.drop, qPrintable(rows.last()));
        }
        QStringList shapes;
        for (const hardware::RequestShape& shape : hardware::kRequestShapes)
            shapes << layout(shape);
        rows.sort();
        shapes.sort();
        QCOMPARE(rows, shapes);
    }

    // The version answer is a digit, K, the letters of early answers, of the
    // 1 MHz bus and of every extension request the table carries out (the
    // family request for both families: I and O), and the line feed.
    void theTagNamesTheExtensionsTheBoardCarriesOut()
    {
        const QByteArray answer(FIRMWARE_VERSION_ANSWER);
        QVERIFY(answer.size() >= 3);
        QVERIFY(answer.front() >= '0' && answer.front() <= '9');
        QCOMPARE(answer.at(1), char(TAG_KARVELIN));
        QCOMPARE(answer.back(), char(TAG_END));

        QByteArray named = answer.mid(2, answer.size() - 3);
        QByteArray carried = QByteArray(1, char(TAG_EARLY_ANSWERS)) + char(TAG_BUS_1MHZ);
        for (const command& row : firmwareTable()) {
            const hardware::RequestShape* shape = hardware::FindRequestShape(row.letter);
            if (shape && shape->tag != 0)
                carried += char(shape->tag);
            if (row.letter == CMD_FAMILY)
                carried += char(TAG_MICROWIRE);
        }
        std::sort(named.begin(), named.end());
        std::sort(carried.begin(), carried.end());
        QCOMPARE(named, carried);
    }
};

KARVELIN_TEST_MAIN(TestFirmwareTable)
#include "tst_firmware_table.moc"
