// SPDX-License-Identifier: GPL-3.0-or-later
#include "testmain.h"

#include "firmwarehost.h"

#include "commands.h"
#include "line.h"
#include "linkspeed.h"

using fwhost::Bytes;
using fwhost::Chip;
using fwhost::Host;

namespace {

// Switches to the fast line the way the program does: request at 38400,
// confirmation at the new speed.
void switchUp(Host& host, char code)
{
    QCOMPARE(host.Exchange(QByteArray("S") + code), QByteArray("S"));
    QCOMPARE(host.LineRate(), code - '0');
    QCOMPARE(host.Exchange("U"), QByteArray("U"));
    QCOMPARE(linkspeed_state(), LINKSPEED_FAST);
}

} // namespace

class TestFirmwareLinkspeed : public QObject
{
    Q_OBJECT

private slots:
    void switchesToTheFastLine_data()
    {
        QTest::addColumn<char>("code");

        QTest::newRow("250000") << '1';
        QTest::newRow("500000") << '2';
        QTest::newRow("1000000") << '3';
    }

    void switchesToTheFastLine()
    {
        QFETCH(char, code);

        Host host;
        switchUp(host, code);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(host.Exchange("V"), QByteArray(FIRMWARE_VERSION_ANSWER));
        QCOMPARE(host.Exchange("S0"), QByteArray("S"));
        QCOMPARE(host.LineRate(), int(LINE_38400));
        QCOMPARE(linkspeed_state(), LINKSPEED_SLOW);
    }

    // Whatever step of the exchange goes wrong, the board ends at 38400.
    void fallsBackTo38400_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<double>("afterMs"); // when the board is back at 38400

        QTest::newRow("no confirmation") << "silence in confirm" << double(LINKSPEED_CONFIRM_MS);
        QTest::newRow("a wrong confirmation") << "wrong byte in confirm" << 0.0;
        QTest::newRow("a framing error before the confirmation") << "framing error in confirm" << 0.0;
        QTest::newRow("the echo lost: the fast line stays idle") << "silence when fast" << double(LINKSPEED_IDLE_MS);
        QTest::newRow("a framing error on the fast line") << "framing error when fast" << 0.0;
    }

    void fallsBackTo38400()
    {
        QFETCH(QString, step);
        QFETCH(double, afterMs);

        Host host;
        QCOMPARE(host.Exchange("S3"), QByteArray("S"));
        if (step.endsWith(QLatin1String("when fast"))) {
            QCOMPARE(host.Exchange("U"), QByteArray("U"));
            host.Send("R"); // a request under way is dropped with the line
        }
        if (step.startsWith(QLatin1String("wrong byte")))
            host.Send("V");
        if (step.startsWith(QLatin1String("framing error")))
            host.LineError();
        host.Idle(afterMs - 1);
        if (afterMs > 0)
            QCOMPARE(host.LineRate(), int(LINE_1000000));
        host.Idle(2);
        QCOMPARE(host.LineRate(), int(LINE_38400));
        QCOMPARE(linkspeed_state(), LINKSPEED_SLOW);
        QCOMPARE(host.Answer(), QByteArray());

        host.SetChip(std::make_unique<Chip>(Chip::Named("24C02")));
        QCOMPARE(host.Exchange(Bytes("5050")), QByteArray("Y"));
    }

    void requestsKeepTheFastLine()
    {
        Host host;
        host.SetChip(std::make_unique<Chip>(Chip::Named("24C02")));
        switchUp(host, '2');
        if (QTest::currentTestFailed())
            return;
        for (int i = 0; i < 5; ++i) {
            host.Idle(LINKSPEED_IDLE_MS - 100);
            QCOMPARE(host.Exchange(Bytes("5050")), QByteArray("Y"));
        }
        QCOMPARE(host.LineRate(), int(LINE_500000));
    }

    // Idle time counts from the end of an answer, not from its request: a
    // long read on the fast line outlasts the idle limit.
    void aLongAnswerIsNotIdleTime()
    {
        Host host;
        host.SetChip(std::make_unique<Chip>(Chip::Named("24C512")));
        switchUp(host, '1');
        if (QTest::currentTestFailed())
            return;
        host.Send(Bytes("5A4C500000"));
        QCOMPARE(host.Answer().size(), 1 + 65536);
        host.Idle(LINKSPEED_IDLE_MS - 1);
        QCOMPARE(linkspeed_state(), LINKSPEED_FAST);
    }

    void refusesOtherSpeeds()
    {
        Host host;
        QCOMPARE(host.Exchange("S4"), QByteArray("N"));
        QCOMPARE(host.Exchange("S\x01"), QByteArray("N"));
        QCOMPARE(host.LineRate(), int(LINE_38400));
        QCOMPARE(linkspeed_state(), LINKSPEED_SLOW);
    }

    // The version request, which every program sends first, puts the bus
    // back to 100 kHz.
    void versionRestoresTheStandardBus()
    {
        Host host;
        QCOMPARE(host.Exchange("F4"), QByteArray("F"));
        QVERIFY(host.BusFast());
        QCOMPARE(host.Exchange("V"), QByteArray(FIRMWARE_VERSION_ANSWER));
        QVERIFY(!host.BusFast());
    }
};

KARVELIN_TEST_MAIN(TestFirmwareLinkspeed)
#include "tst_firmware_linkspeed.moc"
