// SPDX-License-Identifier: GPL-3.0-or-later
// The hex view as a widget, headless: data model, painting (marks and a
// dark desktop too), scrolling, the caret, window classes and its place in a
// dialog.

#include "hexviewprobe.h"
#include "testmain.h"

#include "hexview/hexeditbaseview.h"
#include "hexview/hexfont.h"
#include "platform/control.h"
#include "platform/dataexchange.h"
#include "platform/dialog.h"
#include "platform/windowclass.h"
#include "resources/resource.h"
#include "resources/templates.h"

#include <QFontDatabase>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>

#include <numeric>
#include <vector>

using namespace hexviewtest;

namespace {

// Counts the paints of a widget.
class PaintCounter : public QObject
{
public:
    // Watches from outside, so the widget needs no change. Qt removes the filter when the counter
    // is destroyed, which lets a test keep the counter on its stack.
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        // False passes the event on. Returning true would swallow the paint, and the widget would
        // stay undrawn while it is being counted.
        return false;
    }
};

// Makes the expected value of a byte easy to work out: it is its offset modulo 256. The 8-bit
// counter wraps after 0xFF, so offset 300 holds 300 - 256 = 44.
std::vector<std::uint8_t> Counting(std::size_t n)
{
    std::vector<std::uint8_t> data(n);
    std::iota(data.begin(), data.end(), std::uint8_t(0));
    return data;
}

// A dark desktop palette of the kind Breeze Dark sets.
QPalette DarkPalette()
{
    // Setting a role without a colour group sets it for the active, inactive and disabled groups
    // alike, so the focus state of a test window does not change what the palette gives.
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(49, 54, 59));
    palette.setColor(QPalette::WindowText, QColor(239, 240, 241));
    palette.setColor(QPalette::Base, QColor(35, 38, 41));
    palette.setColor(QPalette::Text, QColor(239, 240, 241));
    palette.setColor(QPalette::Button, QColor(49, 54, 59));
    palette.setColor(QPalette::ButtonText, QColor(239, 240, 241));
    palette.setColor(QPalette::Highlight, QColor(61, 174, 233));
    palette.setColor(QPalette::HighlightedText, QColor(252, 252, 252));
    return palette;
}

// Sets the application's palette for a while.
class ScopedPalette
{
public:
    // Keeps a copy of the old palette before setting the new one. The destructor puts it back even
    // when a failed check returns early from the test, so later tests still start from the
    // desktop's own colours. Nested scopes must end in reverse order.
    explicit ScopedPalette(const QPalette& palette) : m_old(QApplication::palette())
    {
        QApplication::setPalette(palette);
    }
    ~ScopedPalette() { QApplication::setPalette(m_old); }

private:
    QPalette m_old;
};

// The top left pixel of byte offset's hex cell, on screen.
QPoint CellOf(const HexViewProbe& view, std::uint32_t offset)
{
    return DigitCell(view, offset, true).topLeft();
}

QRect CellRect(const HexViewProbe& view, std::uint32_t offset)
{
    // Two characters wide for the two digits of a byte, without the gap that follows them, and one
    // full row high. Colour searches in this rectangle therefore do not touch the next byte's
    // digits.
    return QRect(CellOf(view, offset), QSize(2 * int(view.Layout().nCharWidth), int(view.Layout().nCharHeight)));
}

// The class name asks for a hex view, which the dialog has to create itself because no member is
// bound to the control. The caption is there so that a test can check that it does not become the
// view's title.
constexpr platform::ControlTemplate kSelfCreating[] = {
    {platform::ControlKind::Custom, 300, "some text", 5, 5, 200, 100, WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_MULTILINE,
     0, "CHexEditBase_SC"},
};
constexpr platform::DialogTemplate kSelfCreatingTemplate{901, "Hex", 210, 110, "Sans", 8,
                                                         WS_POPUP | WS_CAPTION, 0, kSelfCreating};

// The main window's template with the hex view bound as the program binds it.
class HexHostDlg : public platform::CDialog
{
public:
    // Holds the bound view and its data together, so a test needs nothing but Create() to get a
    // configured view in a real dialog. The view is a member here, not an object the dialog makes
    // from its template.
    HexHostDlg() : platform::CDialog(resources::DialogTemplate(IDD_PROGRAMMER_DIALOG)) {}
    HexViewProbe m_ctrlHexView;
    std::vector<std::uint8_t> m_buffer = std::vector<std::uint8_t>(0x80000);

protected:
    void DoDataExchange(platform::CDataExchange* pDX) override { platform::DDX_Control(pDX, IDC_HEXVIEW, m_ctrlHexView); }
    bool OnInitDialog() override
    {
        // The base class goes first, as in MFC, where this call runs the data exchange. The
        // settings below are meant for a control that is already bound to its place in the dialog.
        platform::CDialog::OnInitDialog();
        // Five hex digits are enough for the whole buffer: 0x80000 bytes end at offset 0x7FFFF.
        m_ctrlHexView.SetAddressSize(5, false);
        m_ctrlHexView.SetShowAddress(true, false);
        m_ctrlHexView.SetShowAscii(true, false);
        m_ctrlHexView.SetBytesPerRow(16, false, true);
        // Attaches just the start of the buffer: 1024 bytes at 16 a row make 64 rows. The view
        // takes its length from this argument and knows nothing of the rest.
        m_ctrlHexView.SetData(m_buffer.data(), 1024, false);
        return true;
    }
};

} // namespace

// Runs the hex view without a user. A test typically builds a view over a Counting() buffer,
// changes it through setters or events, calls Flush() and then checks the probe's fields or the
// pixels of Picture(). Expected positions come from the view's own Layout(), so the checks do not
// depend on the exact font size. Qt Test calls the slots one by one and feeds those with a
// matching _data slot one row at a time, so no test may rely on what another left behind.
class TestHexViewView : public QObject
{
    Q_OBJECT

private slots:
    void defaultFontIsFixedPitchWithTerminalSizedCells()
    {
        std::vector<std::uint8_t> data = Counting(64);
        auto view = MakeView(data.data(), 64);
        QVERIFY(IsFixedPitchFont(view->GetFont()));
        // The desktop's own fixed font, whatever fontconfig makes of its spacing.
        QCOMPARE(QFontInfo(view->GetFont()).family(),
                 QFontInfo(QFontDatabase::systemFont(QFontDatabase::FixedFont)).family());
        // Runs under a chosen monospace font prove that they got it.
        if (qEnvironmentVariableIsSet("HEXVIEW_MONOSPACE"))
            QCOMPARE(QFontInfo(view->GetFont()).family(), qEnvironmentVariable("HEXVIEW_MONOSPACE"));
        // A range, not a number, since the system's fixed font differs between machines. Cells
        // outside 7 to 9 by 12 to 15 pixels would no longer be the size of a terminal's.
        QVERIFY2(view->Layout().nCharWidth >= 7 && view->Layout().nCharWidth <= 9,
                 qPrintable(QString::number(view->Layout().nCharWidth)));
        QVERIFY2(view->Layout().nCharHeight >= 12 && view->Layout().nCharHeight <= 15,
                 qPrintable(QString::number(view->Layout().nCharHeight)));
    }

