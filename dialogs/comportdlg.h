// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/dialog.h"

#include <QVector>

// One port number and the device it names now.
struct PortFound {
    int number = 0;
    QString device;
    QString idName; // the by-id name, which tells the board; may be empty
};

// The port numbers 1..9 whose device is there now, in order.
QVector<PortFound> PortsFound();
// A row of the dialog's list: "COM1 ttyACM0 usb-Arduino_...".
QString PortFoundText(const PortFound& port);

// Asks for the number of the COM port the board sits on (1..9). Below the
// number it lists which device each number names now; choosing a row puts
// its number in the field.
class CComPortDlg : public platform::CDialog
{
    Q_OBJECT

public:
    explicit CComPortDlg(QWidget* parent = nullptr);

    bool OnCommand(unsigned id, unsigned code, QWidget* control) override;

    int m_nPort = 0;

protected:
    void DoDataExchange(platform::CDataExchange* pDX) override;
    bool OnInitDialog() override;

private:
    QVector<PortFound> m_ports;
};
