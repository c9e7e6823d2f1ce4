// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target: "BinaryData" blocks from another program pasted into a
// hex view, and copies out of it. A paste writes the bytes the block's count,
// the data's end and the block's own size allow, at the selection's begin or
// the caret, and nothing else; what a copy puts on the clipboard, as block
// and as text, gives the selected bytes back, and its block pastes them
// unchanged.

#include "fuzzsupport.h"

#include "hexview/hexeditbase.h"
#include "hexview/hextext.h"

#include "platform/clipboard.h"
#include "platform/styles.h"

#include <QApplication>
#include <QByteArray>

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

constexpr std::uint32_t kNone = CHexEditBase::NONE;

struct Fixture {
    platform::MemoryClipboard clipboard;
    std::unique_ptr<CHexEditBase> view;
    QString format = platform::RegisterClipboardFormat(QStringLiteral("BinaryData"));
    int changes = 0;
};

Fixture& TheFixture()
{
    static Fixture* fixture = [] {
        auto* f = new Fixture;
        platform::SetClipboard(&f->clipboard);
        f->view = std::make_unique<CHexEditBase>();
        f->view->CreateHexEdit(QString(), WS_VISIBLE | WS_TABSTOP | ES_MULTILINE, QRect(0, 0, 600, 300), nullptr,
                               1000);
        f->view->SetAddressSize(5, false);
        QObject::connect(f->view.get(), &CHexEditBase::parentNotified, [f](int, unsigned code) {
            if (code == EN_CHANGE)
                ++f->changes;
        });
        return f;
    }();
    return *fixture;
}

QByteArray Block(std::uint32_t count, const QByteArray& bytes)
{
    QByteArray block(4, '\0');
    for (int i = 0; i < 4; ++i)
        block[i] = char((count >> (8 * i)) & 0xFF);
    return block + bytes;
}

std::uint32_t CountOf(const QByteArray& block)
{
    std::uint32_t n = 0;
    for (int i = 0; i < 4; ++i)
        n |= std::uint32_t(std::uint8_t(block[i])) << (8 * i);
    return n;
}

// What a paste at d into length bytes writes: the block's count, cut at the
// data's end and at what the block holds behind its count.
std::uint32_t ExpectedCount(const QByteArray& block, std::uint32_t d, std::uint32_t length)
{
    if (block.size() < 4 || d >= length)
        return 0;
    return std::uint32_t(std::min<std::uint64_t>({CountOf(block), length - d, std::uint64_t(block.size()) - 4}));
}

QByteArray Bytes(const std::vector<std::uint8_t>& memory, std::uint32_t from, std::uint32_t count)
{
    return QByteArray(reinterpret_cast<const char*>(memory.data()) + from, qsizetype(count));
}

// The selection's begin as stored, or the caret: where a paste lands.
std::uint32_t PasteDestination(const CHexEditBase& view)
{
    std::uint32_t begin = kNone;
    std::uint32_t end = kNone;
    return view.GetSelection(begin, end) ? begin : view.GetCaretPos();
}

void CheckPaste(Fixture& f, std::vector<std::uint8_t>& memory, const QByteArray& block, bool readOnly)
{
    CHexEditBase& view = *f.view;
    const auto length = std::uint32_t(memory.size());
    const std::uint32_t d = PasteDestination(view);
    const std::uint32_t caretBefore = view.GetCaretPos();
    std::uint32_t selBegin = kNone;
    std::uint32_t selEnd = kNone;
    view.GetSelection(selBegin, selEnd);
    const std::vector<std::uint8_t> before = memory;

    f.clipboard.Clear();
    f.clipboard.SetData({{f.format, block}});
    f.changes = 0;
    view.OnEditPaste();

    const std::uint32_t n = readOnly ? 0 : ExpectedCount(block, d, length);
    const auto where = [&] {
        return QStringLiteral("length %1, destination %2, block of %3 with count %4")
            .arg(length)
            .arg(d)
            .arg(block.size())
            .arg(block.size() >= 4 ? CountOf(block) : 0);
    };
    if (n == 0) {
        FUZZ_CHECK_WHY(memory == before, where());
        FUZZ_CHECK_WHY(f.changes == 0, where());
        std::uint32_t b = kNone;
        std::uint32_t e = kNone;
        view.GetSelection(b, e);
        FUZZ_CHECK_WHY(b == selBegin && e == selEnd && view.GetCaretPos() == caretBefore, where());
        return;
    }
    const std::uint32_t count = n;
    FUZZ_CHECK_WHY(Bytes(memory, d, count) == block.mid(4, count), where());
    FUZZ_CHECK_WHY(std::equal(memory.begin(), memory.begin() + d, before.begin()), where());
    FUZZ_CHECK_WHY(std::equal(memory.begin() + d + count, memory.end(), before.begin() + d + count), where());
    std::uint32_t b = kNone;
    std::uint32_t e = kNone;
    FUZZ_CHECK_WHY(view.GetSelection(b, e) && b == d && e == d + count - 1, where());
    FUZZ_CHECK_WHY(view.GetCaretPos() == d + count - 1 && !view.IsCaretHighNibble(), where());
    FUZZ_CHECK_WHY(f.changes == 1, where());
}

