// SPDX-License-Identifier: GPL-3.0-or-later
// Fill Buffer and Help on the main window: the value from the fill field, the
// range check, the whole buffer, the focus; the help file for the system's
// language, where it is looked for, the message when it is nowhere, and the
// program's own window when the desktop cannot open it.

#include "appfixture.h"
#include "scopedseam.h"
#include "testmain.h"

#include "app/helpfile.h"
#include "app/memorybuffer.h"
#include "platform/appinfo.h"
#include "platform/shell.h"
#include "platform/styles.h"
#include "resources/resource.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QScreen>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cstring>

#include <sys/stat.h>

using testsupport::AppFixture;

namespace {

// Drives a real main window made by AppFixture and judges it by its traces: the bytes in the
// global MemoryBuffer, the messages the fixture collects, the paths handed to the opener and the
// window's child objects. The small helpers here press buttons, lay out help files and put a fake
// opener on PATH, and the test class below builds its cases from them. Much of the state is
// process-wide (current directory, help data folder, language override, PATH), so a test sets what
// it needs before pressing Help, and cleanup() or a scoped object puts it back.
bool BufferHolds(std::uint8_t value)
{
    return std::all_of(MemoryBuffer, MemoryBuffer + sizeof MemoryBuffer,
                       [value](std::uint8_t b) { return b == value; });
}

// The button is looked up by resource id and clicked as a user would do it. A QVERIFY that fails
// in a helper returns from the helper only: the failure is recorded, but the calling test runs on.
void Click(CProgrammerDlg& dlg, int id)
{
    auto* button = qobject_cast<QPushButton*>(dlg.GetDlgItem(id));
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);
}

// "fifo:<name>" makes a FIFO of that name, which nobody ever writes.
void WriteFile(const QString& folder, const QString& name)
{
    // Both prefixes are five characters long, so mid(5) leaves the bare name:
    // "fifo:Karvhelp_en.txt" gives "Karvhelp_en.txt". Opening a FIFO for reading normally blocks
    // until a writer comes, so a Help that tried to read this one would hang.
    if (name.startsWith(QLatin1String("fifo:"))) {
        const QString path = QDir(folder).absoluteFilePath(name.mid(5));
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        return;
    }
    // "huge:": a file of 2 GiB that takes no room (a hole).
    const bool huge = name.startsWith(QLatin1String("huge:"));
    QFile file(QDir(folder).absoluteFilePath(huge ? name.mid(5) : name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("help\n");
    // The qint64 cast is needed because 2 << 30 does not fit a 32-bit int. The result, 2147483648,
    // is one more than the largest such int.
    if (huge)
        QVERIFY(file.resize(qint64(2) << 30));
}

// The help windows of the main window, the program's own viewer.
QList<QPlainTextEdit*> HelpWindows(const QWidget& dlg)
{
    // findChildren searches the whole tree and also returns hidden widgets. A help window that was
    // merely hidden would therefore still be listed, and an empty list means it is really gone
    // from the main window.
    QList<QPlainTextEdit*> windows = dlg.findChildren<QPlainTextEdit*>();
    // Drops text edits embedded in another widget, since only top-level ones count as help
    // windows.
    windows.removeIf([](const QPlainTextEdit* edit) { return !edit->isWindow(); });
    return windows;
}

// A stand-in for the desktop's xdg-open first on PATH: it notes the file it
// was given, then runs ending ("exit 3", ...).
class FakeOpener
{
public:
    // PATH is saved in the initializer list, before the body changes it. The old PATH stays behind
    // the new folder, so the script can still find commands such as sleep.
    explicit FakeOpener(const QString& ending)
        : m_path(qgetenv("PATH"))
    {
        QFile script(m_bin.filePath(QStringLiteral("xdg-open")));
        QVERIFY(script.open(QIODevice::WriteOnly));
        // The two-argument arg() fills %1 and %2 in one pass, so a percent sign in the folder's
        // path is not taken for a place marker. The '%s' for printf is left alone because it has
        // no digit.
        script.write(QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > \"%1\"\n%2\n").arg(OpenedRecord(), ending).toUtf8());
        // The script must be closed before it is run: this flushes it, and Linux refuses to
        // execute a file that is still open for writing.
        script.close();
        QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::ExeOwner));
        qputenv("PATH", QFile::encodeName(m_bin.path()) + ':' + m_path);
    }
    // The body runs before the members are destroyed, so PATH stops naming the temporary folder
    // before that folder is deleted.
    ~FakeOpener() { qputenv("PATH", m_path); }

    QString OpenedRecord() const { return m_bin.filePath(QStringLiteral("opened")); }

