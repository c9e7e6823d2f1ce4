// SPDX-License-Identifier: GPL-3.0-or-later
// Open File and Save File on the main window: the dialogs, HEX or raw by
// name, the messages and their captions, and the hex view afterwards.

#include "appfixture.h"
#include "fiforeader.h"
#include "filesizelimit.h"
#include "readonlyfolder.h"
#include "scopedseam.h"
#include "testmain.h"

#include "app/memorybuffer.h"
#include "ihex/hexwriter.h"
#include "ihex/imagefiles.h"
#include "platform/appinfo.h"
#include "platform/filedialog.h"
#include "platform/styles.h"
#include "resources/resource.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPaintEvent>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include <sys/stat.h>

using testsupport::AppFixture;

namespace {

// Answers the file dialog with a path, or cancels it, and keeps the requests.
class FileDialogAnswer
{
public:
    // std::nullopt stands for Cancel. A path is given to every request while the handler is
    // installed, so one object can answer a save and then an open of the same file.
    explicit FileDialogAnswer(std::optional<QString> answer)
        : m_answer(std::move(answer))
    {
    }

    // Kept in the order in which the dialogs were asked for; dialogsAskForHexFiles relies on that
    // to tell the open from the save.
    QVector<platform::FileDialogRequest> requests;

private:
    std::optional<QString> m_answer;
    // Declared last on purpose: members are destroyed in reverse order, so the answer and the list
    // that the handler uses outlive the seam. The handler captures this, so the object must stay
    // where it was built.
    testsupport::ScopedSeam<platform::FileDialogHandler> m_seam{
        platform::SetFileDialogHandler, [this](const platform::FileDialogRequest& request) {
            requests.append(request);
            return m_answer;
        }};
};

QString appName()
{
    return platform::ApplicationName();
}

// The marker keeps a file that cannot be opened apart from an empty one, so a comparison with
// expected content fails visibly.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A failed or short write ends the whole program through qFatal, so a broken set-up cannot pass
// for a result of the code under test.
void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(path));
}

// Each box shown as "caption: text".
QStringList shown(const testsupport::MessageRecorder& recorder)
{
    QStringList boxes;
    for (const auto& message : recorder.messages())
        boxes.append(message.caption + QStringLiteral(": ") + message.text);
    return boxes;
}

// Builds an expected entry in the same form as shown(), so that caption and text are compared
// together.
QString box(const QString& caption, const QString& text)
{
    return caption + QStringLiteral(": ") + text;
}

// The fixed seed gives the same bytes on every run, so a failure can be repeated. Only the low
// eight bits of each generated number are kept, and size must fit in MemoryBuffer.
void fillRandom(int size, quint32 seed)
{
    QRandomGenerator generator(seed);
    for (int i = 0; i < size; ++i)
        MemoryBuffer[i] = std::uint8_t(generator.generate());
}

// What of a widget was painted.
class PaintRecorder : public QObject
{
public:
    // The filter sees the events of exactly this object. For a scroll area that has to be the
    // viewport, because the content is painted there.
    explicit PaintRecorder(QWidget* widget) { widget->installEventFilter(this); }
    // The union of the regions of all paint events since the recorder was made; it is not cleared
    // in between.
    QRegion painted;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent*>(event)->region();
        // false passes the event on, so the widget still paints itself as usual.
        return false;
    }
};

// Where a save is made.
enum class Folder { Full, ReadOnly, Absent };

} // namespace

// Lets a Folder travel through QVariant as a column of test data. The macro has to stand outside
// every namespace, hence its place after the anonymous one.
Q_DECLARE_METATYPE(Folder)

class TestAppFiles : public QObject
{
    Q_OBJECT

private slots:
    void dialogsAskForHexFiles();
    // Qt Test pairs a slot with the one of the same name plus _data, and runs it once for each row
    // that one adds.
    void openReadsByName_data();
    void openReadsByName();
    void openReportsFailures_data();
    void openReportsFailures();
    void cutHexFileSaysSo_data();
    void cutHexFileSaysSo();
    void rawReadErrorAfterOpen();
    void openCancelledOnlyFocuses();
    void openRepaintsTheHexView();
    void openReadsTheChosenFolder();
    void saveWritesByName_data();
    void saveWritesByName();
    void saveCancelledWritesNothing();
    void saveReportsFailures_data();
    void saveReportsFailures();
    void saveIntoAFifo_data();
    void saveIntoAFifo();
    void savedFileOpensToTheSameBytes();
    void missingFileName();
    void realDialogsTypedNames();
    void realDialogsAskBeforeReplacing();

private:
    // One folder serves the whole run, as all slots run on the same object. Files of earlier tests
    // and rows are still in it, so a test that needs a name to be free removes the file first.
    QTemporaryDir m_dir;

