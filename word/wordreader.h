#pragma once

#include "model/cadrerecord.h"

#include <QByteArray>
#include <QDate>
#include <QString>

namespace cadre {

// The record of an approval form in a .docx package. reference is the date ages in the family
// table are counted back from. Doubtful content becomes warnings; throws Error when the
// document is no readable form.
CadreRecord readWordForm(const QByteArray &package, const QDate &reference);

// A value as read from the form for key: trimmed, an unfilled template placeholder of this very
// field emptied, common spellings unified ("汉" -> "汉族"), dates as "yyyyMM" (the filling date
// as "yyyyMMdd") when recognised.
QString normaliseFormValue(const QString &key, const QString &text);

} // namespace cadre
