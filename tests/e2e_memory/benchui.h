// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "dialogs/progresstransferui.h"
#include "memory/transferresult.h"
#include "resources/transfertexts.h"

#include <QStringList>

#include <vector>

// The progress window as the main window shows it; the transfers' messages
// and results are kept.
class BenchUi final : public ProgressTransferUi
{
public:
    void Ended(const memory::TransferResult& result) override
    {
        messages << TransferText(result);
        results.push_back(result);
    }
    QStringList messages;
    std::vector<memory::TransferResult> results;
};
