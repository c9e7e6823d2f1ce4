// SPDX-License-Identifier: GPL-3.0-or-later
#include "testmain.h"

#include "platform/clipboard.h"
#include "platform/clock.h"
#include "platform/dragdrop.h"
#include "platform/filedialog.h"
#include "platform/portnames.h"
#include "platform/settings.h"

#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMimeData>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>
#include <QTimer>
#include <QWidget>

using namespace platform;

namespace {

// Counts the key presses that really reach a widget, for sleepSwallowsUserInput.
class KeyCounter : public QWidget
{
public:
    int keys = 0;

protected:
    void keyPressEvent(QKeyEvent*) override { ++keys; }
};

} // namespace

class TestPlatformServices : public QObject
{
    Q_OBJECT

private slots:
    // A timer of 5 ms could fire about six times in 30 ms. Three are enough here, which leaves
    // room for a busy machine, while the pause itself may run over by 4 ms at most.
    void sleepHoldsItsTimeAndKeepsTimersRunning()
    {
        int ticks = 0;
        QTimer timer;
        connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
        timer.start(5);
        QElapsedTimer elapsed;
        elapsed.start();
        // Timers fire from the event loop, so the ticks can only grow if the pause keeps that loop
        // running.
        platform::Sleep(30);
        const qint64 took = elapsed.elapsed();
        QVERIFY2(took >= 30 && took <= 34, qPrintable(QString::number(took)));
        QVERIFY(ticks >= 3);
    }

    void sleepSwallowsUserInput()
    {
        KeyCounter target;
        target.show();
        // The key press is posted 5 ms into the pause of 20 ms, so it arrives while Sleep is at
        // work. The event queue owns the posted event and deletes it.
        QTimer::singleShot(5, &target, [&target] {
            QCoreApplication::postEvent(&target,
                                        new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a"));
        });
        platform::Sleep(20);
        // Input that was merely put off would be delivered here and make the count 1.
        QCoreApplication::processEvents();
        QCOMPARE(target.keys, 0);
    }

    void virtualClockAddsUpPauses()
    {
        // While this object lives, Sleep returns at once and adds to its time instead.
        ScopedVirtualClock clock;
        QElapsedTimer elapsed;
        elapsed.start();
        platform::Sleep(1000 * 60 * 16);
        platform::Sleep(30);
        // Advance moves the time without counting as sleep: 960030 ms were slept, but the clock
        // stands at 960040.
        CurrentClock().Advance(10);
        QVERIFY(elapsed.elapsed() < 100);
        QCOMPARE(clock.clock().SleptMs(), qint64(1000 * 60 * 16 + 30));
        QCOMPARE(clock.clock().NowMs(), qint64(1000 * 60 * 16 + 40));
    }

    void settingsLiveUnderTheMakerKey()
    {
        SetRegistryKey(QStringLiteral("Oldrevant"));
        QCOMPARE(QFileInfo(SettingsFilePath()).absoluteFilePath(),
                 QFileInfo(testsupport::SettingsFolder() + QStringLiteral("/Oldrevant/karvelin.conf"))
                     .absoluteFilePath());
        // Nothing is stored yet, so the default given as the last argument comes back.
        QCOMPARE(GetProfileInt(QStringLiteral("Rovanter"), QStringLiteral("Port"), 1), 1);
        QVERIFY(WriteProfileInt(QStringLiteral("Rovanter"), QStringLiteral("Port"), 7));
        QCOMPARE(GetProfileInt(QStringLiteral("Rovanter"), QStringLiteral("Port"), 1), 7);
        QVERIFY(WriteProfileString(QStringLiteral("Rovanter"), QStringLiteral("Port"), QStringLiteral("seven")));
        // Text that is no number also gives the default, neither the earlier 7 nor a 0.
        QCOMPARE(GetProfileInt(QStringLiteral("Rovanter"), QStringLiteral("Port"), 1), 1);

        // The file is read directly to show that the values are already on disk, under a section
        // with the plain name.
        QFile file(SettingsFilePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().contains("[Rovanter]"));
    }

    // Only 1 to 9 have a name; the rows just outside, 0 and 10, and a negative number give an
    // empty string.
    void portNumbersNameComPorts_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("name");
        QTest::newRow("0") << 0 << QString();
        QTest::newRow("1") << 1 << "COM1";
        QTest::newRow("9") << 9 << "COM9";
        QTest::newRow("10") << 10 << QString();
        QTest::newRow("-1") << -1 << QString();
    }
    void portNumbersNameComPorts()
    {
        QFETCH(int, number);
        QFETCH(QString, name);
        QCOMPARE(PortName(number), name);
    }

    // USB and ACM devices go before the built-in ports. Numbers compare as numbers: ttyS2 comes
    // before ttyS10, which plain text order would turn round.
    void adaptersComeFirstInNameOrder()
    {
        const QStringList found{"/dev/ttyS10", "/dev/ttyACM0", "/dev/ttyS2", "/dev/ttyUSB1",
                                "/dev/ttyUSB0", "/dev/ttyAMA0"};
        QCOMPARE(OrderedSerialDevices(found),
                 (QStringList{"/dev/ttyACM0", "/dev/ttyUSB0", "/dev/ttyUSB1", "/dev/ttyAMA0",
                              "/dev/ttyS2", "/dev/ttyS10"}));
    }

