#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

namespace cadre {

// Limits of a converter process. An office program that hangs, floods its output or leaves
// helpers behind must never hold up the batch longer than these allow.
constexpr int converterStartTimeoutMs = 5000;
constexpr int converterPollMs = 50;
constexpr int maxConverterOutputBytes = 65536;
constexpr int converterKillWaitMs = 3000;

// Texts of the runner's errors that say it stopped the program, or that the program died, before
// it ended on its own: whoever runs several files in one program learns from them that the rest
// of its files were never tried.
constexpr char converterCancelledText[] = "已取消 DOC 转换";
constexpr char converterTimeoutText[] = "DOC 转换超时，已停止当前文件";
constexpr char converterFloodText[] = "文档转换程序返回数据过大";
constexpr char converterCrashText[] = "文档转换程序异常退出";
constexpr char converterStartText[] = "无法启动文档转换程序，请检查安装和设置";

// Called at every poll with the standard output so far; returns true when the program has made
// progress, which starts its time limit anew. A program that converts many files is thus given
// the time limit for each of them, not for all together.
using ConverterProgress = std::function<bool(const QByteArray &output)>;

// Who makes a converter the leader of a process group of its own. Only a leader's group can be
// killed as a whole, which is what stops the office processes a converter starts.
enum class ProcessGroup {
    New,           // the runner does, before the program starts (LibreOffice)
    ChildMakesOwn, // the program calls setsid() itself, which fails in a group made for it
};

// Runs program with arguments and returns its standard output once it exits with code 0.
// Standard input is empty and standard error is discarded. The process and, while it leads one,
// its process group are killed when timeoutMs pass, when cancel is set or when it writes more
// than maxConverterOutputBytes; its group is also killed after a normal exit, so nothing it
// started outlives it. Should the calling process die, the kernel kills the program. A non-zero
// exit throws Error with the "error" text of the JSON object it printed, or a general message.
// progress, when given, may restart the time limit while the program runs.
QByteArray runConverterProcess(const QString &program, const QStringList &arguments, int timeoutMs,
                               const std::atomic<bool> &cancel,
                               ProcessGroup group = ProcessGroup::New,
                               const ConverterProgress &progress = {});

} // namespace cadre
