#pragma once

#include <QProcess>
#include <QStringList>

// Runs formbridge-cli (its path is compiled in as FORMBRIDGE_CLI) to the end.
struct CliRun
{
    int exitCode = -1; // -1 when the program crashed or did not end in time
    QByteArray out;
    QByteArray err;
};

inline CliRun runCli(const QStringList &args, int timeoutMs = 120000)
{
    QProcess process;
    process.start(QStringLiteral(FORMBRIDGE_CLI), args);
    process.waitForFinished(timeoutMs);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput(), process.readAllStandardError()};
}
