// SPDX-License-Identifier: GPL-3.0-or-later
#include "progressdlg.h"

#include "resources/resource.h"
#include "resources/templates.h"

#include <QGuiApplication>
#include <QProgressBar>
#include <QScreen>

#include <algorithm>

CProgressDlg::CProgressDlg(QWidget* parent)
    : platform::CDialog(resources::DialogTemplate(IDD_PROGRESS), parent)
{
}

QProgressBar* CProgressDlg::Bar() const
{
    return qobject_cast<QProgressBar*>(GetDlgItem(IDC_PROGRESS));
}

void CProgressDlg::Open()
{
    Create();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    raise();
    activateWindow();

    if (QProgressBar* bar = Bar()) {
        bar->setRange(0, kSteps);
        bar->setValue(0);
    }
    m_nStep = 1;
    repaint();
}

void CProgressDlg::Step()
{
    QProgressBar* bar = Bar();
    if (!bar)
        return;
    bar->setValue(std::min(bar->value() + m_nStep, bar->maximum()));
    bar->repaint();
}

void CProgressDlg::Close()
{
    DestroyWindow();
}
