#pragma once

#include <QDate>
#include <QJsonObject>
#include <QString>

namespace cadre {

struct CadreRecord;

// Reads one form file (.lrmx or .docx) and describes its record as JSON:
// {"file", "extended", "version", "fields", "family", "warnings", "familyAgeHints"}, or
// {"file", "error"} when it cannot be read. today is the reference date of the Word reader.
QJsonObject inspectFile(const QString &path, const QDate &today);

// The record as the JSON object above, without "file".
QJsonObject recordToJson(const CadreRecord &record);

} // namespace cadre
