// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target: the fill value field as a user meets it. Keys with any
// modifiers, typed characters, selections, input method text, the context
// menu's commands and Convert, against a clipboard holding any text. After
// every step the field holds hexadecimal digits behind at most one leading
// "0x", its mode is the one its text gives, and GetValue reads the number the
// C library reads from that text. The paste check judges a clipboard text as the menu leaves it, and
// reading a number agrees with the C library for any text.

#include "fuzzsupport.h"

#include "entryfield/hexedit.h"
#include "entryfield/hexeditfilter.h"
#include "entryfield/hexeditvalue.h"

#include "platform/clipboard.h"
#include "platform/messagebox.h"

#include <QAction>
#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QRegularExpression>

#include <fuzzer/FuzzedDataProvider.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

class SilentMessages final : public platform::MessageBoxHandler
{
public:
    void Show(const QString&, const QString&, QWidget*) override {}
};

struct Fixture {
    platform::MemoryClipboard clipboard;
    SilentMessages messages;
    std::unique_ptr<CHexEdit> field;
    // FUZZ_TRACE set: every step goes to standard error, to replay a crash.
    bool tracing = qEnvironmentVariableIsSet("FUZZ_TRACE");
    // An input method is composing: it takes the keys until it ends.
    bool composing = false;
};

void Trace(const Fixture& f, const char* step, const QString& what = QString())
{
    if (!f.tracing)
        return;
    const HexEditState state = f.field->State();
    std::fprintf(stderr, "%s %s -> \"%s\" [%d, %d]\n", step, qUtf8Printable(what), qUtf8Printable(state.text),
                 state.nStart, state.nEnd);
}

Fixture& TheFixture()
{
    static Fixture* fixture = [] {
        auto* f = new Fixture;
        platform::SetClipboard(&f->clipboard);
        platform::SetMessageBoxHandler(&f->messages);
        f->field = std::make_unique<CHexEdit>();
        return f;
    }();
    return *fixture;
}

