#pragma once

#include "package/zipreader.h"

#include <QDomDocument>
#include <QDomElement>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace cadre {

// The canonical form of a label cell's text: white space removed, known variants and scrambled
// vertical readings mapped: "姓　名" -> "姓名", "出生年月（45岁）" -> "出生年月",
// "年核度结考果" -> "年度考核结果", "身份证号码" -> "身份证号".
QString normaliseFormLabel(const QString &cellText);

// Canonical label -> field key, for the 22 labelled fields of the form.
const QHash<QString, QString> &formLabelKeys();

// The text of a table cell (tc): its paragraphs joined with "\n", trimmed.
QString cellText(const QDomElement &cell);

// Rows (tr) of a table and cells (tc) of a row, direct children only: the form is walked as
// written, never mapped onto a grid.
QList<QDomElement> tableRows(const QDomElement &table);
QList<QDomElement> rowCells(const QDomElement &row);

// Every table of the document at any depth, in document order.
QList<QDomElement> documentTables(const QDomDocument &document);

// True when the table's first rows hold the name label (rows 0-1) and the birth-month label
// (rows 0-2).
bool isFormTable(const QDomElement &table);

// True when one table holds the name, birth-month and retirement-month (rows 0-3) labels:
// the 4.0 form.
bool isExtendedForm(const QDomDocument &document);

// The cell holding the photo: the last cell of one of rows 0-3 of the first form table that
// has a picture there; null when there is none.
QDomElement findPhotoCell(const QDomDocument &document);

// Relationship ids of the pictures in a cell, DrawingML first, then VML, without duplicates.
QStringList photoRelationshipIds(const QDomElement &cell);

// The package path of the picture with relationship id, which must lie under word/media/.
// Throws Error.
QString resolvePhotoPart(const PackageParts &parts, const QString &relationshipId);

} // namespace cadre
