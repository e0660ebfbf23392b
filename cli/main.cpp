// formbridge-cli: the conversions of FormBridge from a terminal, for scripts and checks.

#include "base/version.h"
#include "cli/convert.h"
#include "cli/generate.h"
#include "cli/inspect.h"
#include "cli/usage.h"

#include <QCoreApplication>
#include <QJsonDocument>

#include <cstdio>

using cadre::usageError;

namespace {

// Printed to stdout for --help and appended to stderr after every usage error.
const char usage[] =
    "Usage:\n"
    "  formbridge-cli inspect FILE [--today YYYY-MM-DD]\n"
    "      Reads one .lrmx or .docx file and prints its record as JSON; ages in a\n"
    "      family table are counted back from --today (default: today).\n"
    "  formbridge-cli generate FILE.lrmx OUT.docx [--template FILE.docx] [--photo fill|keep]\n"
    "      Writes the record of one .lrmx file as a Word approval form to OUT.docx, which\n"
    "      must not exist; the built-in template of the record's form version unless\n"
    "      --template is given. The photo covers its frame (fill, the default) or keeps\n"
    "      its proportions (keep).\n"
    "  formbridge-cli convert SOURCE_DIR --to lrmx|docx [--out DIR] [--template FILE.docx]\n"
    "                 [--photo fill|keep] [--office SOFFICE] [--excel FILE.xlsx [--fields KEY,...]]\n"
    "      Reads every form of SOURCE_DIR (Word forms with --to lrmx, .doc ones converted\n"
    "      through WPS Office or LibreOffice; LRMX files with --to docx) and writes one\n"
    "      file per readable form below DIR (default: a new folder 转换结果_<time> inside\n"
    "      SOURCE_DIR), never replacing a file. --excel also writes the list of the forms\n"
    "      as a workbook, with the columns given by --fields (default: all). Prints the\n"
    "      processing report as JSON; progress goes to stderr; Ctrl-C cancels cleanly.\n"
    "  formbridge-cli --help\n"
    "  formbridge-cli --version\n"
    "\n"
    "Exit codes: 0 success, 1 the file could not be read or written (convert: some form\n"
    "failed or was cancelled), 2 wrong usage (convert: the whole run failed).\n";

// Writes the indented UTF-8 bytes with fwrite, so the output length is exactly the JSON's size.
void printJson(const QJsonObject &object)
{
    const QByteArray json = QJsonDocument(object).toJson(QJsonDocument::Indented);
    std::fwrite(json.constData(), 1, size_t(json.size()), stdout);
}

// Removes --today and its value wherever they stand, then requires exactly one remaining argument
// that is not an option. For example ["--today", "2024-05-15", "a.docx"] leaves ["a.docx"].
// Returns 1 when the result carries an error.
int inspect(QStringList args)
{
    QDate today = QDate::currentDate();
    // Only the first --today is taken out; a second one stays in args and fails the one-file
    // check.
    const int at = args.indexOf(QStringLiteral("--today"));
    if (at >= 0) {
        if (at + 1 >= args.size())
            return usageError(QStringLiteral("--today needs a date"));
        // fromString yields an invalid date for text such as "2024-13-01", which the next check
        // rejects.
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

// Takes the value of option name out of args; a missing value is a usage problem.
bool takeOption(QStringList &args, const QString &name, QString &value, QString &problem)
{
    // An absent option returns true and leaves value unchanged, so the caller's default stands.
    const int at = args.indexOf(name);
    if (at < 0)
        return true;
    if (at + 1 >= args.size()) {
        problem = name + QStringLiteral(" needs a value");
        return false;
    }
    value = args.at(at + 1);
    args.erase(args.begin() + at, args.begin() + at + 2);
    return true;
}

// Both options are removed first, so they may appear before, between or after the two file
// arguments.
int generate(QStringList args)
{
    QString templatePath;
    QString photo = QStringLiteral("fill");
    QString problem;
    // Short-circuits: when --template lacks a value, --photo is not looked at and problem names
    // --template.
    if (!takeOption(args, QStringLiteral("--template"), templatePath, problem) ||
        !takeOption(args, QStringLiteral("--photo"), photo, problem))
        return usageError(problem);
    if (photo != QLatin1String("fill") && photo != QLatin1String("keep"))
        return usageError(QStringLiteral("--photo is fill or keep, not ") + photo);
    // Rejects a leftover unknown option, such as "--force", instead of taking it for a file name.
    if (args.size() != 2 || args.at(0).startsWith(QLatin1String("--")) ||
        args.at(1).startsWith(QLatin1String("--")))
        return usageError(QStringLiteral("generate takes one .lrmx file and one output file"));

    const QJsonObject result =
        cadre::generateFile(args.at(0), args.at(1), templatePath, photo == QLatin1String("fill"));
    printJson(result);
    return result.contains(QStringLiteral("error")) ? 1 : 0;
}

} // namespace

// Always returns 2, the usage exit code, so callers can return its result directly.
int cadre::usageError(const QString &problem)
{
    std::fprintf(stderr, "formbridge-cli: %s\n\n%s", qUtf8Printable(problem), usage);
    return 2;
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Corvela"));
    QCoreApplication::setApplicationName(QStringLiteral("FormBridgeV2"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(cadre::programVersion));

    // Drops the program name; the first remaining argument is the command.
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return usageError(QStringLiteral("no command given"));
    const QString command = args.takeFirst();
    // Help goes to stdout with code 0, unlike usage errors, which go to stderr with code 2.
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
    if (command == QLatin1String("generate"))
        return generate(args);
    // The convert command parses its own options from the remaining arguments.
    if (command == QLatin1String("convert"))
        return cadre::runConvertCommand(args);
    // Any other first argument, including an unknown option, is a usage error.
    return usageError(QStringLiteral("unknown command: ") + command);
}