    // Something else for the hex view to show, and the focus elsewhere.
    static void detach(CProgrammerDlg& dlg)
    {
        // The length of 5 marks the view as detached. If a test still reads 5 afterwards, the
        // operation has not given the view the buffer again.
        dlg.m_ctrlHexView.SetData(MemoryBuffer, 5, false);
        dlg.GetDlgItem(IDC_OK)->setFocus();
    }
    // Compares the length and the focus, not the bytes; tests check those in MemoryBuffer itself.
    // After detach() both conditions are false, so only the operation under test can make this
    // true.
    static bool showsBuffer(CProgrammerDlg& dlg)
    {
        return dlg.m_ctrlHexView.GetDataLength() == std::uint32_t(dlg.m_nMemSize)
               && dlg.focusWidget() == &dlg.m_ctrlHexView;
    }
};

void TestAppFiles::dialogsAskForHexFiles()
{
    AppFixture app;
    CProgrammerDlg& dlg = app.Open();
    // Cancelling both dialogs keeps files and buffer out of the test, so that only the two
    // requests count.
    FileDialogAnswer answer(std::nullopt);
    dlg.OnOpenFile();
    dlg.OnSaveFile();
    QCOMPARE(answer.requests.size(), 2);
    for (const platform::FileDialogRequest& request : answer.requests) {
        QCOMPARE(request.filter, QStringLiteral("Intel hex files (*.hex)|*.hex|All files (*.*)|*.*||"));
        // The filter string holds pairs of a name and a pattern, separated by bars and closed by
        // two. Its two pairs have to give two entries, the names alone.
        QCOMPARE(platform::FileDialogFilters(request.filter),
                 (QStringList{QStringLiteral("Intel hex files (*.hex)"), QStringLiteral("All files (*.*)")}));
        QCOMPARE(request.initialName, QStringLiteral("*.hex"));
        QCOMPARE(request.defaultExt, QStringLiteral("hex"));
        QCOMPARE(request.owner, &dlg);
    }
    QVERIFY(answer.requests[0].open);
    QVERIFY(!answer.requests[1].open);
}

void TestAppFiles::openReadsByName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("buffer");     // expected at offset 0
    QTest::addColumn<QStringList>("messages");

    // The record holds 4 bytes for address 0: 44 41 54 41, which is "DATA". The bytes 04, 00, 00,
    // 00 and the data add up to 0x11E, and E2 brings the low byte to zero, as the checksum must.
    const QByteArray hex = ":0400000044415441E2\n:00000001FF\n";
    const QByteArray text = "no HEX record, 30 characters\n";
    // The start's "Buffer is empty!" is a notice: a load takes it away, and
    // the bytes it stood on are the zeros they always were.
    const QByteArray data = QByteArray("DATA") + QByteArray(12, '\0');
    QTest::newRow("DATA.Hex as Intel HEX") << "DATA.Hex" << hex << data << QStringList{"Loaded 4 bytes."};
    // Neither data.eep nor the file called hex in the next row ends in .hex, so here the content
    // decides that the file is read as HEX.
    QTest::newRow("HEX in data.eep is HEX") << "data.eep" << hex << data << QStringList{"Loaded 4 bytes."};
    QTest::newRow("HEX in a file named hex is HEX") << "hex" << hex << data << QStringList{"Loaded 4 bytes."};
    QTest::newRow("text in data.bin raw") << "data.bin" << text << text.left(16) << QStringList{};
    // Ten bytes are loaded, and the other six of the 16 compared must be the zeros beneath the
    // notice.
    QTest::newRow("10 raw bytes") << "ten.bin" << QByteArray("0123456789")
                                  << QByteArray("0123456789") + QByteArray(6, '\0') << QStringList{};
}

