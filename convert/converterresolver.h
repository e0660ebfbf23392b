#pragma once

#include "base/batchoptions.h"
#include "convert/docconverter.h"

#include <QString>

#include <atomic>

namespace cadre {

// How long the helper may take to report whether WPS Office can be used.
constexpr int helperProbeTimeoutMs = 60000;

// Path of an executable LibreOffice soffice: on the search path, at the usual places of
// Debian, macOS and Windows (below the folders the environment variables ProgramW6432,
// ProgramFiles and ProgramFiles(x86) name), or in the newest /opt/libreoffice*
// ("libreoffice24.2" before "libreoffice7.6"); empty when there is none. root stands in for
// "/" in the fixed places, for tests.
QString findSoffice(const QString &root = {});

// Where resolveDocConverter looks for converters.
struct ConverterLocations
{
    QString helper;     // the helper program corvela-doc-converter
    QString searchRoot; // the root for findSoffice
    int probeTimeoutMs = helperProbeTimeoutMs;
};

// The helper program next to this program, and this machine's own LibreOffice search.
ConverterLocations installedConverterLocations();

// The converter for a batch of docCount .doc files: the helper when its probe reports WPS
// Office usable, LibreOffice (options.officePath when that is an executable file, otherwise
// what findSoffice() finds), or both, the helper first. A probe that fails (crashes, hangs,
// answers nonsense or with an error exit) leaves LibreOffice alone, named with the probe's
// message so that the note of every converted file still tells why WPS was not used:
// "LibreOffice（WPS 转换组件检测失败：文档转换程序异常退出）". Throws Error with a message for
// the user when there is no converter, with the probe's message when it failed and there is
// no LibreOffice, and "已取消 DOC 转换" when the probe was cancelled.
DocConverter resolveDocConverter(const BatchOptions &options, int docCount,
                                 const std::atomic<bool> &cancel);
DocConverter resolveDocConverter(const BatchOptions &options, int docCount,
                                 const std::atomic<bool> &cancel, const ConverterLocations &where);

} // namespace cadre
