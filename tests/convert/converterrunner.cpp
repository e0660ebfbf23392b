// Stands in for FormBridge in the converter tests: runs one converter the way the jobs do and
// waits for it, so that a test can kill this process in the middle and see what is left.
// converterrunner PROGRAM [ARGUMENT...]

#include "convert/converterprocess.h"

#include <QCoreApplication>
#include <QStringList>

#include <atomic>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    if (arguments.isEmpty())
        return 2;
    const QString program = arguments.takeFirst();
    const std::atomic<bool> cancel{false};
    try {
        cadre::runConverterProcess(program, arguments, 60000, cancel);
    } catch (...) {
        return 1;
    }
    return 0;
}
