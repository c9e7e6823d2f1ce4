// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/dialogtemplate.h"

#include <QString>

namespace resources {

// The dialog template with the given id; every id of resource.h has one.
const platform::DialogTemplate& DialogTemplate(int id);

// String table entry; empty for an unknown id.
QString LoadString(int id);

} // namespace resources
