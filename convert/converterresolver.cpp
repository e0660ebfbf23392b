/*
 * Finds the programs that can turn .doc files into .docx and picks the converter for a batch.
 * LibreOffice's soffice is looked for on the search path, then at fixed install places below a
 * root, then in the highest-versioned /opt/libreoffice* folder. The WPS helper is run once with
 * --probe and answers in JSON whether it can convert. resolveDocConverter combines both: the
 * helper backed by LibreOffice when the probe offers a backend, LibreOffice alone otherwise, or an
 * error built from the probe's findings when neither exists.
 */
#include "convert/converterresolver.h"

#include "base/error.h"
#include "convert/converterprocess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QVersionNumber>

#include <algorithm>

namespace cadre {

namespace {

bool isExecutableFile(const QString &path)
{
    const QFileInfo info(path);
    // An empty path never counts as a file, so an empty officePath falls through to the search.
    return !path.isEmpty() && info.isFile() && info.isExecutable();
}

QStringList fixedSofficeCandidates(const QString &root)
{
    QStringList candidates{
        root + QStringLiteral("/Applications/LibreOffice.app/Contents/MacOS/soffice"),
        root + QStringLiteral("/usr/bin/libreoffice")};
    // An unset variable must not turn into a path at the top of the file system.
    for (const char *variable : {"ProgramW6432", "ProgramFiles", "ProgramFiles(x86)"}) {
        const QString folder = qEnvironmentVariable(variable);
        if (!folder.isEmpty())
            candidates << folder + QStringLiteral("/LibreOffice/program/soffice.exe");
    }
    return candidates;
}

// "libreoffice24.2" -> 24.2; a folder without a version sorts last.
QVersionNumber optFolderVersion(const QString &folder)
{
    // The text after the prefix is parsed as a version; "libreoffice" alone or with a non-numeric
    // tail gives an empty version, which compares below every real one.
    return QVersionNumber::fromString(folder.mid(int(qstrlen("libreoffice"))));
}

QString newestOptSoffice(const QString &opt)
{
    QStringList folders =
        QDir(opt).entryList({QStringLiteral("libreoffice*")},
                            QDir::Dirs | QDir::NoDotAndDotDot | QDir::CaseSensitive, QDir::Name);
    // Versions compare as numbers, so "libreoffice24.2" precedes "libreoffice7.6"; the stable sort
    // keeps the name order among equal versions.
    std::stable_sort(folders.begin(), folders.end(), [](const QString &a, const QString &b) {
        return optFolderVersion(a) > optFolderVersion(b);
    });
    for (const QString &folder : folders) {
        const QString soffice =
            opt + QLatin1Char('/') + folder + QStringLiteral("/program/soffice");
        // A newer folder without an executable soffice is skipped in favour of the next one.
        if (isExecutableFile(soffice))
            return soffice;
    }
    return {};
}

// What the helper's probe tells beyond the converter itself.
struct ProbeFindings
{
    bool officeSeen = false;
    QString error;
};

// A failed run, a non-zero exit or a cancel throws from runConverterProcess. A helper that answers
// but cannot convert yields an empty DocConverter, whose convert is unset.
DocConverter probeHelper(const QString &helper, int probeTimeoutMs, int timeoutMs,
                         const std::atomic<bool> &cancel, ProbeFindings &findings)
{
    const QJsonObject probe =
        QJsonDocument::fromJson(runConverterProcess(helper, {QStringLiteral("--probe")},
                                                    probeTimeoutMs, cancel,
                                                    ProcessGroup::ChildMakesOwn))
            .object();
    // Without this key the answer is taken as broken, which includes output that is not a JSON
    // object at all.
    if (!probe.contains(QStringLiteral("available")))
        throw Error(QStringLiteral("文档转换组件返回了无效的检测结果"));
    // officeSeen can only turn true here, so a wps found on the search path stays seen even when
    // the probe reports "installed" as false.
    findings.officeSeen = findings.officeSeen || probe.value(QStringLiteral("installed")).toBool();
    findings.error = probe.value(QStringLiteral("error")).toString();
    const QString backend = probe.value(QStringLiteral("backend")).toString();
    if (!probe.value(QStringLiteral("available")).toBool() || backend.isEmpty())
        return {};
    return helperConverter(helper, backend, probe.value(QStringLiteral("name")).toString(),
                           timeoutMs);
}

QString noConverterMessage(int docCount, const ProbeFindings &findings)
{
    // The "not found" wording is used only when no office was seen and the probe gave no error;
    // otherwise the user learns one exists but is unusable, with the reason.
    if (!findings.officeSeen && findings.error.isEmpty())
        return QStringLiteral(
                   "选择目录中存在%1份doc格式的文档，需要先转换为docx格式，本操作依赖本机安装"
                   "的wps或者office软件，但是在本机未找到！请先安装wps软件，或手动转换为"
                   "docx格式！")
            .arg(docCount);
    const QString reason =
        findings.error.isEmpty() ? QStringLiteral("当前版本不支持所需接口") : findings.error;
    return QStringLiteral(
               "选择目录中存在%1份doc格式的文档，需要先转换为docx格式。已检测到办公软件或"
               "转换组件，但自动转换接口不可用：%2。请安装支持本机自动转换的WPS／Office，"
               "或手动转换为docx格式！")
        .arg(QString::number(docCount), reason);
}

} // namespace

QString findSoffice(const QString &root)
{
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (!onPath.isEmpty())
        return onPath;
    for (const QString &candidate : fixedSofficeCandidates(root)) {
        if (isExecutableFile(candidate))
            return candidate;
    }
    // The /opt scan runs last, after the search path and every fixed place have failed.
    return newestOptSoffice(root + QStringLiteral("/opt"));
}

ConverterLocations installedConverterLocations()
{
    // An empty searchRoot makes the fixed places absolute paths from the file system root.
    return {QCoreApplication::applicationDirPath() + QStringLiteral("/corvela-doc-converter"), {}};
}

DocConverter resolveDocConverter(const BatchOptions &options, int docCount,
                                 const std::atomic<bool> &cancel)
{
    return resolveDocConverter(options, docCount, cancel, installedConverterLocations());
}

DocConverter resolveDocConverter(const BatchOptions &options, int docCount,
                                 const std::atomic<bool> &cancel, const ConverterLocations &where)
{
    const QString soffice =
        isExecutableFile(options.officePath) ? options.officePath : findSoffice(where.searchRoot);
    DocConverter libreOffice;
    if (!soffice.isEmpty())
        libreOffice = libreOfficeConverter(soffice, options.docTimeoutMs);
    ProbeFindings findings;
    findings.officeSeen = !QStandardPaths::findExecutable(QStringLiteral("wps")).isEmpty();
    DocConverter helper;
    QString probeFailure;
    if (isExecutableFile(where.helper)) {
        // The helper is an optional way to WPS Office: when it is broken, LibreOffice still
        // converts, rather than the whole read stopping over it.
        try {
            helper = probeHelper(where.helper, where.probeTimeoutMs, options.docTimeoutMs, cancel,
                                 findings);
        } catch (const Error &error) {
            // Reading the atomic loads it. A cancelled probe always propagates, and so does any
            // probe failure when there is no LibreOffice to fall back on.
            if (cancel || !libreOffice.convert)
                throw;
            probeFailure = error.message();
        }
    }
    // A usable helper comes first and LibreOffice, possibly empty, goes in as its fallback.
    if (helper.convert)
        return withDocFallback(helper, libreOffice);
    if (libreOffice.convert) {
        if (!probeFailure.isEmpty())
            libreOffice.name += QStringLiteral("（WPS 转换组件检测失败：%1）").arg(probeFailure);
        return libreOffice;
    }
    throw Error(noConverterMessage(docCount, findings));
}

} // namespace cadre
