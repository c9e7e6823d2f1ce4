#include "boardsimprocess.h"

namespace testsupport {

QString BoardSimProcess::Executable()
{
    return QStringLiteral(KARVELIN_BOARDSIM_PATH);
}

} // namespace testsupport
