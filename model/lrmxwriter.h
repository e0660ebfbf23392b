#pragma once

#include "model/cadrerecord.h"

#include <QByteArray>

namespace cadre {

// The record as LRMX bytes (UTF-8). When the record came from an LRMX file, that document is
// edited rather than regenerated, so what the record does not own (other elements, attributes,
// comments, the line-end style) survives. Throws only when sourceLrmx cannot be parsed.
QByteArray writeLrmx(const CadreRecord &record);

} // namespace cadre
