#include "wps-helper/requests.h"

#include "wps-helper/automation.h"
#include "wps-helper/candidates.h"
#include "wps-helper/helpererror.h"
#include "wps-helper/wpsconnection.h"
#include "wps-helper/writerapi.h"

#include <QDir>
#include <QFileInfo>

namespace cadre {

namespace {

// Passed as the password of every document: a protected file then fails to open instead of
// waiting for a password prompt that nobody can answer.
const QString &openPassword()
{
    static const QString password = QStringLiteral("Quill-Open-Blank-Pw");
    return password;
}

QString realFolderOf(const QString &path)
{
    return QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath();
}

// Qt tidies "." and ".." away textually, the system resolves them after following links: only
// paths without them mean the same to these checks and to the office.
bool isCleanAbsolute(const QString &path)
{
    return QDir::isAbsolutePath(path) && QDir::cleanPath(path) == path;
}

// The office writes the target itself, so everything that could make it write elsewhere or over
// a file is refused here: a symbolic link at the target, even a dangling one, would be written
// through, and folders are compared by where they really are.
void checkConversionPaths(const QString &source, const QString &target)
{
    const QFileInfo sourceInfo(source);
    const QFileInfo targetInfo(target);
    const bool valid = isCleanAbsolute(source) && isCleanAbsolute(target) &&
                       !sourceInfo.isSymLink() && sourceInfo.isFile() && !targetInfo.isSymLink() &&
                       !targetInfo.exists() && !realFolderOf(source).isEmpty() &&
                       realFolderOf(source) == realFolderOf(target);
    if (!valid)
        throw HelperError(QStringLiteral("无效的临时文档路径，拒绝转换或覆盖文件"));
}

DispatchPtr openDocument(wps::Dispatch *documents, const StringFunctions &strings, wps::Bstr source,
                         wps::Bstr password)
{
    VariantValue document(strings.free);
    checkStatus(writer::open(documents, source, password, document),
                QStringLiteral("Documents.Open"));
    DispatchPtr result = document.takeObject();
    if (!result)
        throw HelperError(QStringLiteral("WPS 未返回文档接口"));
    return result;
}

wps::Hresult closeDocument(wps::Dispatch *document, const StringFunctions &strings)
{
    return writer::close(document, wps::doNotSaveChanges, strings.free);
}

// A document that failed to save is still closed, unsaved, and one that failed to close is asked
// once more, so that it does not stay open in the office while the connection shuts down.
void saveAndClose(wps::Dispatch *document, const StringFunctions &strings, wps::Bstr target)
{
    const wps::Hresult saved =
        writer::saveAs2(document, target, wps::formatXmlDocument, strings.free);
    if (wps::failed(saved)) {
        closeDocument(document, strings);
        throw interfaceUnavailable(QStringLiteral("Document.SaveAs2"), saved);
    }
    const wps::Hresult closed = closeDocument(document, strings);
    if (wps::failed(closed)) {
        closeDocument(document, strings);
        throw interfaceUnavailable(QStringLiteral("Document.Close"), closed);
    }
}

void convertThrough(const WpsConnection &connection, const QString &source, const QString &target)
{
    const StringFunctions &strings = connection.strings();
    const DispatchPtr documents = connection.documents();
    const WpsString sourceText(strings, source);
    const WpsString targetText(strings, target);
    const WpsString password(strings, openPassword());
    const DispatchPtr document =
        openDocument(documents.get(), strings, sourceText.get(), password.get());
    saveAndClose(document.get(), strings, targetText.get());
}

QJsonObject notAvailable(bool installed, const QString &error)
{
    return {{QStringLiteral("available"), false},
            {QStringLiteral("installed"), installed},
            {QStringLiteral("error"), error}};
}

} // namespace

QJsonObject runRequest(const QStringList &arguments)
{
    if (arguments.size() == 2 && arguments.at(1) == QLatin1String("--probe"))
        return probe();
    if (arguments.size() == 5 && arguments.at(1) == QLatin1String("--convert"))
        return convert(arguments.at(2), arguments.at(3), arguments.at(4));
    throw HelperError(QStringLiteral("无效的转换参数"));
}

QStringList libraryFolders(const QStringList &arguments)
{
    const bool probing = arguments.size() == 2 && arguments.at(1) == QLatin1String("--probe");
    const bool converting = arguments.size() == 5 && arguments.at(1) == QLatin1String("--convert");
    if (!probing && !converting)
        return {};
    QStringList folders;
    for (const QString &library : candidateLibraries()) {
        if (probing || library == arguments.at(2)) {
            const QString folder = QFileInfo(library).absolutePath();
            if (!folders.contains(folder))
                folders << folder;
        }
    }
    return folders;
}

QJsonObject probe()
{
    const bool installed = wpsInstalled();
    const QStringList libraries = candidateLibraries();
    QString lastError;
    for (const QString &library : libraries) {
        try {
            const WpsConnection connection(library);
        } catch (const HelperError &error) {
            lastError = error.message();
            continue;
        }
        return {{QStringLiteral("available"), true},
                {QStringLiteral("installed"), true},
                {QStringLiteral("backend"), library},
                {QStringLiteral("name"), QStringLiteral("WPS Linux")}};
    }
    if (libraries.isEmpty() && !installed)
        return notAvailable(false, QString());
    return notAvailable(true, lastError.isEmpty()
                                  ? QStringLiteral("当前 WPS Linux 安装未提供兼容的 RPC 自动化组件")
                                  : lastError);
}

QJsonObject convert(const QString &backend, const QString &source, const QString &target)
{
    checkConversionPaths(source, target);
    if (!candidateLibraries().contains(backend))
        throw HelperError(QStringLiteral("未找到本机 WPS Linux 转换接口"));
    {
        const WpsConnection connection(backend);
        convertThrough(connection, source, target);
    }
    if (!QFileInfo(target).isFile())
        throw HelperError(QStringLiteral("未生成 DOCX 文件"));
    return {{QStringLiteral("success"), true}};
}

} // namespace cadre
