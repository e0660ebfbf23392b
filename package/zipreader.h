#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

namespace cadre {

// The parts of a ZIP package (DOCX, XLSX): part name -> uncompressed bytes. QString's ordering
// compares UTF-16 code units, so "[Content_Types].xml" < "_rels/.rels" < "word/document.xml".
using PackageParts = QMap<QString, QByteArray>;

// What one package may hold once unpacked; a package file may not be larger than the total.
constexpr int maxPackageParts = 4096;
constexpr qint64 maxPartBytes = 32LL * 1024 * 1024;
constexpr qint64 maxPackageBytes = 96LL * 1024 * 1024;
// Longer names are no part name an office writes, and some tools cut them.
constexpr int maxPartNameBytes = 1024;

// Every part of a ZIP package held in memory, each checked against its CRC-32. Only stored and
// deflated entries of a single-disk archive are read; anything unusual is refused, never
// repaired, and so is anything another reader could see differently: local headers and data
// descriptors that disagree with the directory, bytes outside every entry, a second end
// record, names equal under foldedPartName, and names that are not strict UTF-8. Throws Error.
PackageParts readPackage(const QByteArray &bytes);

// The bytes of the part called name; throws Error naming the part when it is missing.
QByteArray requirePart(const PackageParts &parts, const QString &name);

// Throws Error for a part name that could escape a folder or mean something else to another
// tool: empty, a leading "/", a backslash, a colon, a control character (NUL, line feed), a
// ".", ".." or empty segment ("word//a.xml", which some tools collapse), or more than
// maxPartNameBytes bytes of UTF-8. A folder's name ends in one "/": "word/" passes.
void checkPartName(const QString &name);

// The name as duplicates are found: OPC compares part names case-insensitively, file systems
// may normalise Unicode, and a folder "a/" is the same name as a file "a".
// "Word/Document.xml" -> "word/document.xml".
QString foldedPartName(const QString &name);

} // namespace cadre