    // --- data model ---------------------------------------------------------

    void emptyDataDrawsOnlyTheBackgroundAndNoCaret()
    {
        std::vector<std::uint8_t> data = Counting(64);
        auto view = MakeView(data.data(), 64);
        view->show();
        Focus(*view);
        // The caret has to be there first; otherwise its absence below would prove nothing about
        // the empty data.
        QVERIFY(view->m_bHasCaret);
        // The pointer is still valid here; a length of 0 alone makes the view empty.
        view->SetData(data.data(), 0, true);
        Flush();
        QVERIFY(!view->m_bHasCaret);
        QVERIFY(view->CaretRect().isNull());
        const QImage picture = Picture(*view);
        // Looks at one pixel in nine, which is quick and still dense enough to hit a column that
        // was painted by mistake, since a column is far wider than three pixels.
        for (int y = 0; y < picture.height(); y += 3) {
            for (int x = 0; x < picture.width(); x += 3)
                QCOMPARE(picture.pixelColor(x, y).rgb(), QColor(210, 210, 210).rgb());
        }
        QVERIFY(!view->verticalScrollBar()->isVisible());
    }

    // The return value is the length of the data, not the number of bytes copied, so a caller can
    // compare it with its buffer size to see that the copy was cut short.
    void getDataIntoASmallerBufferCopiesThatMuchAndReturnsTheFullLength()
    {
        std::vector<std::uint8_t> data = Counting(64);
        auto view = MakeView(data.data(), 64);
        std::uint8_t out[10] = {};
        // The filler 0xEE differs from the first data bytes 0 to 3, so an untouched byte can be
        // told from a copied one. After a copy of 4, out[3] is 3 and out[4] still 0xEE.
        std::fill(std::begin(out), std::end(out), 0xEE);
        QCOMPARE(view->GetData(out, 4), 64u);
        QCOMPARE(out[3], 3);
        QCOMPARE(out[4], 0xEE);
        // A view that was given no data reports length 0 and leaves nothing to copy.
        CHexEditBase empty;
        QCOMPARE(empty.GetData(out, 10), 0u);
    }

    // Ownership decides how long the caller's memory must last: a copied block belongs to the
    // view, while data attached with SetData() stays with the caller.
    void setDataCopyOwnsItsBlock()
    {
        std::vector<std::uint8_t> data = Counting(32);
        HexViewProbe view;
        view.SetDataCopy(data.data(), 32, false);
        QVERIFY(view.m_bOwnsData);
        QVERIFY(view.m_pData != data.data());
        // Changing the source after the copy shows the separation: the source now holds 0xAA at
        // offset 5, but the view still returns 5.
        data[5] = 0xAA;
        std::uint8_t out[32];
        view.GetData(out, 32);
        QCOMPARE(out[5], 5);
        // A null source counts as no data whatever the length says. The earlier block is given up
        // as well, so pointer, length and ownership flag go back to empty together.
        view.SetDataCopy(nullptr, 10, false);
        QVERIFY(!view.m_bOwnsData);
        QCOMPARE(view.GetDataLength(), 0u);
        QVERIFY(!view.m_pData);
    }

    // Start and end are kept in the order given, because a selection may run backwards. Code that
    // reads them must not assume that the start is the smaller one.
    void selectionSetterStoresClampsAndDoesNotOrder()
    {
        std::vector<std::uint8_t> data = Counting(1024);
        auto view = MakeView(data.data(), 1024, QSize(600, 150));
        view->SetSelection(10, 5, false, false);
        QCOMPARE(SelectionOf(*view), (HexRange{10, 5}));
        QVERIFY(view->IsSelection());

        // The end is an inclusive offset, so 2000 is cut to 1023, the last of 1024 bytes, and not
        // to 1024.
        view->SetSelection(0, 2000, false, false);
        QCOMPARE(SelectionOf(*view).nEnd, 1023u);

        // A top row other than 0 makes an unwanted scroll visible: a call that tried to show byte
        // 0 would move the view away from row 10.
        view->SetTopRow(10, false);
        // NONE at one end is enough to mean no selection, even though the start is a valid offset.
        view->SetSelection(0, CHexEditBase::NONE, true, false);
        QCOMPARE(view->m_nTopRow, 10u);
        QVERIFY(!view->IsSelection());
        // Starting from 1 proves that GetSelection() writes both outputs even when it returns
        // false; callers get NONE and not their old values.
        std::uint32_t b = 1, e = 1;
        QVERIFY(!view->GetSelection(b, e));
        QCOMPARE(b, CHexEditBase::NONE);
        QCOMPARE(e, CHexEditBase::NONE);
    }

    void unchangedSettersNeitherLayOutNorRepaint()
    {
        // Without data nothing re-places the caret, so the layout flag shows.
        HexViewProbe bare;
        bare.SetAddressSize(5, false);
        bare.SetShowAddress(true, false);
        bare.SetShowAscii(true, false);
        // Clears the flag that the first round of setters raised. The second round repeats the
        // same values, so the flag may not come up again.
        bare.CalculateLayout();
        bare.SetShowAddress(true, false);
        bare.SetShowAscii(true, false);
        bare.SetBytesPerRow(16, false, false);
        QVERIFY(!bare.m_bRecalcLayout);
        // The address size is the exception: setting it asks for a new layout even when the value
        // stays 5.
        bare.SetAddressSize(5, false);
        QVERIFY(bare.m_bRecalcLayout);

        std::vector<std::uint8_t> data = Counting(256);
        auto view = MakeView(data.data(), 256);
        view->show();
        Flush();
        // Watches the viewport, because that is the widget a Qt scroll area paints its content on.
        // It is created after the first Flush(), so the paints from showing the view are not
        // counted.
        PaintCounter counter(view->viewport());
        view->SetShowAddress(true, true);
        view->SetShowAscii(true, true);
        view->SetBytesPerRow(16, false, true);
        view->SetSelection(CHexEditBase::NONE, CHexEditBase::NONE, true, true);
        Flush();
        QCOMPARE(counter.paints, 0);
        // A real change must paint. Without this check a counter that saw no events at all would
        // also pass the zero above.
        view->SetShowAscii(false, true);
        Flush();
        QVERIFY(counter.paints > 0);
    }

