#pragma once

#include <QString>

namespace cadre {

// The machine a LibreOffice download is chosen for.
struct PlatformInfo
{
    QString os;          // "linux"; the choice below also knows "windows" and "macos"
    QString arch;        // as QSysInfo::currentCpuArchitecture() names it: "x86_64", "arm64" …
    QString packageType; // "deb", "rpm" or empty
    QString osVersion;   // QSysInfo::productVersion()
};

// What the LibreOffice guidance offers: the address, the button's text, the sentence that
// explains the choice, and whether a package for exactly this platform was found.
struct DownloadInfo
{
    QString url;
    QString label;
    QString detail;
    bool matched = false;
};

// The running machine: "deb" when the dpkg status file exists, else "rpm" when rpm is on the
// search path.
PlatformInfo detectPlatform();

// The release mirror's folder of stable LibreOffice versions, ending in "/".
QString libreOfficeMirrorBase();

// The LibreOffice package for the platform: on an aarch64 Debian system
// base + "26.8.1/deb/aarch64/LibreOffice_26.8.1_Linux_aarch64_deb.tar.gz", labelled
// "下载 LibreOffice（Linux DEB · ARM64）". Platforms without a verified package get the mirror's
// folder itself and matched false.
DownloadInfo libreOfficeDownloadFor(const PlatformInfo &platform);

// The informative text of the guidance: how installing LibreOffice helps, then detail.
QString libreOfficeGuidanceText(const DownloadInfo &download);

} // namespace cadre