private:
    QTemporaryDir m_bin;
    QByteArray m_path;
};

// Validity goes out through a parameter because QVERIFY needs a void function. Callers check valid
// before they rely on the text.
QString ReadUtf8(const QString& path, bool& valid)
{
    QFile file(path);
    valid = file.open(QIODevice::ReadOnly);
    auto decode = QStringDecoder(QStringDecoder::Utf8);
    // The decoder works lazily: the bytes are converted when the result becomes a QString. With
    // auto here, hasError() below would be asked before anything was decoded.
    const QString text = decode(file.readAll());
    valid = valid && !decode.hasError();
    return text;
}

} // namespace

// Qt Test finds the tests through the private slots and runs them in the order they are declared.
// A slot named like a test with _data added supplies its rows, and the test is run once for each
// row. One object serves the whole run, so its members outlive a single test.
class TestAppFillHelp : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void fillBuffer_data();
    void fillBuffer();
    void fillWithTheStartUpValueRemovesTheStamp();
    void typedValueFillsAndSaves();
    void help_data();
    void help();
    void helpWindowOnlyWhenTheDesktopCannotOpen_data();
    void helpWindowOnlyWhenTheDesktopCannotOpen();
    void quittingWhileTheOpenerWaitsForItsViewer();
    void shippedHelpFilesSitInTheDataFolder();
    void helpFilesNameEveryMessage_data();
    void helpFilesNameEveryMessage();
    void helpWindowKeys();

private:
    // The shell's "open" as a test sees it: the paths, and nothing starts.
    platform::ShellOpenHandler recordOpened()
    {
        // Returning true tells the program that the file was opened, so no help window of its own
        // comes up. The lambda holds this and must not be called after the test object is gone.
        return [this](const QString& path) {
            m_opened.append(path);
            return true;
        };
    }

    QString m_startDir;
    QVector<QString> m_opened;
};

void TestAppFillHelp::initTestCase()
{
    // Saved once before the first test, because several tests move the current directory into a
    // temporary folder that is deleted when they end.
    m_startDir = QDir::currentPath();
}

// Qt Test calls this after each test and each data row, also after a failed one, so one row's
// settings do not leak into the next. shippedHelpFilesSitInTheDataFolder sets no data folder
// itself and depends on the reset here.
void TestAppFillHelp::cleanup()
{
    QDir::setCurrent(m_startDir);
    SetHelpDataDir(QString());
    platform::SetSystemLanguageOverride(0);
    m_opened.clear();
}

void TestAppFillHelp::fillBuffer_data()
{
    // The value column counts only in accepted rows. Rejected rows carry 0 as a filler, and the
    // test checks there that the buffer was left alone.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("value");

    QTest::newRow("255") << "255" << true << 0xFF;
    QTest::newRow("0xFF") << "0xFF" << true << 0xFF;
    QTest::newRow("0xff as SetValue shows it") << "0xff" << true << 0xFF;
    // Capital FF is read as hex without a prefix, while small "ab" two rows on is read as decimal,
    // where it has no digits and gives 0.
    QTest::newRow("FF without prefix") << "FF" << true << 0xFF;
    QTest::newRow("0") << "0" << true << 0x00;
    QTest::newRow("small letters read as decimal") << "ab" << true << 0x00;
    QTest::newRow("empty field") << "" << true << 0x00;
    QTest::newRow("256") << "256" << false << 0;
    QTest::newRow("0x100") << "0x100" << false << 0;
    QTest::newRow("beyond 32 bits") << "4294967296" << false << 0;
    // 4294967551 is 2^32 + 255. A parser that kept only the low 32 bits would see 255 and accept
    // it, just as it would turn 4294967296 above into 0.
    QTest::newRow("beyond 32 bits, low byte 0xFF") << "4294967551" << false << 0;
}