    void focusedSelectionColoursTakeTheTextFirst()
    {
        HexViewProbe view;
        // The two selection setters take their colours in opposite order: this one text then
        // background, SetNotFocusedSelectionColors() background then text. Swapped arguments
        // compile without complaint.
        view.SetFocusedSelectionColors(QColor(1, 2, 3), QColor(4, 5, 6), false);
        QCOMPARE(view.m_crFocusedSelText, QColor(1, 2, 3));
        QCOMPARE(view.m_crFocusedSelBk, QColor(4, 5, 6));
    }

    void onlyAFixedPitchFontIsTaken()
    {
        std::vector<std::uint8_t> data = Counting(64);
        auto view = MakeView(data.data(), 64);
        const QFont before = view->GetFont();
        QFont proportional(QStringLiteral("DejaVu Sans"));
        proportional.setPixelSize(20);
        // The name is just a request; fontconfig may answer it with another family. If that
        // happens to be a fixed-pitch one, the view would rightly take it and the check below
        // would make no sense.
        if (IsFixedPitchFont(proportional))
            QSKIP("no proportional font installed");
        view->SetFont(proportional, false);
        // A refused font leaves the old one in place, with no fallback to a default.
        QCOMPARE(view->GetFont(), before);

        QFont large = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        large.setPixelSize(26);
        view->SetFont(large, true);
        // Taking a font marks the layout as stale. Cell sizes are those of the old font until
        // CalculateLayout() has run, so they are read after that call.
        QVERIFY(view->m_bRecalcLayout);
        view->CalculateLayout();
        QCOMPARE(view->Layout().nCharHeight, std::uint32_t(QFontMetrics(large).height()));
    }

