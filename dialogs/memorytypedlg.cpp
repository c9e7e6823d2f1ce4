// SPDX-License-Identifier: GPL-3.0-or-later
#include "memorytypedlg.h"

#include "memory/memorytype.h"
#include "platform/dataexchange.h"
#include "platform/styles.h"
#include "resources/resource.h"
#include "resources/templates.h"

namespace {

constexpr int kParameterEdits[] = {IDC_MEM_TYPE, IDC_ADDR_BITS, IDC_MASK, IDC_PAGE};

} // namespace

CMemoryTypeDlg::CMemoryTypeDlg(QWidget* parent)
    : platform::CDialog(resources::DialogTemplate(IDD_MEMORY_TYPE), parent)
{
    // A one-line list: the scroll bar and the arrow keys step through it.
    m_lstTypes.setSelectionMode(QAbstractItemView::SingleSelection);
    m_lstTypes.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_lstTypes.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_lstTypes.setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    m_lstTypes.setFrameShape(QFrame::StyledPanel);
}

void CMemoryTypeDlg::DoDataExchange(platform::CDataExchange* pDX)
{
    platform::CDialog::DoDataExchange(pDX);
    platform::DDX_Control(pDX, IDC_TYPES, m_lstTypes);
    platform::DDX_Text(pDX, IDC_MEM_TYPE, m_nType);
    platform::DDV_MinMaxInt(pDX, m_nType, 0, TYPE_MICROWIRE);
    // The type just taken decides what the other fields may hold.
    const memory::TypeRanges ranges = memory::RangesOfType(m_nType);
    platform::DDX_Text(pDX, IDC_ADDR_BITS, m_nAddrBits);
    platform::DDV_MinMaxInt(pDX, m_nAddrBits, ranges.bitsMin, ranges.bitsMax);
    platform::DDX_Text(pDX, IDC_PAGE, m_nPage);
    platform::DDV_MinMaxInt(pDX, m_nPage, ranges.pageMin, ranges.pageMax);
    platform::DDX_Text(pDX, IDC_MASK, m_nMask);
    platform::DDV_MinMaxInt(pDX, m_nMask, ranges.maskMin, ranges.maskMax);
    platform::DDX_Check(pDX, IDC_USER_DEFINED, m_bUserDefined);
}

bool CMemoryTypeDlg::OnInitDialog()
{
    platform::CDialog::OnInitDialog();

    for (const char* name : MemTypeNames)
        m_lstTypes.addItem(QString::fromLatin1(name));
    // Nothing is selected, and taking the focus must not select the first
    // entry either: only the user's choice fills in the parameters.
    m_lstTypes.setCurrentIndex(QModelIndex());
    m_lstTypes.clearSelection();

    for (const int id : kParameterEdits) {
        if (QWidget* edit = GetDlgItem(id))
            edit->setEnabled(false);
    }
    return true;
}

bool CMemoryTypeDlg::OnCommand(unsigned id, unsigned code, QWidget* control)
{
    if (id == unsigned(IDC_TYPES) && code == LBN_SELCHANGE) {
        OnSelchangeTypes();
        return true;
    }
    if (id == unsigned(IDC_USER_DEFINED) && code == BN_CLICKED) {
        OnUserDefined();
        return true;
    }
    return platform::CDialog::OnCommand(id, code, control);
}

void CMemoryTypeDlg::OnSelchangeTypes()
{
    // The selected entry, not the current row: a Ctrl+click takes the
    // selection away and leaves the row current.
    const QList<QListWidgetItem*> selected = m_lstTypes.selectedItems();
    const StandardType row = StandardTypeAt(selected.isEmpty() ? -1 : m_lstTypes.row(selected.first()));
    m_nType = row.type;
    m_nAddrBits = row.addrBits;
    m_nMask = row.mask;
    m_nPage = row.page;
    UpdateData(false);
}

void CMemoryTypeDlg::OnUserDefined()
{
    // A refused field leaves m_bUserDefined as it was, so the exchange back
    // puts the previous tick back.
    UpdateData(true);
    EnableParameters(m_bUserDefined != 0);
    UpdateData(false);
}

void CMemoryTypeDlg::EnableParameters(bool userDefined)
{
    m_lstTypes.setEnabled(!userDefined);
    for (const int id : kParameterEdits) {
        if (QWidget* edit = GetDlgItem(id))
            edit->setEnabled(userDefined);
    }
}
