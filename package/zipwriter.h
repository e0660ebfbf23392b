#pragma once

#include "package/zipreader.h"

#include <QByteArray>

namespace cadre {

// The parts as a ZIP package in map order: every entry stored uncompressed under its UTF-8 name
// with a fixed time stamp, so equal parts always give equal bytes. Whatever it returns reads
// back through readPackage as the same map. Throws Error for an unsafe name, more than
// maxPackageParts parts or contents beyond the reader's size limits.
QByteArray writePackage(const PackageParts &parts);

} // namespace cadre