// The number as the C library's "%x" or "%u" reads it, up to 32 bits; the
// field takes a larger one as 0xFFFFFFFF.
std::uint32_t LibraryScan(const QString& text, int base)
{
    // The library stops at the first character it cannot take, and no
    // character beyond ASCII is a blank, a sign or a digit to it.
    QByteArray bytes;
    for (const QChar c : text) {
        if (c.unicode() == 0 || c.unicode() > 127)
            break;
        bytes.append(char(c.unicode()));
    }
    const char* p = bytes.constData();
    while (*p && std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    const bool negative = *p == '-';
    errno = 0;
    const unsigned long long read = std::strtoull(bytes.constData(), nullptr, base);
    const unsigned long long magnitude = negative ? 0ull - read : read;
    if (errno == ERANGE || magnitude > 0xFFFFFFFFull)
        return 0xFFFFFFFFu;
    const auto value = std::uint32_t(magnitude);
    return negative ? 0u - value : value;
}

void CheckScanning(const QString& text)
{
    FUZZ_CHECK_WHY(ScanUnsigned(text, 16) == LibraryScan(text, 16), text);
    FUZZ_CHECK_WHY(ScanUnsigned(text, 10) == LibraryScan(text, 10), text);
}

void CheckField(const CHexEdit& field)
{
    static const QRegularExpression readable(QStringLiteral("^(0[xX])?[0-9A-Fa-f]*$"));
    const QString text = field.text();
    FUZZ_CHECK_WHY(readable.match(text).hasMatch(), text);
    const bool hex = IsHexModeText(text);
    FUZZ_CHECK_WHY(field.IsHexMode() == hex, text);

    std::uint32_t value = 0;
    if (!hex)
        value = LibraryScan(text, 10);
    else if (text.startsWith(QLatin1String("0x")))
        value = LibraryScan(text.mid(2), 16);
    else
        value = LibraryScan(text, 16);
    FUZZ_CHECK_WHY(field.GetValue() == value, text);

    // Convert keeps the number and a text the field can hold.
    const QString converted = ConvertFieldText(text, hex);
    FUZZ_CHECK_WHY(readable.match(converted).hasMatch(), text + QStringLiteral(" -> ") + converted);
    FUZZ_CHECK_WHY(ReadFieldValue(converted, IsHexModeText(converted)) == value,
                   text + QStringLiteral(" -> ") + converted);
}

// The menu's edit commands rewrite the clipboard before they paste; that
// must not change whether its text may be pasted.
void CheckClipboardText(const HexEditState& state, const QString& text)
{
    const QString normal = NormalizeClipboardText(text);
    FUZZ_CHECK_WHY(normal.size() == text.size() && NormalizeClipboardText(normal) == normal, text);
    FUZZ_CHECK_WHY(IsPasteAcceptable(state, text) == IsPasteAcceptable(state, normal), text);
    CheckScanning(text);
}

constexpr char kAlphabet[] = "0123456789abcdefABCDEFxXg -+.\t";

QChar SomeCharacter(FuzzedDataProvider& in)
{
    if (in.ConsumeIntegralInRange(0, 7) == 0)
        return QChar(in.ConsumeIntegral<char16_t>());
    return QLatin1Char(kAlphabet[in.ConsumeIntegralInRange<std::size_t>(0, sizeof kAlphabet - 2)]);
}

QString SomeText(FuzzedDataProvider& in, int maxLength)
{
    QString text;
    const int n = in.ConsumeIntegralInRange(0, maxLength);
    for (int i = 0; i < n; ++i)
        text += SomeCharacter(in);
    return text;
}

// The key code a keyboard gives with a character.
int KeyOf(QChar ch)
{
    if (ch.unicode() == u'\t')
        return Qt::Key_Tab;
    return ch.toUpper().unicode();
}

QString KeyName(int key, Qt::KeyboardModifiers modifiers)
{
    return QKeySequence(QKeyCombination(modifiers, Qt::Key(key))).toString();
}

void Send(const Fixture& f, int key, Qt::KeyboardModifiers modifiers, const QString& text)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(f.field.get(), &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(f.field.get(), &release);
    if (f.tracing)
        Trace(f, "key", KeyName(key, modifiers) + QStringLiteral(" \"") + text + QLatin1Char('"'));
}

constexpr int kKeys[] = {
    Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_Left, Qt::Key_Right, Qt::Key_Home, Qt::Key_End,
    Qt::Key_Insert,    Qt::Key_X,      Qt::Key_C,    Qt::Key_V,     Qt::Key_Z,    Qt::Key_Y,
    Qt::Key_A,         Qt::Key_K,      Qt::Key_U,    Qt::Key_H,     Qt::Key_D,    Qt::Key_W,
    Qt::Key_E,         Qt::Key_B,      Qt::Key_F,    Qt::Key_0,     Qt::Key_Return,
};

// A key with modifiers, with the text a keyboard would give it.
void PressKey(const Fixture& f, FuzzedDataProvider& in)
{
    const int key = kKeys[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kKeys) - 1)];
    Qt::KeyboardModifiers modifiers;
    if (in.ConsumeBool())
        modifiers |= Qt::ControlModifier;
    if (in.ConsumeBool())
        modifiers |= Qt::ShiftModifier;
    if (in.ConsumeIntegralInRange(0, 3) == 0)
        modifiers |= Qt::AltModifier;
    QString text;
    if (key == Qt::Key_Backspace)
        text = QStringLiteral("\b");
    else if (key == Qt::Key_Return)
        text = QStringLiteral("\r");
    else if (key >= Qt::Key_A && key <= Qt::Key_Z && (modifiers & Qt::ControlModifier))
        text = QChar(char16_t(key - Qt::Key_A + 1));
    else if (key >= Qt::Key_A && key <= Qt::Key_Z)
        text = QChar(char16_t((modifiers & Qt::ShiftModifier) ? key : key + 32));
    else if (key == Qt::Key_0)
        text = QStringLiteral("0");
    Send(f, key, modifiers, text);
}