void TestAppFiles::openReadsByName()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, buffer);
    QFETCH(QStringList, messages);

    const QString path = m_dir.filePath(name);
    writeFile(path, content);
    AppFixture app;
    CProgrammerDlg& dlg = app.Open();
    // Done before the open, so that showsBuffer() below proves the open itself attached the buffer
    // and moved the focus.
    detach(dlg);
    FileDialogAnswer answer(path);
    dlg.OnOpenFile();
    // 16 bytes are just the length of "Buffer is empty!", so the comparison also shows that
    // nothing of the notice is left.
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(MemoryBuffer), 16), buffer);
    QCOMPARE(app.messages().texts(), messages);
    QVERIFY(showsBuffer(dlg));
    // A load that stored bytes is a change Quit asks about.
    QCOMPARE(dlg.BufferChanged(), !content.isEmpty());
}

void TestAppFiles::openReportsFailures_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content"); // null: no such file
    QTest::addColumn<QStringList>("messages");

    // The caption is part of the expectation: a HEX file that cannot be opened is reported under
    // its own name, a raw one under the program's name.
    QTest::newRow("HEX file missing") << "absent.hex" << QByteArray()
                                      << QStringList{box("absent.hex", "Error open file!")};
    QTest::newRow("raw file missing") << "absent.bin" << QByteArray()
                                      << QStringList{box(appName(), "File read error!")};
    // A bad line stops the load, and nothing of the file is kept.
    QTest::newRow("second, third and fifth lines bad")
        << "bad.hex" << QByteArray(":0100000055AA\nnot a record\n:0100010066\n:0100020022DB\n\n:00000001FF\n")
        << QStringList{box(appName(), "Error in: 'bad.hex', line: 2\n")};
    QTest::newRow("percent signs in the name") << "100%1 50%2.hex" << QByteArray(":00000001FE\n")
                                               << QStringList{box(appName(), "Error in: '100%1 50%2.hex', line: 1\n")};
    QTest::newRow("a bad line before the end of the file")
        << "open.hex" << QByteArray(":0100000055AA\nbad\n") << QStringList{box(appName(), "Error in: 'open.hex', line: 2\n")};
    // 01 and 55 add up to 56, so AA is the right checksum and AB is not. The first line is good,
    // and the error in the second is still reported although the name does not end in .hex.
    QTest::newRow("HEX in data.eep, a bad line") << "data.eep" << QByteArray(":0100000055AA\n:0100000055AB\n")
                                                 << QStringList{box(appName(), "Error in: 'data.eep', line: 2\n")};
    // The empty first line is no error but is counted, so the bad line is number 2.
    QTest::newRow("text named .hex") << "text.hex" << QByteArray("\nno HEX record\n")
                                     << QStringList{box(appName(), "Error in: 'text.hex', line: 2\n")};
    // QByteArray("") is empty but not null, so the test does create this file; the rows with
    // QByteArray() leave it absent.
    QTest::newRow("empty HEX file") << "empty.hex" << QByteArray("") << QStringList{box("empty.hex", "No end record!")};
}

void TestAppFiles::openReportsFailures()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QStringList, messages);

    const QString path = m_dir.filePath(name);
    // Another test or row may have left a file of this name in the shared folder; data.eep, for
    // one, is also used by openReadsByName.
    QFile::remove(path);
    if (!content.isNull())
        writeFile(path, content);
    AppFixture app;
    CProgrammerDlg& dlg = app.Open();
    detach(dlg);
    FileDialogAnswer answer(path);
    dlg.OnOpenFile();
    QCOMPARE(shown(app.messages()), messages);
    // The notice is still there in full, so the failed load has not put a single byte over it.
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(MemoryBuffer), 16), QByteArray("Buffer is empty!"));
    // A failed load too gives the view the buffer and the focus.
    QVERIFY(showsBuffer(dlg));
    QVERIFY(!dlg.BufferChanged());
}

void TestAppFiles::cutHexFileSaysSo_data()
{
    QTest::addColumn<int>("cut");       // characters cut off the end of a saved 2 KiB file
    QTest::addColumn<int>("kept");      // bytes of complete records before the cut
    QTest::addColumn<int>("badLine");   // the cut record's line, 0 when the cut is at a line end
    // The 13 are the colon, 2 digits of length, 4 of address, 2 of type, 2 of checksum, and CR LF.
    // With 64 data digits a line has 77 characters.
    const int line = 2 * 32 + 13;       // a 32-byte record with its CR LF
    const int end = 13;                 // the end record with its CR LF
    // 0x800 bytes make 64 records of 32. Only the end record goes, so all 2048 bytes are complete.
    QTest::newRow("before the end record") << end << 0x800 << 0;
    QTest::newRow("four records short") << end + 4 * line << 0x800 - 4 * 32 << 0;
    // Then the cut record is a bad line, and nothing is kept.
    QTest::newRow("inside a record") << end + 4 * line + 20 << 0 << 60;
}