    void mappedPortWinsOverTheMachinesPorts()
    {
        SetRegistryKey(QStringLiteral("Oldrevant"));
        // The entry in the Ports section alone decides the answer, and the test opens no device.
        WriteProfileString(QStringLiteral("Ports"), QStringLiteral("COM4"), QStringLiteral("/dev/pts/77"));
        QCOMPARE(PortDevice(QStringLiteral("COM4")), QStringLiteral("/dev/pts/77"));
        QCOMPARE(PortDevice(QString()), QString());
    }

    // The value field rewrites the text of a clipboard that may hold the hex
    // view's block, or another program's formats, beside it.
    void replacingTheTextKeepsTheOtherFormats()
    {
        const QString format = RegisterClipboardFormat(QStringLiteral("BinaryData"));
        // The length is given because the block contains zero bytes, at the first of which a plain
        // C string would end.
        const QByteArray block("\x02\0\0\0\xAB\xCD", 6);
        // The clipboard takes ownership of this object in setMimeData, so it is not deleted here.
        auto* data = new QMimeData;
        data->setData(format, block);
        data->setData(QStringLiteral("text/html"), "<b>0a</b>");
        data->setData(QStringLiteral("text/plain;charset=utf-8"), "0a");
        data->setText(QStringLiteral("0a"));
        QGuiApplication::clipboard()->setMimeData(data);

        Clipboard& clipboard = CurrentClipboard();
        QVERIFY(clipboard.Open());
        clipboard.ReplaceText(QStringLiteral("0A"));
        clipboard.Close();

        const QMimeData* now = QGuiApplication::clipboard()->mimeData();
        QCOMPARE(now->text(), QStringLiteral("0A"));
        QCOMPARE(now->data(format), block);
        QCOMPARE(now->data(QStringLiteral("text/html")), QByteArray("<b>0a</b>"));
        // The variant with a character set held the old 0a as well. Left in place, it would offer
        // a reader text that differs from the new one.
        QVERIFY(!now->hasFormat(QStringLiteral("text/plain;charset=utf-8")));
        // Later tests start with an empty clipboard.
        QGuiApplication::clipboard()->clear();
    }

    // The filter is a list of captions and patterns in turn, closed by two bars. A caption that
    // shows its pattern already is kept as it is; otherwise the pattern is added in brackets, with
    // blanks for the semicolons.
    void fileFilterBecomesTwoEntries()
    {
        QCOMPARE(FileDialogFilters(QStringLiteral("Intel hex files (*.hex)|*.hex|All files (*.*)|*.*||")),
                 (QStringList{"Intel hex files (*.hex)", "All files (*.*)"}));
        QCOMPARE(FileDialogFilters(QStringLiteral("Images|*.bin;*.img||")), QStringList{"Images (*.bin *.img)"});
    }

    // The by-id folder names the device its link leads to, also through a
    // chain of links; other devices have no name there.
    void serialIdNamesFollowTheLinks()
    {
        // Plain empty files stand for the devices, so the test needs no hardware and no rights in
        // /dev.
        QTemporaryDir folder;
        const QString device = folder.filePath(QStringLiteral("ttyACM0"));
        const QString other = folder.filePath(QStringLiteral("ttyUSB0"));
        for (const QString& path : {device, other}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("by-id")));
        QVERIFY(QFile::link(device, folder.filePath(QStringLiteral("by-id/usb-Arduino_Nano-if00"))));
        // This link lies outside the by-id folder. Asking for its name works only if the path
        // asked about is followed to its end too, not just the links in the folder.
        QVERIFY(QFile::link(device, folder.filePath(QStringLiteral("alias"))));
        SetSerialIdFolder(folder.filePath(QStringLiteral("by-id")));
        // All names are fetched before the folder is set back, because a failing QCOMPARE leaves
        // the function and would skip the reset.
        const QStringList names{SerialIdName(device), SerialIdName(folder.filePath(QStringLiteral("alias"))),
                                SerialIdName(other), SerialIdName(folder.filePath(QStringLiteral("absent")))};
        SetSerialIdFolder(QString());
        QCOMPARE(names, (QStringList{"usb-Arduino_Nano-if00", "usb-Arduino_Nano-if00", "", ""}));
    }

    void onlyOneLocalFileIsADroppedFile_data()
    {
        QTest::addColumn<QStringList>("urls");
        QTest::addColumn<QString>("file");
        const QString tmp = QDir::tempPath();
        // The test does not create the files it names, whereas the folder row below uses one that
        // exists.
        QTest::newRow("one file") << QStringList{QUrl::fromLocalFile(tmp + "/a.hex").toString()} << tmp + "/a.hex";
        QTest::newRow("two files") << QStringList{QUrl::fromLocalFile(tmp + "/a.hex").toString(),
                                                  QUrl::fromLocalFile(tmp + "/b.hex").toString()}
                                   << "";
        QTest::newRow("a folder") << QStringList{QUrl::fromLocalFile(tmp).toString()} << "";
        QTest::newRow("a web address") << QStringList{"https://example.org/a.hex"} << "";
        QTest::newRow("nothing") << QStringList{} << "";
    }
    void onlyOneLocalFileIsADroppedFile()
    {
        QFETCH(QStringList, urls);
        QFETCH(QString, file);
        QMimeData data;
        QList<QUrl> list;
        for (const QString& url : urls)
            list << QUrl(url);
        data.setUrls(list);
        const std::optional<QString> dropped = DroppedFile(&data);
        // value_or makes no file and an empty name look alike, so the next line also checks that a
        // refusal holds no value at all.
        QCOMPARE(dropped.value_or(QString()), file);
        QCOMPARE(dropped.has_value(), !file.isEmpty());
    }
};

KARVELIN_TEST_MAIN(TestPlatformServices)
#include "tst_platform_services.moc"
