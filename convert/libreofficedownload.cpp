/*
 * Builds the LibreOffice download offer shown to the user. detectPlatform describes the running
 * system; libreOfficeDownloadFor passes its architecture through normalisedArch and, with the
 * system, through packageFor to a mirror URL, a button label and a detail text;
 * libreOfficeGuidanceText puts that detail under the general install advice. Without a matching
 * package the offer points at the mirror's stable folder and advises the system's software store.
 */
#include "convert/libreofficedownload.h"

#include <QFileInfo>
#include <QStandardPaths>
#include <QSysInfo>
#include <QVersionNumber>

// The mirror's host comes from the build configuration (FORMBRIDGE_LIBREOFFICE_MIRROR).
#ifndef FORMBRIDGE_LIBREOFFICE_MIRROR
#error "FORMBRIDGE_LIBREOFFICE_MIRROR must name the release mirror's host"
#endif

namespace cadre {

namespace {

const QString offeredVersion = QStringLiteral("26.8.1");

// Case-insensitive, so "AMD64" and "x64" both become "x86_64"; any other name is only lowercased
// and then matches no package.
QString normalisedArch(const QString &arch)
{
    const QString lower = arch.toLower();
    if (lower == QLatin1String("arm64"))
        return QStringLiteral("aarch64");
    if (lower == QLatin1String("amd64") || lower == QLatin1String("x64"))
        return QStringLiteral("x86_64");
    if (lower == QLatin1String("i386") || lower == QLatin1String("i686"))
        return QStringLiteral("x86");
    return lower;
}

// No version number at all counts as recent enough: the store of a new system may not say.
bool majorAtLeast(const QString &version, int major)
{
    const QVersionNumber number = QVersionNumber::fromString(version);
    // "10.0.19045" gives major 10 and passes the Windows test; an empty or unparsable string gives
    // a null number and passes too.
    return number.isNull() || number.majorVersion() >= major;
}

// The package's folder, the end of its file name and the platform's name for the user; empty
// when no verified package exists.
struct Package
{
    QString folder;
    QString filePart;
    QString platformLabel;
};

// Folders keep the architecture's name, while file names spell x86_64 as "x86-64": Windows 10 on
// x86_64 gives folder "win/x86_64" and file part "Win_x86-64.msi".
Package packageFor(const PlatformInfo &p, const QString &arch)
{
    const QString fileArch = arch == QLatin1String("x86_64") ? QStringLiteral("x86-64") : arch;
    if (p.os == QLatin1String("windows") && majorAtLeast(p.osVersion, 10)) {
        const QString label = arch == QLatin1String("aarch64")  ? QStringLiteral("Windows ARM64")
                              : arch == QLatin1String("x86_64") ? QStringLiteral("Windows 64 位")
                              : arch == QLatin1String("x86")    ? QStringLiteral("Windows 32 位")
                                                                : QString();
        // An architecture without a label falls through to the empty Package at the end.
        if (!label.isEmpty())
            return {QStringLiteral("win/") + arch,
                    QStringLiteral("Win_") + fileArch + QStringLiteral(".msi"), label};
    } else if (p.os == QLatin1String("macos") && majorAtLeast(p.osVersion, 11)) {
        const QString label = arch == QLatin1String("aarch64")  ? QStringLiteral("macOS Apple 芯片")
                              : arch == QLatin1String("x86_64") ? QStringLiteral("macOS Intel")
                                                                : QString();
        if (!label.isEmpty())
            return {QStringLiteral("mac/") + arch,
                    QStringLiteral("MacOS_") + fileArch + QStringLiteral(".dmg"), label};
    } else if (p.os == QLatin1String("linux") &&
               (arch == QLatin1String("aarch64") || arch == QLatin1String("x86_64")) &&
               (p.packageType == QLatin1String("deb") || p.packageType == QLatin1String("rpm"))) {
        // Only deb and rpm systems reach here, e.g. "Linux DEB · 64 位" for x86_64.
        const QString label =
            QStringLiteral("Linux %1 · %2")
                .arg(p.packageType.toUpper(), arch == QLatin1String("aarch64")
                                                  ? QStringLiteral("ARM64")
                                                  : QStringLiteral("64 位"));
        return {p.packageType + QLatin1Char('/') + arch,
                QStringLiteral("Linux_") + fileArch + QLatin1Char('_') + p.packageType +
                    QStringLiteral(".tar.gz"),
                label};
    }
    // An empty folder is what tells libreOfficeDownloadFor that nothing matched.
    return {};
}

} // namespace

PlatformInfo detectPlatform()
{
    PlatformInfo platform;
    // The system is always reported as Linux, whatever the build.
    platform.os = QStringLiteral("linux");
    platform.arch = QSysInfo::currentCpuArchitecture();
    // The dpkg status file is checked first, so a system with both tools counts as deb; with
    // neither, packageType stays empty and packageFor offers nothing for Linux.
    if (QFileInfo::exists(QStringLiteral("/var/lib/dpkg/status")))
        platform.packageType = QStringLiteral("deb");
    else if (!QStandardPaths::findExecutable(QStringLiteral("rpm")).isEmpty())
        platform.packageType = QStringLiteral("rpm");
    platform.osVersion = QSysInfo::productVersion();
    return platform;
}

QString libreOfficeMirrorBase()
{
    // The macro must expand to a string literal, since it is joined to the path at compile time.
    return QStringLiteral(FORMBRIDGE_LIBREOFFICE_MIRROR "/libreoffice/libreoffice/stable/");
}

DownloadInfo libreOfficeDownloadFor(const PlatformInfo &platform)
{
    DownloadInfo download;
    // The no-match offer is filled in first, so the early return below hands it back unchanged.
    download.url = libreOfficeMirrorBase();
    download.label = QStringLiteral("打开 LibreOffice 下载镜像");
    download.detail = QStringLiteral(
        "当前设备没有已核实的对应安装包，请从系统软件商店安装适配本机的 LibreOffice。");
    const Package package = packageFor(platform, normalisedArch(platform.arch));
    if (package.folder.isEmpty())
        return download;
    // For the Windows example this appends "26.8.1/win/x86_64/LibreOffice_26.8.1_Win_x86-64.msi"
    // to the mirror base.
    download.url = libreOfficeMirrorBase() + offeredVersion + QLatin1Char('/') + package.folder +
                   QStringLiteral("/LibreOffice_") + offeredVersion + QLatin1Char('_') +
                   package.filePart;
    download.label = QStringLiteral("下载 LibreOffice（") + package.platformLabel +
                     QStringLiteral("）");
    download.detail = QStringLiteral("对应版本：LibreOffice ") + offeredVersion +
                      QStringLiteral(" · ") + package.platformLabel + QStringLiteral("。");
    if (platform.os == QLatin1String("linux"))
        download.detail += QStringLiteral(
            "建议优先使用系统软件商店的适配版本；镜像包需解压后按本机包管理器安装。");
    // Only a found package sets matched.
    download.matched = true;
    return download;
}

QString libreOfficeGuidanceText(const DownloadInfo &download)
{
    return QStringLiteral("你可以安装 LibreOffice 后，批量完成 DOC 转 DOCX。\n"
                          "安装后重新读取源目录，软件会自动调用；原始文档保持不变。\n\n") +
           download.detail;
}

} // namespace cadre