// The copy text's bytes: each line two-digit upper-case hex numbers split by
// one space, ending in one line feed; only the first line may be indented.
QByteArray DecodeCopyText(const QByteArray& text, std::uint32_t bytesPerRow, std::uint32_t firstColumn)
{
    FUZZ_CHECK(text.endsWith('\n'));
    const QList<QByteArray> lines = text.chopped(1).split('\n');
    QByteArray bytes;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        qsizetype spaces = 0;
        while (spaces < line.size() && line[spaces] == ' ')
            ++spaces;
        FUZZ_CHECK_WHY(spaces == 0 || (i == 0 && spaces == 3 * qsizetype(firstColumn)), QString::fromLatin1(text));
        line = line.mid(spaces);
        FUZZ_CHECK_WHY(line.size() % 3 == 2, QString::fromLatin1(text));
        const qsizetype count = (line.size() + 1) / 3;
        FUZZ_CHECK_WHY(count + spaces / 3 <= qsizetype(bytesPerRow), QString::fromLatin1(text));
        for (qsizetype k = 0; k < count; ++k) {
            static const QByteArray digits("0123456789ABCDEF");
            const qsizetype high = digits.indexOf(line[3 * k]);
            const qsizetype low = digits.indexOf(line[3 * k + 1]);
            FUZZ_CHECK_WHY(high >= 0 && low >= 0 && (k + 1 == count || line[3 * k + 2] == ' '),
                           QString::fromLatin1(text));
            bytes.append(char(high << 4 | low));
        }
    }
    return bytes;
}

void CheckCopy(Fixture& f, std::vector<std::uint8_t>& memory, std::uint32_t s, std::uint32_t e,
               std::uint32_t pasteAt)
{
    CHexEditBase& view = *f.view;
    view.SetSelection(s, e, false, false);
    f.clipboard.Clear();
    view.OnEditCopy();
    const QByteArray selected = Bytes(memory, s, e - s + 1);
    const QByteArray block = f.clipboard.Data(f.format);
    FUZZ_CHECK(block == Block(e - s + 1, selected));

    const std::uint32_t B = view.Layout().nBytesPerRow;
    const bool followsRows = e - s > B;
    const QByteArray text = f.clipboard.Text().toLatin1();
    FUZZ_CHECK_WHY(DecodeCopyText(text, B, followsRows ? s % B : 0) == selected, QString::fromLatin1(text));
    FUZZ_CHECK_WHY(text.count('\n') == (followsRows ? qsizetype((s % B + (e - s)) / B + 1)
                                                    : qsizetype((e - s) / B + 1)),
                   QString::fromLatin1(text));

    // Pasted back elsewhere, the same bytes land there.
    view.SetSelection(kNone, kNone, false, false);
    view.PlaceCaret(pasteAt, true);
    CheckPaste(f, memory, block, false);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzzsupport::StartWidgets(argc, argv);
    TheFixture();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    Fixture& f = TheFixture();
    CHexEditBase& view = *f.view;

    // Sized exactly, so the sanitizer sees a write past the data's end.
    const auto length = in.ConsumeIntegralInRange<std::uint32_t>(1, 700);
    std::vector<std::uint8_t> memory(length);
    for (std::uint32_t i = 0; i < length; ++i)
        memory[i] = std::uint8_t(i * 7 + 3);
    view.SetReadOnly(false, false);
    view.SetBytesPerRow(in.ConsumeIntegralInRange<std::uint32_t>(1, 40), false, false);
    view.SetData(memory.data(), length, false);

    const bool readOnly = in.ConsumeIntegralInRange(0, 7) == 0;
    view.SetReadOnly(readOnly, false);
    // Ends a little past the data too: the setters pull them back.
    const auto a = in.ConsumeIntegralInRange<std::uint32_t>(0, length + 1);
    const auto b = in.ConsumeIntegralInRange<std::uint32_t>(0, length + 1);
    switch (in.ConsumeIntegralInRange(0, 2)) {
    case 0:
        view.PlaceCaret(std::min(a, length - 1), in.ConsumeBool());
        break;
    case 1:
        view.SetSelection(a, b, in.ConsumeBool(), false);
        break;
    default:
        view.SetSelection(a, kNone, false, false);
        view.PlaceCaret(b, false);
        break;
    }
    const auto s = in.ConsumeIntegralInRange<std::uint32_t>(0, length - 1);
    const auto e = in.ConsumeIntegralInRange<std::uint32_t>(s, length - 1);
    const auto pasteAt = in.ConsumeIntegralInRange<std::uint32_t>(0, length - 1);

    // The count for data lengths and offsets no view here reaches, up to
    // the last of 32 bits.
    const auto anyLength = in.ConsumeIntegral<std::uint32_t>();
    const auto anyOffset = in.ConsumeIntegral<std::uint32_t>();

    const std::string rest = in.ConsumeRemainingBytesAsString();
    const QByteArray block(rest.data(), qsizetype(rest.size()));
    FUZZ_CHECK(BinaryDataPasteCount(block, anyOffset, anyLength) == ExpectedCount(block, anyOffset, anyLength));
    CheckPaste(f, memory, block, readOnly);

    view.SetReadOnly(false, false);
    CheckCopy(f, memory, s, e, pasteAt);

    view.SetData(nullptr, 0, false);
    // What the view posted to itself runs as the event loop would run it;
    // left queued it would pile up from input to input.
    QCoreApplication::sendPostedEvents();
    return 0;
}
