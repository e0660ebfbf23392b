#pragma once

#include <QString>

namespace cadre {

// Prints problem and the usage text on stderr; returns the exit code of a usage error, 2.
int usageError(const QString &problem);

} // namespace cadre
