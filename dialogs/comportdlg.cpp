// SPDX-License-Identifier: GPL-3.0-or-later
#include "comportdlg.h"

#include "platform/dataexchange.h"
#include "platform/portnames.h"
#include "platform/serialdevice.h"
#include "platform/styles.h"
#include "resources/resource.h"
#include "resources/templates.h"

#include <QFileInfo>
#include <QListWidget>

// Builds the dialog that takes a port number from 1 to 9, and the list of devices it offers.
// OnInitDialog fills m_ports once from PortsFound and adds one row per entry in the same order, so
// a row's index is also its index in m_ports. Choosing a row makes OnCommand write that number
// into the field only; m_nPort follows when DoDataExchange reads the field back.
QVector<PortFound> PortsFound()
{
    QVector<PortFound> found;
    for (int n = 1; n <= 9; ++n) {
        const QString device = platform::PortDevice(platform::PortName(n));
        // A device that is not there now tells the user nothing.
        if (platform::SerialDeviceIdentity(device).isEmpty())
            continue;
        found.append({n, device, platform::SerialIdName(device)});
    }
    return found;
}

QString PortFoundText(const PortFound& port)
{
    QString text = QStringLiteral("%1 %2").arg(platform::PortName(port.number), QFileInfo(port.device).fileName());
    if (!port.idName.isEmpty())
        text += QLatin1Char(' ') + port.idName;
    return text;
}

CComPortDlg::CComPortDlg(QWidget* parent)
    : platform::CDialog(resources::DialogTemplate(IDD_COMPORT), parent)
{
}

void CComPortDlg::DoDataExchange(platform::CDataExchange* pDX)
{
    platform::CDialog::DoDataExchange(pDX);
    platform::DDX_Text(pDX, IDC_PORT_NUMBER, m_nPort);
    // The check comes after the field's exchange, so on reading it judges the number just typed: 9
    // passes, 10 does not.
    platform::DDV_MinMaxInt(pDX, m_nPort, 1, 9);
}

bool CComPortDlg::OnInitDialog()
{
    platform::CDialog::OnInitDialog();
    auto* list = qobject_cast<QListWidget*>(GetDlgItem(IDC_PORT_LIST));
    if (!list)
        return true;
    // The by-id names are long: the list scrolls sideways, and each row's
    // tip holds all of it.
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_ports = PortsFound();
    for (const PortFound& port : m_ports) {
        auto* item = new QListWidgetItem(PortFoundText(port), list);
        item->setToolTip(port.idName.isEmpty() ? QStringLiteral("%1: %2").arg(platform::PortName(port.number), port.device)
                                               : QStringLiteral("%1: %2\n%3").arg(platform::PortName(port.number),
                                                                                 port.device, port.idName));
    }
    // This row has no entry in m_ports. Without flags it cannot be selected, and the bounds test
    // in OnCommand would turn its index 0 away as well.
    if (m_ports.isEmpty()) {
        auto* item = new QListWidgetItem(QStringLiteral("No serial port found"), list);
        item->setFlags(Qt::NoItemFlags);
    }
    list->clearSelection();
    return true;
}

bool CComPortDlg::OnCommand(unsigned id, unsigned code, QWidget* control)
{
    if (id == unsigned(IDC_PORT_LIST) && code == LBN_SELCHANGE) {
        auto* list = qobject_cast<QListWidget*>(GetDlgItem(IDC_PORT_LIST));
        const QList<QListWidgetItem*> selected = list ? list->selectedItems() : QList<QListWidgetItem*>();
        // With nothing selected the row is -1, and the number field keeps what it holds.
        const int row = selected.isEmpty() ? -1 : list->row(selected.first());
        if (row >= 0 && row < m_ports.size())
            SetDlgItemText(IDC_PORT_NUMBER, QString::number(m_ports[row].number));
        return true;
    }
    return platform::CDialog::OnCommand(id, code, control);
}