void TestAppFillHelp::fillBuffer()
{
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QFETCH(int, value);

    AppFixture app;
    CProgrammerDlg& dlg = app.Open();
    // 0x5A is none of the values in the rows, so a fill that did nothing and a refused value that
    // was written anyway both show up.
    std::memset(MemoryBuffer, 0x5A, sizeof MemoryBuffer);
    dlg.m_ctrlFillValue.setText(text);
    // Focus starts on another control, so that finding it on the hex view later proves that the
    // fill moved it there.
    dlg.GetDlgItem(IDC_OK)->setFocus();

    Click(dlg, IDC_FILL_BUFFER);
    if (accepted) {
        QCOMPARE(app.messages().count(), 0);
        QVERIFY(BufferHolds(std::uint8_t(value)));
        QCOMPARE(dlg.focusWidget(), &dlg.m_ctrlHexView);
    } else {
        QCOMPARE(app.messages().count(), 1);
        QCOMPARE(app.messages().last(), QStringLiteral("Value must be 0 - 255 (or 0x00 - 0xFF)"));
        QCOMPARE(app.messages().messages().first().caption, QStringLiteral("Wrong constant!"));
        QVERIFY(BufferHolds(0x5A));
        QVERIFY(dlg.focusWidget() != &dlg.m_ctrlHexView);
    }
    // Only the buffer changes: the hex view keeps its length, the type stays.
    QCOMPARE(dlg.m_nMemSize, 1024);
    QCOMPARE(dlg.m_ctrlHexView.GetDataLength(), 1024u);
    // The field must keep the text exactly as it was set: "0xff" stays in small letters and "FF"
    // gains no prefix.
    QCOMPARE(dlg.m_ctrlFillValue.text(), text);
}

void TestAppFillHelp::fillWithTheStartUpValueRemovesTheStamp()
{
    AppFixture app;
    CProgrammerDlg& dlg = app.Open();
    QCOMPARE(dlg.m_ctrlFillValue.text(), QStringLiteral("0"));
    // The start-up stamp is exactly 16 characters long, which is why 16 bytes are compared.
    // Filling with the field's initial 0 must still overwrite it.
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(MemoryBuffer), 16), QByteArray("Buffer is empty!"));
    Click(dlg, IDC_FILL_BUFFER);
    QVERIFY(BufferHolds(0));
    QCOMPARE(app.messages().count(), 0);
}

void TestAppFillHelp::typedValueFillsAndSaves()
{
    AppFixture app;
    CProgrammerDlg& dlg = app.Open();
    CHexEdit& field = dlg.m_ctrlFillValue;
    field.setFocus();
    // The field starts with "0". Selecting it makes the first typed key replace that digit instead
    // of adding to it.
    field.selectAll();
    // Real key presses are used here, unlike the setText() in fillBuffer, because the change from
    // "0xaa" to "0xAA" and the hex mode are expected as a result of typing.
    QTest::keyClicks(&field, QStringLiteral("0xaa"));
    QCOMPARE(field.text(), QStringLiteral("0xAA"));
    QVERIFY(field.IsHexMode());
    Click(dlg, IDC_FILL_BUFFER);
    QVERIFY(BufferHolds(0xAA));

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("filled.hex"));
    dlg.SaveHexFile(path);
    QCOMPARE(app.messages().texts(), QStringList{QStringLiteral("File saved!")});
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList lines = QString::fromLatin1(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // 1024 bytes at 32 a record make 32 data records, plus the end record: 33 lines.
    QCOMPARE(lines.size(), 1024 / 32 + 1);
    // The record holds length 20h, address 0000, type 00, 32 bytes of AAh and the checksum. The
    // bytes sum to 20h + 32 * AAh = 1560h. The low byte is 60h, and its two's complement is A0h.
    QCOMPARE(lines.first(), QStringLiteral(":20000000") + QStringLiteral("AA").repeated(32) + QStringLiteral("A0"));
    QCOMPARE(lines.last(), QStringLiteral(":00000001FF"));
}

