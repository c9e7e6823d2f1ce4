// SPDX-License-Identifier: GPL-3.0-or-later
#include "finddlg.h"

#include "platform/dataexchange.h"
#include "platform/messagebox.h"
#include "platform/styles.h"
#include "resources/resource.h"
#include "resources/templates.h"

#include <QAbstractButton>
#include <QLineEdit>

// Turns what the user typed into a pattern and ends the dialog with the button that was pressed.
// OnCommand sends both find buttons to OnFind, which reads the fields into the members, parses
// them and either ends the dialog or shows the message made here. Next Difference skips the
// reading and the parse, so it leaves m_pattern as it was.
QString FindInputMessage(const HexPatternParse& parse, const QString& input)
{
    // A position outside the input gives an empty string; for "1G" with nAt 1 the message quotes
    // 'G'.
    const QString at = parse.nAt >= 0 && parse.nAt < input.size() ? input.mid(parse.nAt, 1) : QString();
    switch (parse.error) {
    case HexPatternError::None:
        return QString();
    case HexPatternError::Empty:
        return QStringLiteral("Nothing to find!");
    case HexPatternError::NotHexDigit:
        return QStringLiteral("'%1' is not a hex digit!").arg(at);
    case HexPatternError::OddDigits:
        return QStringLiteral("Hex bytes take two digits each!");
    case HexPatternError::NotAByte:
        return QStringLiteral("'%1' is not a single byte!").arg(at);
    }
    return QString();
}

CFindDlg::CFindDlg(QWidget* parent)
    : platform::CDialog(resources::DialogTemplate(IDD_FIND), parent)
{
}

void CFindDlg::DoDataExchange(platform::CDataExchange* pDX)
{
    platform::CDialog::DoDataExchange(pDX);
    platform::DDX_Text(pDX, IDC_FIND_WHAT, m_strFind);
    platform::DDX_Check(pDX, IDC_FIND_TEXT, m_bText);
    platform::DDX_Check(pDX, IDC_FIND_CASE, m_bMatchCase);
}

bool CFindDlg::OnInitDialog()
{
    platform::CDialog::OnInitDialog();
    if (QWidget* next = GetDlgItem(IDC_NEXT_DIFFERENCE))
        next->setEnabled(m_bDifferences);
    EnableMatchCase();
    if (auto* edit = qobject_cast<QLineEdit*>(GetDlgItem(IDC_FIND_WHAT)))
        edit->selectAll();
    return true;
}

// Reads the button itself, since m_bText changes only with the next data exchange and would be out
// of date right after a click. A missing button counts as not checked.
void CFindDlg::EnableMatchCase()
{
    // Only text has a case.
    const auto* text = qobject_cast<QAbstractButton*>(GetDlgItem(IDC_FIND_TEXT));
    if (QWidget* matchCase = GetDlgItem(IDC_FIND_CASE))
        matchCase->setEnabled(text && text->isChecked());
}

bool CFindDlg::OnCommand(unsigned id, unsigned code, QWidget* control)
{
    if (code == BN_CLICKED) {
        switch (id) {
        case IDC_FIND_NEXT:
        case IDC_FIND_PREVIOUS:
            OnFind(id);
            return true;
        case IDC_NEXT_DIFFERENCE:
            // Without differences the click is still taken here, but the dialog stays open.
            if (m_bDifferences)
                EndDialog(IDC_NEXT_DIFFERENCE);
            return true;
        case IDC_FIND_TEXT:
            EnableMatchCase();
            return true;
        default:
            break;
        }
    }
    return platform::CDialog::OnCommand(id, code, control);
}

void CFindDlg::OnFind(unsigned id)
{
    if (!UpdateData(true))
        return;
    const HexPatternParse parse = ParseHexPattern(m_strFind, m_bText ? HexFindInput::Text : HexFindInput::Bytes,
                                                  m_bMatchCase != 0);
    // Refused input leaves the dialog open with the focus back in the field, and m_pattern keeps
    // its earlier value.
    if (!parse.IsValid()) {
        platform::MessageBox(FindInputMessage(parse, m_strFind), QString(), this);
        if (QWidget* edit = GetDlgItem(IDC_FIND_WHAT))
            edit->setFocus();
        return;
    }
    m_pattern = parse.pattern;
    // The button's id is the dialog's result, which tells the caller the direction.
    EndDialog(int(id));
}
