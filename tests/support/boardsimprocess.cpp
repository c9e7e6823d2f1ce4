// SPDX-License-Identifier: GPL-3.0-or-later
#include "boardsimprocess.h"

namespace testsupport {

QString BoardSimProcess::Executable()
{
    return QStringLiteral(KARVELIN_BOARDSIM_PATH);
}

} // namespace testsupport