void TestAppFillHelp::help_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QStringList>("inCurrent");
    QTest::addColumn<QStringList>("inData");
    QTest::addColumn<QString>("opened"); // "current/<name>", "data/<name>" or "" for the message

    const QString en = QStringLiteral("Karvhelp_en.txt");
    const QString cz = QStringLiteral("Karvhelp_cz.txt");
    // Czech does not fall back to English: with the English file in both folders the message still
    // comes. The German and Slovak rows below show that other languages do read the English file.
    QTest::newRow("czech with only the english file") << 0x0405 << QStringList{en} << QStringList{en} << "";
    QTest::newRow("czech") << 0x0405 << QStringList{en, cz} << QStringList{} << "current/" + cz;
    QTest::newRow("czech from the data folder") << 0x0405 << QStringList{en} << QStringList{cz} << "data/" + cz;
    QTest::newRow("english") << 0x0409 << QStringList{en, cz} << QStringList{} << "current/" + en;
    QTest::newRow("current directory wins") << 0x0409 << QStringList{en} << QStringList{en} << "current/" + en;
    QTest::newRow("english from the data folder") << 0x0409 << QStringList{} << QStringList{en} << "data/" + en;
    QTest::newRow("german reads english") << 0x0407 << QStringList{en, cz} << QStringList{} << "current/" + en;
    QTest::newRow("slovak reads english") << 0x041B << QStringList{cz} << QStringList{en} << "data/" + en;
    QTest::newRow("english with only the czech file") << 0x0409 << QStringList{cz} << QStringList{cz} << "";
    QTest::newRow("nowhere") << 0x0409 << QStringList{} << QStringList{} << "";
    // The FIFO is in the current directory, which normally wins. Help must skip it and go on to
    // the data folder rather than stop at the first matching name.
    QTest::newRow("a FIFO of that name is passed over")
        << 0x0409 << QStringList{"fifo:" + en} << QStringList{en} << "data/" + en;
    QTest::newRow("only a FIFO") << 0x0405 << QStringList{"fifo:" + cz} << QStringList{} << "";
    QTest::newRow("a file of 2 GiB is passed over")
        << 0x0409 << QStringList{"huge:" + en} << QStringList{en} << "data/" + en;
    QTest::newRow("only a file of 2 GiB") << 0x0409 << QStringList{"huge:" + en} << QStringList{} << "";
}

void TestAppFillHelp::help()
{
    QFETCH(int, language);
    QFETCH(QStringList, inCurrent);
    QFETCH(QStringList, inData);
    QFETCH(QString, opened);

    QTemporaryDir current;
    QTemporaryDir data;
    for (const QString& name : inCurrent)
        WriteFile(current.path(), name);
    for (const QString& name : inData)
        WriteFile(data.path(), name);
    // The directories and the language are set before the window opens, and the data folder is a
    // separate one, so the path that arrives tells which of the two was used.
    QVERIFY(QDir::setCurrent(current.path()));
    SetHelpDataDir(data.path());
    platform::SetSystemLanguageOverride(static_cast<unsigned short>(language));
    testsupport::ScopedSeam shell(platform::SetShellOpenHandler, recordOpened());

    AppFixture app;
    CProgrammerDlg& dlg = app.Open();
    Click(dlg, IDC_HELP);

    if (opened.isEmpty()) {
        QVERIFY(m_opened.isEmpty());
        QCOMPARE(app.messages().texts(),
                 QStringList{QStringLiteral("Please, find and read Karvhelp_xx.txt file! (xx = en or cz)")});
        QCOMPARE(app.messages().messages().first().caption, QStringLiteral("karvelin"));
    } else {
        const QString folder = opened.startsWith(QLatin1String("current/")) ? current.path() : data.path();
        // Takes what follows the first slash: "current/Karvhelp_cz.txt" gives "Karvhelp_cz.txt",
        // while the part before it has already chosen the folder.
        const QString name = opened.section(QLatin1Char('/'), 1);
        // Comparing the whole list also proves that the file was opened only once, and by an
        // absolute path.
        QCOMPARE(m_opened, QVector<QString>{QFileInfo(QDir(folder).absoluteFilePath(name)).absoluteFilePath()});
        QCOMPARE(app.messages().count(), 0);
    }
}

void TestAppFillHelp::helpWindowOnlyWhenTheDesktopCannotOpen_data()
{
    QTest::addColumn<bool>("xdgOpen");  // the desktop's own opener, else the seam
    QTest::addColumn<int>("answer");    // xdg-open's exit code, or what the seam returns
    QTest::addColumn<bool>("window");

    // The answer column has opposite senses. For the seam 1 means true, opened; for xdg-open 0 is
    // the exit code of success, and 3 or 4 must bring up the program's own window.
    QTest::newRow("the desktop opens it") << false << 1 << false;
    QTest::newRow("the desktop cannot") << false << 0 << true;
    QTest::newRow("xdg-open finds a viewer") << true << 0 << false;
    QTest::newRow("xdg-open finds none") << true << 3 << true;
    QTest::newRow("xdg-open's viewer fails") << true << 4 << true;
}

