// SPDX-License-Identifier: GPL-3.0-or-later
#include "fuzzsupport.h"

#include <QApplication>

namespace fuzzsupport {

void StartWidgets(int* argc, char*** argv)
{
    // Never destroyed: the widgets it serves live as long as the process.
    new QApplication(*argc, *argv);
}

} // namespace fuzzsupport
