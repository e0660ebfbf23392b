#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>

namespace cadre {

// One family member: family key -> trimmed value.
using FamilyMember = QMap<QString, QString>;

// A birth month the Word reader inferred from an age in the family table.
struct FamilyAgeHint
{
    QString rawAge;         // the cell text as found, e.g. "52岁"
    QString heading;        // the column header above it
    QString referenceMonth; // the month the age was counted at
    QString birthMonth;     // the inferred month, "yyyyMM"
};

// The data of one person under the LRMX field keys.
struct CadreRecord
{
    int extended = 0;              // 1: form version 4.0 with the two extension fields
    QMap<QString, QString> fields; // field key -> trimmed value; iterate lrmxFieldKeys() for output
    QList<FamilyMember> family;    // at most maxFamilyMembers, in source order
    QByteArray sourceLrmx;         // the LRMX bytes the record came from, if any
    QStringList warnings;          // review notes, in order
    QMap<int, FamilyAgeHint> familyAgeHints; // member index -> inferred birth month

    QString field(const QString &key) const { return fields.value(key); }
};

constexpr int maxFamilyMembers = 100;

enum class FieldKind { Text, Multi, Date, Photo, Version };

// One entry of the field catalogue. Empty labels mean the field has no such use.
struct FieldInfo
{
    QString key;
    QString wordLabel;   // label in the Word form
    QString excelHeader; // column title in the Excel list (shared by the two school fields)
    FieldKind kind;
};

struct FamilyFieldInfo
{
    QString key;
    QString wordColumn; // column header of the family table
    FieldKind kind;
};

// The 35 main fields in catalogue order, which is the LRMX element order.
const QVector<FieldInfo> &fieldCatalogue();
const QVector<FamilyFieldInfo> &familyCatalogue();
// The catalogue entry of key, or nullptr.
const FieldInfo *fieldInfo(const QString &key);

const QStringList &lrmxFieldKeys();
const QStringList &familyFieldKeys();
const QStringList &extensionFieldKeys(); // DaoLingNianYue, GaiGeQianRenZhiNianLingJieXian

// "4.0" for an extended record, "3.0" otherwise.
QString lrmxVersionFor(int extended);

} // namespace cadre
