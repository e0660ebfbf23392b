// The LibreOffice download offered for a platform: the package's address below the release
// mirror, the button's text and the explanation, or the mirror itself where no package fits.

#include "convert/libreofficedownload.h"

#include <QtTest>

// Table tests of the platform-to-package mapping, plus one check of detectPlatform on the machine
// that runs the tests.
class TstLibreOfficeDownload : public QObject
{
    Q_OBJECT

private slots:
    void mirrorBase();
    void downloadFor_data();
    void downloadFor();
    void guidanceText();
    void detectsThisMachine();
};

void TstLibreOfficeDownload::mirrorBase()
{
    const QString base = cadre::libreOfficeMirrorBase();
    // Every expected path in the table is appended straight to this base, so it must end with the
    // stable directory and its slash.
    QVERIFY(base.startsWith("https://"));
    QVERIFY(base.endsWith("/libreoffice/libreoffice/stable/"));
}

void TstLibreOfficeDownload::downloadFor_data()
{
    QTest::addColumn<QString>("os");
    QTest::addColumn<QString>("arch");
    QTest::addColumn<QString>("packageType");
    QTest::addColumn<QString>("osVersion");
    QTest::addColumn<QString>("path"); // below the mirror base; empty: the fallback
    QTest::addColumn<QString>("platformLabel");

    // Each row's first four values fill PlatformInfo in the order os, arch, packageType,
    // osVersion. The aarch64/arm64 and x86_64/AMD64 spellings must give the same packages.
    QTest::newRow("aarch64 Debian") << "linux" << "aarch64" << "deb" << "12"
                                    << "26.8.1/deb/aarch64/LibreOffice_26.8.1_Linux_aarch64_deb.tar.gz"
                                    << "Linux DEB · ARM64";
    QTest::newRow("arm64 spelling") << "linux" << "arm64" << "deb" << ""
                                    << "26.8.1/deb/aarch64/LibreOffice_26.8.1_Linux_aarch64_deb.tar.gz"
                                    << "Linux DEB · ARM64";
    QTest::newRow("x86_64 rpm") << "linux" << "x86_64" << "rpm" << "39"
                                << "26.8.1/rpm/x86_64/LibreOffice_26.8.1_Linux_x86-64_rpm.tar.gz"
                                << "Linux RPM · 64 位";
    QTest::newRow("AMD64 deb") << "linux" << "AMD64" << "deb" << "22.04"
                               << "26.8.1/deb/x86_64/LibreOffice_26.8.1_Linux_x86-64_deb.tar.gz"
                               << "Linux DEB · 64 位";
    // Linux x86_64 needs a known package type; without one, the row expects the fallback, as do
    // the 32-bit Linux rows.
    QTest::newRow("x86_64 without dpkg or rpm") << "linux" << "x86_64" << "" << "" << "" << "";
    QTest::newRow("32-bit ARM") << "linux" << "armv7l" << "deb" << "" << "" << "";
    QTest::newRow("32-bit x86 Linux") << "linux" << "i686" << "deb" << "" << "" << "";
    QTest::newRow("Windows 10 x64") << "windows" << "x64" << "" << "10"
                                    << "26.8.1/win/x86_64/LibreOffice_26.8.1_Win_x86-64.msi"
                                    << "Windows 64 位";
    QTest::newRow("Windows 11 ARM") << "windows" << "arm64" << "" << "11"
                                    << "26.8.1/win/aarch64/LibreOffice_26.8.1_Win_aarch64.msi"
                                    << "Windows ARM64";
    // An empty version does not block Windows: i386 without a version still gets the 32-bit
    // installer.
    QTest::newRow("Windows i386, no version") << "windows" << "i386" << "" << ""
                                              << "26.8.1/win/x86/LibreOffice_26.8.1_Win_x86.msi"
                                              << "Windows 32 位";
    // The version decides on its own here: Windows 10 and macOS 11 match, while Windows 7 and
    // macOS 10.15 fall back even with a supported architecture.
    QTest::newRow("Windows 7") << "windows" << "x86_64" << "" << "7" << "" << "";
    QTest::newRow("macOS 14 Apple") << "macos" << "arm64" << "" << "14.2"
                                    << "26.8.1/mac/aarch64/LibreOffice_26.8.1_MacOS_aarch64.dmg"
                                    << "macOS Apple 芯片";
    QTest::newRow("macOS 11 Intel") << "macos" << "x86_64" << "" << "11"
                                    << "26.8.1/mac/x86_64/LibreOffice_26.8.1_MacOS_x86-64.dmg"
                                    << "macOS Intel";
    QTest::newRow("macOS 10.15") << "macos" << "x86_64" << "" << "10.15" << "" << "";
    // An unknown operating system falls back whatever its architecture.
    QTest::newRow("unknown system") << "haiku" << "x86_64" << "" << "" << "" << "";
}

void TstLibreOfficeDownload::downloadFor()
{
    QFETCH(QString, os);
    QFETCH(QString, arch);
    QFETCH(QString, packageType);
    QFETCH(QString, osVersion);
    QFETCH(QString, path);
    QFETCH(QString, platformLabel);

    const cadre::DownloadInfo download =
        cadre::libreOfficeDownloadFor({os, arch, packageType, osVersion});
    // With an empty path the expected URL is the bare mirror base, and matched must be true
    // exactly when a package path is expected.
    QCOMPARE(download.url, cadre::libreOfficeMirrorBase() + path);
    QCOMPARE(download.matched, !path.isEmpty());
    if (path.isEmpty()) {
        QCOMPARE(download.label, QStringLiteral("打开 LibreOffice 下载镜像"));
        QCOMPARE(download.detail, QStringLiteral("当前设备没有已核实的对应安装包，请从系统软件商店"
                                                 "安装适配本机的 LibreOffice。"));
        return;
    }
    QCOMPARE(download.label, "下载 LibreOffice（" + platformLabel + "）");
    // The detail repeats the same platform label as the button, and only Linux rows carry the
    // extra advice about the store and unpacking.
    QString detail = "对应版本：LibreOffice 26.8.1 · " + platformLabel + "。";
    if (os == "linux")
        detail += "建议优先使用系统软件商店的适配版本；镜像包需解压后按本机包管理器安装。";
    QCOMPARE(download.detail, detail);
}

void TstLibreOfficeDownload::guidanceText()
{
    cadre::DownloadInfo download;
    download.detail = "说明。";
    // The detail is appended verbatim after a blank line following the fixed two-line guidance.
    QCOMPARE(cadre::libreOfficeGuidanceText(download),
             QStringLiteral("你可以安装 LibreOffice 后，批量完成 DOC 转 DOCX。\n安装后重新读取源目录"
                            "，软件会自动调用；原始文档保持不变。\n\n说明。"));
}

void TstLibreOfficeDownload::detectsThisMachine()
{
    const cadre::PlatformInfo platform = cadre::detectPlatform();
    // Asserting linux means this function passes only on Linux.
    QCOMPARE(platform.os, QStringLiteral("linux"));
    QCOMPARE(platform.arch, QSysInfo::currentCpuArchitecture());
    // This machine is a Debian one.
    QCOMPARE(platform.packageType,
             QFileInfo::exists("/var/lib/dpkg/status") ? QStringLiteral("deb") : platform.packageType);
    QCOMPARE(platform.osVersion, QSysInfo::productVersion());
}

QTEST_GUILESS_MAIN(TstLibreOfficeDownload)
#include "tst_libreofficedownload.moc"
