/*
 * Runs the convert command in a fixed order. It parses the arguments into batch options and
 * installs a Ctrl-C handler. It then runs the read job, writes the optional Excel list, runs the
 * batch export and prints the processing report on stdout. The read job, the Excel builder and the
 * export all get the same cancel flag. Progress from both jobs goes through one ProgressPrinter on
 * stderr, and its bar is closed with a newline before any other stderr output so the two don't run
 * together.
 */
#include "cli/convert.h"

#include "base/error.h"
#include "base/files.h"
#include "cli/usage.h"
#include "excel/excellist.h"
#include "jobs/batchflow.h"
#include "jobs/readjob.h"
#include "jobs/report.h"

#include <QDir>
#include <QFileInfo>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace cadre {

namespace {

// Set by Ctrl-C; the jobs poll it and end with their entries marked cancelled.
std::shared_ptr<std::atomic<bool>> cancelFlag = std::make_shared<std::atomic<bool>>(false);

// Runs in signal context, so it only stores to the atomic and reinstalls the default action;
// stopping the work is left to the code that polls the flag.
extern "C" void onInterrupt(int)
{
    cancelFlag->store(true);
    std::signal(SIGINT, SIG_DFL); // a second Ctrl-C ends the program at once
}

// The result of parseArgs; when problem is non-empty the other fields may be only partly filled
// and are not used.
struct ConvertArgs
{
    BatchOptions options;
    QString templatePath;
    QString excelPath;
    QStringList excelFields;
    QString problem; // a usage error
};

// Walks the arguments in order; each known option consumes the next argument as its value, and a
// repeated option overwrites the earlier value. For example ["in", "--to", "docx", "--photo",
// "keep"] gives one positional "in", toWord 1 and photoFill 0.
ConvertArgs parseArgs(QStringList args)
{
    ConvertArgs parsed;
    BatchOptions &options = parsed.options;
    QString direction;
    QString photo = QStringLiteral("fill");
    // Maps each value-taking option to the string it fills; --out and --office write straight into
    // the batch options, while --fields goes to a local that is split later.
    const QHash<QString, QString *> valued{
        {QStringLiteral("--to"), &direction},         {QStringLiteral("--out"), &options.outputDir},
        {QStringLiteral("--template"), &parsed.templatePath},
        {QStringLiteral("--photo"), &photo},          {QStringLiteral("--office"), &options.officePath},
        {QStringLiteral("--excel"), &parsed.excelPath},
    };
    QString fields;
    QStringList positional;
    while (!args.isEmpty()) {
        const QString arg = args.takeFirst();
        if (arg == QLatin1String("--fields") || valued.contains(arg)) {
            // An option given as the last argument has no value and ends parsing at once.
            if (args.isEmpty()) {
                parsed.problem = arg + QStringLiteral(" needs a value");
                return parsed;
            }
            *(arg == QLatin1String("--fields") ? &fields : valued.value(arg)) = args.takeFirst();
        } else if (arg.startsWith(QLatin1String("--"))) {
            parsed.problem = QStringLiteral("unknown option: ") + arg;
            return parsed;
        } else {
            positional << arg;
        }
    }
    // Only the first failing check is reported: with two folders and a bad --to, the message is
    // about the folder count.
    if (positional.size() != 1)
        parsed.problem = QStringLiteral("convert takes one source folder");
    else if (direction != QLatin1String("lrmx") && direction != QLatin1String("docx"))
        parsed.problem = QStringLiteral("--to must be lrmx or docx");
    else if (photo != QLatin1String("fill") && photo != QLatin1String("keep"))
        parsed.problem = QStringLiteral("--photo must be fill or keep");
    else if (!fields.isEmpty() && parsed.excelPath.isEmpty())
        parsed.problem = QStringLiteral("--fields needs --excel");
    if (!parsed.problem.isEmpty())
        return parsed;

    // Made absolute against the current directory, so the default output folder joined to it later
    // is absolute too.
    options.inputDir = QDir(positional.first().trimmed()).absolutePath();
    // An empty output directory is left empty here; runConvertCommand fills in the default after
    // the read.
    options.outputDir = options.outputDir.trimmed();
    options.toWord = direction == QLatin1String("docx") ? 1 : 0;
    options.photoFill = photo == QLatin1String("keep") ? 0 : 1;
    if (!fields.isEmpty())
        parsed.excelFields = fields.split(QLatin1Char(','), Qt::SkipEmptyParts);
    return parsed;
}

// Progress on stderr: one bar redrawn in place on a terminal, plain lines for a log.
class ProgressPrinter
{
public:
    // Decided once: when stderr is redirected to a file or pipe, show writes one plain line per
    // call instead of a bar.
    ProgressPrinter() : m_terminal(::isatty(STDERR_FILENO) == 1) {}
    // Closes an open bar on any exit path, including the early return in the catch block.
    ~ProgressPrinter() { finish(); }

