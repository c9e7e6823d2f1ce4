// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QWidget;

namespace platform {

class CDialog;

// One exchange between a dialog's controls and its fields. After the first
// refused field every further DDX/DDV call does nothing, so the fields after
// it keep their values.
//
// From the controls, a number is validated before it is stored: DDX_Text
// holds the number it read until the next call, a DDV_ for the same field
// checks the held number and stores it only if it passes, and any other call
// (or the end of the exchange) stores it as it is. A refused field thus keeps
// its last valid value.
class CDataExchange
{
public:
    CDataExchange(CDialog* dialog, bool saveAndValidate);
    ~CDataExchange();
    CDataExchange(const CDataExchange&) = delete;
    CDataExchange& operator=(const CDataExchange&) = delete;

    CDialog* m_pDlgWnd;
    bool m_bSaveAndValidate;

    bool Failed() const { return m_failed; }
    QWidget* PrepareCtrl(int id);
    QWidget* PrepareEditCtrl(int id);
    // Refuses the last prepared control: the focus goes back to it.
    void Fail();

    void Hold(int& field, int value);
    bool Holds(const int& field) const { return m_heldField == &field; }
    int HeldValue() const { return m_heldValue; }
    void StoreHeld();
    void DropHeld() { m_heldField = nullptr; }

private:
    QWidget* m_last = nullptr;
    bool m_lastIsEdit = false;
    bool m_failed = false;
    int* m_heldField = nullptr;
    int m_heldValue = 0;
};

void DDX_Control(CDataExchange* pDX, int id, QWidget& control);
void DDX_Text(CDataExchange* pDX, int id, int& value);
void DDX_Text(CDataExchange* pDX, int id, QString& value);
void DDX_Check(CDataExchange* pDX, int id, int& value);
// Checks the number DDX_Text just read for value's field (or value itself
// when none is held for it).
void DDV_MinMaxInt(CDataExchange* pDX, const int& value, int minValue, int maxValue);

// The whole text must be one decimal integer (blanks around it allowed).
bool ParseDialogInteger(const QString& text, int& value);

} // namespace platform