void TestAppFiles::cutHexFileSaysSo()
{
    QFETCH(int, cut);
    QFETCH(int, kept);
    QFETCH(int, badLine);

    AppFixture app;
    CProgrammerDlg& dlg = app.Open();
    dlg.m_nMemSize = 0x800;
    fillRandom(dlg.m_nMemSize, 9);
    const QByteArray saved(reinterpret_cast<const char*>(MemoryBuffer), dlg.m_nMemSize);
    // The text comes straight from the writer and not from a save through the window, so this test
    // depends on loading alone.
    const QByteArray text = QByteArray::fromStdString(ihex::SaveHexText(MemoryBuffer, dlg.m_nMemSize));
    const QString path = m_dir.filePath(QStringLiteral("cut.hex"));
    writeFile(path, text.left(text.size() - cut));
    // Bytes the load does not touch stay 0xEE, which shows in the comparison below where the
    // loaded part ends.
    std::memset(MemoryBuffer, 0xEE, sizeof MemoryBuffer);
    detach(dlg);

    FileDialogAnswer answer(path);
    dlg.OnOpenFile();
    const QString expected = badLine != 0 ? box(appName(), QStringLiteral("Error in: 'cut.hex', line: %1\n").arg(badLine))
                                          : box("cut.hex", "No end record!");
    QCOMPARE(shown(app.messages()), QStringList{expected});
    // Without a bad line the complete records are loaded all the same; the
    // rest stays.
    QVERIFY(QByteArray(reinterpret_cast<const char*>(MemoryBuffer), dlg.m_nMemSize)
            == saved.left(kept) + QByteArray(dlg.m_nMemSize - kept, '\xEE'));
    QVERIFY(showsBuffer(dlg));
}

void TestAppFiles::rawReadErrorAfterOpen()
{
    // Offset 0 of the process's own memory is never mapped: the file opens,
    // and its first read fails.
    QFile probe(QStringLiteral("/proc/self/mem"));
    char byte = 0;
    // A read that gives an error returns -1. Where the file cannot be opened or the read succeeds,
    // the test has nothing to work with and is skipped.
    if (!probe.open(QIODevice::ReadOnly) || probe.read(&byte, 1) >= 0)
        QSKIP("/proc/self/mem does not give a read error here");
    AppFixture app;
    CProgrammerDlg& dlg = app.Open();
    detach(dlg);
    FileDialogAnswer answer(probe.fileName());
    dlg.OnOpenFile();
    QCOMPARE(shown(app.messages()), QStringList{box(appName(), "File read error!")});
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(MemoryBuffer), 16), QByteArray("Buffer is empty!"));
    QVERIFY(showsBuffer(dlg));
}

void TestAppFiles::openCancelledOnlyFocuses()
{
    AppFixture app;
    CProgrammerDlg& dlg = app.Open();
    detach(dlg);
    const QByteArray before(reinterpret_cast<const char*>(MemoryBuffer), 64);
    FileDialogAnswer answer(std::nullopt);
    dlg.OnOpenFile();
    QCOMPARE(app.messages().count(), 0);
    // Still the 5 of detach(): a cancelled open moves the focus to the view but does not give it
    // the buffer again.
    QCOMPARE(dlg.m_ctrlHexView.GetDataLength(), 5u);
    QCOMPARE(dlg.focusWidget(), &dlg.m_ctrlHexView);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(MemoryBuffer), 64), before);
}

