// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "control.h"
#include "dialogtemplate.h"

#include <QDialog>
#include <QHash>
#include <QPointer>
#include <QVector>

#include <functional>

namespace platform {

class CDataExchange;

// A fixed-size dialog built from a template: its controls sit where the
// template puts them (in dialog units of the template's font), in the
// template's tab order, and their clicks, selection changes and change
// notifications arrive at OnCommand with the control's id.
class CDialog : public QDialog, public CommandTarget
{
    Q_OBJECT

public:
    explicit CDialog(const DialogTemplate& dialogTemplate, QWidget* parent = nullptr);
    ~CDialog() override;

    // Builds the window, runs OnInitDialog and the modal loop; returns the
    // value given to EndDialog (IDCANCEL when closed otherwise).
    int DoModal();
    // Builds, initialises and shows the dialog without a modal loop.
    bool Create();
    void DestroyWindow();
    void EndDialog(int result);
    bool IsBuilt() const { return m_built; }
    int Result() const { return m_result; }

    // Runs DoDataExchange; false when a field was refused while saving.
    bool UpdateData(bool saveAndValidate = true);

    QWidget* GetDlgItem(int id) const;
    void SetDlgItemText(int id, const QString& text);
    QString GetDlgItemText(int id) const;
    void SetWindowText(const QString& text);
    QString GetWindowText() const;

    const DialogTemplate& Template() const { return m_template; }
    QSize BaseUnits() const { return m_baseUnits; }
    QRect MapDialogRect(const QRect& dialogUnits) const;
    // The dialog's controls in tab order (the template's order).
    QVector<QWidget*> Controls() const;

    // Default command handling: OK and Cancel.
    bool OnCommand(unsigned id, unsigned code, QWidget* control) override;

    // Puts member in the place of template control id: it takes that
    // control's geometry, style bits, id, tab position and parent; the
    // template's own control goes away. Used by DDX_Control.
    bool BindControl(int id, QWidget& member);

protected:
    virtual bool OnInitDialog();
    virtual void DoDataExchange(CDataExchange* pDX);
    virtual void OnOK();
    virtual void OnCancel();

    // Esc and the close box end up here.
    void reject() override;
    void accept() override;

private:
    void Build();
    void FocusFirstTabStop();
    void RestoreTabOrder();
    void Wire(QWidget* control, const ControlTemplate& source);

    const DialogTemplate& m_template;
    QSize m_baseUnits;
    bool m_built = false;
    int m_result = 0;
    QVector<QPointer<QWidget>> m_controls;       // template order
    QHash<int, QPointer<QWidget>> m_byId;
};

// Seam: a test answers modal dialogs itself. The hook sees the dialog built,
// initialised and shown; it may fill in controls and send commands
// (OnCommand). If the dialog has not ended when the hook returns, DoModal
// ends it with the hook's result.
using ModalHook = std::function<int(CDialog& dialog)>;
ModalHook SetModalHook(ModalHook hook);

} // namespace platform
