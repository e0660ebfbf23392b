#pragma once

#include "model/cadrerecord.h"

#include <QDate>
#include <QString>

namespace cadre {

// A hand-written month or date as "yyyyMM", or empty: "1975年3月" -> "197503",
// "1975.03（45岁）" -> "197503", "1975" -> "".
QString parseYearMonth(const QString &text);

// "yyyy.MM" for a recognised date, the text unchanged otherwise: "197503" -> "1975.03".
QString formatYearMonth(const QString &text);

// Age in whole years at the reference month (or at fallback when referenceText is empty),
// counting the birth month as completed; empty when it cannot be told.
QString ageAt(const QString &birthText, const QString &referenceText, const QDate &fallback);

// The age of the record's person at reference; empty for an invalid reference date.
QString ageFromBirth(const CadreRecord &record, const QDate &reference);

// The retirement month for display with the age reached then: "2035.03\n（60岁）".
QString retirementMonthDisplay(const CadreRecord &record);

// What the family table shows in its date column: the birth month on the 3.0 form, the age on
// the 4.0 form.
QString familyBirthCell(const CadreRecord &record, int memberIndex, const QDate &reference);

} // namespace cadre
