// SPDX-License-Identifier: GPL-3.0-or-later
#include "programmerdlg.h"

#include "dialogs/memorytypedlg.h"
#include "dialogs/progresstransferui.h"
#include "link/seriallink.h"
#include "memory/memorytype.h"
#include "memory/transfers.h"
#include "platform/messagebox.h"
#include "platform/settings.h"
#include "resources/transfertexts.h"

#include <QStringList>

#include <algorithm>
#include <utility>

namespace {

// The transfers' messages as message boxes of the main window, and their
// progress as the progress window.
class DialogTransferUi final : public ProgressTransferUi
{
public:
    explicit DialogTransferUi(CProgrammerDlg& owner)
        : ProgressTransferUi(owner.m_nMemSize)
        , m_owner(owner)
    {
    }
    ~DialogTransferUi() override { ProgressTransferUi::CloseProgress(); }

    // A verify that reads on to the end closes its window before it ends;
    // the window waits for the message, which decides the order.
    void ReadsOn() { m_bReadsOn = true; }

    void CloseProgress() override
    {
        if (m_bReadsOn)
            m_bClosePending = true;
        else
            ProgressTransferUi::CloseProgress();
    }

    void Ended(const memory::TransferResult& result) override
    {
        m_owner.SetLastTransfer(result);
        memory::TransferResult told = result;
        // The first difference is what the user hears of, as when a verify
        // stopped there; a count that went wrong after it is no news.
        if (told.kind == memory::TransferKind::Verify && told.differences > 0
            && told.status == memory::TransferStatus::ShortRead)
            told.status = memory::TransferStatus::Difference;
        // A difference of type 2 is named with the window still up; every
        // other end after it is gone.
        const bool windowFirst = told.status == memory::TransferStatus::Difference && told.memType != TYPE_WORD_ADDR
                                 && !memory::IsFamilyType(told.memType);
        if (!windowFirst)
            ClosePending();
        const QString text = TransferText(told);
        if (!text.isEmpty())
            platform::MessageBox(text, QString(), &m_owner);
        ClosePending();
        // Once for each opening of the port: the link keeps to the slower
        // bus from here on.
        if (result.busFellBackFromKHz > 0)
            platform::MessageBox(QStringLiteral("The bus at %1 kHz read this memory short or wrong, so it ran at %2 kHz "
                                                "instead, as it will until the port opens again.")
                                     .arg(result.busFellBackFromKHz)
                                     .arg(result.busKHz),
                                 QString(), &m_owner);
    }

private:
    void ClosePending()
    {
        if (std::exchange(m_bClosePending, false))
            ProgressTransferUi::CloseProgress();
    }