    void show(const QString &phase, int done, int total)
    {
        if (m_terminal) {
            const int width = 30;
            // Integer arithmetic: done 7 of total 20 gives 30 * 7 / 20 = 10 '#' and 20 '.'; a
            // total of 0 gives an empty bar instead of a division by zero.
            const int filled = total > 0 ? width * done / total : 0;
            // The carriage return redraws over the same line, and the trailing spaces cover
            // characters left by a longer earlier count.
            std::fprintf(stderr, "\r%s [%s%s] %d/%d   ", qUtf8Printable(phase),
                         QByteArray(filled, '#').constData(), QByteArray(width - filled, '.').constData(),
                         done, total);
            m_open = true;
        } else {
            std::fprintf(stderr, "%s %d/%d\n", qUtf8Printable(phase), done, total);
        }
        std::fflush(stderr);
    }

    void finish()
    {
        // Prints the newline only while a bar is open, so the explicit call followed by the
        // destructor's call adds just one.
        if (m_open)
            std::fputc('\n', stderr);
        m_open = false;
    }

private:
    const bool m_terminal;
    bool m_open = false;
};

QString phaseText(ReadPhase phase)
{
    switch (phase) {
    case ReadPhase::Scanning:
        return QStringLiteral("正在扫描文件夹");
    case ReadPhase::ConvertingDoc:
        return QStringLiteral("正在转换 DOC 文件");
    case ReadPhase::Parsing:
        return QStringLiteral("正在读取");
    }
    return {};
}

// Rows are the records of the entries that exportableIndexes selects; with no --fields, every
// catalogue column is used in catalogue order.
void writeExcelList(const ConvertArgs &args, const std::vector<BatchEntry> &entries)
{
    QVector<CadreRecord> records;
    for (int index : exportableIndexes(entries))
        records << *entries.at(size_t(index)).record;
    QStringList keys = args.excelFields;
    if (keys.isEmpty()) {
        for (const ExcelColumn &column : excelColumnCatalogue())
            keys << column.key;
    }
    writeFileAtomically(args.excelPath,
                        buildExcelList(records, keys, QDate::currentDate(), cancelFlag));
}

} // namespace

// The Excel path is checked before the read, templates are read only for Word output, and the exit
// code follows the counts of the exported entries.
int runConvertCommand(const QStringList &rawArgs)
{
    const ConvertArgs args = parseArgs(rawArgs);
    if (!args.problem.isEmpty())
        return usageError(args.problem);
    // Checked before the read, which may take long; the writer refuses it again in any case.
    if (!args.excelPath.isEmpty() && QFileInfo(args.excelPath).exists()) {
        std::fprintf(stderr, "formbridge-cli: %s: 输出文件已存在，已阻止覆盖\n", qUtf8Printable(args.excelPath));
        return 2;
    }
    // Installed after the argument checks, so the read, the Excel list and the export can all be
    // interrupted.
    std::signal(SIGINT, onInterrupt);

    ProgressPrinter progress;
    std::vector<BatchEntry> entries;
    try {
        // A copy, because outputDir may be filled with the default below.
        BatchOptions options = args.options;
        entries = runReadJob(options, *cancelFlag, [&](ReadPhase phase, int done, int total) {
            progress.show(phaseText(phase), done, total);
        }).records;
        // Ends the read bar so the export bar starts on a fresh line.
        progress.finish();

        // Written from the read result before runBatchExport takes entries by move.
        if (!args.excelPath.isEmpty())
            writeExcelList(args, entries);

        // Empty bytes unless Word output is asked for and a template path is given.
        const QByteArray templateBytes = options.toWord == 1 && !args.templatePath.isEmpty()
                                             ? readFileLimited(args.templatePath, maxFileBytes)
                                             : QByteArray();
        if (options.outputDir.isEmpty())
            options.outputDir = QDir(options.inputDir).filePath(defaultOutputFolderName());
        // Computed before the move, since entries holds no usable value until it is reassigned
        // from the export result.
        const QList<int> selected = exportableIndexes(entries);
        entries = runBatchExport(
                      std::move(entries), selected, options, templateBytes,
                      *cancelFlag,
                      [&](int done, int total, const QString &) {
                          progress.show(QStringLiteral("正在导出"), done, total);
                      })
                      .records;
        progress.finish();
    } catch (const std::exception &error) {
        progress.finish();
        std::fprintf(stderr, "formbridge-cli: %s\n", error.what());
        return 2;
    }

    // Only the report goes to stdout, so it can be piped while progress stays on stderr.
    const QByteArray report = buildProcessingReport(entries);
    std::fwrite(report.constData(), 1, size_t(report.size()), stdout);
    const BatchCounts counts = countEntries(entries);
    // Cancelled entries are counted among the skipped ones, so any of them also gives exit code 1.
    return counts.failed == 0 && counts.skipped == 0 ? 0 : 1;
}

} // namespace cadre
