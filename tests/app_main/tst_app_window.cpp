// SPDX-License-Identifier: GPL-3.0-or-later
// The main window as a desktop tool: its keys, undo and redo, Find and Go to,
// a verify's differences, the status lines, a window that grows, files from
// the desktop, what it remembers, Set Port's list and Cancel in transfers.

#include "appfixture.h"
#include "scopedseam.h"
#include "testmain.h"

#include "app/memorybuffer.h"
#include "app/programmerapp.h"
#include "boardsim/simulatedports.h"
#include "dialogs/memorytypedlg.h"
#include "dialogs/progressdlg.h"
#include "link/seriallink.h"
#include "memory/memorytype.h"
#include "platform/clipboard.h"
#include "platform/clock.h"
#include "platform/filedialog.h"
#include "platform/icons.h"
#include "platform/portnames.h"
#include "platform/settings.h"
#include "platform/styles.h"
#include "resources/resource.h"
#include "resources/templates.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <algorithm>
#include <cstring>
#include <optional>

using testsupport::AppFixture;

namespace {

// The standard CRC-32 bit by bit, apart from the program's table.
std::uint32_t bitwiseCrc32(const QByteArray& bytes)
{
    // The register starts at all ones and is inverted at the end, so an empty array gives 0, and
    // leading zero bytes still change the sum.
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        // The cast matters where char is signed: DE would otherwise widen to FFFFFFDE and flip the
        // upper 24 bits of the register as well.
        crc ^= std::uint8_t(c);
        // Each pass shifts one bit out. Subtracting the low bit from 0 gives a mask of all ones
        // when it is 1 and of zeros when it is 0, so the polynomial is applied only for a set bit,
        // without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Takes a deep copy of part of the program's buffer, so a snapshot taken before a change stays as
// it was. There is no range check: from and from + count must lie within kMemoryBufferSize.
QByteArray bufferBytes(int from, int count)
{
    return QByteArray(reinterpret_cast<const char*>(MemoryBuffer) + from, count);
}

// A file that can't be opened reads as an empty array, just as an empty file does. The tests
// compare the result with content that isn't empty, so either case fails there.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The checks return from this helper alone: a failed one marks the test as failed, yet the calling
// test runs on. The file is closed when the helper returns, so the content is on disk for the code
// that opens it next.
void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), content.size());
}

// Answers every file dialog with a path and keeps the requests.
class FileDialogAnswer
{
public:
    explicit FileDialogAnswer(QString answer)
        : m_answer(std::move(answer))
    {
    }
    // The requests in the order they were made. Tests read the start folder from them, or see from
    // an empty list that no file dialog was asked for.
    QVector<platform::FileDialogRequest> requests;
    // Public so that a test can change the answer between two dialogs. An empty string stands for
    // a dialog closed without a choice.
    QString m_answer;

private:
    // Declared after the two members its handler uses, so they exist before the handler is
    // installed and are still there when the seam is taken down. The handler captures this, which
    // ties it to one object in one place.
    testsupport::ScopedSeam<platform::FileDialogHandler> m_seam{
        platform::SetFileDialogHandler, [this](const platform::FileDialogRequest& request) {
            requests.append(request);
            return m_answer.isEmpty() ? std::nullopt : std::optional<QString>(m_answer);
        }};
};

// Gives the index in MemTypeNames, which chooseType also uses as the row of the dialog's list, so
// both must keep the same order. An unknown name gives -1.
int typeRow(const char* name)
{
    for (int i = 0; i < kMemTypeCount; ++i) {
        if (QByteArray(MemTypeNames[std::size_t(i)]) == name)
            return i;
    }
    return -1;
}

// Type, answered with a standard type from the list.
void chooseType(AppFixture& app, const char* name)
{
    const int row = typeRow(name);
    // The handler works the dialog's own list and then sends the OK command, so the choice takes
    // the same path as a user's. The cast is unchecked and holds only because OnType is the one
    // command run while this handler is installed.
    app.AnswerDialogs([row](platform::CDialog& dialog) {
        static_cast<CMemoryTypeDlg&>(dialog).m_lstTypes.setCurrentRow(row);
        dialog.OnCommand(IDC_OK, BN_CLICKED, nullptr);
        return platform::IDCANCEL;
    });
    app.dlg().OnType();
    // The handler must go before another dialog opens, since it would treat that one as a
    // CMemoryTypeDlg. Clearing the messages as well lets a test count only those of its own steps.
    app.AnswerDialogs({});
    app.messages().clear();
}

void press(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(widget, Qt::Key(key), modifiers);
}

// What the main window's shortcuts need: the window active, the view focused.
void focusView(CProgrammerDlg& dlg)
{
    // Window shortcuts fire only in the active window, and key events sent to the view count as
    // typing there only when it can take them. Tests call this again after commands that may have
    // moved the focus.
    QApplication::setActiveWindow(&dlg);
    dlg.activateWindow();
    dlg.m_ctrlHexView.setFocus();
}

// The two ends of a selection may come in either order, depending on the way it was drawn, so the
// lower one is taken. NONE means nothing is selected, which no valid offset equals in the tests.
std::uint32_t selectionStart(CProgrammerDlg& dlg)
{
    std::uint32_t begin = 0;
    std::uint32_t end = 0;
    return dlg.m_ctrlHexView.GetSelection(begin, end) ? std::min(begin, end) : CHexEditBase::NONE;
}

// A virtual clock that presses the progress window's Cancel at its n-th
// pause, as a user would during a transfer.
class CancellingClock final : public platform::Clock
{
public:
    // Pauses are counted from 1: with atSleep 20, nineteen pauses pass untouched and the click
    // comes in the twentieth.
    explicit CancellingClock(int atSleep)
        : m_nAt(atSleep)
    {
    }
    // Time moves only through Sleep and Advance, so a transfer's waits and timeouts pass at once
    // and run the same way each time.
    qint64 NowMs() const override { return m_now; }
    void Sleep(int ms) override
    {
        // A negative pause counts as zero, so the clock can't run backwards, but it still counts
        // as a pause.
        m_now += std::max(ms, 0);
        // Compared for equality, not for "at least", so the button is pressed at one pause and not
        // again at the later ones.
        if (++m_nSleeps != m_nAt)
            return;
        // The transfer creates its progress window itself and hands no pointer to the test, so it
        // is looked up among the application's top-level windows. A hidden one is passed over.
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* progress = qobject_cast<CProgressDlg*>(window);
            if (progress && progress->isVisible()) {
                // The click is delivered before Sleep returns, so the transfer code finds the
                // cancel request as soon as its pause is over.
                QTest::mouseClick(progress->GetDlgItem(IDC_CANCEL), Qt::LeftButton);
                // Set only when a visible progress window was found. A test can thus tell a
                // cancelled transfer from one that ended before the chosen pause.
                m_bPressed = true;
            }
        }
    }
    void Advance(int ms) override { m_now += std::max(ms, 0); }
    bool Pressed() const { return m_bPressed; }