void TestAppFillHelp::helpWindowOnlyWhenTheDesktopCannotOpen()
{
    QFETCH(bool, xdgOpen);
    QFETCH(int, answer);
    QFETCH(bool, window);

    // The shipped Czech file, so the window must read it as UTF-8.
    QTemporaryDir empty;
    // The current directory is empty, so the Czech file can only come from the data folder set
    // next.
    QVERIFY(QDir::setCurrent(empty.path()));
    SetHelpDataDir(QStringLiteral(KARVELIN_HELP_SOURCE_DIR));
    platform::SetSystemLanguageOverride(platform::LANGID_CZECH);
    const QString path = QStringLiteral(KARVELIN_HELP_SOURCE_DIR "/Karvhelp_cz.txt");
    bool valid = false;
    const QString text = ReadUtf8(path, valid);
    QVERIFY(valid);

    // Only one of the two is created for a row. Both are declared before the fixture, so the fake
    // opener or the handler is still in place while the main window is being destroyed.
    std::unique_ptr<FakeOpener> opener;
    std::unique_ptr<testsupport::ScopedSeam<platform::ShellOpenHandler>> seam;
    if (xdgOpen)
        opener = std::make_unique<FakeOpener>(QStringLiteral("exit %1").arg(answer));
    else
        seam = std::make_unique<testsupport::ScopedSeam<platform::ShellOpenHandler>>(
            platform::SetShellOpenHandler, [answer](const QString&) { return answer != 0; });

    AppFixture app;
    CProgrammerDlg& dlg = app.Open();
    // The first press shows how Help reacts, the second that it reacts the same way again without
    // adding a second window.
    for (int press = 0; press < 2; ++press) {
        Click(dlg, IDC_HELP);
        if (opener) {
            // The opener runs as a separate process, so its record can appear only some time after
            // the click.
            QTRY_VERIFY(QFile::exists(opener->OpenedRecord()));
            // The shell creates the record file before printf has written to it, so its existence
            // alone does not mean that the path is in it. Waiting until the QProcess child is gone
            // makes the record complete and lets the program act on the exit code.
            QTRY_VERIFY(dlg.findChildren<QProcess*>().isEmpty());
            QFile record(opener->OpenedRecord());
            QVERIFY(record.open(QIODevice::ReadOnly));
            QCOMPARE(QString::fromUtf8(record.readAll()), QFileInfo(path).absoluteFilePath());
            // Without the removal the second press would find the record of the first and pass
            // without the opener having run.
            QVERIFY(record.remove());
        }
        QCoreApplication::processEvents();

        const QList<QPlainTextEdit*> windows = HelpWindows(dlg);
        QCOMPARE(app.messages().count(), 0);
        if (!window) {
            QVERIFY(windows.isEmpty());
            continue;
        }
        // Help again brings the same window forward.
        QCOMPARE(windows.size(), 1);
        QPlainTextEdit* shown = windows.first();
        QVERIFY(shown->isVisible());
        QVERIFY(shown->isReadOnly());
        QCOMPARE(shown->windowTitle(), QStringLiteral("Karvhelp_cz.txt"));
        // Equality with the strictly decoded text shows that the Czech letters were read as UTF-8
        // and that nothing was cut off.
        QCOMPARE(shown->toPlainText(), text);
    }
}

