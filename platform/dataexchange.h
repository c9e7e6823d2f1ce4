#pragma once

#include <QString>

class QWidget;

namespace platform {

class CDialog;

// One exchange between a dialog's controls and its fields. After the first
// refused field every further DDX/DDV call does nothing, so the fields after
// it keep their values.
class CDataExchange
{
public:
    CDataExchange(CDialog* dialog, bool saveAndValidate);

    CDialog* m_pDlgWnd;
    bool m_bSaveAndValidate;

    bool Failed() const { return m_failed; }
    QWidget* PrepareCtrl(int id);
    QWidget* PrepareEditCtrl(int id);
    // Refuses the last prepared control: the focus goes back to it.
    void Fail();

private:
    QWidget* m_last = nullptr;
    bool m_lastIsEdit = false;
    bool m_failed = false;
};

void DDX_Control(CDataExchange* pDX, int id, QWidget& control);
void DDX_Text(CDataExchange* pDX, int id, int& value);
void DDX_Text(CDataExchange* pDX, int id, QString& value);
void DDX_Check(CDataExchange* pDX, int id, int& value);
void DDV_MinMaxInt(CDataExchange* pDX, int value, int minValue, int maxValue);

// The whole text must be one decimal integer (blanks around it allowed).
bool ParseDialogInteger(const QString& text, int& value);

} // namespace platform
