// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "hexeditbase.h"

#include <QWidget>

// A view that is filled by one hex view control, for hosts that show data in
// views. The control is reached through GetHexEditCtrl.
class CHexEditBaseView : public QWidget
{
    Q_OBJECT

public:
    static constexpr unsigned HEXEDIT_ID = 0x100;

    explicit CHexEditBaseView(QWidget* parent = nullptr);
    ~CHexEditBaseView() override;

    // False when the control could not be created: the view is then unusable.
    bool IsCreated() const { return m_bCreated; }
    CHexEditBase& GetHexEditCtrl() { return m_ctrlHexEdit; }

protected:
    // Returns 0 when the child was created, -1 otherwise.
    int OnCreate();
    void OnSize(int cx, int cy);
    // The control paints itself.
    virtual void OnDraw(QPainter* pDC);

    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    CHexEditBase m_ctrlHexEdit;
    bool m_bCreated = false;
};
