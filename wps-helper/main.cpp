// corvela-doc-converter: converts one .doc file to .docx through WPS Office for Linux, or reports
// whether that is possible. Prints one compact JSON object on standard output; exits 0 with a
// result, 1 with {"error": ...}.

#include "wps-helper/helpererror.h"
#include "wps-helper/loaderpath.h"
#include "wps-helper/requests.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The caller kills this program's process group to stop it together with the WPS processes it
// started, so the program must lead a group of its own.
void startOwnSession()
{
    if (setsid() < 0)
        throw cadre::HelperError(QStringLiteral("无法创建独立的文档转换会话"));
}

// The result line must be the only thing on standard output, but the office library and the
// processes it starts may print there too. They get standard error instead; the result goes to
// a private copy of the original stream that no child inherits.
int reserveStandardOutput()
{
    const int resultFd = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (resultFd < 0)
        return STDOUT_FILENO;
    dup2(STDERR_FILENO, STDOUT_FILENO);
    return resultFd;
}

void writeResult(int fd, const QJsonObject &result)
{
    const QByteArray line = QJsonDocument(result).toJson(QJsonDocument::Compact);
    qint64 written = 0;
    while (written < line.size()) {
        const ssize_t count = write(fd, line.constData() + written, size_t(line.size() - written));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return;
        written += count;
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QJsonObject result;
    int exitCode = 0;
    int resultFd = STDOUT_FILENO;
    // Before setsid(): the restarted program must still be able to make its own session.
    cadre::restartWithLibraryFolders(cadre::libraryFolders(QCoreApplication::arguments()), argv);
    try {
        startOwnSession();
        resultFd = reserveStandardOutput();
        result = cadre::runRequest(QCoreApplication::arguments());
    } catch (const cadre::HelperError &error) {
        result = QJsonObject{{QStringLiteral("error"), error.message()}};
        exitCode = 1;
    }
    writeResult(resultFd, result);
    return exitCode;
}
