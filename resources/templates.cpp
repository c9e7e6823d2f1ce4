// SPDX-License-Identifier: GPL-3.0-or-later
#include "templates.h"

#include "resource.h"

#include "platform/styles.h"

#include <cstdlib>

namespace resources {

namespace {

using platform::ControlKind;
using platform::ControlTemplate;

// Holds the program's dialogs and strings as constant tables that are looked up by id. A row of
// kTemplates gives a dialog's title, size, font and styles and names the array of its controls.
// DialogTemplate searches those rows and returns a reference into the table, while LoadString
// searches kStrings and returns a new QString. The style words from here to kStatus are shared by
// the control rows, so a change to one reaches every dialog that uses it.
constexpr std::uint32_t kChild = WS_CHILD | WS_VISIBLE;
// Also the base of the check boxes, which add BS_AUTOCHECKBOX: 0x50010000 | 0x0003 gives
// 0x50010003.
constexpr std::uint32_t kButton = kChild | WS_TABSTOP;
constexpr std::uint32_t kDefButton = kChild | WS_TABSTOP | BS_DEFPUSHBUTTON;
// WS_GROUP makes each label start a new group. SS_LEFT is 0 and adds no bit, so the value is
// 0x50020000.
constexpr std::uint32_t kLabel = kChild | WS_GROUP | SS_LEFT;
// Comes to 0x50810080. The hex view's row in kMainControls writes its word out as 0x50810084,
// which is this one with ES_MULTILINE added.
constexpr std::uint32_t kEdit = kChild | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;
constexpr std::uint32_t kGroup = kChild | BS_GROUPBOX;
constexpr std::uint32_t kIcon = kChild | SS_ICON;
// Unlike kLabel it starts no group; as SS_LEFT is 0, the value equals kChild.
constexpr std::uint32_t kStatus = kChild | SS_LEFT;

// Leaves out WS_VISIBLE. The main and progress dialogs need that bit and other changes, so their
// rows in kTemplates spell out their own style instead.
constexpr std::uint32_t kDialogStyle = DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU;

constexpr const char* kFont = "MS Sans Serif";

// clang-format off
constexpr ControlTemplate kMainControls[] = {
    {ControlKind::DefPushButton, IDC_OK,           "Quit",             337, 76,  50,  14,  kDefButton},
    {ControlKind::Edit,          IDC_HEXVIEW,      "",                 7,   99,  389, 128, 0x50810084u},
    {ControlKind::PushButton,    IDC_OPEN_FILE,    "Open File",        19,  16,  50,  14,  kButton},
    {ControlKind::PushButton,    IDC_SAVE_FILE,    "Save File",        75,  16,  50,  14,  kButton},
    {ControlKind::PushButton,    IDC_TYPE,         "Type",             275, 46,  50,  14,  kButton},
    {ControlKind::Text,          -1,               "COM Port:",        73,  79,  37,  10,  kLabel},
    {ControlKind::Text,          IDC_PORT_STATUS,  "Not ready",        113, 79,  38,  10,  kLabel},
    {ControlKind::PushButton,    IDC_SET_PORT,     "Set Port",         19,  76,  50,  14,  kButton},
    {ControlKind::Text,          -1,               "Ard. SW version:", 156, 79,  59,  10,  kLabel},
    {ControlKind::Text,          IDC_FW_VERSION,   "Not",              221, 79,  32,  10,  kLabel},
    {ControlKind::PushButton,    IDC_DETECT,       "Detect",           337, 46,  50,  14,  kButton},
    {ControlKind::PushButton,    IDC_READ_MEMORY,  "Read Memory",      37,  46,  50,  14,  kButton},
    {ControlKind::PushButton,    IDC_VERIFY,       "Verify",           195, 46,  50,  14,  kButton},
    {ControlKind::PushButton,    IDC_WRITE_MEMORY, "Write Memory",     116, 46,  50,  14,  kButton},
    {ControlKind::PushButton,    IDC_FILL_BUFFER,  "Fill Buffer",      151, 16,  50,  14,  kButton},
    {ControlKind::Edit,          IDC_FILL_VALUE,   "",                 205, 16,  38,  14,  kEdit},
    {ControlKind::GroupBox,      -1,               "Buffer",           7,   7,   251, 29,  kGroup},
    {ControlKind::GroupBox,      -1,               "Port",             7,   67,  251, 29,  kGroup},
    {ControlKind::PushButton,    IDC_ABOUT,        "About",            275, 16,  50,  14,  kButton},
    {ControlKind::GroupBox,      -1,               "Memory",           7,   37,  251, 29,  kGroup},
    {ControlKind::GroupBox,      -1,               "Select Memory",    265, 37,  131, 29,  kGroup},
    {ControlKind::GroupBox,      -1,               "This Program",     265, 7,   131, 29,  kGroup},
    {ControlKind::Icon,          -1,               "",                 14,  45,  20,  20,  kIcon, IDI_READ},
    {ControlKind::Icon,          -1,               "",                 91,  45,  20,  20,  kIcon, IDI_WRITE},
    {ControlKind::Icon,          -1,               "",                 169, 45,  20,  20,  kIcon, IDI_VERIFY},
    {ControlKind::PushButton,    IDC_HELP,         "Help",             337, 16,  50,  14,  kButton},
    // The free area right of the Port frame and left of Quit.
    {ControlKind::Text,          IDC_STATUS_CARET,     "", 262, 67, 70, 9, kStatus},
    {ControlKind::Text,          IDC_STATUS_SELECTION, "", 262, 77, 70, 9, kStatus},
    {ControlKind::Text,          IDC_STATUS_CRC,       "", 262, 87, 70, 9, kStatus},
};

// The last field of a row is the icon's resource id; rows that show no icon leave it out. The OK
// button adds WS_GROUP to its usual style.
constexpr ControlTemplate kAboutControls[] = {
    {ControlKind::Icon,          -1,     "",                     13, 14, 20, 20, kIcon, IDR_MAINFRAME},
    {ControlKind::Text,          -1,     "Karvelin Version 1.0", 47, 7,  73, 8,  kChild | SS_LEFT},
    {ControlKind::DefPushButton, IDC_OK, "OK",                   41, 77, 50, 14, kDefButton | WS_GROUP},
};

// The list ends at 79 + 46 = 125 and 7 + 80 = 87, which leaves a margin of 7 in the 94 by 132
// dialog. A taller list needs a taller row in kTemplates too.
constexpr ControlTemplate kComPortControls[] = {
    {ControlKind::DefPushButton, IDC_OK,          "OK",               7,  47, 38, 14, kDefButton},
    {ControlKind::PushButton,    IDC_CANCEL,      "Cancel",           45, 47, 42, 14, kButton},
    {ControlKind::Text,          -1,              "COM Port Number:", 7,  7,  80, 14, kLabel},
    {ControlKind::Edit,          IDC_PORT_NUMBER, "",                 26, 25, 32, 13, kEdit},
    // Below the number: which device each port number names now.
    {ControlKind::Text,          -1,              "Ports found:",     7,  68, 80, 10, kLabel},
    {ControlKind::ListBox,       IDC_PORT_LIST,   "",                 7,  79, 80, 46, kChild | WS_BORDER | WS_VSCROLL | WS_HSCROLL | WS_TABSTOP | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT},
};

// The four parameter columns stand 42 apart: labels at 14, 56, 98 and 140, each edit one unit
// further right. The group box ends at 25 + 63 = 88, 7 above the buttons at 95.
constexpr ControlTemplate kMemoryTypeControls[] = {
    {ControlKind::DefPushButton, IDC_OK,           "OK",                 35,  95, 50,  14, kDefButton},
    {ControlKind::PushButton,    IDC_CANCEL,       "Cancel",             105, 95, 50,  14, kButton},
    {ControlKind::ListBox,       IDC_TYPES,        "",                   78,  7,  85,  14, kChild | WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY},
    {ControlKind::Text,          -1,               "Standard types:",    7,   7,  59,  14, kLabel},
    {ControlKind::CheckBox,      IDC_USER_DEFINED, "Memory parameters:", 63,  35, 95,  11, kButton | BS_AUTOCHECKBOX},
    {ControlKind::Text,          -1,               "Type:",              14,  51, 40,  13, kLabel},
    {ControlKind::Text,          -1,               "Addr. bits:",        56,  51, 40,  13, kLabel},
    {ControlKind::Text,          -1,               "Mask:",              98,  51, 40,  13, kLabel},
    {ControlKind::Text,          -1,               "Page:",              140, 51, 40,  13, kLabel},
    {ControlKind::Edit,          IDC_MEM_TYPE,     "",                   15,  64, 24,  14, kEdit},
    {ControlKind::Edit,          IDC_ADDR_BITS,    "",                   57,  64, 24,  14, kEdit},
    {ControlKind::Edit,          IDC_MASK,         "",                   99,  64, 24,  14, kEdit},
    {ControlKind::Edit,          IDC_PAGE,         "",                   141, 64, 24,  14, kEdit},
    {ControlKind::GroupBox,      -1,               "User Defined",       7,   25, 179, 63, kGroup},
};

// The one dialog without a default push button. Both texts share the bar's edges: the left one
// starts at 11, the right one ends at 109 + 70 = 179, as the bar does at 11 + 168. Cancel is
// centred: 68 + 25 = 93, half of 186.
constexpr ControlTemplate kProgressControls[] = {
    {ControlKind::Progress,   IDC_PROGRESS,       "",       11,  13, 168, 14, kChild | WS_BORDER},
    // Under the bar: how far, how long still, and a way out.
    {ControlKind::Text,       IDC_PROGRESS_BYTES, "",       11,  31, 96,  10, kChild | SS_LEFT},
    {ControlKind::Text,       IDC_PROGRESS_TIME,  "",       109, 31, 70,  10, kChild | SS_LEFT},
    {ControlKind::PushButton, IDC_CANCEL,         "Cancel", 68,  46, 50,  14, kButton},
};

// The default button here is Find Next with an id of its own; no control carries IDC_OK. The
// button column steps by 17 (7, 24, 41, 58) and ends at 72, 7 above the bottom edge at 79.
constexpr ControlTemplate kFindControls[] = {
    {ControlKind::Text,          -1,                  "Find:",               7,   9,  24,  10, kLabel},
    {ControlKind::Edit,          IDC_FIND_WHAT,       "",                    33,  7,  98,  14, kEdit},
    {ControlKind::CheckBox,      IDC_FIND_TEXT,       "Text, not hex bytes", 33,  26, 98,  10, kButton | BS_AUTOCHECKBOX},
    {ControlKind::CheckBox,      IDC_FIND_CASE,       "Match case",          33,  40, 98,  10, kButton | BS_AUTOCHECKBOX},
    {ControlKind::DefPushButton, IDC_FIND_NEXT,       "Find Next",           138, 7,  60,  14, kDefButton},
    {ControlKind::PushButton,    IDC_FIND_PREVIOUS,   "Find Previous",       138, 24, 60,  14, kButton},
    {ControlKind::PushButton,    IDC_NEXT_DIFFERENCE, "Next Difference",     138, 41, 60,  14, kButton},
    {ControlKind::PushButton,    IDC_CANCEL,          "Cancel",              138, 58, 60,  14, kButton},
};

// The hint is 18 high where the one-line label is 10, which gives its long text room to wrap
// within a width of 96.
constexpr ControlTemplate kGoToControls[] = {
    {ControlKind::Text,          -1,               "Address:",                              7,   9,  32, 10, kLabel},
    {ControlKind::Edit,          IDC_GOTO_ADDRESS, "",                                      41,  7,  62, 14, kEdit},
    {ControlKind::Text,          -1,               "Hex: 0x1F0, 1F0h or with A-F; else decimal", 7, 26, 96, 18, kLabel},
    {ControlKind::DefPushButton, IDC_OK,           "OK",                                    110, 7,  42, 14, kDefButton},
    {ControlKind::PushButton,    IDC_CANCEL,       "Cancel",                                110, 24, 42, 14, kButton},
};
// clang-format on

constexpr std::uint32_t kDsCenter = DS_CENTER;

// Width and height have to enclose the controls of the named array. In the main dialog the hex
// view ends at 7 + 389 = 396 and 99 + 128 = 227, and 403 by 234 keeps a margin of 7 around it. The
// progress row leaves out WS_SYSMENU, which on Windows means a caption without a close button, so
// its Cancel button is the way to stop.
const platform::DialogTemplate kTemplates[] = {
    {IDD_ABOUTBOX, "About Karvelin", 127, 98, kFont, 8, kDialogStyle, 0, kAboutControls},
    {IDD_PROGRAMMER_DIALOG, "Karvelin - none", 403, 234, kFont, 8,
     DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX,
     WS_EX_APPWINDOW, kMainControls},
    {IDD_COMPORT, "Set COM Port", 94, 132, kFont, 8, kDialogStyle, 0, kComPortControls},
    {IDD_MEMORY_TYPE, "Select Memory Type", 193, 116, kFont, 8, kDialogStyle, 0, kMemoryTypeControls},
    {IDD_PROGRESS, "Data transfer - wait, please!", 186, 67, kFont, 8,
     DS_MODALFRAME | DS_SETFONT | kDsCenter | WS_POPUP | WS_VISIBLE | WS_CAPTION, 0, kProgressControls},
    {IDD_FIND, "Find", 205, 79, kFont, 8, kDialogStyle, 0, kFindControls},
    {IDD_GOTO, "Go To Address", 159, 51, kFont, 8, kDialogStyle, 0, kGoToControls},
};

// The text is UTF-8, because LoadString decodes it with fromUtf8.
struct StringEntry {
    int id;
    const char* text;
};

// In a menu text the & marks the letter after it as the access key.
constexpr StringEntry kStrings[] = {
    {IDS_ABOUTBOX, "&About Karvelin..."},
};

} // namespace

// The reference points into kTemplates and stays valid as long as the program runs. The function
// has the same name as the type it returns, which is why the type is written with platform:: here.
const platform::DialogTemplate& DialogTemplate(int id)
{
    for (const platform::DialogTemplate& t : kTemplates) {
        if (t.id == id)
            return t;
    }
    // Asking for a template that does not exist is a programming error.
    std::abort();
}

// An unknown id gives a null string and the program goes on, whereas DialogTemplate aborts for
// one.
QString LoadString(int id)
{
    for (const StringEntry& entry : kStrings) {
        if (entry.id == id)
            return QString::fromUtf8(entry.text);
    }
    return QString();
}

} // namespace resources
