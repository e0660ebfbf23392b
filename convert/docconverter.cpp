#include "convert/docconverter.h"

#include "base/error.h"
#include "base/files.h"
#include "convert/converterprocess.h"
#include "convert/docbatch.h"
#include "convert/libreofficebatch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>

#include <optional>

namespace cadre {

namespace {

[[noreturn]] void fail(const char *message)
{
    throw Error(QString::fromUtf8(message));
}

// Also true for a dangling symbolic link, which a conversion could have left at the target.
bool pathExists(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

void convertWithLibreOffice(const QString &soffice, int timeoutMs, const QString &source,
                            const QString &target, const std::atomic<bool> &cancel)
{
    // soffice names its output after the source and replaces a file of that name in its output
    // folder, so it writes into a folder of its own and the result is then committed to the
    // target without overwriting anything.
    const QString targetFolder = QFileInfo(target).absolutePath();
    QDir().mkpath(targetFolder);
    QTemporaryDir work(targetFolder + QStringLiteral("/.corvela-lo-XXXXXX"));
    if (!work.isValid())
        fail("无法创建 DOC 转换临时目录");
    const QString outDir = work.path();
    // An absolute path cannot be taken for an option, whatever the file is called.
    const QFileInfo sourceInfo(source);
    runConverterProcess(soffice,
                        libreOfficeArguments(outDir + QStringLiteral("/profile"), outDir,
                                             {sourceInfo.absoluteFilePath()}),
                        timeoutMs, cancel, ProcessGroup::New);
    const QFileInfo produced(outDir + QLatin1Char('/') + sourceInfo.completeBaseName() +
                             QStringLiteral(".docx"));
    if (!produced.isFile() || produced.isSymLink())
        fail("DOC 转换失败，未生成 DOCX 文件");
    writeFileAtomically(target, readFileLimited(produced.filePath(), maxFileBytes));
}

// The helper lets the office write only beside the source, so that it can never be made to
// write anywhere else; a target in another folder (batches keep their sources and results
// apart) is written beside the source under the target's name first, then moved.
void convertWithHelper(const QString &helper, const QString &backend, int timeoutMs,
                       const QString &source, const QString &target,
                       const std::atomic<bool> &cancel)
{
    const QFileInfo targetInfo(target);
    const QString beside =
        QFileInfo(source).absoluteDir().filePath(targetInfo.fileName());
    const bool moved = QFileInfo(beside).absoluteFilePath() != targetInfo.absoluteFilePath();
    if (moved && pathExists(beside))
        fail("无效的临时文档路径，拒绝转换或覆盖文件");
    runConverterProcess(helper, {QStringLiteral("--convert"), backend, source, beside}, timeoutMs,
                        cancel, ProcessGroup::ChildMakesOwn);
    const QFileInfo produced(beside);
    if (!produced.isFile() || produced.isSymLink()) {
        QFile::remove(beside);
        fail("办公软件未生成 DOCX 文件");
    }
    if (moved && (pathExists(target) || !QFile::rename(beside, target))) {
        QFile::remove(beside);
        fail("无法保存转换后的 DOCX 文件");
    }
}

// The failure text of a conversion, or nothing when it succeeded. A failure the user's cancel
// request caused is passed on as it is.
std::optional<QString> failureOf(const DocConverter &converter, const QString &source,
                                 const QString &target, const std::atomic<bool> &cancel)
{
    try {
        converter.convert(source, target, cancel);
    } catch (const Error &error) {
        if (cancel.load())
            throw;
        return error.message();
    }
    return std::nullopt;
}

QString bothFailedText(const DocConverter &primary, const QString &first,
                       const DocConverter &fallback, const QString &second)
{
    return primary.name + QStringLiteral(" 转换失败：") + first + QStringLiteral("；") +
           fallback.name + QStringLiteral(" 转换失败：") + second;
}

void convertWithFallback(const DocConverter &primary, const DocConverter &fallback,
                         const QString &source, const QString &target,
                         const std::atomic<bool> &cancel)
{
    // A target that was there before is not the failed conversion's; it stays, and the
    // fallback refuses to overwrite it.
    const bool targetExisted = pathExists(target);
    const std::optional<QString> first = failureOf(primary, source, target, cancel);
    if (!first)
        return;
    if (!targetExisted && pathExists(target) && !QFile::remove(target))
        fail("无法清理失败的临时 DOCX");
    const std::optional<QString> second = failureOf(fallback, source, target, cancel);
    if (!second)
        return;
    throw Error(bothFailedText(primary, *first, fallback, *second));
}

// Every task through primary first, one at a time; what it fails goes through fallback
// together, so that LibreOffice starts once for all of them.
void convertManyWithFallback(const DocConverter &primary, const DocConverter &fallback,
                             const std::vector<DocTask> &tasks, const QString &workFolder,
                             const std::atomic<bool> &cancel, const DocTaskSettled &settled)
{
    InOrderSettler settler(int(tasks.size()), settled);
    std::vector<DocTask> retries;
    std::vector<int> retried;
    QStringList firstFailures;
    for (int i = 0; i < int(tasks.size()) && !cancel.load(); ++i) {
        const DocTask &task = tasks.at(size_t(i));
        const bool targetExisted = pathExists(task.target);
        std::optional<QString> failure;
        try {
            failure = failureOf(primary, task.source, task.target, cancel);
        } catch (const Error &) {
            break;
        }
        if (!failure) {
            settler.finish(i, {});
        } else if (!targetExisted && pathExists(task.target) && !QFile::remove(task.target)) {
            settler.finish(i, QStringLiteral("无法清理失败的临时 DOCX"));
        } else {
            retries.push_back(task);
            retried.push_back(i);
            firstFailures << *failure;
        }
    }
    if (!cancel.load()) {
        convertTasks(fallback, retries, workFolder, cancel, [&](int k, const QString &error) {
            const int i = retried.at(size_t(k));
            if (error.isEmpty() || cancel.load())
                settler.finish(i, error);
            else
                settler.finish(i, bothFailedText(primary, firstFailures.at(k), fallback, error));
        });
    }
    if (cancel.load())
        settler.finishCancelled();
}

} // namespace

DocConverter libreOfficeConverter(const QString &soffice, int timeoutMs)
{
    return {QStringLiteral("LibreOffice"),
            [soffice, timeoutMs](const QString &source, const QString &target,
                                 const std::atomic<bool> &cancel) {
                convertWithLibreOffice(soffice, timeoutMs, source, target, cancel);
            },
            [soffice, timeoutMs](const std::vector<DocTask> &tasks, const QString &workFolder,
                                 const std::atomic<bool> &cancel, const DocTaskSettled &settled) {
                convertManyWithLibreOffice(soffice, timeoutMs, tasks, workFolder, cancel,
                                           settled);
            },
            libreOfficeParallelRuns};
}

DocConverter helperConverter(const QString &helper, const QString &backend, const QString &name,
                             int timeoutMs)
{
    return {name, [helper, backend, timeoutMs](const QString &source, const QString &target,
                                               const std::atomic<bool> &cancel) {
                convertWithHelper(helper, backend, timeoutMs, source, target, cancel);
            },
            {},
            1};
}

DocConverter withDocFallback(DocConverter primary, DocConverter fallback)
{
    if (!fallback.convert)
        return primary;
    // Calling an empty conversion would throw something no batch handler expects.
    if (!primary.convert)
        return fallback;
    DocConverter combined;
    combined.name = primary.name + QStringLiteral(" / ") + fallback.name;
    combined.convert = [primary, fallback](const QString &source, const QString &target,
                                           const std::atomic<bool> &cancel) {
        convertWithFallback(primary, fallback, source, target, cancel);
    };
    combined.convertMany = [primary, fallback](const std::vector<DocTask> &tasks,
                                               const QString &workFolder,
                                               const std::atomic<bool> &cancel,
                                               const DocTaskSettled &settled) {
        convertManyWithFallback(primary, fallback, tasks, workFolder, cancel, settled);
    };
    return combined;
}

} // namespace cadre
