/*
 * Converts one LRMX file into a Word form: reads the record, reads the optional template,
 * generates the form, writes it atomically and describes the outcome as JSON. An Error thrown at
 * any step becomes the "error" member, and "file" is added in every case.
 */
#include "cli/generate.h"

#include "base/error.h"
#include "base/files.h"
#include "model/lrmxreader.h"
#include "word/wordgenerator.h"

#include <QFileInfo>
#include <QJsonArray>

namespace cadre {

namespace {

// The suffix is compared in lower case, so "A.LRMX" passes; any other suffix throws before the
// file is read.
CadreRecord readLrmxFile(const QString &path)
{
    if (QFileInfo(path).suffix().toLower() != QLatin1String("lrmx"))
        throw Error(QStringLiteral("不支持的文件类型：") + QFileInfo(path).fileName());
    return readLrmx(readFileLimited(path, maxFileBytes));
}

} // namespace

QJsonObject generateFile(const QString &lrmxPath, const QString &outputPath,
                         const QString &templatePath, bool photoFill)
{
    QJsonObject result;
    try {
        const CadreRecord record = readLrmxFile(lrmxPath);
        const QByteArray templateBytes =
            templatePath.isEmpty() ? QByteArray() : readFileLimited(templatePath, maxFileBytes);
        const GeneratedForm form = generateWordForm(record, templateBytes, photoFill);
        writeFileAtomically(outputPath, form.bytes);
        result.insert(QStringLiteral("output"), outputPath);
        result.insert(QStringLiteral("warnings"), QJsonArray::fromStringList(form.warnings));
    } catch (const Error &error) {
        result.insert(QStringLiteral("error"), error.message());
    }
    result.insert(QStringLiteral("file"), lrmxPath);
    return result;
}

} // namespace cadre
