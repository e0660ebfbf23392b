#pragma once

#include "model/cadrerecord.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>

#include <atomic>
#include <functional>
#include <memory>

namespace cadre {

// One column the Excel list can show.
struct ExcelColumn
{
    QString key;    // a field key, or a computed one: Number, Age, FullTimeSchool, InServiceSchool
    QString header; // the title in the header row and the label in the field dialog
    int width;      // in Excel character units
};

// The 21 columns in sheet order, from Number ("序号") to NianDuKaoHeJieGuo ("年度考核").
const QVector<ExcelColumn> &excelColumnCatalogue();

// The school cell of an education, prefix "QuanRiZhiJiaoYu" or "ZaiZhiJiaoYu": the school of the
// schooling, else that of the degree, or both as "学历：A\n学位：B" when they differ.
QString excelSchoolText(const CadreRecord &record, const QString &prefix);

// A 1-based column number as sheet column letters: 1 -> "A", 26 -> "Z", 27 -> "AA".
QString excelColumnLetters(int number);

// Text as a SpreadsheetML string holds it (ECMA-376 Part 1, 22.9.2.19 ST_Xstring): characters XML
// cannot carry become "_xHHHH_" ("\r" -> "_x000D_"), and an underscore that would otherwise read
// as the start of such an escape becomes "_x005F_" ("_x0041_" -> "_x005F_x0041_"). Tab and line
// feed stay.
QString escapeExcelText(const QString &text);

// The Excel workbook (.xlsx bytes) listing the records one per row under a header row, with the
// selected columns in catalogue order and ages counted at reference. Polls cancel (which may be
// null) before writing, before each row and before packaging. Throws Error with the message for
// the user; never truncates a value.
QByteArray buildExcelList(const QVector<CadreRecord> &records, const QStringList &selectedKeys,
                          const QDate &reference, const std::shared_ptr<std::atomic<bool>> &cancel);

// Tests only: runs hook with the record index before each data row is written, and with the
// record count before the package is put together.
void setExcelListHookForTesting(std::function<void(int)> hook);

} // namespace cadre
