#pragma once

#include "model/cadrerecord.h"

#include <QString>

namespace cadre {

// One resume line cleaned of control characters, with its period written canonically:
// "1998.09—2002.07 某大学" -> "1998.09--2002.07 某大学", "2019.01-" -> "2019.01--".
QString normaliseResumeLine(const QString &line);

// The resume with one period per line; continuation lines are indented by 18 spaces.
QString normaliseResume(const QString &text);

// Checks a freshly read record and adds its review warnings; never changes a value.
// Throws Error when the record has no usable name.
void normaliseRecord(CadreRecord &record);

} // namespace cadre