void TestAppFillHelp::quittingWhileTheOpenerWaitsForItsViewer()
{
    // On a desktop without an open tool of its own xdg-open stays until the
    // viewer closes; the window going first must neither wait for it nor
    // hear its end.
    QTemporaryDir current;
    WriteFile(current.path(), QStringLiteral("Karvhelp_en.txt"));
    QVERIFY(QDir::setCurrent(current.path()));
    platform::SetSystemLanguageOverride(platform::LANGID_ENGLISH_US);
    // exec replaces the shell with sleep, so the process the program started is itself the one
    // that stays alive. The record is written before this line of the script runs.
    FakeOpener opener(QStringLiteral("exec sleep 60"));
    {
        AppFixture app;
        CProgrammerDlg& dlg = app.Open();
        Click(dlg, IDC_HELP);
        QTRY_VERIFY(QFile::exists(opener.OpenedRecord()));
        // Proves that the opener is still running when the block ends. Otherwise the window would
        // be destroyed with nothing pending, and the test would show nothing.
        QCOMPARE(dlg.findChildren<QProcess*>().size(), 1);
    }
    // Gives late events about the process a chance to arrive after the window is gone, when a
    // handler still tied to it would do harm.
    QCoreApplication::processEvents();
}

void TestAppFillHelp::shippedHelpFilesSitInTheDataFolder()
{
    // From an empty current directory Help finds the files the build put
    // beside the programs.
    QTemporaryDir empty;
    QVERIFY(QDir::setCurrent(empty.path()));
    testsupport::ScopedSeam shell(platform::SetShellOpenHandler, recordOpened());
    AppFixture app;
    CProgrammerDlg& dlg = app.Open();
    // The language changes while the window is already open, so Help must look it up at each call.
    // The order of this list fixes which entry of m_opened is checked for which file below.
    for (const unsigned short language : {platform::LANGID_CZECH, platform::LANGID_ENGLISH_US}) {
        platform::SetSystemLanguageOverride(language);
        dlg.OnHelp();
    }
    QCOMPARE(app.messages().count(), 0);
    QCOMPARE(m_opened.size(), 2);
    QCOMPARE(QFileInfo(m_opened[0]).fileName(), QStringLiteral("Karvhelp_cz.txt"));
    QCOMPARE(QFileInfo(m_opened[1]).fileName(), QStringLiteral("Karvhelp_en.txt"));
    // Both sides go through QFileInfo, so the folders are compared as absolute paths whatever form
    // ProgramDataDir() returns.
    for (const QString& path : m_opened)
        QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(platform::ProgramDataDir()).absoluteFilePath());
}

void TestAppFillHelp::helpFilesNameEveryMessage_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("english") << QStringLiteral("Karvhelp_en.txt");
    QTest::newRow("czech") << QStringLiteral("Karvhelp_cz.txt");
}

void TestAppFillHelp::helpFilesNameEveryMessage()
{
    QFETCH(QString, file);
    bool valid = false;
    // Reads the files from the source folder, not the copies the build puts beside the programs.
    const QString text = ReadUtf8(QStringLiteral(KARVELIN_HELP_SOURCE_DIR "/") + file, valid);
    QVERIFY2(valid, "the help file is not valid UTF-8");

    // Every message a user may meet, as the program shows it (numbers and
    // names as in the examples of the files).
    static const char* const kMessages[] = {
        "Not able to set COM parameters", "Not able to set Timeouts", "Warning!",
        "Warning! Higher SW version in Arduino!", "Ready...", "Error...", "Void",
        "Programmer not ready!", "Memory size - 2048 Bytes", "No memory selected!", "No memory!",
        "No answer for 'z'!", "No answer for 'Z'!", "Read Error!", "Error at 1024 Byte!",
        "Error at 123 Byte: Buffer A - Memory FF!", "Memory O.K.", "2048 Bytes read",
        "2048 Bytes written", "Write error!", "Mssing filename!", "Error open file!",
        "File read error!", "Error writing file!", "Error in: 'name.hex', line: 7",
        "Loaded 2048 bytes.", "No end record!", "File saved!", "Value must be 0 - 255 (or 0x00 - 0xFF)",
        "Wrong constant!", "Cannot open clipboard!", "Please enter an integer.",
        "Please enter an integer between 1 and 9.",
        "Please, find and read Karvhelp_xx.txt file! (xx = en or cz)",
        "~/.config/Oldrevant/karvelin.conf", "[Ports]", "COM1=/dev/ttyUSB0", "dialout",
        "Karvhelp_cz.txt", "Karvhelp_en.txt", "share/karvelin",
        "Write cancelled after 1024 of 2048 bytes: the memory is only partly written!", "'DE AD' not found!",
        "Nothing to find!", "Hex bytes take two digits each!", "'X' is not a hex digit!", "is not a single byte!",
        "No address given!", "'ten' is not an address!", "0x800 is beyond the memory (its last address is 7FFh)!",
        "Ctrl+Z", "Ctrl+Y", "Ctrl+Shift+Z", "Ctrl+F", "Shift+F3", "Ctrl+G", "Ctrl+O", "Ctrl+S", "Ctrl+R",
        "Ctrl+W", "Ctrl+T", "Ctrl+D", "F1", "Ctrl+Q", "Recent files", "MemoryType", "LastFolder",
    };
    // Missing texts are collected first, so one failing run names them all instead of stopping at
    // the first.
    QStringList missing;
    for (const char* message : kMessages) {
        QString expected = QString::fromUtf8(message);
        // The Czech file names a file of its own in the example.
        if (file.contains(QLatin1String("_cz")))
            expected.replace(QLatin1String("'name.hex'"), QLatin1String("'jmeno.hex'"));
        if (!text.contains(expected))
            missing << expected;
    }
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1String(" | "))));
}

