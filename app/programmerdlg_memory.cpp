// SPDX-License-Identifier: GPL-3.0-or-later
#include "programmerdlg.h"

#include "dialogs/memorytypedlg.h"
#include "dialogs/progresstransferui.h"
#include "link/seriallink.h"
#include "memory/memorytype.h"
#include "memory/transfers.h"
#include "platform/messagebox.h"
#include "resources/transfertexts.h"

namespace {

// The transfers' messages as message boxes of the main window, and their
// progress as the progress window.
class DialogTransferUi final : public ProgressTransferUi
{
public:
    explicit DialogTransferUi(CProgrammerDlg& owner)
        : m_owner(owner)
    {
    }

    void Ended(const memory::TransferResult& result) override
    {
        m_owner.SetLastTransfer(result);
        const QString text = TransferText(result);
        if (!text.isEmpty())
            platform::MessageBox(text, QString(), &m_owner);
    }

private:
    CProgrammerDlg& m_owner;
};

// The hex view shows what the buffer holds now: a transfer that stopped
// has changed it too, and gaining the focus repaints only an active window.
void repaintBuffer(CProgrammerDlg& dlg)
{
    dlg.m_ctrlHexView.viewport()->update();
}

// The buffer goes back to the hex view with the current size, which takes
// the focus.
void showBuffer(CProgrammerDlg& dlg)
{
    dlg.m_ctrlHexView.SetData(MemoryBuffer, std::uint32_t(dlg.m_nMemSize), false);
    dlg.m_ctrlHexView.setFocus();
    repaintBuffer(dlg);
}

} // namespace

void CProgrammerDlg::ApplyMemoryType()
{
    const int nameIndex = memory::ApplyMemoryType(*this);
    SetWindowText(QString::asprintf("Karvelin - %s", MemTypeNames[std::size_t(nameIndex)]));
    platform::MessageBox(QString::asprintf("Memory size - %d Bytes", m_nMemSize), QString(), this);
}

void CProgrammerDlg::OnType()
{
    CMemoryTypeDlg dlg(this);
    dlg.m_nType = 0;
    dlg.m_nMask = 0;
    dlg.m_nAddrBits = 1;
    dlg.m_nPage = 1;
    dlg.m_bUserDefined = 0;
    if (dlg.DoModal() != platform::IDOK)
        return;
    m_nMask = dlg.m_nMask;
    m_nAddrBits = dlg.m_nAddrBits;
    m_nMemType = dlg.m_nType;
    ApplyMemoryType();
    // The dialog's page wins over the one derived from the size.
    m_nPage = dlg.m_nPage;
    showBuffer(*this);
}

void CProgrammerDlg::OnDetect()
{
    const bool told = memory::DetectMemoryType(*this, theLink);
    ApplyMemoryType();
    // The board found no type, yet a chip answers: it is blank (or its
    // bytes alike), which tells nothing of its size.
    if (told && m_nMemType == TYPE_NONE && memory::ChipAnswersProbe(*this, theLink))
        platform::MessageBox(QStringLiteral("A memory answers, but its contents (all bytes alike) do not tell its "
                                            "size: choose its type with Type."),
                             QString(), this);
    showBuffer(*this);
}

void CProgrammerDlg::OnReadMemory()
{
    DialogTransferUi ui(*this);
    if (memory::OnReadMemory(*this, MemoryBuffer, theLink, ui).Finished()) {
        // The buffer holds what the chip holds.
        SetBufferChanged(false);
        showBuffer(*this);
    } else {
        repaintBuffer(*this);
    }
}

void CProgrammerDlg::OnVerify()
{
    DialogTransferUi ui(*this);
    if (memory::OnVerify(*this, MemoryBuffer, theLink, ui).Finished()) {
        SetBufferChanged(false);
        showBuffer(*this);
    } else {
        repaintBuffer(*this);
    }
}

void CProgrammerDlg::OnWriteMemory()
{
    // A type chosen by hand that is not the chip in the socket would write
    // a smaller part's addresses over a larger one, or wrap around.
    if (const std::optional<memory::DetectedType> found = memory::OtherTypeInSocket(*this, theLink)) {
        const QString question =
            QStringLiteral("The board detects a %1 in the socket, not the chosen %2.\nWrite anyway?")
                .arg(memory::TypeName(found->type, found->addrBits, found->mask, found->size),
                     memory::TypeName(m_nMemType, m_nAddrBits, m_nMask, m_nMemSize));
        if (platform::AskYesNo(question, QString(), this) != platform::IDYES)
            return;
    }
    DialogTransferUi ui(*this);
    if (memory::OnWriteMemory(*this, MemoryBuffer, theLink, ui).Finished())
        SetBufferChanged(false);
    repaintBuffer(*this);
}
