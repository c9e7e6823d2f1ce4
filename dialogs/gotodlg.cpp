// SPDX-License-Identifier: GPL-3.0-or-later
#include "gotodlg.h"

#include "hexview/hexgoto.h"
#include "platform/dataexchange.h"
#include "platform/messagebox.h"
#include "resources/resource.h"
#include "resources/templates.h"

#include <QLineEdit>

namespace {

// Gives the text for an address that ParseGoToAddress refused. The input is quoted without its
// outer spaces.
QString addressMessage(const HexAddressParse& parse, const QString& input, std::uint32_t length)
{
    switch (parse.error) {
    case HexAddressError::None:
        return QString();
    case HexAddressError::Empty:
        return QStringLiteral("No address given!");
    case HexAddressError::NotANumber:
        return QStringLiteral("'%1' is not an address!").arg(input.trimmed());
    case HexAddressError::Beyond:
        // Handled apart because length - 1 would wrap to FFFFFFFFh for a length of 0. Otherwise it
        // is the last address: 32768 bytes give 7FFFh.
        if (length == 0)
            return QStringLiteral("The memory has no bytes!");
        return QStringLiteral("%1 is beyond the memory (its last address is %2h)!")
            .arg(input.trimmed(), QString::asprintf("%X", length - 1));
    }
    return QString();
}

} // namespace

CGoToDlg::CGoToDlg(QWidget* parent)
    : platform::CDialog(resources::DialogTemplate(IDD_GOTO), parent)
{
}

void CGoToDlg::DoDataExchange(platform::CDataExchange* pDX)
{
    platform::CDialog::DoDataExchange(pDX);
    platform::DDX_Text(pDX, IDC_GOTO_ADDRESS, m_strAddress);
}

bool CGoToDlg::OnInitDialog()
{
    platform::CDialog::OnInitDialog();
    if (auto* edit = qobject_cast<QLineEdit*>(GetDlgItem(IDC_GOTO_ADDRESS)))
        edit->selectAll();
    return true;
}

// Ends the dialog only once the typed address has been read and parsed against m_nLength, so
// m_nLength must be set before OK is pressed. On a refusal the dialog stays open and m_nOffset is
// unchanged.
void CGoToDlg::OnOK()
{
    if (!UpdateData(true))
        return;
    const HexAddressParse parse = ParseGoToAddress(m_strAddress, m_nLength);
    if (!parse.IsValid()) {
        platform::MessageBox(addressMessage(parse, m_strAddress, m_nLength), QString(), this);
        if (QWidget* edit = GetDlgItem(IDC_GOTO_ADDRESS))
            edit->setFocus();
        return;
    }
    m_nOffset = parse.nOffset;
    EndDialog(platform::IDOK);
}