    void changesReachTheParentAsCommandAndSignal()
    {
        // A dialog is needed because the signal carries the control's ID, which the view has from
        // its place in the template. The arguments are the ID first and then the notification
        // code.
        HexHostDlg dlg;
        dlg.Create();
        QSignalSpy spy(&dlg.m_ctrlHexView, &CHexEditBase::parentNotified);
        dlg.m_ctrlHexView.NotifyParent(EN_CHANGE);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toInt(), IDC_HEXVIEW);
        QCOMPARE(spy.at(0).at(1).toUInt(), EN_CHANGE);
    }

    // --- layout on the widget ------------------------------------------------

    void topRowIsPulledBackAfterASmallerBuffer()
    {
        std::vector<std::uint8_t> data = Counting(1024);
        auto view = MakeView(data.data(), 1024, QSize(600, 150));
        // Row 60 is too far down for 64 rows: the last allowed top row is 64 minus the full rows
        // in view, so the setter stops there.
        view->SetTopRow(60, false);
        QCOMPARE(view->m_nTopRow, view->m_nMaxTopRow);
        // The smaller buffer has 16 rows, so a top row above 20 cannot remain valid. This makes
        // sure that the pull-back below really has something to do.
        QVERIFY(view->m_nTopRow > 20);
        view->SetData(data.data(), 256, false);
        view->CalculateLayout();
        // 256 bytes at 16 a row make 16 rows. With 8 full rows in view, for example, the last top
        // row would be 16 - 8 = 8.
        QCOMPARE(view->m_nMaxTopRow, 16u - view->Layout().nFullRows);
        QCOMPARE(view->m_nTopRow, view->m_nMaxTopRow);
    }

    // --- painting ------------------------------------------------------------

    void columnsShowInTheirColours()
    {
        std::vector<std::uint8_t> data = Counting(1024);
        auto view = MakeView(data.data(), 1024);
        view->show();
        Flush();
        const QImage picture = Picture(*view);
        const HexLayout& l = view->Layout();
        const int top = l.rcContent.top;
        const int cw = int(l.nCharWidth);
        QCOMPARE(picture.pixelColor(2, 2), QColor(210, 210, 210));
        QCOMPARE(picture.pixelColor(l.rcContent.left + 1, top), QColor(90, 0, 0));
        // The column colours are sampled on the top pixel line of a row, where no glyph ink is
        // expected, so the background shows whatever digit stands there.
        QCOMPARE(picture.pixelColor(CellOf(*view, 0) + QPoint(cw, 0)), QColor(180, 210, 190));
        const int ascii = l.rcContent.left + l.nAsciiPos;
        QCOMPARE(picture.pixelColor(ascii + 1, top), QColor(0, 20, 0));
        // The gaps behind the addresses and the hex digits are background.
        QCOMPARE(picture.pixelColor(l.rcContent.left + l.nHexPos - 2, top + 2), QColor(210, 210, 210));
        QCOMPARE(picture.pixelColor(ascii - 2, top + 2), QColor(210, 210, 210));
        // Text in its colours: the address "00000", the bytes, the characters of row 4 (0x40..0x4F).
        QVERIFY(HasColour(picture, QRect(l.rcContent.left, top, 5 * cw, int(l.nCharHeight)), QColor(255, 0, 0)));
        QVERIFY(HasColour(picture, CellRect(*view, 0), QColor(0, 0, 255)));
        // Row 4 is used because its bytes are printable. The first two rows hold control codes,
        // which appear as dots and give the search little ink to find.
        QVERIFY(HasColour(picture, QRect(ascii, top + 4 * int(l.nCharHeight), 16 * cw, int(l.nCharHeight)),
                          QColor(0, 255, 0)));
    }

    void selectionShowsInFocusedAndUnfocusedColours_data()
    {
        QTest::addColumn<std::uint32_t>("style");
        QTest::addColumn<bool>("focused");
        QTest::addColumn<bool>("drawn");
        QTest::newRow("multi-line, focused") << kMultiLineStyle << true << true;
        QTest::newRow("multi-line, unfocused") << kMultiLineStyle << false << true;
        QTest::newRow("single line, focused") << std::uint32_t(WS_VISIBLE | WS_TABSTOP) << true << true;
        // The one case of the four in which the selection is hidden: a single-line view without
        // the focus. A multi-line view shows it in either state, just in different colours.
        QTest::newRow("single line, unfocused") << std::uint32_t(WS_VISIBLE | WS_TABSTOP) << false << false;
    }
    void selectionShowsInFocusedAndUnfocusedColours()
    {
        QFETCH(std::uint32_t, style);
        QFETCH(bool, focused);
        QFETCH(bool, drawn);
        std::vector<std::uint8_t> data = Counting(24);
        // With 24 bytes the selected bytes 2 and 3 lie in the first row in both styles, so one set
        // of cell positions serves the whole table.
        auto view = MakeView(data.data(), 24, QSize(1000, 40), style);
        // Something else has to take the focus for the unfocused rows, since a lone view could get
        // it back by itself.
        QWidget other;
        other.setFocusPolicy(Qt::StrongFocus);
        other.show();
        const QColor focusedText(250, 250, 0), focusedBk(100, 0, 100);
        const QColor unfocusedText(0, 100, 100), unfocusedBk(240, 128, 0);
        view->SetFocusedSelectionColors(focusedText, focusedBk, false);
        view->SetNotFocusedSelectionColors(unfocusedBk, unfocusedText, false);
        view->SetSelection(2, 3, false, true);
        view->show();
        if (focused)
            Focus(*view);
        else
            Focus(other);
        // Checked before any pixel, so that a focus problem is reported as such and not as a wrong
        // colour.
        QCOMPARE(view->hasFocus(), focused);

        const QImage picture = Picture(*view);
        // Starts one pixel lower than the cell, since the selection leaves the row's top pixel
        // line alone.
        const QRect selected = CellRect(*view, 2).adjusted(0, 1, 0, 0);
        const QColor bk = focused ? focusedBk : unfocusedBk;
        const QColor text = focused ? focusedText : unfocusedText;
        // Compares the finding with the expectation instead of demanding the colour, so the hidden
        // case is tested by the same line: there the selection colour must be missing.
        QCOMPARE(picture.pixelColor(selected.topLeft()) == bk, drawn);
        QCOMPARE(HasColour(picture, selected, text), drawn);
        QCOMPARE(HasColour(picture, CellRect(*view, 1), bk), false);
        // The row's top pixel line stays in the hex colour between rows.
        QCOMPARE(picture.pixelColor(selected.topLeft() - QPoint(0, 1)), QColor(180, 210, 190));
    }

    void highlightIsFilledOutlinedAndColoured()
    {
        std::vector<std::uint8_t> data = Counting(256);
        auto view = MakeView(data.data(), 256);
        view->SetHighlightColors(QColor(255, 0, 255), QColor(0, 0, 128), QColor(255, 255, 0), false);
        // Bytes 4 to 19 cross a row end: 4 to 15 lie in row 0 and 16 to 19 in row 1. The highlight
        // is therefore drawn in two parts, and both are checked.
        view->SetHighlight(4, 19, false, true);
        view->show();
        Flush();
        const QImage picture = Picture(*view);
        const QPoint cell4 = CellOf(*view, 4);
        const int ch = int(view->Layout().nCharHeight);
        // Outline 2 pixels left of byte 4's first digit, fill inside, text in its colour.
        QCOMPARE(picture.pixelColor(cell4 + QPoint(-2, ch / 2)), QColor(255, 0, 255));
        QCOMPARE(picture.pixelColor(cell4 + QPoint(0, 1)), QColor(0, 0, 128));
        QVERIFY(HasColour(picture, CellRect(*view, 4), QColor(255, 255, 0)));
        QVERIFY(HasColour(picture, CellRect(*view, 17), QColor(255, 255, 0)));
        // Bytes 3 and 20 lie just outside the range. Finding highlight colours in them would mean
        // that an end was off by one.
        QVERIFY(!HasColour(picture, CellRect(*view, 3), QColor(255, 255, 0)));
        QVERIFY(!HasColour(picture, CellRect(*view, 20), QColor(0, 0, 128)));
        // The second row's part starts at the left edge of the digits.
        QCOMPARE(picture.pixelColor(CellOf(*view, 16) + QPoint(-2, ch / 2)), QColor(255, 0, 255));
    }

    void highlightOutOfViewDrawsNothing()
    {
        std::vector<std::uint8_t> data = Counting(1024);
        auto view = MakeView(data.data(), 1024, QSize(600, 150));
        view->SetHighlightColors(QColor(255, 0, 255), QColor(0, 0, 128), QColor(255, 128, 0), false);
        // Offsets 900 to 1000 are in rows 56 to 62, far below a view 150 pixels high that starts
        // at row 0. Neither the frame nor the text colour may turn up anywhere in the picture.
        view->SetHighlight(900, 1000, false, true);
        view->show();
        Flush();
        const QImage picture = Picture(*view);
        QVERIFY(!HasColour(picture, picture.rect(), QColor(255, 0, 255)));
        QVERIFY(!HasColour(picture, picture.rect(), QColor(255, 128, 0)));
    }

    void marksLookHighlighted()
    {
        std::vector<std::uint8_t> data = Counting(256);
        auto view = MakeView(data.data(), 256);
        const QColor frame(255, 0, 255), fill(0, 0, 128), text(255, 255, 0);
        view->SetHighlightColors(frame, fill, text, false);
        view->SetFocusedSelectionColors(QColor(250, 250, 250), QColor(100, 0, 100), false);
        // Both calls set the same pair of colours, given the argument order of each setter. The
        // result is the same with or without the focus, which this test does not arrange.
        view->SetNotFocusedSelectionColors(QColor(100, 0, 100), QColor(250, 250, 250), false);
        // Covers a lone mark (17), a pair (20, 21) in the same row, and a pair in the next row of
        // which the second byte, 37, is also selected.
        view->SetMarks({17, 20, 21, 36, 37});
        view->SetSelection(37, 37, false, true);
        view->show();
        Flush();
        const QImage picture = Picture(*view);
        const int ch = int(view->Layout().nCharHeight);
        const int cw = int(view->Layout().nCharWidth);
        // Neighbours share one box: framed 2 pixels out, filled, their digits in the highlight's ink.
        QCOMPARE(picture.pixelColor(CellOf(*view, 20) + QPoint(-2, ch / 2)), frame);
        QCOMPARE(picture.pixelColor(CellOf(*view, 20) + QPoint(0, 1)), fill);
        // Half a character to the left of byte 21 is the gap between the pair. Fill colour there
        // shows one box around both bytes; two separate boxes would leave it in the column's
        // colour.
        QCOMPARE(picture.pixelColor(CellOf(*view, 21) + QPoint(-cw / 2, ch / 2)), fill);
        QCOMPARE(picture.pixelColor(CellOf(*view, 17) + QPoint(-2, ch / 2)), frame);
        for (std::uint32_t marked : {17u, 20u, 21u, 36u})
            QVERIFY2(HasColour(picture, CellRect(*view, marked), text), qPrintable(QString::number(marked)));
        // These bytes border on the marked ones, so a box drawn a cell too wide would put its fill
        // into one of them.
        for (std::uint32_t plain : {16u, 18u, 19u, 22u, 35u})
            QVERIFY2(!HasColour(picture, CellRect(*view, plain), fill), qPrintable(QString::number(plain)));
        // The selection wins over a mark.
        QVERIFY(!HasColour(picture, CellRect(*view, 37), fill));
        QCOMPARE(picture.pixelColor(CellOf(*view, 37) + QPoint(0, 1)), QColor(100, 0, 100));
        // The character column shows no marks.
        const HexLayout& l = view->Layout();
        // Four rows are enough, as the marks are in rows 1 and 2.
        QVERIFY(!HasColour(picture, QRect(l.rcContent.left + l.nAsciiPos, l.rcContent.top, int(l.nAsciiWidth), 4 * ch),
                           fill));

        // Cleared, they leave the plain view.
        view->ClearMarks();
        Flush();
        QVERIFY(!HasColour(Picture(*view), CellRect(*view, 20), fill));
    }

    void marksStayOnlyWithTheSameData()
    {
        std::vector<std::uint8_t> data = Counting(1024);
        std::vector<std::uint8_t> other = Counting(1024);
        auto view = MakeView(data.data(), 1024);
        const auto marked = [&view] { return view->Marks().Count(); };
        // Offset 5000 lies beyond the 1024 bytes and is dropped, which leaves two marks.
        view->SetMarks({1, 2, 5000});
        QCOMPARE(marked(), std::size_t(2));
        view->SetData(data.data(), 1024, false); // attached again after a transfer
        QCOMPARE(marked(), std::size_t(2));
        // Marks are tied to both the address and the length of the data. Here the address is the
        // same but the length differs, and the marks go.
        view->SetData(data.data(), 512, false);
        QCOMPARE(marked(), std::size_t(0));
        view->SetMarks({1});
        // Now the length is the same and the address differs. Equal contents do not help: both
        // buffers hold the same counting bytes.
        view->SetData(other.data(), 512, false);
        QCOMPARE(marked(), std::size_t(0));
        view->SetMarks({1});
        // A copy lives in a block of its own, so it counts as new data even though its source is
        // the buffer attached at the moment.
        view->SetDataCopy(other.data(), 512, false);
        QCOMPARE(marked(), std::size_t(0));
    }

    void aDarkDesktopGetsColoursOfItsOwn()
    {
        std::vector<std::uint8_t> data = Counting(256);
        auto view = MakeView(data.data(), 256);
        // Taken before anything is changed, as the reference for the end of the test. The checks
        // after it expect that the desktop starts out light.
        const HexColours light = view->Colours();
        QCOMPARE(light, HexColoursFor(QApplication::palette()));
        QCOMPARE(light.hexBk, QColor(180, 210, 190));
        // A colour the owner set is kept whatever the desktop does.
        view->SetAddressColors(QColor(1, 2, 3), QColor(200, 201, 202), false);
        view->show();
        Focus(*view);
        view->PlaceCaret(3, true);
        {
            // Lasts to the closing brace. The view has to pick up the change from the
            // application's palette event, as no setter is called on it.
            ScopedPalette dark(DarkPalette());
            Flush();
            const HexColours expected = HexColoursFor(DarkPalette());
            HexColours colours = view->Colours();
            // The address background is still the owner's, while colours nobody set follow the
            // desktop. The view must therefore remember which ones were set by hand.
            QCOMPARE(colours.addressBk, QColor(1, 2, 3));
            QCOMPARE(colours.hexBk, expected.hexBk);
            QCOMPARE(colours.hexText, expected.hexText);
            QCOMPARE(colours.focusedSelBk, expected.focusedSelBk);
            QCOMPARE(colours.background, QColor(49, 54, 59));

            const QImage picture = Picture(*view);
            QCOMPARE(picture.pixelColor(2, 2), expected.background);
            QCOMPARE(picture.pixelColor(CellOf(*view, 0) + QPoint(int(view->Layout().nCharWidth), 0)), expected.hexBk);
            QVERIFY(HasColour(picture, CellRect(*view, 1), expected.hexText));
            // The caret inverts the dark column into a block that stands out.
            const QColor caret = picture.pixelColor(view->CaretRect().topLeft());
            // An inverted colour can be hard to see on a medium background, so the contrast is
            // measured and not just checked for being different.
            QVERIFY2(HexContrast(caret, expected.hexBk) >= 3, qPrintable(caret.name()));
        }
        Flush();
        // Back on the light palette the colours must equal the first ones, apart from the two the
        // owner set. Changing to dark and back leaves no trace.
        QCOMPARE(view->Colours(), ([&light] {
                     HexColours c = light;
                     c.addressBk = QColor(1, 2, 3);
                     c.addressText = QColor(200, 201, 202);
                     return c;
                 }()));
    }

    void unprintableBytesShowAsDots()
    {
        // Row 0 holds real dots; the rows after it the bytes 0x00-0x1F and 0x7F-0xFF.
        std::vector<std::uint8_t> data(16, '.');
        // This adds 32 bytes and the next loop 129. With the 16 real dots that makes 177, padded
        // with dots to 192, or 12 full rows.
        for (int b = 0; b <= 0x1F; ++b)
            data.push_back(std::uint8_t(b));
        // The counter is an int because a byte would wrap from 0xFF to 0 and the loop would not
        // end.
        for (int b = 0x7F; b <= 0xFF; ++b)
            data.push_back(std::uint8_t(b));
        while (data.size() % 16)
            data.push_back('.');
        const std::uint32_t length = std::uint32_t(data.size());
        auto view = MakeView(data.data(), length);
        view->show();
        ResizeToPartialRow(*view, 600, int(length / 16));
        // All rows must fit without scrolling, or the picture would miss some and row positions
        // would not match the data.
        QCOMPARE(view->m_nMaxTopRow, 0u);
        const QImage picture = Picture(*view);
        const HexLayout& l = view->Layout();
        const int ch = int(l.nCharHeight);
        const QRect row0(l.rcContent.left + l.nAsciiPos, l.rcContent.top, int(l.nAsciiWidth), ch);
        const QImage dots = picture.copy(row0);
        // Compares pixels, so no knowledge of the glyph is needed: a row of replaced bytes has to
        // look exactly like the row of real dots.
        for (std::uint32_t row = 1; row < length / 16; ++row)
            QCOMPARE(picture.copy(row0.translated(0, int(row) * ch)), dots);
    }

    void partialLastRowIsCutAtTheContent()
    {
        std::vector<std::uint8_t> data = Counting(1024);
        auto view = MakeView(data.data(), 1024);
        view->show();
        ResizeToPartialRow(*view, 600, 5);
        const HexLayout& l = view->Layout();
        // The test needs a cut row. With a last row of full height the checks below would pass
        // without showing anything.
        QVERIFY(l.nLastRowHeight < l.nCharHeight);
        const QImage picture = Picture(*view);
        // The partial row's address shows, on its column's background down
        // to the content's bottom, and nothing of it below.
        const int width = int(l.nAddressWidth) - 5;
        // The bottom of the content is exclusive: its last pixel line is bottom - 1, and the loop
        // over the area below starts at bottom itself.
        const QRect partial(l.rcContent.left, l.rcContent.bottom - int(l.nLastRowHeight), width,
                            int(l.nLastRowHeight));
        QVERIFY(HasColour(picture, partial, QColor(255, 0, 0)));
        QVERIFY(HasColour(picture, QRect(l.rcContent.left, l.rcContent.bottom - 1, width, 1), QColor(90, 0, 0), 0));
        for (int y = l.rcContent.bottom; y < picture.height(); ++y) {
            for (int x = l.rcContent.left; x < l.rcContent.left + width; ++x)
                QCOMPARE(picture.pixelColor(x, y), QColor(210, 210, 210));
        }
    }

    void viewWithoutAFullRowScrolledPastTheDataShowsNoBytes()
    {
        std::vector<std::uint8_t> data = Counting(1024);
        auto view = MakeView(data.data(), 1024);
        view->show();
        // With no full row in view, nothing is subtracted from the 64 rows, so the largest top row
        // is 64, one past the last row with data. Painting must cope with a start offset of 1024,
        // which is the end of the buffer.
        ResizeToPartialRow(*view, 600, 0);
        QCOMPARE(view->Layout().nFullRows, 0u);
        view->SetTopRow(view->m_nMaxTopRow, true);
        QCOMPARE(view->m_nTopRow, 64u); // the row after the last byte
        Flush();
        const QImage picture = Picture(*view);
        const HexLayout& l = view->Layout();
        // Looks for the text colours over the full height of both columns. Any address or digit
        // found would come from behind the end of the data.
        QVERIFY(!HasColour(picture, QRect(l.rcContent.left, 0, int(l.nAddressWidth), picture.height()),
                           QColor(255, 0, 0)));
        QVERIFY(!HasColour(picture, QRect(l.rcContent.left + l.nHexPos, 0, int(l.nHexWidth), picture.height()),
                           QColor(0, 0, 255)));
    }

    void caretInvertsTheDigitUnderIt()
    {
        std::vector<std::uint8_t> data = Counting(64);
        auto view = MakeView(data.data(), 64);
        view->show();
        Focus(*view);
        // False places the caret on the second digit of the byte, true on the first. The block is
        // thus one character width to the right of the cell.
        view->PlaceCaret(3, false);
        const QRect caret = view->CaretRect();
        const int cw = int(view->Layout().nCharWidth);
        // The caret begins one pixel below the cell and is one pixel shorter than the row, leaving
        // free the same top line that the selection leaves free.
        QCOMPARE(caret.topLeft(), CellOf(*view, 3) + QPoint(cw, 1));
        QCOMPARE(caret.width(), cw);
        QCOMPARE(caret.height(), int(view->Layout().nCharHeight) - 1);
        const QImage picture = Picture(*view);
        // Hex background (180, 210, 190) turns into its inverse in the block.
        QCOMPARE(picture.pixelColor(caret.topLeft()), QColor(75, 45, 65));
        QCOMPARE(picture.pixelColor(caret.topLeft() - QPoint(1, 0)), QColor(180, 210, 190));
    }

    // --- scrolling -----------------------------------------------------------

    void wheelScrollsWholeNotches_data()
    {
        QTest::addColumn<int>("delta");
        QTest::addColumn<uint>("topRow");
        // Qt reports 120 units for a wheel notch and positive values for up. From row 5, 240 units
        // lead to row 3, and 60 units are half a notch and move nothing.
        QTest::newRow("+240: two rows up") << 240 << 3u;
        QTest::newRow("-120: one row down") << -120 << 6u;
        QTest::newRow("+60: nothing") << 60 << 5u;
        // 500 notches down run past the end. The value here is just a large number that the check
        // below cuts to the view's real limit, which depends on the font.
        QTest::newRow("far down stops at the bottom") << -60000 << 0xFFFFu;
    }
    void wheelScrollsWholeNotches()
    {
        QFETCH(int, delta);
        QFETCH(uint, topRow);
        std::vector<std::uint8_t> data = Counting(1024);
        auto view = MakeView(data.data(), 1024, QSize(600, 150));
        view->show();
        Flush();
        view->SetTopRow(5, true);
        // Sent to the viewport, where a Qt scroll area receives its wheel events. The pixel delta
        // is empty, so the angle delta alone decides.
        QWheelEvent wheel(QPointF(50, 50), view->viewport()->mapToGlobal(QPointF(50, 50)), QPoint(),
                          QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view->viewport(), &wheel);
        QCOMPARE(view->m_nTopRow, std::min(topRow, view->m_nMaxTopRow));
    }

    void touchpadPiecesAddUpToNotches()
    {
        std::vector<std::uint8_t> data = Counting(1024);
        auto view = MakeView(data.data(), 1024, QSize(600, 150));
        view->show();
        Flush();
        view->SetTopRow(5, true);
        auto roll = [&](int delta) {
            QWheelEvent wheel(QPointF(50, 50), view->viewport()->mapToGlobal(QPointF(50, 50)), QPoint(),
                              QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(view->viewport(), &wheel);
            return view->m_nTopRow;
        };
        // The rest is carried over: 60 waits, the next 60 completes 120 and moves up one row, then
        // 90 waits. The -30 turns around and discards that 90, so -90 more makes -120 and moves
        // down one row. Had the 90 been kept, the view would still be at row 4.
        QCOMPARE(roll(60), 5u);
        QCOMPARE(roll(60), 4u);
        QCOMPARE(roll(90), 4u);
        QCOMPARE(roll(-30), 4u); // turning back drops the upward piece
        QCOMPARE(roll(-90), 5u);
        QCOMPARE(roll(240), 3u);
    }

    void scrollBarCodesStopAtTheEnds()
    {
        std::vector<std::uint8_t> data = Counting(1024);
        auto view = MakeView(data.data(), 1024, QSize(600, 150));
        view->show();
        Flush();
        view->OnVScroll(0, 0); // line up on the first row
        QCOMPARE(view->m_nTopRow, 0u);
        // One row short of the end, so a page down can move by just one row and has to stop at the
        // limit.
        view->SetTopRow(view->m_nMaxTopRow - 1, true);
        view->OnVScroll(3, 0); // page down on the last page
        QCOMPARE(view->m_nTopRow, view->m_nMaxTopRow);
        // Code 2 is a page up. A page is the number of full rows, so a row that is cut off at the
        // bottom is not counted as seen.
        view->OnVScroll(2, 0);
        QCOMPARE(view->m_nTopRow, view->m_nMaxTopRow - view->Layout().nFullRows);
    }

    void barsFollowTheLimitsAndDriveTheView()
    {
        std::vector<std::uint8_t> data = Counting(1024);
        // 300 pixels are too narrow for a full row and 150 too low for 64 of them, so both bars
        // are needed.
        auto view = MakeView(data.data(), 1024, QSize(300, 150));
        view->show();
        Flush();
        QScrollBar* vertical = view->verticalScrollBar();
        QScrollBar* horizontal = view->horizontalScrollBar();
        QVERIFY(vertical->isVisible());
        QVERIFY(horizontal->isVisible());
        // The bars use the view's own units, rows for the vertical one and pixels for the
        // horizontal one. A bar's value can be compared with the top row directly.
        QCOMPARE(vertical->maximum(), int(view->m_nMaxTopRow));
        QCOMPARE(vertical->pageStep(), int(view->Layout().nFullRows));
        QCOMPARE(horizontal->maximum(), int(view->m_nMaxScrollX));
        QCOMPARE(horizontal->pageStep(), view->Layout().rcContent.Width());

        vertical->triggerAction(QAbstractSlider::SliderPageStepAdd);
        QCOMPARE(view->m_nTopRow, view->Layout().nFullRows);
        // View and bar must agree after each way of scrolling. A bar left at its old value would
        // make the next drag start from the wrong place.
        QCOMPARE(vertical->value(), int(view->m_nTopRow));
        vertical->setSliderPosition(7); // thumb tracking
        QCOMPARE(view->m_nTopRow, 7u);
        vertical->triggerAction(QAbstractSlider::SliderToMaximum); // ignored, as is "bottom"
        QCOMPARE(view->m_nTopRow, 7u);
        QCOMPARE(vertical->value(), 7);
        vertical->setValue(20); // the bar's own "Scroll here": the view stays, the bar goes back
        Flush();
        QCOMPARE(view->m_nTopRow, 7u);
        QCOMPARE(vertical->value(), 7);
        // One step sideways is a character's width.
        horizontal->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        QCOMPARE(view->m_nScrollX, view->Layout().nCharWidth);

        // Enough room: both bars go away.
        view->resize(1200, 2000);
        Flush();
        QVERIFY(!vertical->isVisible());
        QVERIFY(!horizontal->isVisible());
        // With nothing left to scroll, both positions go back to 0, although the view was at row 7
        // and moved sideways. Otherwise rows would be hidden with no bar to reach them.
        QCOMPARE(view->m_nTopRow, 0u);
        QCOMPARE(view->m_nScrollX, 0u);
    }

    void singleLineRefusesVerticalScrolling()
    {
        std::vector<std::uint8_t> data = Counting(300);
        // The style lacks ES_MULTILINE, so all 300 bytes go into one row, regardless of the usual
        // 16.
        auto view = MakeView(data.data(), 300, QSize(400, 60), WS_VISIBLE | WS_TABSTOP);
        view->show();
        Flush();
        QCOMPARE(view->Layout().nBytesPerRow, 300u);
        // Tries the three ways down: a line-down code, two wheel notches and the direct setter.
        // All must leave the top row at 0.
        view->OnVScroll(1, 0);
        view->OnMouseWheel(0, -240, QPoint());
        view->SetTopRow(1, true);
        QCOMPARE(view->m_nTopRow, 0u);
        QVERIFY(!view->verticalScrollBar()->isVisible());
        // No horizontal bar shows even though the row is much wider than the view. Scrolling
        // sideways still works, through OnHScroll() and SetScrollX().
        QVERIFY(!view->horizontalScrollBar()->isVisible());
        view->OnHScroll(1, 0);
        QCOMPARE(view->m_nScrollX, view->Layout().nCharWidth);
        // The setter takes pixels and keeps them as they are; 100 is not rounded to a whole
        // character.
        view->SetScrollX(100, true);
        QCOMPARE(view->m_nScrollX, 100u);
    }

    void makeVisibleScrollsByRows_data()
    {
        QTest::addColumn<uint>("topRow");
        QTest::addColumn<uint>("first");
        QTest::addColumn<uint>("last");
        QTest::addColumn<int>("expected"); // -1: the row of last becomes the last full row
        // Byte 500 is in row 500 / 16 = 31. If 8 full rows fit, the top row becomes 31 - 8 + 1 =
        // 24, so that row 31 is the last full one.
        QTest::newRow("byte below the view") << 0u << 500u << 500u << -1;
        // 100 / 16 gives row 6. Scrolling up stops as soon as that row is at the top.
        QTest::newRow("byte above the view") << 40u << 100u << 100u << 6;
        QTest::newRow("byte in view") << 10u << 200u << 200u << 10;
        // Rows 6 to 56 reach past both edges of a view at row 10. It cannot show more of the range
        // by moving, so it stays.
        QTest::newRow("range taller than the view over it") << 10u << 100u << 900u << 10;
        // The range does not fit, so its start wins: 600 / 16 gives row 37 for the top.
        QTest::newRow("range taller than the view below it") << 10u << 600u << 900u << 37;
    }
    void makeVisibleScrollsByRows()
    {
        QFETCH(uint, topRow);
        QFETCH(uint, first);
        QFETCH(uint, last);
        QFETCH(int, expected);
        std::vector<std::uint8_t> data = Counting(1024);
        auto view = MakeView(data.data(), 1024, QSize(600, 150));
        view->show();
        Flush();
        view->SetTopRow(topRow, false);
        view->MakeVisible(first, last, false);
        const std::uint32_t full = view->Layout().nFullRows;
        const std::uint32_t want = expected >= 0 ? std::uint32_t(expected) : last / 16 - full + 1;
        QCOMPARE(view->m_nTopRow, want);
    }

    void caretFollowsTheView()
    {
        std::vector<std::uint8_t> data = Counting(1024);
        auto view = MakeView(data.data(), 1024);
        view->show();
        ResizeToPartialRow(*view, 600, 5);
        QWidget other;
        other.setFocusPolicy(Qt::StrongFocus);
        other.show();
        Focus(other);
        // Without focus there is no caret, whatever moves.
        view->PlaceCaret(20, true);
        view->SetSelection(30, 40, true, true);
        QVERIFY(!view->m_bHasCaret);

        Focus(*view);
        QVERIFY(view->m_bHasCaret);
        const HexLayout& l = view->Layout();
        // In the partial last row the block is nLastRowHeight - 1 high.
        QVERIFY(l.nLastRowHeight < l.nCharHeight);
        // Byte 2 of the last visible row, which is the cut one. With 6 visible rows that is 5 * 16
        // + 2 = 82.
        const std::uint32_t partial = (l.nVisibleRows - 1) * 16 + 2;
        view->PlaceCaret(partial, true);
        QCOMPARE(view->CaretRect().height(), int(l.nLastRowHeight) - 1);

        // Scrolled out of view: no caret; SetTopRow without repaint moves it along.
        view->PlaceCaret(20, true);
        // Byte 20 is in row 1, above a view that starts at row 5. Going back to row 1 brings it
        // into the first visible row, and the caret returns without a new PlaceCaret().
        view->SetTopRow(5, false);
        QVERIFY(!view->m_bHasCaret);
        view->SetTopRow(1, false);
        QVERIFY(view->m_bHasCaret);
        QCOMPARE(view->CaretRect().topLeft(), CellOf(*view, 20) + QPoint(0, 1));

        view->clearFocus();
        Flush();
        QVERIFY(!view->m_bHasCaret);
    }

    void caretAtTheLeftEdgeIsNarrowed()
    {
        std::vector<std::uint8_t> data = Counting(1024);
        auto view = MakeView(data.data(), 1024, QSize(200, 100));
        view->show();
        Focus(*view);
        const HexLayout& l = view->Layout();
        const int cw = int(l.nCharWidth);
        // Byte 0's high digit half scrolled past the left edge of the content.
        view->SetScrollX(std::uint32_t(l.nHexPos + cw / 2), true);
        view->PlaceCaret(0, true);
        QVERIFY(view->m_bHasCaret);
        const QRect caret = view->CaretRect();
        QCOMPARE(caret.left(), l.rcContent.left - 2);
        QCOMPARE(caret.width(), cw - (cw / 2 - 2));
        // Entirely past the edge: gone.
        view->SetScrollX(std::uint32_t(l.nHexPos + 3 * cw), true);
        view->PlaceCaret(0, true);
        QVERIFY(!view->m_bHasCaret);
    }

    // --- window classes, dialogs, the document view ---------------------------

    void windowClassesAreRegisteredOnce()
    {
        CHexEditBase first;
        CHexEditBase second;
        // Two views exist here, and other tests in the same program may have made more, yet the
        // count must stay at 1.
        QCOMPARE(platform::WindowClassRegistrations(QStringLiteral("CHexEditBase")), 1);
        QCOMPARE(platform::WindowClassRegistrations(QStringLiteral("CHexEditBase_SC")), 1);
    }

    void templateControlBecomesAHexViewFreedWithItsDialog()
    {
        auto dlg = std::make_unique<platform::CDialog>(kSelfCreatingTemplate);
        dlg->Create();
        // The cast gives null if the dialog made some other widget for the control, so the check
        // after it is really a check of the type.
        auto* view = qobject_cast<CHexEditBase*>(dlg->GetDlgItem(300));
        QVERIFY(view);
        QVERIFY(view->windowTitle().isEmpty());
        std::vector<std::uint8_t> data = Counting(100);
        view->SetData(data.data(), 100, true);
        Flush();
        QCOMPARE(view->Layout().nBytesPerRow, 16u);
        QPointer<CHexEditBase> alive(view);
        // QPointer turns null when its object is destroyed. Nobody else deletes this view, so a
        // pointer that stays set would mean a leak. The dialog also goes before the data the view
        // is attached to.
        dlg.reset();
        QVERIFY(alive.isNull());
    }

    void mainWindowBindingTakesTheControlsPlace()
    {
        HexHostDlg dlg;
        dlg.Create();
        CHexEditBase& view = dlg.m_ctrlHexView;
        // The lookup by ID must return the member itself. If the template's own widget were still
        // in place, code using the ID and code using the member would talk to different views.
        QCOMPARE(dlg.GetDlgItem(IDC_HEXVIEW), &view);
        QCOMPARE(platform::GetDlgCtrlID(&view), IDC_HEXVIEW);
        // The style is compared as a whole, so a change to the template or a style lost in the
        // binding shows up here.
        QCOMPARE(platform::GetStyle(&view), 0x50810084u);
        QCOMPARE(view.parentWidget(), &dlg);
        QCOMPARE(view.focusPolicy(), Qt::StrongFocus);
        QVERIFY(view.frameShape() != QFrame::NoFrame);
        // These two values were set in OnInitDialog(), which shows that the settings reached the
        // bound control and survived Create().
        QCOMPARE(dlg.m_ctrlHexView.Layout().nBytesPerRow, 16u);
        QCOMPARE(dlg.m_ctrlHexView.GetDataLength(), 1024u);
    }

    void dialogKeysStayInTheView_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("focusedId"); // 0: the dialog closed; otherwise where the focus goes
        // A plain Qt dialog would close on Escape and press its default button on Enter. Here both
        // must leave the focus in the view and the dialog open.
        QTest::newRow("Enter") << int(Qt::Key_Return) << int(Qt::NoModifier) << IDC_HEXVIEW;
        QTest::newRow("Escape") << int(Qt::Key_Escape) << int(Qt::NoModifier) << IDC_HEXVIEW;
        QTest::newRow("Tab") << int(Qt::Key_Tab) << int(Qt::NoModifier) << IDC_OPEN_FILE;
        // Qt reports Shift+Tab as a key of its own, Key_Backtab, with the Shift modifier still
        // set.
        QTest::newRow("Shift+Tab") << int(Qt::Key_Backtab) << int(Qt::ShiftModifier) << int(IDC_OK);
    }
    void dialogKeysStayInTheView()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, focusedId);
        HexHostDlg dlg;
        dlg.Create();
        Focus(dlg.m_ctrlHexView);
        QVERIFY(dlg.m_ctrlHexView.hasFocus());
        QTest::keyClick(&dlg.m_ctrlHexView, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QVERIFY(dlg.isVisible());
        QCOMPARE(platform::GetDlgCtrlID(QApplication::focusWidget()), focusedId);
        // Even a key that moves the focus away must not be treated as caret movement or start a
        // selection, which Shift could otherwise do.
        QCOMPARE(dlg.m_ctrlHexView.GetCaretPos(), 0u);
        QVERIFY(!dlg.m_ctrlHexView.IsSelection());
    }

    void documentViewFillsItselfWithTheControl()
    {
        CHexEditBaseView view;
        // The control exists right after construction, before the view is shown, so
        // GetHexEditCtrl() can be used at once.
        QVERIFY(view.IsCreated());
        CHexEditBase& control = view.GetHexEditCtrl();
        QCOMPARE(control.parentWidget(), &view);
        QCOMPARE(platform::GetDlgCtrlID(&control), 0x100);
        QVERIFY(platform::GetStyle(&control) & ES_MULTILINE);
        view.resize(420, 260);
        view.show();
        Flush();
        QCOMPARE(control.geometry(), QRect(0, 0, 420, 260));
        std::vector<std::uint8_t> data = Counting(4096);
        control.SetData(data.data(), 4096, false);
        // The second size comes with data attached, so the check covers the inner layout too: the
        // content has to end 5 pixels above the bottom of the resized viewport.
        view.resize(300, 200);
        Flush();
        QCOMPARE(control.geometry(), QRect(0, 0, 300, 200));
        QCOMPARE(control.Layout().rcContent.bottom, control.viewport()->height() - 5);
    }
};

// The include below has to stay after the class: moc's code for a Q_OBJECT class in a .cpp file
// needs the full definition.
KARVELIN_TEST_MAIN(TestHexViewView)
#include "tst_hexview_view.moc"