void TestAppFiles::openRepaintsTheHexView()
{
    // Without a window manager the window is never active and a focus
    // change does not repaint the hex view; here the focus is there before.
    const QString path = m_dir.filePath(QStringLiteral("repaint.bin"));
    writeFile(path, "new bytes");
    AppFixture app;
    CProgrammerDlg& dlg = app.Open();
    dlg.show();
    // A window that is not exposed gets no paint events, and the recorder would then stay empty
    // whatever the open did.
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    dlg.m_ctrlHexView.setFocus();
    // Works off the paints that showing the window and moving the focus have caused. The recorder
    // is installed only afterwards, so it sees just those of the open.
    QCoreApplication::processEvents();
    QWidget* view = dlg.m_ctrlHexView.viewport();
    PaintRecorder recorder(view);
    FileDialogAnswer answer(path);
    dlg.OnOpenFile();
    QCoreApplication::processEvents();
    // All of it, not only where the caret went.
    QCOMPARE(recorder.painted.intersected(view->rect()), QRegion(view->rect()));
}

void TestAppFiles::openReadsTheChosenFolder()
{
    // The same name in the working folder must not be the one read.
    QTemporaryDir elsewhere;
    const QString previous = QDir::currentPath();
    QDir::setCurrent(elsewhere.path());
    // Both contents are 9 bytes long, so the 9 bytes compared at the end tell for certain which
    // file was read.
    writeFile(elsewhere.filePath(QStringLiteral("same.bin")), "wrong one");
    QDir(m_dir.path()).mkpath(QStringLiteral("chosen"));
    const QString chosen = m_dir.filePath(QStringLiteral("chosen/same.bin"));
    writeFile(chosen, "right one");

    AppFixture app;
    CProgrammerDlg& dlg = app.Open();
    FileDialogAnswer answer(chosen);
    dlg.OnOpenFile();
    // Put back before the comparison, because a failing QCOMPARE leaves the function at once and
    // later tests would run in the temporary folder.
    QDir::setCurrent(previous);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(MemoryBuffer), 9), QByteArray("right one"));
}

void TestAppFiles::saveWritesByName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("hex");
    QTest::newRow("DATA.Hex") << "DATA.Hex" << true;
    QTest::newRow("data.bin") << "data.bin" << false;
    // A bare hex has no extension, so the save is raw. Loading differs: openReadsByName_data has
    // HEX text in a file of this name read as HEX, since there the content can be looked at.
    QTest::newRow("hex") << "hex" << false;
}

void TestAppFiles::saveWritesByName()
{
    QFETCH(QString, name);
    QFETCH(bool, hex);

    const QString path = m_dir.filePath(name);
    // openReadsByName uses the same three names in this folder; its files must not be taken for
    // the result of the save.
    QFile::remove(path);
    AppFixture app;
    CProgrammerDlg& dlg = app.Open();
    dlg.m_nMemSize = 0x800;
    fillRandom(dlg.m_nMemSize, 21);
    // fillRandom writes to MemoryBuffer directly, past the window. The mark is set by hand, so
    // that the check after the save proves that the save cleared it.
    dlg.SetBufferChanged(true);
    detach(dlg);
    FileDialogAnswer answer(path);
    dlg.OnSaveFile();

    const QByteArray written = readAll(path);
    if (hex) {
        const std::string expected = ihex::SaveHexText(MemoryBuffer, dlg.m_nMemSize);
        QCOMPARE(written, QByteArray::fromStdString(expected));
        QCOMPARE(app.messages().texts(), QStringList{QStringLiteral("File saved!")});
    } else {
        QCOMPARE(written, QByteArray(reinterpret_cast<const char*>(MemoryBuffer), dlg.m_nMemSize));
        // A raw save that succeeds shows no box, a HEX save says "File saved!".
        QCOMPARE(app.messages().count(), 0);
    }
    // Saved: nothing left that Quit would ask about.
    QVERIFY(!dlg.BufferChanged());
    // Nothing else happens afterwards.
    QCOMPARE(dlg.m_ctrlHexView.GetDataLength(), 5u);
    // Unlike an open, a save leaves the focus and the view's data alone, so both are still as
    // detach() set them.
    QCOMPARE(dlg.focusWidget(), dlg.GetDlgItem(IDC_OK));
}

void TestAppFiles::saveCancelledWritesNothing()
{
    AppFixture app;
    CProgrammerDlg& dlg = app.Open();
    // The folder may hold files of earlier tests, so the list is compared with this one and not
    // with an empty list.
    const QStringList before = QDir(m_dir.path()).entryList(QDir::Files);
    FileDialogAnswer answer(std::nullopt);
    dlg.OnSaveFile();
    QCOMPARE(app.messages().count(), 0);
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files), before);
}

