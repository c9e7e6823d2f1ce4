// SPDX-License-Identifier: GPL-3.0-or-later
#include "dataexchange.h"

#include "dialog.h"
#include "messagebox.h"

#include <QAbstractButton>
#include <QLineEdit>

namespace platform {

// Carries a dialog's values between its controls and the caller's variables, in the direction
// m_bSaveAndValidate gives: true reads the controls, false fills them. The DDX and DDV functions
// run in sequence over one CDataExchange, which remembers the last prepared control, a failure
// flag and at most one number not yet stored. That number is kept with a pointer to its field, so
// the field must outlive the exchange, and a range check belongs directly after the DDX_Text of
// the same field.
CDataExchange::CDataExchange(CDialog* dialog, bool saveAndValidate)
    : m_pDlgWnd(dialog)
    , m_bSaveAndValidate(saveAndValidate)
{
}

CDataExchange::~CDataExchange()
{
    // No later call follows the last DDX_Text of an exchange, so its number is written here.
    StoreHeld();
}

void CDataExchange::Hold(int& field, int value)
{
    StoreHeld();
    m_heldField = &field;
    m_heldValue = value;
}

void CDataExchange::StoreHeld()
{
    if (m_heldField)
        *m_heldField = m_heldValue;
    // Clearing the pointer makes a repeated call do nothing, so a number is written once.
    m_heldField = nullptr;
}

QWidget* CDataExchange::PrepareCtrl(int id)
{
    m_last = m_pDlgWnd ? m_pDlgWnd->GetDlgItem(id) : nullptr;
    m_lastIsEdit = false;
    return m_last;
}

QWidget* CDataExchange::PrepareEditCtrl(int id)
{
    // PrepareCtrl resets m_lastIsEdit, so the flag must be set after it.
    PrepareCtrl(id);
    m_lastIsEdit = true;
    return m_last;
}

void CDataExchange::Fail()
{
    // Set before the null check, so the exchange fails even when there is no control to focus.
    m_failed = true;
    if (!m_last)
        return;
    m_last->setFocus(Qt::OtherFocusReason);
    if (m_lastIsEdit) {
        if (auto* edit = qobject_cast<QLineEdit*>(m_last))
            edit->selectAll();
    }
}

bool ParseDialogInteger(const QString& text, int& value)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return false;
    int i = 0;
    if (trimmed[0] == QLatin1Char('+') || trimmed[0] == QLatin1Char('-'))
        i = 1;
    // A lone sign ends here: for "-" both i and the size are 1.
    if (i >= trimmed.size())
        return false;
    for (int k = i; k < trimmed.size(); ++k) {
        if (trimmed[k] < QLatin1Char('0') || trimmed[k] > QLatin1Char('9'))
            return false;
    }
    bool ok = false;
    // Only ASCII digits after an optional sign get this far, so toInt fails just for numbers
    // outside int's range, such as 2147483648; value then stays untouched.
    const int parsed = trimmed.toInt(&ok, 10);
    if (!ok)
        return false;
    value = parsed;
    return true;
}

namespace {

// Every exchange call first stores what the call before it held; false once
// the exchange has failed.
bool BeginCall(CDataExchange* pDX)
{
    pDX->StoreHeld();
    return !pDX->Failed();
}

} // namespace

void DDX_Control(CDataExchange* pDX, int id, QWidget& control)
{
    if (!BeginCall(pDX) || !pDX->m_pDlgWnd)
        return;
    pDX->m_pDlgWnd->BindControl(id, control);
}

void DDX_Text(CDataExchange* pDX, int id, int& value)
{
    if (!BeginCall(pDX))
        return;
    QWidget* control = pDX->PrepareEditCtrl(id);
    auto* edit = qobject_cast<QLineEdit*>(control);
    // A missing control, or one of another type, is skipped without failing the exchange.
    if (!edit)
        return;
    if (pDX->m_bSaveAndValidate) {
        int parsed = 0;
        if (!ParseDialogInteger(edit->text(), parsed)) {
            MessageBox(QStringLiteral("Please enter an integer."), QString(), pDX->m_pDlgWnd);
            pDX->Fail();
            return;
        }
        pDX->Hold(value, parsed);
    } else {
        edit->setText(QString::number(value));
    }
}

void DDX_Text(CDataExchange* pDX, int id, QString& value)
{
    if (!BeginCall(pDX))
        return;
    auto* edit = qobject_cast<QLineEdit*>(pDX->PrepareEditCtrl(id));
    if (!edit)
        return;
    if (pDX->m_bSaveAndValidate)
        value = edit->text();
    else
        edit->setText(value);
}

void DDX_Check(CDataExchange* pDX, int id, int& value)
{
    if (!BeginCall(pDX))
        return;
    auto* button = qobject_cast<QAbstractButton*>(pDX->PrepareCtrl(id));
    if (!button)
        return;
    if (pDX->m_bSaveAndValidate)
        value = button->isChecked() ? 1 : 0;
    else
        button->setChecked(value != 0);
}

void DDV_MinMaxInt(CDataExchange* pDX, const int& value, int minValue, int maxValue)
{
    // BeginCall would store the very number that is to be checked, so only a number held for
    // another field is written first.
    if (!pDX->Holds(value))
        pDX->StoreHeld();
    if (pDX->Failed() || !pDX->m_bSaveAndValidate)
        return;
    const int checked = pDX->Holds(value) ? pDX->HeldValue() : value;
    if (checked < minValue || checked > maxValue) {
        // Dropped so that the destructor cannot store it: with a range of 1 to 10, typing 20
        // leaves a field of 5 at 5.
        pDX->DropHeld();
        MessageBox(QStringLiteral("Please enter an integer between %1 and %2.").arg(minValue).arg(maxValue),
                   QString(), pDX->m_pDlgWnd);
        pDX->Fail();
        return;
    }
    pDX->StoreHeld();
}

} // namespace platform
