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

// Every part of a ZIP package held in memory, each checked against its CRC-32. Only stored and
// deflated entries of a single-disk archive are read; anything unusual is refused, never
// repaired. Throws Error.
PackageParts readPackage(const QByteArray &bytes);

// The bytes of the part called name; throws Error naming the part when it is missing.
QByteArray requirePart(const PackageParts &parts, const QString &name);

// Throws Error for a part name that could escape a folder or mean something else on another
// system: empty, a leading "/", a backslash, a colon, a NUL, or a "." or ".." segment.
// "word//a.xml" passes: an empty segment goes nowhere.
void checkPartName(const QString &name);

} // namespace cadre