void TestAppFiles::saveReportsFailures_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<Folder>("folder");
    QTest::addColumn<bool>("previous"); // a file to keep is there before the save
    QTest::addColumn<QStringList>("messages");

    QTest::newRow("HEX, full file system") << "full.hex" << Folder::Full << true
                                           << QStringList{box("full.hex", "Error writing file!")};
    QTest::newRow("raw, full file system") << "full.bin" << Folder::Full << true
                                           << QStringList{box("full.bin", "Error writing file!")};
    // In a read-only folder an existing file fails with the writing error, while a new one, two
    // rows further down, fails as one that cannot be opened.
    QTest::newRow("HEX, read-only folder") << "locked/kept.hex" << Folder::ReadOnly << true
                                           << QStringList{box("kept.hex", "Error writing file!")};
    QTest::newRow("raw, read-only folder") << "locked/kept.bin" << Folder::ReadOnly << true
                                           << QStringList{box("kept.bin", "Error writing file!")};
    QTest::newRow("HEX, new file in a read-only folder") << "locked/new.hex" << Folder::ReadOnly << false
                                                         << QStringList{box("new.hex", "Error open file!")};
    QTest::newRow("raw, new file in a read-only folder") << "locked/new.bin" << Folder::ReadOnly << false
                                                         << QStringList{box(appName(), "File read error!")};
    QTest::newRow("HEX, no such folder") << "absent/file.hex" << Folder::Absent << false
                                         << QStringList{box("file.hex", "Error open file!")};
    QTest::newRow("raw, no such folder") << "absent/file.bin" << Folder::Absent << false
                                         << QStringList{box(appName(), "File read error!")};
}

void TestAppFiles::saveReportsFailures()
{
    QFETCH(QString, name);
    QFETCH(Folder, folder);
    QFETCH(bool, previous);
    QFETCH(QStringList, messages);

    // A folder of its own for each row: its permissions change, and the listing at the end must
    // show only what this save left.
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    // Only the read-only rows get their subfolder. The one named absent is not made, which is the
    // failure those rows are about.
    if (folder == Folder::ReadOnly)
        QVERIFY(QDir(dir.path()).mkpath(QFileInfo(path).path()));
    const QByteArray before = "the previous file\n";
    if (previous)
        writeFile(path, before);
    AppFixture app;
    CProgrammerDlg& dlg = app.Open();
    // 65536 bytes are far above the limit of 4096 set below, and as HEX text they take even more
    // room, so both kinds of file fail partway through writing.
    dlg.m_nMemSize = 0x10000;
    FileDialogAnswer answer(path);
    {
        // Imitates a full file system by limiting how large a file may grow; RLIM_INFINITY sets no
        // limit for the other rows. The previous file is written before this, so the limit cannot
        // touch it.
        testsupport::FileSizeLimit limit(folder == Folder::Full ? 4096 : RLIM_INFINITY);
        QVERIFY(limit.active());
        // Locked only now, since the previous file had to be written into the folder first. It is
        // optional because the other rows lock nothing.
        std::optional<testsupport::ReadOnlyFolder> locked;
        if (folder == Folder::ReadOnly) {
            locked.emplace(QFileInfo(path).path());
            // Permissions do not hold back a privileged user such as root, and the save would then
            // succeed.
            if (!locked->active())
                QSKIP("files can still be created in a folder without write permission here");
        }
        dlg.OnSaveFile();
    }
    QCOMPARE(shown(app.messages()), messages);
    // A failed save must leave the old file byte for byte as it was, so it may not empty that file
    // before the new content is complete.
    if (previous)
        QCOMPARE(readAll(path), before);
    else
        QVERIFY(!QFileInfo::exists(path));
    // Hidden files are listed too, so a temporary file left by the failed save would show. For a
    // folder that does not exist the list is empty.
    QCOMPARE(QDir(QFileInfo(path).path()).entryList(QDir::Files | QDir::Hidden),
             previous ? QStringList{QFileInfo(path).fileName()} : QStringList{});
}

void TestAppFiles::saveIntoAFifo_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("reader");
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("HEX, a reader") << "fifo.hex" << true << QStringList{box(appName(), "File saved!")};
    QTest::newRow("raw, a reader") << "fifo.bin" << true << QStringList{};
    // Without a reader at once, instead of waiting for one.
    QTest::newRow("HEX, no reader") << "fifo.hex" << false << QStringList{box("fifo.hex", "Error open file!")};
    QTest::newRow("raw, no reader") << "fifo.bin" << false << QStringList{box(appName(), "File read error!")};
}

