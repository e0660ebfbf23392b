// formbridge-cli: the conversions of FormBridge from a terminal, for scripts and checks.

#include "cli/inspect.h"

#include <QCoreApplication>
#include <QJsonDocument>

#include <cstdio>

namespace {

const char usage[] =
    "Usage:\n"
    "  formbridge-cli inspect FILE [--today YYYY-MM-DD]\n"
    "      Reads one .lrmx or .docx file and prints its record as JSON; ages in a\n"
    "      family table are counted back from --today (default: today).\n"
    "  formbridge-cli --help\n"
    "  formbridge-cli --version\n"
    "\n"
    "Exit codes: 0 success, 1 the file could not be read, 2 wrong usage.\n";

int usageError(const QString &problem)
{
    std::fprintf(stderr, "formbridge-cli: %s\n\n%s", qUtf8Printable(problem), usage);
    return 2;
}

void printJson(const QJsonObject &object)
{
    const QByteArray json = QJsonDocument(object).toJson(QJsonDocument::Indented);
    std::fwrite(json.constData(), 1, size_t(json.size()), stdout);
}

int inspect(QStringList args)
{
    QDate today = QDate::currentDate();
    const int at = args.indexOf(QStringLiteral("--today"));
    if (at >= 0) {
        if (at + 1 >= args.size())
            return usageError(QStringLiteral("--today needs a date"));
        today = QDate::fromString(args.at(at + 1), QStringLiteral("yyyy-MM-dd"));
        if (!today.isValid())
            return usageError(QStringLiteral("not a date: ") + args.at(at + 1));
        args.erase(args.begin() + at, args.begin() + at + 2);
    }
    if (args.size() != 1 || args.first().startsWith(QLatin1String("--")))
        return usageError(QStringLiteral("inspect takes one file"));

    const QJsonObject result = cadre::inspectFile(args.first(), today);
    printJson(result);
    return result.contains(QStringLiteral("error")) ? 1 : 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Corvela"));
    QCoreApplication::setApplicationName(QStringLiteral("FormBridgeV2"));
    QCoreApplication::setApplicationVersion(QStringLiteral("2.1.0"));

    QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return usageError(QStringLiteral("no command given"));
    const QString command = args.takeFirst();
    if (command == QLatin1String("--help") || command == QLatin1String("-h")) {
        std::fputs(usage, stdout);
        return 0;
    }
    if (command == QLatin1String("--version")) {
        std::printf("formbridge-cli %s\n", qUtf8Printable(QCoreApplication::applicationVersion()));
        return 0;
    }
    if (command == QLatin1String("inspect"))
        return inspect(args);
    return usageError(QStringLiteral("unknown command: ") + command);
}