    CProgrammerDlg& m_owner;
    bool m_bReadsOn = false;
    bool m_bClosePending = false;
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

const QString kSection = QStringLiteral("Rovanter");
const QString kMemoryTypeEntry = QStringLiteral("MemoryType");

// The standard type of a name, as the title shows it; -1 for none.
int standardTypeNamed(const QString& name)
{
    for (int i = 1; i < kMemTypeCount; ++i) {
        if (name == QLatin1String(MemTypeNames[std::size_t(i)]))
            return i;
    }
    return -1;
}

} // namespace

void CProgrammerDlg::ApplyMemoryType()
{
    const int nameIndex = memory::ApplyMemoryType(*this);
    SetWindowText(QString::asprintf("Karvelin - %s", MemTypeNames[std::size_t(nameIndex)]));
    platform::MessageBox(QString::asprintf("Memory size - %d Bytes", m_nMemSize), QString(), this);
}

void CProgrammerDlg::StoreMemoryType(bool byNumbers)
{
    QString value;
    if (m_nMemType != TYPE_NONE) {
        const StandardType* standard = nullptr;
        for (int i = 1; i < kMemTypeCount && !byNumbers; ++i) {
            const StandardType& row = kStandardTypes[std::size_t(i)];
            if (row.type == m_nMemType && row.addrBits == m_nAddrBits && row.mask == m_nMask && row.page == m_nPage) {
                standard = &row;
                value = QString::fromLatin1(MemTypeNames[std::size_t(i)]);
                break;
            }
        }
        if (!standard)
            value = QStringLiteral("%1,%2,%3,%4").arg(m_nMemType).arg(m_nAddrBits).arg(m_nMask).arg(m_nPage);
    }
    platform::WriteProfileString(kSection, kMemoryTypeEntry, value);
}

void CProgrammerDlg::RestoreMemoryType()
{
    // What the Select Memory Type dialog accepts, and nothing else.
    const QString stored = platform::GetProfileString(kSection, kMemoryTypeEntry).trimmed();
    StandardType numbers{};
    if (const int row = standardTypeNamed(stored); row > 0) {
        numbers = kStandardTypes[std::size_t(row)];
    } else {
        const QStringList parts = stored.split(QLatin1Char(','));
        if (parts.size() != 4)
            return;
        int values[4] = {};
        for (int i = 0; i < 4; ++i) {
            bool ok = false;
            values[i] = parts[i].trimmed().toInt(&ok);
            if (!ok)
                return;
        }
        numbers = {values[0], values[1], values[2], values[3]};
        if (numbers.type < 1 || !memory::NumbersFit(numbers.type, numbers.addrBits, numbers.mask, numbers.page))
            return;
    }
    m_nMemType = numbers.type;
    m_nAddrBits = numbers.addrBits;
    m_nMask = numbers.mask;
    // A restored type is no news: the title and the size, no message.
    const int nameIndex = memory::ApplyMemoryType(*this);
    m_nPage = numbers.page;
    SetWindowText(QString::asprintf("Karvelin - %s", MemTypeNames[std::size_t(nameIndex)]));
    m_ctrlHexView.SetData(MemoryBuffer, std::uint32_t(m_nMemSize), false);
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
    StoreMemoryType(dlg.m_bUserDefined != 0);
    showBuffer(*this);
    BytesChanged(0, kMemoryBufferSize, true);
}

void CProgrammerDlg::OnDetect()
{
    const memory::DetectReport found = memory::DetectMemory(*this, theLink);
    ApplyMemoryType();
    // The board found no type, yet a chip answers: it is blank (or its
    // bytes alike), which tells nothing of its size.
    if (found.blank) {
        const QString what = found.family == TYPE_SPI         ? QStringLiteral("An SPI memory (25xx)")
                             : found.family == TYPE_MICROWIRE ? QStringLiteral("A Microwire memory (93Cxx)")
                                                              : QStringLiteral("A memory");
        platform::MessageBox(what + QStringLiteral(" answers, but its contents (all bytes alike) do not tell its "
                                                   "size: choose its type with Type."),
                             QString(), this);
    }
    // An SPI part that will refuse writes says so before the user writes.
    if (found.blockProtect > 0) {
        static constexpr const char* kBlocks[] = {"", "its upper quarter", "its upper half", "all of it"};
        platform::MessageBox(QStringLiteral("The memory's block protection (BP1 BP0 = %1) refuses writes to %2.")
                                 .arg(found.blockProtect)
                                 .arg(QLatin1String(kBlocks[found.blockProtect & 3])),
                             QString(), this);
    }
    StoreMemoryType(false);
    showBuffer(*this);
    BytesChanged(0, kMemoryBufferSize, true);
}

void CProgrammerDlg::OnReadMemory()
{
    DialogTransferUi ui(*this);
    memory::TransferResult result;
    // A read over unsaved edits is one undo step.
    ChangeBuffer([&] { result = memory::OnReadMemory(*this, MemoryBuffer, theLink, ui); });
    SetLastTransfer(result);
    if (result.Finished()) {
        // The buffer holds what the chip holds: no difference is left.
        SetBufferChanged(false);
        m_ctrlHexView.ClearMarks(false);
        showBuffer(*this);
    } else {
        repaintBuffer(*this);
    }
}

void CProgrammerDlg::OnVerify()
{
    DialogTransferUi ui(*this);
    ui.ReadsOn();
    // Past the first difference to the end, so the view can mark them all;
    // the message still names the first one, where the run ends.
    const memory::TransferResult result =
        memory::VerifyAll(*this, OutputBytes(), {}, m_nMemSize, theLink, ui);
    SetLastTransfer(result);
    std::vector<std::uint32_t> differences;
    differences.reserve(result.listed.size());
    for (const memory::ByteDifference& difference : result.listed)
        differences.push_back(std::uint32_t(difference.address));
    if (result.Finished()) {
        SetBufferChanged(false);
        showBuffer(*this);
    } else {
        repaintBuffer(*this);
    }
    m_ctrlHexView.SetMarks(std::move(differences), true);
    if (!m_ctrlHexView.Marks().IsEmpty()) {
        m_ctrlHexView.GoToOffset(m_ctrlHexView.Marks().Offsets().front());
        m_ctrlHexView.setFocus();
    }
    UpdateStatus();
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
    const memory::TransferResult result = memory::OnWriteMemory(*this, OutputBytes(), theLink, ui);
    SetLastTransfer(result);
    if (result.Finished())
        SetBufferChanged(false);
    // The chip changed: what a verify found is history.
    m_ctrlHexView.ClearMarks(false);
    repaintBuffer(*this);
    if (result.status == memory::TransferStatus::Interrupted)
        platform::MessageBox(QStringLiteral("Write cancelled after %1 of %2 bytes: the memory is only partly written!")
                                 .arg(result.position)
                                 .arg(m_nMemSize),
                             QString(), this);
}