void TestAppFiles::saveIntoAFifo()
{
    QFETCH(QString, name);
    QFETCH(bool, reader);
    QFETCH(QStringList, messages);

    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    // The reader has to be there before the save starts, because opening a FIFO for writing
    // depends on someone having it open for reading.
    std::optional<testsupport::FifoReader> fifo;
    if (reader) {
        fifo.emplace(path);
        QVERIFY(fifo->active());
    }
    AppFixture app;
    CProgrammerDlg& dlg = app.Open();
    // As HEX this is 2048 records of 77 characters, 157696 in all, before any other records. A
    // Linux pipe holds 65536 bytes by default, so the save gets through only while the reader
    // takes data out.
    dlg.m_nMemSize = 0x10000;
    fillRandom(dlg.m_nMemSize, 31);
    FileDialogAnswer answer(path);
    dlg.OnSaveFile();
    QCOMPARE(shown(app.messages()), messages);
    // The path must still be the FIFO. A save that wrote a new file and renamed it over the path
    // would leave a regular file here.
    QVERIFY(QFileInfo(path).isFile() == false && QFileInfo::exists(path));
    if (fifo) {
        const QByteArray expected = ihex::IsHexFileName(name)
                                        ? QByteArray::fromStdString(ihex::SaveHexText(MemoryBuffer, dlg.m_nMemSize))
                                        : QByteArray(reinterpret_cast<const char*>(MemoryBuffer), dlg.m_nMemSize);
        QVERIFY(fifo->Finish() == expected);
    }
    // QDir::System is needed for the list to include a FIFO at all. Anything besides the one name
    // would be something the save left behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{name});
}

void TestAppFiles::savedFileOpensToTheSameBytes()
{
    const QString path = m_dir.filePath(QStringLiteral("round.hex"));
    AppFixture app;
    CProgrammerDlg& dlg = app.Open();
    // 0x20000 is 131072 bytes. The address in a HEX record has 16 bits, so the part above 64 KiB
    // also needs the records that carry the upper address, both in writing and in reading.
    dlg.m_nMemSize = 0x20000;
    fillRandom(dlg.m_nMemSize, 77);
    const QByteArray saved(reinterpret_cast<const char*>(MemoryBuffer), dlg.m_nMemSize);
    FileDialogAnswer answer(path);
    dlg.OnSaveFile();
    // Cleared, so the bytes compared below can only have come from the file.
    std::memset(MemoryBuffer, 0, sizeof MemoryBuffer);
    dlg.OnOpenFile();
    QCOMPARE(app.messages().texts(), (QStringList{"File saved!", "Loaded 131072 bytes."}));
    QVERIFY(QByteArray(reinterpret_cast<const char*>(MemoryBuffer), dlg.m_nMemSize) == saved);
    QVERIFY(showsBuffer(dlg));
}

void TestAppFiles::missingFileName()
{
    AppFixture app;
    CProgrammerDlg& dlg = app.Open();
    // Called directly, past the dialogs, since these are the functions that receive the name. Each
    // call has to show the box once.
    dlg.LoadHexFile(QString());
    dlg.SaveHexFile(QString());
    const QString missing = box(appName(), "Mssing filename!");
    QCOMPARE(shown(app.messages()), (QStringList{missing, missing}));
}

