// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "memory/transferresult.h"

#include <QString>

// The words the user reads for how a transfer ended: the window's message
// box and the CLI's line. Empty for an end that shows nothing (a run the
// user stopped).
QString TransferText(const memory::TransferResult& result);
