#pragma once

#include <QJsonObject>
#include <QString>

namespace cadre {

// Turns the LRMX file at lrmxPath into a Word approval form written to outputPath, which must
// not exist yet; templatePath empty means the built-in template of the record's format.
// Describes the outcome as JSON: {"file", "output", "warnings"}, or {"file", "error"} when
// nothing was written.
QJsonObject generateFile(const QString &lrmxPath, const QString &outputPath,
                         const QString &templatePath, bool photoFill);

} // namespace cadre