void TestAppFiles::realDialogsTypedNames()
{
    // The platform's own dialogs, answered as a user types: a name without an
    // extension is saved as name.hex, and opening it reads it back.
    QTemporaryDir folder;
    AppFixture app;
    CProgrammerDlg& dlg = app.Open();
    dlg.m_nMemSize = 0x400;
    fillRandom(dlg.m_nMemSize, 5);
    const QByteArray saved(reinterpret_cast<const char*>(MemoryBuffer), dlg.m_nMemSize);

    QStringList filters;
    // Has to be called before OnSaveFile or OnOpenFile, which return only when the dialog closes.
    // The timer fires in the dialog's own event loop, when it is the active modal widget. typed is
    // captured by value because the lambda runs after typeInto has returned.
    auto typeInto = [&](const QString& typed) {
        QTimer::singleShot(0, [&filters, typed] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            filters = dialog->nameFilters();
            dialog->selectFile(typed);
            // QFileDialog::accept is protected, while the virtual accept of QDialog is public; the
            // cast reaches the same function.
            static_cast<QDialog*>(dialog)->accept(); // as the Save or Open button does
        });
    };
    typeInto(folder.filePath(QStringLiteral("typed")));
    dlg.OnSaveFile();
    QCOMPARE(filters, (QStringList{"Intel hex files (*.hex)", "All files (*.*)"}));
    // The name was typed without an extension, so the default extension hex was added to it.
    QVERIFY(QFileInfo::exists(folder.filePath(QStringLiteral("typed.hex"))));

    std::memset(MemoryBuffer, 0, sizeof MemoryBuffer);
    typeInto(folder.filePath(QStringLiteral("typed.hex")));
    dlg.OnOpenFile();
    // 0x400 bytes are 1024, all of the memory size set above.
    QCOMPARE(app.messages().texts(), (QStringList{"File saved!", "Loaded 1024 bytes."}));
    QVERIFY(QByteArray(reinterpret_cast<const char*>(MemoryBuffer), dlg.m_nMemSize) == saved);
}

void TestAppFiles::realDialogsAskBeforeReplacing()
{
    // Save asks before an existing file is replaced, and writes nothing when
    // the user declines; Open accepts only a file that exists.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("kept.hex"));
    const QByteArray before = "the previous file\n";
    writeFile(path, before);
    AppFixture app;
    CProgrammerDlg& dlg = app.Open();

    QStringList questions;
    // Types the name and presses the dialog's button; the box that comes up
    // is answered with `answer`, and a dialog still open after that is
    // cancelled.
    auto typeInto = [&](const QString& typed, QMessageBox::StandardButton answer) {
        QTimer::singleShot(0, [&questions, typed, answer] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            // Queued before accept(), because accept() opens the question box and does not return
            // until it is answered. This inner timer runs in the event loop of that box.
            QTimer::singleShot(0, [&questions, answer] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                if (!box)
                    return;
                questions.append(box->text());
                // If the box lacks the expected button it is closed all the same; otherwise
                // accept() would wait for good.
                if (QAbstractButton* button = box->button(answer))
                    button->click();
                else
                    box->reject();
            });
            dialog->selectFile(typed);
            static_cast<QDialog*>(dialog)->accept();
            // After a refusal the file dialog stays open, and OnSaveFile or OnOpenFile would not
            // return until it is closed.
            if (dialog->isVisible())
                dialog->reject();
        });
    };

    // Declined: one question naming the file, the old content kept and no message from the
    // program.
    typeInto(path, QMessageBox::No);
    dlg.OnSaveFile();
    QCOMPARE(questions.size(), 1);
    QVERIFY2(questions[0].contains(QStringLiteral("kept.hex")), qPrintable(questions[0]));
    QCOMPARE(readAll(path), before);
    QCOMPARE(app.messages().count(), 0);

    typeInto(path, QMessageBox::Yes);
    dlg.OnSaveFile();
    QCOMPARE(questions.size(), 2);
    // The empty notice is not saved: zeros stand where it shows.
    std::vector<std::uint8_t> image(MemoryBuffer, MemoryBuffer + sizeof MemoryBuffer);
    std::fill_n(image.begin(), 16, 0);
    QCOMPARE(readAll(path), QByteArray::fromStdString(ihex::SaveHexText(ihex::ConstImage(image.data(), ihex::kImageSize),
                                                                        dlg.m_nMemSize)));
    QCOMPARE(app.messages().texts(), QStringList{"File saved!"});

    const QByteArray shownBefore(reinterpret_cast<const char*>(MemoryBuffer), 64);
    typeInto(folder.filePath(QStringLiteral("absent.hex")), QMessageBox::Ok);
    dlg.OnOpenFile();
    QCOMPARE(questions.size(), 3); // the dialog's own "not found" box
    // Still only the message of the save before: the program adds none of its own when the dialog
    // refuses the name.
    QCOMPARE(app.messages().texts(), QStringList{"File saved!"});
    // The open ended as a cancel, so the buffer is unchanged and just the focus has moved to the
    // hex view.
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(MemoryBuffer), 64), shownBefore);
    QCOMPARE(dlg.focusWidget(), &dlg.m_ctrlHexView);
}

KARVELIN_TEST_MAIN(TestAppFiles)
#include "tst_app_files.moc"