// The program's own help window fits its screen, finds text (Ctrl+F, then
// Enter and Shift+Enter, round the ends) and closes with Esc or Ctrl+W.
void TestAppFillHelp::helpWindowKeys()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Karvhelp_en.txt"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Counted from 0, the lines are: alpha in 0, a first beta in 1, 400 x in 2 and a second
        // beta in 3. The very long line tempts the window to grow wider than the screen.
        file.write(QByteArray("alpha\nbeta gamma\n") + QByteArray(400, 'x') + "\nbeta\n");
    }
    AppFixture app;
    CProgrammerDlg& dlg = app.Open();
    // The file was written in its own block, so it is closed and flushed before the viewer reads
    // it here.
    ShowHelpWindow(path, &dlg);
    QList<QPlainTextEdit*> windows = HelpWindows(dlg);
    QCOMPARE(windows.size(), 1);
    QPlainTextEdit* help = windows.first();
    QVERIFY(help->screen()->availableGeometry().contains(help->frameGeometry()));
    // Keyboard focus and shortcuts work only in the active window, so the help window is made
    // active before keys are sent to it.
    QApplication::setActiveWindow(help);
    help->setFocus();

    QTest::keyClick(help, Qt::Key_F, Qt::ControlModifier);
    auto* find = help->findChild<QLineEdit*>(QStringLiteral("helpFind"));
    QVERIFY(find && find->isVisible());
    QTest::keyClicks(find, QStringLiteral("beta"));
    QList<int> found;
    for (const Qt::KeyboardModifiers modifiers : {Qt::NoModifier, Qt::NoModifier, Qt::NoModifier, Qt::ShiftModifier}) {
        QTest::keyClick(find, Qt::Key_Return, modifiers);
        QCOMPARE(help->textCursor().selectedText(), QStringLiteral("beta"));
        found << help->textCursor().blockNumber();
    }
    QCOMPARE(found, (QList<int>{1, 3, 1, 3}));
    find->setText(QStringLiteral("zeta"));
    QTest::keyClick(find, Qt::Key_Return);
    QCOMPARE(app.messages().texts(), QStringList{"'zeta' not found!"});

    // Esc takes the find field away first, then the window.
    QTest::keyClick(find, Qt::Key_Escape);
    QVERIFY(!find->isVisible());
    QVERIFY(help->isVisible());
    QTest::keyClick(help, Qt::Key_Escape);
    // The window may be deleted only when the event loop runs, hence the wait. After it help and
    // find point to destroyed widgets, so help is fetched anew below.
    QTRY_VERIFY(HelpWindows(dlg).isEmpty());

    ShowHelpWindow(path, &dlg);
    help = HelpWindows(dlg).first();
    QApplication::setActiveWindow(help);
    help->setFocus();
    // The second window is there to test the other closing key, this time without the find field
    // having been opened.
    QTest::keyClick(help, Qt::Key_W, Qt::ControlModifier);
    QTRY_VERIFY(HelpWindows(dlg).isEmpty());
    // Its keys are its own: Ctrl+W here is no Write Memory of the window.
    QCOMPARE(app.messages().texts(), QStringList{"'zeta' not found!"});
}

// The moc file included below is needed because the Q_OBJECT class is declared in this .cpp and
// not in a header.
KARVELIN_TEST_MAIN(TestAppFillHelp)
#include "tst_app_fillhelp.moc"