void ChooseFromMenu(const Fixture& f, int item)
{
    const std::unique_ptr<QMenu> menu = f.field->CreateContextMenu();
    const QList<QAction*> actions = menu->actions();
    QAction* action = actions.at(item % actions.size());
    // A greyed item cannot be chosen.
    if (!action->isSeparator() && action->isEnabled()) {
        action->trigger();
        Trace(f, "menu", action->text());
    }
}

void InputMethod(Fixture& f, FuzzedDataProvider& in)
{
    const QString commit = SomeText(in, 3);
    const int start = in.ConsumeIntegralInRange(-3, 3);
    const int length = in.ConsumeIntegralInRange(0, 3);
    const QString preedit = in.ConsumeBool() ? SomeText(in, 2) : QString();
    QInputMethodEvent event(preedit, {});
    event.setCommitString(commit, start, length);
    QApplication::sendEvent(f.field.get(), &event);
    f.composing = !preedit.isEmpty();
    Trace(f, "input method",
          QStringLiteral("\"%1\" at %2 over %3, preedit \"%4\"").arg(commit).arg(start).arg(length).arg(preedit));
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
    CHexEdit& field = *f.field;
    if (f.composing) {
        QInputMethodEvent end;
        QApplication::sendEvent(&field, &end);
        f.composing = false;
    }
    f.clipboard.Clear();
    f.clipboard.SetOpenFails(false);
    // As the main window opens it, or as a program sets it.
    if (in.ConsumeBool())
        field.SetValue(0, false);
    else
        field.SetValue(in.ConsumeIntegral<std::uint32_t>(), in.ConsumeBool());
    Trace(f, "start");
    CheckField(field);

    for (int step = 0; step < 64 && in.remaining_bytes() > 0; ++step) {
        const int what = in.ConsumeIntegralInRange(0, 9);
        if (f.composing && what != 8) {
            // Anything else ends the composition first, as losing the focus would.
            QInputMethodEvent end;
            QApplication::sendEvent(&field, &end);
            f.composing = false;
            Trace(f, "composing ends");
            CheckField(field);
        }
        switch (what) {
        case 0:
        case 1: {
            const QChar ch = SomeCharacter(in);
            Send(f, KeyOf(ch), in.ConsumeBool() ? Qt::ShiftModifier : Qt::NoModifier, QString(ch));
            break;
        }
        case 2:
        case 3:
            PressKey(f, in);
            break;
        case 4: {
            const int n = int(field.text().size());
            const int start = in.ConsumeIntegralInRange(0, n);
            const int length = in.ConsumeIntegralInRange(-start, n - start);
            if (length == 0)
                field.setCursorPosition(start);
            else
                field.setSelection(start, length);
            Trace(f, "select");
            break;
        }
        case 5: {
            QString text;
            if (in.ConsumeBool()) {
                const std::string bytes = in.ConsumeRandomLengthString(12);
                text = QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
            } else {
                text = SomeText(in, 8);
            }
            f.clipboard.SetText(text);
            Trace(f, "clipboard", text);
            CheckClipboardText(field.State(), text);
            break;
        }
        case 6:
            ChooseFromMenu(f, in.ConsumeIntegral<std::uint8_t>());
            break;
        case 7:
            field.OnConvert();
            Trace(f, "convert");
            break;
        case 8:
            InputMethod(f, in);
            break;
        default:
        {
            const bool locked = in.ConsumeIntegralInRange(0, 3) == 0;
            f.clipboard.SetOpenFails(locked);
            Trace(f, locked ? "clipboard locked" : "clipboard free");
            break;
        }
        }
        CheckField(field);
    }
    // What the field posted to itself runs as the event loop would run it;
    // left queued it would pile up from input to input.
    QCoreApplication::sendPostedEvents();
    return 0;
}
