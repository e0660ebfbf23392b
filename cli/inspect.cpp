/*
 * Reads one form file with the reader chosen by its suffix and turns the record into JSON.
 * readRecord picks the LRMX or Word reader, recordToJson flattens fields, family, warnings and age
 * hints, and inspectFile wraps both, turning an Error into an "error" member.
 */
#include "cli/inspect.h"

#include "base/error.h"
#include "base/files.h"
#include "model/cadrerecord.h"
#include "model/lrmxreader.h"
#include "word/wordreader.h"

#include <QFileInfo>
#include <QJsonArray>

namespace cadre {

namespace {

// Copies each key and value as a JSON string; QJsonObject keeps its keys sorted.
QJsonObject toJson(const QMap<QString, QString> &map)
{
    QJsonObject object;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        object.insert(it.key(), it.value());
    return object;
}

// The lower-cased suffix decides the reader, so ".DOCX" is read as Word; any other suffix throws
// without reading the file.
CadreRecord readRecord(const QString &path, const QDate &today)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("lrmx"))
        return readLrmx(readFileLimited(path, maxFileBytes));
    if (suffix == QLatin1String("docx"))
        return readWordForm(readFileLimited(path, maxFileBytes), today);
    throw Error(QStringLiteral("不支持的文件类型：") + QFileInfo(path).fileName());
}

} // namespace

QJsonObject recordToJson(const CadreRecord &record)
{
    QJsonArray family;
    for (const FamilyMember &member : record.family)
        family.append(toJson(member));
    QJsonObject hints;
    for (auto it = record.familyAgeHints.cbegin(); it != record.familyAgeHints.cend(); ++it) {
        // JSON object keys must be strings, so the numeric key becomes its decimal text, e.g. 2
        // becomes "2".
        hints.insert(QString::number(it.key()),
                     QJsonObject{{QStringLiteral("rawAge"), it->rawAge},
                                 {QStringLiteral("heading"), it->heading},
                                 {QStringLiteral("referenceMonth"), it->referenceMonth},
                                 {QStringLiteral("birthMonth"), it->birthMonth}});
    }
    // "version" is derived from the extended flag rather than stored in the record.
    return {{QStringLiteral("extended"), record.extended},
            {QStringLiteral("version"), lrmxVersionFor(record.extended)},
            {QStringLiteral("fields"), toJson(record.fields)},
            {QStringLiteral("family"), family},
            {QStringLiteral("warnings"), QJsonArray::fromStringList(record.warnings)},
            {QStringLiteral("familyAgeHints"), hints}};
}

QJsonObject inspectFile(const QString &path, const QDate &today)
{
    QJsonObject result;
    try {
        result = recordToJson(readRecord(path, today));
    } catch (const Error &error) {
        result.insert(QStringLiteral("error"), error.message());
    }
    // Inserted after the try block so it is present both on success and on error.
    result.insert(QStringLiteral("file"), path);
    return result;
}

} // namespace cadre