private:
    qint64 m_now = 0;
    int m_nSleeps = 0;
    int m_nAt;
    bool m_bPressed = false;
};

} // namespace

class TestAppWindow : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test function and each data row. The memory clipboard keeps the tests off
    // the desktop's own one, and clearing it stops a paste from using bytes that an earlier row
    // copied.
    void init()
    {
        // Static because the platform layer is given its address and must not be left with a
        // dangling pointer when init returns.
        static platform::MemoryClipboard clipboard;
        clipboard.Clear();
        platform::SetClipboard(&clipboard);
    }

    // Each button's key is in its tooltip; the label reads as before with
    // one letter underlined, and is announced without the marker.
    void buttonsNameTheirKeys()
    {
        AppFixture app;
        CProgrammerDlg& dlg = app.Open();
        const struct {
            int id;
            const char* tip;
        } keys[] = {{IDC_OPEN_FILE, "Open File (Ctrl+O)"}, {IDC_SAVE_FILE, "Save File (Ctrl+S)"},
                    {IDC_READ_MEMORY, "Read Memory (Ctrl+R)"}, {IDC_WRITE_MEMORY, "Write Memory (Ctrl+W)"},
                    {IDC_VERIFY, "Verify (Ctrl+T)"}, {IDC_DETECT, "Detect (Ctrl+D)"},
                    {IDC_HELP, "Help (F1)"}, {int(IDC_OK), "Quit (Ctrl+Q)"}};
        for (const auto& key : keys)
            QCOMPARE(dlg.GetDlgItem(key.id)->toolTip(), QString::fromLatin1(key.tip));

        QStringList letters;
        // Walks the dialog's template instead of a fixed list, so a button added there is checked
        // too. Controls that are not push buttons are skipped.
        for (const platform::ControlTemplate& control : resources::DialogTemplate(IDD_PROGRAMMER_DIALOG).controls) {
            auto* button = qobject_cast<QPushButton*>(dlg.GetDlgItem(control.id));
            if (!button)
                continue;
            QCOMPARE(QString(button->text()).remove(QLatin1Char('&')), QString::fromLatin1(control.text));
            QCOMPARE(button->accessibleName(), QString::fromLatin1(control.text));
            // The letter is the character after the marker: "Se&t" would give T. Upper case makes
            // "t" and "T" count as the same key, as Alt treats them.
            const int at = button->text().indexOf(QLatin1Char('&'));
            QVERIFY2(at >= 0, control.text);
            letters << button->text().mid(at + 1, 1).toUpper();
        }
        // Buttons that share a letter would shrink the list: of twelve letters with one clash,
        // eleven are left.
        letters.removeDuplicates();
        QCOMPARE(letters.size(), 12);
    }

    // The keys reach the window from the hex view and from a button alike.
    void keysOpenTheirCommands_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("shown");
        QTest::newRow("Ctrl+F") << int(Qt::Key_F) << int(Qt::ControlModifier) << "Find";
        QTest::newRow("Ctrl+G") << int(Qt::Key_G) << int(Qt::ControlModifier) << "Go To Address";
        // With no earlier search to repeat and no differences marked, F3 falls back to asking what
        // to find.
        QTest::newRow("F3 before any find") << int(Qt::Key_F3) << int(Qt::NoModifier) << "Find";
        QTest::newRow("Ctrl+O") << int(Qt::Key_O) << int(Qt::ControlModifier) << "file dialog";
        QTest::newRow("Ctrl+S") << int(Qt::Key_S) << int(Qt::ControlModifier) << "file dialog";
        QTest::newRow("Alt+P, Set Port's letter") << int(Qt::Key_P) << int(Qt::AltModifier) << "Set COM Port";
        QTest::newRow("Alt+T, Type's letter") << int(Qt::Key_T) << int(Qt::AltModifier) << "Select Memory Type";
        // T serves two commands: with Alt it is the label letter of Type, with Ctrl it is the
        // shortcut of Verify. Verify's refusal shows which of the two ran.
        QTest::newRow("Ctrl+T, no type: Verify refuses") << int(Qt::Key_T) << int(Qt::ControlModifier)
                                                          << "No memory selected!";
    }
    void keysOpenTheirCommands()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, shown);
        // Each pass builds a new fixture and window, so nothing shown or remembered in the first
        // pass can satisfy the second.
        for (const bool fromView : {true, false}) {
            AppFixture app;
            CProgrammerDlg& dlg = app.Open();
            // The empty answer ends Open and Save right after they ask, so no file is touched; the
            // recorded request is the trace that the key worked.
            FileDialogAnswer files(QString{});
            focusView(dlg);
            QWidget* target = fromView ? static_cast<QWidget*>(&dlg.m_ctrlHexView) : dlg.GetDlgItem(IDC_ABOUT);
            if (!fromView)
                target->setFocus();
            press(target, key, Qt::KeyboardModifiers(modifiers));
            // Joins the three ways a command can show itself, a dialog, a message or a file
            // request, into one list. It is a lambda because the waiting check below has to look
            // anew each time it polls.
            const auto seen = [&] {
                QStringList all = app.dialogsShown() + app.messages().texts();
                if (!files.requests.isEmpty())
                    all << QStringLiteral("file dialog");
                return all;
            };
            // A button's letter clicks it as a click looks, a moment later.
            QTRY_VERIFY2(seen().contains(shown), qPrintable(seen().join(QLatin1Char('|'))));
            // Exactly one reaction is allowed, so a key handled both by the view and by the window
            // fails here although the right title was seen.
            QCOMPARE(seen().size(), 1);
        }
    }

    // Every change of the buffer is one undo step, redone by either key;
    // undoing back to the kept state leaves nothing for Quit to ask about.
    void undoAndRedoEachChange_data()
    {
        QTest::addColumn<QString>("change");
        // The row name is also the value that picks the branch in the test; a name without a
        // branch of its own lands in the last one, which reads the chip.
        for (const char* change : {"typing", "paste", "cut", "delete", "fill", "open", "read"})
            QTest::newRow(change) << QString::fromLatin1(change);
    }
    void undoAndRedoEachChange()
    {
        QFETCH(QString, change);
        AppFixture app;
        boardsim::SimulatedPorts ports;
        ports.AddBoard(QStringLiteral("sim-com1"), QStringLiteral("24C02")).FillPattern();
        app.MapPort(1, QStringLiteral("sim-com1"));
        CProgrammerDlg& dlg = app.Open();
        chooseType(app, "24C02");
        // The 256 values all differ, so moved bytes can be told apart: offsets 0 to 7 hold A0 to
        // A7, while the paste target at 40h holds E0 to E7.
        for (int i = 0; i < 256; ++i)
            MemoryBuffer[i] = std::uint8_t(0xA0 ^ i);
        // The loop wrote to the buffer behind the window's back. This call makes that content the
        // kept state, which the undo below has to reach again.
        dlg.SetBufferChanged(false);
        // The whole buffer is compared, not just the chip's 256 bytes, so a change or an undo that
        // strays past the chosen type's size is caught too.
        const QByteArray kept = bufferBytes(0, kMemoryBufferSize);
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("image.bin"));
        // Forty bytes of 5A differ from all the bytes they replace, since the pattern reaches 5A
        // only at offset FAh.
        writeFile(file, QByteArray(40, '\x5A'));
        FileDialogAnswer files(file);
        focusView(dlg);
        CHexEditBase& view = dlg.m_ctrlHexView;

        if (change == QLatin1String("typing")) {
            view.GoToOffset(0x10);
            // Eight digits make four bytes: B0 B1 B2 B3 at 10h become DE AD BE EF. One Ctrl+Z must
            // bring all four back, so the run has to be a single undo step.
            QTest::keyClicks(&view, QStringLiteral("DEADBEEF"));
        } else if (change == QLatin1String("paste")) {
            view.SetSelection(0, 7);
            view.OnEditCopy();
            view.GoToOffset(0x40);
            view.OnEditPaste();
        } else if (change == QLatin1String("cut")) {
            // Both ends belong to the selection, so 20h to 2Fh is sixteen bytes.
            view.SetSelection(0x20, 0x2F);
            view.OnEditCut();
        } else if (change == QLatin1String("delete")) {
            view.SetSelection(0x20, 0x2F);
            press(&view, Qt::Key_Delete);
        } else if (change == QLatin1String("fill")) {
            dlg.m_ctrlFillValue.setText(QStringLiteral("255"));
            dlg.OnFillBuffer();
        } else if (change == QLatin1String("open")) {
            dlg.OnOpenFile();
        } else {
            dlg.OnReadMemory();
            QCOMPARE(app.messages().last(), QStringLiteral("256 Bytes read"));
        }
        const QByteArray changed = bufferBytes(0, kMemoryBufferSize);
        // Guards the rest of the test: if the command had changed nothing, the comparisons after
        // undo and redo would pass without proving anything.
        QVERIFY(changed != kept);
        // A read leaves the buffer as the chip holds it: that is kept now,
        // and what it replaced is what an undo brings back unkept.
        const bool read = change == QLatin1String("read");
        QCOMPARE(dlg.BufferChanged(), !read);

        focusView(dlg);
        press(&view, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(bufferBytes(0, kMemoryBufferSize), kept);
        // The flags swap for a read: undoing it brings back bytes that differ from the chip, so
        // there is something to keep again. For the other changes the undo returns to the kept
        // state.
        QCOMPARE(dlg.BufferChanged(), read);
        press(&view, Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(bufferBytes(0, kMemoryBufferSize), changed);
        press(&view, Qt::Key_Z, Qt::ControlModifier);
        // The second redo key gets its own undo first, as redo would have nothing to do after
        // Ctrl+Y.
        press(&view, Qt::Key_Z, Qt::ShiftModifier | Qt::ControlModifier);
        QCOMPARE(bufferBytes(0, kMemoryBufferSize), changed);
        QCOMPARE(dlg.BufferChanged(), !read);

        // At the kept state again, Quit asks nothing.
        if (!read)
            press(&view, Qt::Key_Z, Qt::ControlModifier);
        // Earlier messages, such as the read's byte count, are dropped so that the count below
        // covers Quit alone.
        app.messages().clear();
        dlg.OnCommand(IDC_OK, BN_CLICKED, nullptr);
        QVERIFY(!dlg.isVisible());
        QCOMPARE(app.messages().count(), 0);
    }

    // Saved, edited, undone: unchanged; a typing run goes at once; a step
    // past the saved state asks again.
    void theSavedStateIsTheCleanMark()
    {
        AppFixture app;
        CProgrammerDlg& dlg = app.Open();
        QTemporaryDir folder;
        FileDialogAnswer files(folder.filePath(QStringLiteral("kept.bin")));
        focusView(dlg);
        // Two digits fill one byte, so the saved state is 12 at offset 0.
        QTest::keyClicks(&dlg.m_ctrlHexView, QStringLiteral("12"));
        dlg.OnSaveFile();
        QVERIFY(!dlg.BufferChanged());
        focusView(dlg);
        // Typing goes on at offset 1, right where it stopped, yet the save in between must split
        // it into two undo steps. If they merged, one undo would take the saved 12 away as well.
        QTest::keyClicks(&dlg.m_ctrlHexView, QStringLiteral("3456"));
        QVERIFY(dlg.BufferChanged());
        press(&dlg.m_ctrlHexView, Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(!dlg.BufferChanged());
        // One undo removed both 34 and 56 and left the saved byte, so the buffer matches the file
        // again.
        QCOMPARE(bufferBytes(0, 3), QByteArray("\x12\x00\x00", 3));
        // This step goes behind the save: the buffer loses the 12 that the file holds, and so
        // counts as changed although it is back at its start.
        press(&dlg.m_ctrlHexView, Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(dlg.BufferChanged());
        // Answering No to the question keeps the window open, which shows that Quit waits for the
        // answer. Exactly one question is asked.
        app.messages().answer = platform::IDNO;
        dlg.OnCommand(IDC_OK, BN_CLICKED, nullptr);
        QVERIFY(dlg.isVisible());
        QCOMPARE(app.messages().count(), 1);
    }

    // "Buffer is empty!" shows at the start but is no bytes of the image:
    // saved and summed as zeros, gone with the first edit, back with its undo.
    void theStartNoticeIsNoBytes()
    {
        AppFixture app;
        CProgrammerDlg& dlg = app.Open();
        // The notice is exactly 16 characters long and really lies in MemoryBuffer. Code that
        // reads the buffer directly sees this text, so saving and summing must put zeros in its
        // place.
        QCOMPARE(bufferBytes(0, 16), QByteArray("Buffer is empty!"));
        QVERIFY(dlg.EmptyNoticeShown());
        // With no type chosen the image is 1024 bytes, and the sum has to be that of 1024 zeros,
        // not of the notice's letters.
        QCOMPARE(dlg.GetDlgItemText(IDC_STATUS_CRC),
                 QString::asprintf("CRC %08X", bitwiseCrc32(QByteArray(1024, '\0'))));
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("start.bin"));
        FileDialogAnswer files(path);
        dlg.OnSaveFile();
        QCOMPARE(readFile(path), QByteArray(1024, '\0'));

        focusView(dlg);
        // The edit is made at 20h, outside the 16 bytes of the notice, to show that any first edit
        // clears it and not just one that overwrites it.
        dlg.m_ctrlHexView.GoToOffset(0x20);
        QTest::keyClicks(&dlg.m_ctrlHexView, QStringLiteral("7"));
        QCOMPARE(bufferBytes(0, 16), QByteArray(16, '\0'));
        // A single digit sets the upper half of the byte and leaves the lower half: 7 over 00
        // gives 70.
        QCOMPARE(MemoryBuffer[0x20], std::uint8_t(0x70));
        press(&dlg.m_ctrlHexView, Qt::Key_Z, Qt::ControlModifier);
        // The edit and the clearing of the notice form one undo step, so a single Ctrl+Z brings
        // back both and leaves the buffer unchanged.
        QCOMPARE(bufferBytes(0, 16), QByteArray("Buffer is empty!"));
        QCOMPARE(MemoryBuffer[0x20], std::uint8_t(0));
        QVERIFY(!dlg.BufferChanged());
    }

    void findThroughTheDialog_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("text");
        QTest::addColumn<bool>("matchCase");
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("found"); // -1: a message
        QTest::addColumn<QString>("message");
        // Digit pairs may be set apart by spaces and written in either case; "de ad" finds DE AD
        // at 200h.
        QTest::newRow("hex bytes") << "de ad" << false << false << IDC_FIND_NEXT << 0x200 << "";
        QTest::newRow("text, any case") << "kArV" << true << false << IDC_FIND_NEXT << 0x100 << "";
        // Searching backwards from 10h finds nothing before the start, goes on from the end and
        // meets "karv" at 300h before "KARV" at 100h.
        QTest::newRow("text, previous, round the start") << "karv" << true << false << IDC_FIND_PREVIOUS << 0x300
                                                          << "";
        // The buffer holds the word in capitals and in small letters but not mixed, so with the
        // case matched neither fits.
        QTest::newRow("text, case matched: none") << "kArV" << true << true << IDC_FIND_NEXT << -1
                                                  << "'kArV' not found!";
        QTest::newRow("half a byte") << "DEA" << false << false << IDC_FIND_NEXT << -1
                                     << "Hex bytes take two digits each!";
        // D is accepted and X is the first character that isn't, so the message names X and not
        // the whole input. Because of that, the odd digit count is never the complaint here.
        QTest::newRow("no hex digit") << "DX" << false << false << IDC_FIND_NEXT << -1 << "'X' is not a hex digit!";
        // Blanks alone count as no input.
        QTest::newRow("nothing") << "  " << false << false << IDC_FIND_NEXT << -1 << "Nothing to find!";
    }
    void findThroughTheDialog()
    {
        QFETCH(QString, input);
        QFETCH(bool, text);
        QFETCH(bool, matchCase);
        QFETCH(int, button);
        QFETCH(int, found);
        QFETCH(QString, message);
        AppFixture app;
        CProgrammerDlg& dlg = app.Open();
        std::memcpy(MemoryBuffer + 0x100, "KARV", 4);
        std::memcpy(MemoryBuffer + 0x200, "\xDE\xAD\xBE\xEF", 4);
        std::memcpy(MemoryBuffer + 0x300, "karv", 4);
        bool stayedOpen = false;
        app.AnswerDialogs([&](platform::CDialog& dialog) {
            qobject_cast<QLineEdit*>(dialog.GetDlgItem(IDC_FIND_WHAT))->setText(input);
            qobject_cast<QCheckBox*>(dialog.GetDlgItem(IDC_FIND_TEXT))->setChecked(text);
            qobject_cast<QCheckBox*>(dialog.GetDlgItem(IDC_FIND_CASE))->setChecked(matchCase);
            dialog.OnCommand(unsigned(button), BN_CLICKED, nullptr);
            // Read inside the handler, since the dialog is gone once OnFind returns. After a
            // search it has closed itself; after bad input it is still visible, and the returned
            // IDCANCEL ends it.
            stayedOpen = dialog.isVisible();
            return platform::IDCANCEL;
        });
        // The search starts from the caret, so this fixes which match is the next and which the
        // previous one.
        dlg.m_ctrlHexView.GoToOffset(0x10);
        dlg.OnFind();
        QCOMPARE(app.messages().texts(), message.isEmpty() ? QStringList() : QStringList{message});
        if (found < 0) {
            QCOMPARE(selectionStart(dlg), CHexEditBase::NONE);
            // Bad input keeps the dialog open to be put right.
            QCOMPARE(stayedOpen, !message.endsWith(QLatin1String("not found!")));
            return;
        }
        QCOMPARE(selectionStart(dlg), std::uint32_t(found));
        QCOMPARE(dlg.m_ctrlHexView.GetCaretPos(), std::uint32_t(found));
        QVERIFY(dlg.m_ctrlHexView.Layout().nBytesPerRow > 0);
    }

    // F3 and Shift+F3 repeat the find, coming round at the ends.
    void findAgainWithTheKeys()
    {
        AppFixture app;
        CProgrammerDlg& dlg = app.Open();
        // The third pair lies close to the end of the 1024 bytes, so the next F3 has to wrap to
        // reach the first one.
        for (const int at : {0x40, 0x180, 0x3F0})
            std::memcpy(MemoryBuffer + at, "\x55\xAA", 2);
        app.AnswerDialogs([](platform::CDialog& dialog) {
            qobject_cast<QLineEdit*>(dialog.GetDlgItem(IDC_FIND_WHAT))->setText(QStringLiteral("55AA"));
            dialog.OnCommand(IDC_FIND_NEXT, BN_CLICKED, nullptr);
            return platform::IDCANCEL;
        });
        dlg.OnFind();
        focusView(dlg);
        // The first entry is the match made through the dialog; the following ones come from the
        // keys.
        QList<std::uint32_t> visits{selectionStart(dlg)};
        for (int i = 0; i < 3; ++i) {
            press(&dlg.m_ctrlHexView, Qt::Key_F3);
            visits << selectionStart(dlg);
        }
        press(&dlg.m_ctrlHexView, Qt::Key_F3, Qt::ShiftModifier);
        visits << selectionStart(dlg);
        // Three times F3 goes from 40h to 180h, to 3F0h and round to 40h. Shift+F3 then steps back
        // over the start to 3F0h.
        QCOMPARE(visits, (QList<std::uint32_t>{0x40, 0x180, 0x3F0, 0x40, 0x3F0}));
        // The dialog was shown once, so the keys repeated the search without asking again.
        QCOMPARE(app.dialogsShown(), QStringList{"Find"});
    }

    void goToAnAddress_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<int>("caret"); // -1: a message
        QTest::addColumn<QString>("message");
        // The first three rows write the same address in different ways: 1F0h is 256 + 240 = 496.
        QTest::newRow("0x hex") << "0x1F0" << 0x1F0 << "";
        QTest::newRow("h hex") << "1F0h" << 0x1F0 << "";
        QTest::newRow("decimal") << "496" << 496 << "";
        QTest::newRow("last byte") << "0x3FF" << 0x3FF << "";
        // 400h is the first address outside 1024 bytes, one past the row above, so the two rows
        // pin the limit from both sides.
        QTest::newRow("past the end") << "0x400" << -1 << "0x400 is beyond the memory (its last address is 3FFh)!";
        QTest::newRow("no number") << "ten" << -1 << "'ten' is not an address!";
        QTest::newRow("nothing") << "" << -1 << "No address given!";
    }
    void goToAnAddress()
    {
        QFETCH(QString, input);
        QFETCH(int, caret);
        QFETCH(QString, message);
        AppFixture app;
        CProgrammerDlg& dlg = app.Open();
        app.AnswerDialogs([&](platform::CDialog& dialog) {
            qobject_cast<QLineEdit*>(dialog.GetDlgItem(IDC_GOTO_ADDRESS))->setText(input);
            dialog.OnCommand(IDC_OK, BN_CLICKED, nullptr);
            return platform::IDCANCEL;
        });
        // Starts the caret at 5, an address no row asks for, so a refused input can be seen to
        // leave it where it was.
        dlg.m_ctrlHexView.GoToOffset(5);
        dlg.OnGoTo();
        QCOMPARE(app.dialogsShown(), QStringList{"Go To Address"});
        QCOMPARE(app.messages().texts(), message.isEmpty() ? QStringList() : QStringList{message});
        QCOMPARE(dlg.m_ctrlHexView.GetCaretPos(), std::uint32_t(caret < 0 ? 5 : caret));
        if (caret >= 0) {
            // The status line is brought up to date from the event loop, not by the jump itself,
            // so pending events must run before it is read.
            QCoreApplication::processEvents();
            QCOMPARE(dlg.GetDlgItemText(IDC_STATUS_CARET), QString::asprintf("Addr %05X", caret));
        }
    }

    // Verify reads on past the first difference and marks every one; its
    // message is still the first's; F3 and Shift+F3 go through them.
    void verifyMarksEveryDifference()
    {
        AppFixture app;
        boardsim::SimulatedPorts ports;
        ports.AddBoard(QStringLiteral("sim-com1"), QStringLiteral("24C16")).Fill(0xFF);
        app.MapPort(1, QStringLiteral("sim-com1"));
        CProgrammerDlg& dlg = app.Open();
        chooseType(app, "24C16");
        // Buffer and chip agree in all 2048 bytes, so the three bytes set next are the only
        // differences. The last one, 7FFh, is the final byte of the chip and shows that the
        // comparison runs to the very end.
        std::memset(MemoryBuffer, 0xFF, 2048);
        MemoryBuffer[0x123] = 0x0A;
        MemoryBuffer[0x400] = 0x00;
        MemoryBuffer[0x7FF] = 0x7E;
        dlg.OnVerify();
        // Values in the message are hex without leading zeros, so 0A appears as A. There is one
        // message although three bytes differ.
        QCOMPARE(app.messages().texts(), QStringList{"Error at 123 Byte: Buffer A - Memory FF!"});
        QCOMPARE(dlg.m_ctrlHexView.Marks().Offsets(), (std::vector<std::uint32_t>{0x123, 0x400, 0x7FF}));
        QCOMPARE(dlg.LastTransfer().differences, 3);
        QCOMPARE(dlg.m_ctrlHexView.GetCaretPos(), 0x123u);

        focusView(dlg);
        QList<std::uint32_t> visits;
        for (int i = 0; i < 3; ++i) {
            // No search was made before, but now that marks exist F3 steps through them and does
            // not open the Find dialog.
            press(&dlg.m_ctrlHexView, Qt::Key_F3);
            visits << dlg.m_ctrlHexView.GetCaretPos();
        }
        press(&dlg.m_ctrlHexView, Qt::Key_F3, Qt::ShiftModifier);
        visits << dlg.m_ctrlHexView.GetCaretPos();
        // The caret starts at the first mark, 123h, so the first F3 goes to 400h, then to 7FFh and
        // round to 123h. Shift+F3 goes back over the start to 7FFh.
        QCOMPARE(visits, (QList<std::uint32_t>{0x400, 0x7FF, 0x123, 0x7FF}));

        // Put right by hand, a byte is no difference any more; the rest stay.
        dlg.m_ctrlHexView.GoToOffset(0x400);
        // The chip holds FF there, so typing FF makes the two bytes equal and its mark goes
        // without another verify.
        QTest::keyClicks(&dlg.m_ctrlHexView, QStringLiteral("FF"));
        QCOMPARE(dlg.m_ctrlHexView.Marks().Offsets(), (std::vector<std::uint32_t>{0x123, 0x7FF}));
        // A read makes them all stale.
        dlg.OnReadMemory();
        // After the read the buffer is a copy of the chip, which is why the verify that follows
        // finds nothing to mark.
        QVERIFY(dlg.m_ctrlHexView.Marks().IsEmpty());
        app.messages().clear();
        dlg.OnVerify();
        QCOMPARE(app.messages().texts(), QStringList{"Memory O.K."});
        QVERIFY(dlg.m_ctrlHexView.Marks().IsEmpty());
    }

    // The status lines: caret and selection as they move, the CRC-32 of the
    // bytes a save writes, recomputed when they change.
    void statusLinesFollowTheViewAndTheBytes()
    {
        AppFixture app;
        CProgrammerDlg& dlg = app.Open();
        chooseType(app, "24C16");
        // Adding i >> 8 makes the 256-byte stretches differ: byte 0 is 00 but byte 256 is 01. A
        // sum over the wrong part of the buffer then shows.
        for (int i = 0; i < 2048; ++i)
            MemoryBuffer[i] = std::uint8_t(i * 7 + (i >> 8));
        // Only prepares the value for the fill near the end of the test; nothing is filled yet.
        dlg.m_ctrlFillValue.setText(QStringLiteral("0"));
        focusView(dlg);
        // The loop above bypassed the window. Typing C3 is an edit the window does notice, so a
        // sum kept from before must be worked out again.
        QTest::keyClicks(&dlg.m_ctrlHexView, QStringLiteral("C3"));
        dlg.m_ctrlHexView.SelectAndShow(0x10, 0x2F);
        QCoreApplication::processEvents();
        QCOMPARE(dlg.GetDlgItemText(IDC_STATUS_CARET), QStringLiteral("Addr 00010"));
        // The count includes both ends: 2Fh - 10h + 1 = 32. The start is hex and the length is
        // decimal.
        QCOMPARE(dlg.GetDlgItemText(IDC_STATUS_SELECTION), QStringLiteral("Sel 00010 +32"));

        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("image.bin"));
        FileDialogAnswer files(path);
        dlg.OnSaveFile();
        const QByteArray saved = readFile(path);
        QCOMPARE(saved.size(), 2048);
        // The saved file is the reference, so the sum is checked against the bytes a user would
        // really have on disk.
        QCOMPARE(dlg.BufferCrc(), bitwiseCrc32(saved));
        QCOMPARE(dlg.GetDlgItemText(IDC_STATUS_CRC), QString::asprintf("CRC %08X", bitwiseCrc32(saved)));

        press(&dlg.m_ctrlHexView, Qt::Key_Right);
        QCoreApplication::processEvents();
        QCOMPARE(dlg.GetDlgItemText(IDC_STATUS_SELECTION), QStringLiteral("Sel none"));
        // Moving the caret drops the selection but changes no byte, so the sum must stay the same.
        QCOMPARE(dlg.BufferCrc(), bitwiseCrc32(saved));
        dlg.OnFillBuffer();
        // Asked for without running events first: the sum must be right as soon as the fill
        // returns, even if the label follows later.
        QCOMPARE(dlg.BufferCrc(), bitwiseCrc32(QByteArray(2048, '\0')));

        // The widest lines fit their place at the window's first size.
        for (const auto& [id, widest] : {std::pair{IDC_STATUS_CARET, "Addr 7FFFF"},
                                         std::pair{IDC_STATUS_SELECTION, "Sel 00000 +524288"},
                                         std::pair{IDC_STATUS_CRC, "CRC FFFFFFFF"}}) {
            QWidget* label = dlg.GetDlgItem(id);
            QVERIFY2(label->fontMetrics().horizontalAdvance(QString::fromLatin1(widest)) <= label->width(), widest);
            QVERIFY(label->fontMetrics().height() <= label->height() + 1);
        }
    }

    // The window starts at its size; grown, the view takes the room and
    // everything else stays; it never gets smaller and remembers its size.
    void theWindowGrows()
    {
        AppFixture app;
        CProgrammerDlg& dlg = app.Open();
        // The sizes are in dialog units, which depend on the font, so they are mapped to pixels
        // instead of being written as fixed numbers.
        const QSize base = dlg.MapDialogRect(QRect(0, 0, 403, 234)).size();
        QCOMPARE(dlg.size(), base);
        QCOMPARE(dlg.minimumSize(), base);
        const QRect view = dlg.MapDialogRect(QRect(7, 99, 389, 128));
        QCOMPARE(dlg.m_ctrlHexView.geometry(), view);
        QCOMPARE(dlg.m_ctrlHexView.Layout().nBytesPerRow, 16u);
        // Remembers where the other controls are before the window grows, so that any of them
        // moving or stretching with it is noticed.
        QHash<QWidget*, QRect> others;
        for (QWidget* control : dlg.Controls()) {
            if (control != &dlg.m_ctrlHexView)
                others.insert(control, control->geometry());
        }
        const int rows = int(dlg.m_ctrlHexView.Layout().nVisibleRows);

        dlg.resize(base + QSize(400, 300));
        // The view keeps its top left corner and takes exactly the 400 by 300 pixels the window
        // gained.
        QCOMPARE(dlg.m_ctrlHexView.geometry(), QRect(view.topLeft(), view.size() + QSize(400, 300)));
        for (auto it = others.begin(); it != others.end(); ++it)
            QCOMPARE(it.key()->geometry(), it.value());
        // The layout is worked out for the new size before the row length and the row count are
        // read from it.
        dlg.m_ctrlHexView.CalculateLayout();
        const std::uint32_t bytesPerRow = dlg.m_ctrlHexView.Layout().nBytesPerRow;
        // The row grows in steps of 8 bytes: 24 and 32 are fine, 20 is not.
        QVERIFY2(bytesPerRow >= 24 && bytesPerRow % 8 == 0, qPrintable(QString::number(bytesPerRow)));
        QVERIFY(int(dlg.m_ctrlHexView.Layout().nVisibleRows) > rows);

        dlg.resize(base - QSize(50, 50));
        // The minimum size wins over the smaller resize, so the window is back at its first size
        // and not 50 pixels below it.
        QCOMPARE(dlg.size(), base);
        dlg.resize(base + QSize(60, 40));
        // The size is taken from the window as it is closed by Quit; the second window has to come
        // up with it from the settings.
        dlg.OnCommand(IDC_OK, BN_CLICKED, nullptr);
        CProgrammerDlg again;
        again.Create();
        QCOMPARE(again.size(), base + QSize(60, 40));
        QCOMPARE(again.m_ctrlHexView.geometry().size(), view.size() + QSize(60, 40));
    }

    // A file named at the start opens as Open File opens it, once the
    // window shows; one dropped on the window too, and only one.
    void filesFromTheDesktop()
    {
        QTemporaryDir folder;
        const QString hex = folder.filePath(QStringLiteral("start.hex"));
        // The first record holds 4 bytes for address 0: 44 41 54 41, which is "DATA". Its bytes
        // add up to 11Eh, and E2 is what brings the low byte to zero.
        writeFile(hex, ":0400000044415441E2\n:00000001FF\n");
        const QString raw = folder.filePath(QStringLiteral("dropped.bin"));
        writeFile(raw, QByteArray("dropped bytes"));
        AppFixture app;
        {
            CProgrammerDlg early;
            // The name is given before Create and nothing is loaded yet. The file is opened only
            // when events run, so its message can't come before the window.
            early.OpenFileAtStart(hex);
            early.Create();
            QCOMPARE(app.messages().count(), 0);
            QCoreApplication::processEvents();
            QCOMPARE(app.messages().texts(), QStringList{"Loaded 4 bytes."});
            QCOMPARE(bufferBytes(0, 4), QByteArray("DATA"));
            QVERIFY(early.BufferChanged());
        }
        app.messages().clear();
        CProgrammerDlg& dlg = app.Open();
        // This window is already up, so the file is tried at once and the error is there without
        // running events.
        dlg.OpenFileAtStart(folder.filePath(QStringLiteral("absent.hex")));
        QCOMPARE(app.messages().texts(), QStringList{"Error open file!"});

        auto drop = [&](const QList<QUrl>& urls) {
            // The data object lives through both events, which only point to it. A refused enter
            // ends the attempt, as a desktop sends no drop to a window that didn't accept the
            // drag.
            QMimeData data;
            data.setUrls(urls);
            const QPoint at = dlg.GetDlgItem(IDC_HEXVIEW)->geometry().center();
            QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&dlg, &enter);
            if (!enter.isAccepted())
                return false;
            QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&dlg, &dropped);
            return dropped.isAccepted();
        };
        // The refused drops come first; had either been taken, the undo at the end would not get
        // back to the start notice in one step.
        QVERIFY(!drop({QUrl::fromLocalFile(raw), QUrl::fromLocalFile(hex)}));
        QVERIFY(!drop({QUrl(QStringLiteral("https://example.org/a.hex"))}));
        QVERIFY(drop({QUrl::fromLocalFile(raw)}));
        QCOMPARE(bufferBytes(0, 13), QByteArray("dropped bytes"));
        // Undone, the drop takes nothing for good.
        dlg.OnUndo();
        QCOMPARE(bufferBytes(0, 16), QByteArray("Buffer is empty!"));
    }

    // The file dialogs start in the last folder used; the files used last
    // are one click away.
    void lastFolderAndRecentFiles()
    {
        QTemporaryDir folder;
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("sub")));
        QStringList paths;
        // The & in one name is there for the menu, where a single one would become a shortcut
        // marker and vanish from the text.
        for (const char* name : {"a.bin", "sub/b&c.bin", "sub/d.bin"}) {
            paths << folder.filePath(QString::fromLatin1(name));
            writeFile(paths.last(), QByteArray(name));
        }
        AppFixture app;
        CProgrammerDlg& dlg = app.Open();
        FileDialogAnswer files(paths[0]);
        dlg.OnOpenFile();
        files.m_answer = paths[1];
        dlg.OnOpenFile();
        files.m_answer = paths[2];
        dlg.OnSaveFile();
        // With no file used before, the request names no folder; each later one names the folder
        // of the file before it. A save takes its folder from an open just the same.
        QCOMPARE(files.requests[0].folder, QString());
        QCOMPARE(files.requests[1].folder, QFileInfo(paths[0]).absolutePath());
        QCOMPARE(files.requests[2].folder, QFileInfo(paths[1]).absolutePath());
        // The newest comes first, and a saved file counts like an opened one.
        QCOMPARE(dlg.RecentFiles(), (QStringList{paths[2], paths[1], paths[0]}));

        QMenu menu;
        dlg.FillRecentMenu(menu);
        QCOMPARE(menu.actions().size(), 3);
        // The entry's number is its shortcut, hence the single & before the 2, while those in the
        // path are doubled so that they show as themselves.
        QCOMPARE(menu.actions()[1]->text(), QStringLiteral("&2 ") + QString(paths[1]).replace("&", "&&"));
        menu.actions()[2]->trigger();
        // The file was written with its own name as content, so the bytes prove which entry was
        // opened.
        QCOMPARE(bufferBytes(0, 5), QByteArray("a.bin"));
        QCOMPARE(dlg.RecentFiles().first(), paths[0]);

        // Remembered across starts.
        CProgrammerDlg again;
        again.Create();
        // Opening a.bin again moved it to the front without listing it twice, and the other two
        // kept their order.
        QCOMPARE(again.RecentFiles(), (QStringList{paths[0], paths[2], paths[1]}));
    }

    // The memory type comes back at the next start, without its message.
    void theTypeIsRemembered_data()
    {
        QTest::addColumn<QString>("stored"); // empty: chosen in the Type dialog
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("page");
        QTest::newRow("standard, chosen") << "" << "Karvelin - 24C16" << 2048 << StandardTypeAt(typeRow("24C16")).page;
        QTest::newRow("standard by name") << "24C512" << "Karvelin - 24C512" << 65536
                                          << StandardTypeAt(typeRow("24C512")).page;
        QTest::newRow("by hand: its numbers") << "3,8,1,4" << "Karvelin - 24C1024" << 131072 << 4;
        // Differs from the row above only in the third number, 9 for 1. One bad number discards
        // the whole setting, and the window starts as if none were stored.
        QTest::newRow("numbers out of range") << "3,8,9,4" << "Karvelin - none" << 1024 << 0;
        QTest::newRow("junk") << "24C99" << "Karvelin - none" << 1024 << 0;
    }
    void theTypeIsRemembered()
    {
        QFETCH(QString, stored);
        QFETCH(QString, title);
        QFETCH(int, size);
        QFETCH(int, page);
        AppFixture app;
        if (stored.isEmpty()) {
            // Choosing the type in the first window is what stores it; the other rows write the
            // setting themselves before a window exists.
            app.Open();
            chooseType(app, "24C16");
        } else {
            platform::WriteProfileString(QStringLiteral("Rovanter"), QStringLiteral("MemoryType"), stored);
        }
        app.messages().clear();
        CProgrammerDlg again;
        again.Create();
        QCOMPARE(again.windowTitle(), title);
        QCOMPARE(again.m_nMemSize, size);
        QCOMPARE(again.m_ctrlHexView.GetDataLength(), std::uint32_t(size));
        // A page of 0 in the data marks the rows that end without a type, where the page isn't
        // checked.
        if (page)
            QCOMPARE(again.m_nPage, page);
        QCOMPARE(app.messages().count(), 0);
    }

    // Set Port lists the ports whose device is there, with the name that
    // tells the board; a row puts its number in the field.
    void setPortListsThePortsFound()
    {
        QTemporaryDir folder;
        const QString acm = folder.filePath(QStringLiteral("ttyACM0"));
        const QString usb = folder.filePath(QStringLiteral("ttyUSB3"));
        // Empty plain files are enough here: a port is listed because something exists at its
        // path, not because it can be opened.
        writeFile(acm, "");
        writeFile(usb, "");
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("by-id")));
        // Only the first device gets a link, so the list has one port with a board's name and one
        // without.
        QVERIFY(QFile::link(acm, folder.filePath(QStringLiteral("by-id/usb-Arduino_Uno_85736-if00"))));
        platform::SetSerialIdFolder(folder.filePath(QStringLiteral("by-id")));
        AppFixture app;
        app.MapPort(2, acm);
        app.MapPort(5, usb);
        CProgrammerDlg& dlg = app.Open();
        QStringList rows;
        QString typed;
        app.AnswerDialogs([&](platform::CDialog& dialog) {
            auto* list = qobject_cast<QListWidget*>(dialog.GetDlgItem(IDC_PORT_LIST));
            for (int i = 0; i < list->count(); ++i)
                rows << list->item(i)->text();
            // The field is read while the dialog is still alive. Selecting the second row must put
            // 5 there, the port's number and not its row.
            list->item(1)->setSelected(true);
            typed = dialog.GetDlgItemText(IDC_PORT_NUMBER);
            return platform::IDCANCEL;
        });
        dlg.OnSetPort();
        // The folder setting is global and points into a temporary directory, so it is reset here.
        // Doing so before the checks means that a failed one can't leave it behind for later
        // tests.
        platform::SetSerialIdFolder(QString());
        QCOMPARE(rows, (QStringList{"COM2 ttyACM0 usb-Arduino_Uno_85736-if00", "COM5 ttyUSB3"}));
        QCOMPARE(typed, QStringLiteral("5"));
    }

    // Cancel in the progress window ends a transfer after its request: a
    // read keeps what came, a write says the memory is only partly written.
    void cancelEndsATransfer_data()
    {
        QTest::addColumn<bool>("write");
        QTest::newRow("read") << false;
        QTest::newRow("write") << true;
    }
    void cancelEndsATransfer()
    {
        QFETCH(bool, write);
        AppFixture app;
        boardsim::SimulatedPorts ports;
        boardsim::SimulatedBoard& board = ports.AddBoard(QStringLiteral("sim-com1"), QStringLiteral("24C16"));
        board.FillPattern();
        app.MapPort(1, QStringLiteral("sim-com1"));
        CProgrammerDlg& dlg = app.Open();
        chooseType(app, "24C16");
        // The 3C bytes are a marker: after a read they show what was not reached, and after a
        // write they show on the chip what was.
        std::memset(MemoryBuffer, 0x3C, 2048);
        // Set by hand because memset bypasses the window. It gives the check after the cancelled
        // write something to prove: a partly written memory must not count as kept.
        dlg.SetBufferChanged(true);
        // Made after the type is chosen, so only pauses from here on are counted. The seam is
        // declared after the clock and so restores the former one before this object is gone.
        CancellingClock clock(20);
        testsupport::ScopedSeam seam(platform::SetClock, static_cast<platform::Clock*>(&clock));
        if (write)
            dlg.OnWriteMemory();
        else
            dlg.OnReadMemory();
        // Without this, a transfer that failed for another reason could look like a cancelled one.
        QVERIFY(clock.Pressed());
        QCOMPARE(dlg.LastTransfer().status, memory::TransferStatus::Interrupted);
        const int done = dlg.LastTransfer().position;
        // The cancel has to fall inside the transfer: at 0 or at 2048 the checks on both halves
        // below would have an empty half.
        QVERIFY2(done > 0 && done < 2048, qPrintable(QString::number(done)));
        const QByteArray pattern = boardsim::SimulatedBoard::PatternImage(2048);
        if (write) {
            QCOMPARE(app.messages().texts(),
                     QStringList{QStringLiteral("Write cancelled after %1 of 2048 bytes: the memory is only partly "
                                                "written!")
                                     .arg(done)});
            // Whole requests only: each 16 bytes at their addresses.
            QCOMPARE(done % 16, 0);
            // Ties the reported count to the requests the board received: after 5 requests, for
            // example, exactly 80 bytes must be reported.
            QCOMPARE(board.RequestCount(boardsim::RequestKind::Write) * 16, done);
            QCOMPARE(board.Image().left(done), QByteArray(done, '\x3C'));
            // Beyond the reported position the chip still holds its old pattern, so nothing was
            // written that the message doesn't mention.
            QCOMPARE(board.Image().mid(done), pattern.mid(done));
            QVERIFY(dlg.BufferChanged());
        } else {
            // A cancelled read gives no message, since the chip is unharmed and the buffer can be
            // undone or read again.
            QCOMPARE(app.messages().count(), 0);
            QCOMPARE(bufferBytes(0, done), pattern.left(done));
            QCOMPARE(bufferBytes(done, 2048 - done), QByteArray(2048 - done, '\x3C'));
        }
    }

    void iconsAreDrawnAtTheScreensPixelRatio()
    {
        // The size asked for is in logical units: 20 by 20 at ratio 2 makes 40 by 40 real pixels,
        // and the pixmap must carry the ratio or it would be drawn twice as large.
        const QPixmap sharp = platform::LoadIconPixmap(IDI_READ, QSize(20, 20), 2.0);
        QCOMPARE(sharp.size(), QSize(40, 40));
        QCOMPARE(sharp.devicePixelRatio(), 2.0);
        const QIcon icon = platform::LoadIcon(IDR_MAINFRAME);
        QCOMPARE(icon.pixmap(QSize(32, 32), 2.0).size(), QSize(64, 64));
        QCOMPARE(icon.pixmap(QSize(32, 32), 2.0).devicePixelRatio(), 2.0);
        QVERIFY(icon.availableSizes().contains(QSize(256, 256)));
        QCOMPARE(icon.pixmap(QSize(32, 32), 2.0).toImage(),
                 platform::LoadIconPixmap(IDR_MAINFRAME, QSize(32, 32), 2.0).toImage());

        // The window's decorations paint at the ratio they are drawn for.
        AppFixture app;
        CProgrammerDlg& dlg = app.Open();
        auto* decoration = dlg.findChild<platform::IconLabel*>();
        QVERIFY(decoration);
        const QSize side = decoration->pixmap().size();
        // The canvas has twice the side in pixels and is told so, which makes the label paint as
        // it would on a screen of that ratio.
        QImage drawn(side * 2, QImage::Format_ARGB32_Premultiplied);
        drawn.setDevicePixelRatio(2.0);
        drawn.fill(Qt::transparent);
        // Only children are drawn, not the window background, so the untouched parts stay
        // transparent and can be compared with the icon itself.
        decoration->render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
        // Images compare as equal only in the same pixel format, so the expected one is converted
        // to that of the canvas.
        QImage expected = platform::LoadIconPixmap(IDI_READ, side, 2.0).toImage().convertToFormat(drawn.format());
        QCOMPARE(drawn.size(), expected.size());
        QCOMPARE(drawn, expected);
    }

    void theViewFollowsThePalette()
    {
        AppFixture app;
        CProgrammerDlg& dlg = app.Open();
        // Kept both as the base for the dark palette and to put the application's own one back at
        // the end, since the palette is shared by all windows.
        const QPalette light = QApplication::palette();
        QPalette dark = light;
        dark.setColor(QPalette::Window, QColor(30, 30, 30));
        dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
        dark.setColor(QPalette::Base, QColor(20, 20, 20));
        dark.setColor(QPalette::Text, QColor(230, 230, 230));
        // The desktop switches to dark and back while the window is up.
        QApplication::setPalette(dark);
        QCoreApplication::processEvents();
        QVERIFY(IsDarkPalette(dlg.m_ctrlHexView.palette()));
        QCOMPARE(dlg.m_ctrlHexView.Colours(), HexColoursFor(dark));
        // Makes sure the two palettes lead to different colours; otherwise the checks before and
        // after would hold for a view that never changes.
        QVERIFY(dlg.m_ctrlHexView.Colours() != HexColoursFor(light));
        QApplication::setPalette(light);
        QCoreApplication::processEvents();
        QCOMPARE(dlg.m_ctrlHexView.Colours(), HexColoursFor(light));
    }
};

// The test class has Q_OBJECT in a source file, not in a header, so the moc output is included
// below to supply its meta-object, from which the slots are found and run.
KARVELIN_TEST_MAIN(TestAppWindow)
#include "tst_app_window.moc"
