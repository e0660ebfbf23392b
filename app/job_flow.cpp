// The background jobs of the window: starting them, showing their progress, cancelling them and
// turning their results into list updates, messages and log events. One job runs at a time on
// the global pool; results come back through the job watcher on the GUI thread.

#include "app/main_window.h"

#include "app/event_log.h"
#include "base/error.h"
#include "base/files.h"
#include "excel/excellist.h"
#include "excel/fielddialog.h"
#include "jobs/batchflow.h"
#include "jobs/exportjob.h"
#include "jobs/readjob.h"
#include "jobs/report.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QtConcurrent>

namespace cadre {

namespace {

using CancelFlag = std::shared_ptr<std::atomic<bool>>;

// Used as the Word template whenever the "templatePath" setting is absent.
const QString builtInTemplatePath = QStringLiteral(":/assets/cadre-template.docx");

// "reason" is one of the keys the event log keeps, so busy and accepted clicks stay
// distinguishable in the log.
QJsonObject clickFields(bool busy)
{
    return {{QStringLiteral("reason"), busy ? QStringLiteral("busy") : QStringLiteral("accepted")}};
}

// Runs a job body so that nothing it throws leaves the pool thread: the failure becomes the
// result's error.
JobResult guarded(const std::function<JobResult()> &body)
{
    // A result returned normally passes straight through. DocConversionError is caught first so
    // that docConversionFailed is set, while the other handlers only fill in the error text.
    JobResult failed;
    try {
        return body();
    } catch (const DocConversionError &error) {
        failed.error = error.message();
        failed.docConversionFailed = true;
    } catch (const std::exception &error) {
        failed.error = QString::fromUtf8(error.what());
    } catch (...) {
        failed.error = QStringLiteral("发生未知错误");
    }
    return failed;
}

// A null flag counts as not cancelled. readFiles resets the flag so that a new read starts
// uncancelled.
bool isCancelled(const CancelFlag &flag)
{
    return flag && flag->load();
}

struct PhaseTexts
{
    QString title;
    QString detail;
};

// While current < total, the text names the item being worked on as current + 1. For example, 2 of
// 5 parsed shows "第 3/5", and 5 of 5 switches to the "已解析 5/5" wording. Scanning falls through to
// the generic reading text at the end.
PhaseTexts phaseTexts(ReadPhase phase, int current, int total)
{
    const bool running = current < total;
    switch (phase) {
    case ReadPhase::Scanning:
        break;
    case ReadPhase::ConvertingDoc:
        return {QStringLiteral("需要先将 DOC 格式任免表转换为 DOCX 格式"),
                running ? QStringLiteral("正在转换第 %1/%2 份，请稍候…").arg(current + 1).arg(total)
                        : QStringLiteral("DOC 格式转换已处理 %1/%2 份，正在准备解析…")
                              .arg(current)
                              .arg(total)};
    case ReadPhase::Parsing:
        return {QStringLiteral("正在解析任免表"),
                running ? QStringLiteral("正在解析第 %1/%2 份，请稍候…").arg(current + 1).arg(total)
                        : QStringLiteral("已解析 %1/%2 份，正在整理文件列表…")
                              .arg(current)
                              .arg(total)};
    }
    return {QStringLiteral("正在读取任免表"),
            QStringLiteral("正在扫描源目录并统计 DOC 文件，请稍候…")};
}

int percent(int done, int total)
{
    // done is clamped to [0, total] and multiplied in 64 bits before dividing, so 3 of 7 gives 300
    // / 7 = 42. A total of zero or less gives 0.
    return total > 0 ? int(qint64(qBound(0, done, total)) * 100 / total) : 0;
}

qint64 now()
{
    return QDateTime::currentMSecsSinceEpoch();
}

QString userDataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
}

} // namespace

// Combo index 0 maps to toWord 0 and any other index to 1. photoFill is 0 only when the saved mode
// is "keep", and the default "fill" gives 1. The DOC timeout is fixed at 120000 ms.
BatchOptions MainWindow::collectOptions() const
{
    const QSettings settings;
    BatchOptions options;
    options.inputDir = sourcePath->text().trimmed();
    options.outputDir = outputPath->text().trimmed();
    options.toWord = directionCombo->currentIndex() == 0 ? 0 : 1;
    options.officePath = settings.value(QStringLiteral("officePath")).toString();
    options.photoFill =
        settings.value(QStringLiteral("photoMode"), QStringLiteral("fill")).toString() ==
                QLatin1String("keep")
            ? 0
            : 1;
    options.docTimeoutMs = 120000;
    return options;
}

// When a chooser is set, exportExcel calls it in place of QFileDialog::getSaveFileName.
void MainWindow::setSaveFileChooser(SaveFileChooser chooser)
{
    saveFileChooser = std::move(chooser);
}

// Every job starts with the same steps: mark busy, reset the bar, create a fresh cancel flag, note
// the start time and log the start event. One watcher is created on first use and reused
// afterwards, and its finished signal calls onJobFinished on the GUI thread. The worker captures
// its own copy of the flag's shared_ptr, so the flag stays alive if cancelFlag is later reset or
// replaced.
void MainWindow::startJob(std::function<JobResult(CancelFlag)> body, const QString &event,
                          const QJsonObject &fields)
{
    setBusy(true);
    exportBar->setValue(0);
    cancelFlag = std::make_shared<std::atomic<bool>>(false);
    jobStartedMs = now();
    logEvent(event, fields);
    if (!jobWatcher) {
        jobWatcher = new QFutureWatcher<JobResult>(this);
        connect(jobWatcher, &QFutureWatcher<JobResult>::finished, this, &MainWindow::onJobFinished);
    }
    const CancelFlag flag = cancelFlag;
    jobWatcher->setFuture(QtConcurrent::run(QThreadPool::globalInstance(), [body, flag] {
        return guarded([&] { return body(flag); });
    }));
}

// Compares against the source folder and direction saved by the last readFiles, since entries
// belong to that read.
bool MainWindow::sourceOrDirectionChanged(const BatchOptions &options) const
{
    return options.inputDir != lastReadSource || options.toWord != lastReadDirection;
}

// An empty result means the caller should stop, and the reason has already been shown in the
// status line.
QList<int> MainWindow::rowsToExport(const BatchOptions &options)
{
    if (sourceOrDirectionChanged(options)) {
        showStatus(QStringLiteral("输入位置或方向发生变化，请重新读取文件。"),
                   QStringLiteral("warning"));
        return {};
    }
    const QList<int> rows = exportRows();
    if (rows.isEmpty())
        showStatus(QStringLiteral("请先勾选需要导出的有效文件。"), QStringLiteral("warning"));
    return rows;
}

// The template comes from the "templatePath" setting, or the built-in resource if unset, and is
// capped at maxFileBytes. Any read exception becomes error text, and the return value says whether
// bytes were filled.
bool MainWindow::readWordTemplate(QByteArray *bytes, QString *error) const
{
    const QString path =
        QSettings().value(QStringLiteral("templatePath"), builtInTemplatePath).toString();
    try {
        *bytes = readFileLimited(path, maxFileBytes);
        return true;
    } catch (const std::exception &failure) {
        *error = QStringLiteral("无法读取模板：") + QString::fromUtf8(failure.what());
        return false;
    }
}

// Besides returning the folder, this writes it into the output path field, so the user sees where
// files will go.
QString MainWindow::defaultOutputFolder(const QString &inputDir)
{
    const QString folder = QDir(inputDir).filePath(defaultOutputFolderName());
    outputPath->setText(folder);
    return folder;
}

void MainWindow::readFiles()
{
    // The click is logged before the busy check, so ignored clicks are recorded with reason
    // "busy".
    logEvent(QStringLiteral("read.clicked"), clickFields(busy));
    if (busy)
        return;
    const BatchOptions options = collectOptions();
    if (options.inputDir.isEmpty()) {
        // An empty source folder opens the chooser, and no job starts from this click.
        chooseSourceDirectory();
        return;
    }
    // Saved before the job runs, so later exports and previews compare their options against this
    // read.
    lastReadSource = options.inputDir;
    lastReadDirection = options.toWord;
    QSettings().setValue(QStringLiteral("lastDirection"), directionCombo->currentIndex());

    clearList();
    exporting = false;

    readInProgress = true;
    // The flag of a cancelled job before would keep the cancel texts on the new read's page.
    cancelFlag.reset();
    // With 0 of 0, the bar gets the range 0–0, which QProgressBar shows as a busy indicator until
    // real totals arrive.
    onReadProgress(ReadPhase::Scanning, 0, 0);
    // The worker reaches the window only through queued calls; a window that is gone by then
    // takes none.
    const QPointer<MainWindow> window(this);
    // This callback runs on the pool thread. The QPointer is checked once before posting and again
    // when the queued call runs, because the window can be destroyed in between.
    const ReadProgress progress = [window](ReadPhase phase, int done, int total) {
        if (!window)
            return;
        QMetaObject::invokeMethod(
            window.data(),
            [window, phase, done, total] {
                if (window)
                    window->onReadProgress(phase, done, total);
            },
            Qt::QueuedConnection);
    };
    startJob(
        [options, progress](CancelFlag flag) { return runReadJob(options, *flag, progress); },
        QStringLiteral("read.started"), {{QStringLiteral("direction"), options.toWord}});
    showStatus(QStringLiteral("正在读取文件，请稍候…"));
}

void MainWindow::onReadProgress(ReadPhase phase, int done, int total)
{
    // done is clamped to [0, total], and a negative total is treated as 0.
    const int current = qBound(0, done, qMax(0, total));
    exportBar->setValue(percent(current, total));
    readBar->setRange(0, qMax(0, total));
    readBar->setValue(current);
    // After a cancel request the bars keep moving, but the texts set by cancelJob are left in
    // place.
    if (isCancelled(cancelFlag))
        return;
    const PhaseTexts texts = phaseTexts(phase, current, total);
    readTitle->setText(texts.title);
    readText->setText(texts.detail);
    const QString both = texts.title + QStringLiteral("，") + texts.detail;
    readBar->setAccessibleDescription(both);
    readButton->setText(phase == ReadPhase::ConvertingDoc ? QStringLiteral("正在转换…")
                                                          : QStringLiteral("正在读取…"));
    showStatus(both);
}

void MainWindow::exportFiles()
{
    QJsonObject clicked = clickFields(busy);
    clicked.insert(QStringLiteral("selected"), checkedRows.size());
    logEvent(QStringLiteral("export.clicked"), clicked);
    if (busy)
        return;
    BatchOptions options = collectOptions();
    const QList<int> rows = rowsToExport(options);
    if (rows.isEmpty())
        return;
    QByteArray templateBytes;
    // The template is read only for exports to Word where needsVersion3Template asks for it.
    // Otherwise templateBytes stays empty.
    if (options.toWord == 1 && needsVersion3Template(entries, rows)) {
        QString error;
        if (!readWordTemplate(&templateBytes, &error)) {
            showStatus(error, QStringLiteral("error"));
            logEvent(QStringLiteral("export.failed"),
                     {{QStringLiteral("reason"), QStringLiteral("template_unreadable")}});
            return;
        }
    }
    if (options.outputDir.isEmpty())
        options.outputDir = defaultOutputFolder(options.inputDir);

    // The worker gets its own copy of the entries, so the GUI can change the window's list while
    // the job runs.
    const std::vector<BatchEntry> list = entries;
    const QPointer<MainWindow> window(this);
    const ExportProgress progress = [window](int done, int total, const QString &) {
        if (!window)
            return;
        QMetaObject::invokeMethod(
            window.data(),
            [window, done, total] {
                if (window)
                    window->onExportProgress(done, total);
            },
            Qt::QueuedConnection);
    };
    // This must be set before the job starts, because finishBatchJob reads it to tell an export
    // from a read.
    exporting = true;
    startJob(
        [list, rows, options, templateBytes, progress](CancelFlag flag) {
            return runBatchExport(list, rows, options, templateBytes, *flag, progress);
        },
        QStringLiteral("export.started"),
        {{QStringLiteral("selected"), rows.size()}, {QStringLiteral("direction"), options.toWord}});
    showStatus(QStringLiteral("正在导出已勾选的 %1 份文件…%2").arg(rows.size()).arg(QString()));
}

void MainWindow::onExportProgress(int done, int total)
{
    exportBar->setValue(percent(done, total));
    showStatus(QStringLiteral("正在导出 %1 / %2 份…").arg(done).arg(total));
}

void MainWindow::exportExcel()
{
    if (busy)
        return;
    const BatchOptions options = collectOptions();
    const QList<int> rows = rowsToExport(options);
    if (rows.isEmpty())
        return;
    const QDate reference = today();
    // No fields chosen (the dialog cancelled) ends the export. The same reference date is passed
    // to the dialog and to buildExcelList.
    const std::optional<QStringList> keys = chooseExcelFields(this, rows.size(), reference);
    if (!keys)
        return;

    // The millisecond timestamp gives each proposed file name its own value.
    const QString name = QStringLiteral("干部清单_") +
                         QDateTime::currentDateTime().toString(
                             QStringLiteral("yyyyMMdd_HHmmss_zzz")) +
                         QStringLiteral(".xlsx");
    const QString proposed =
        options.outputDir.isEmpty() ? name : QDir(options.outputDir).filePath(name);
    const QString title = QStringLiteral("保存Excel清单");
    const QString filter = QStringLiteral("Excel 工作簿 (*.xlsx)");
    QString path = saveFileChooser ? saveFileChooser(this, title, proposed, filter)
                                   : QFileDialog::getSaveFileName(this, title, proposed, filter);
    if (path.isEmpty())
        return;
    // The ".xlsx" check ignores case, so "list.XLSX" is kept as typed.
    if (!path.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive))
        path += QStringLiteral(".xlsx");
    // QFileInfo::exists follows links, so a dangling link is caught only by the isSymLink check.
    // An existing name is refused rather than overwritten.
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) {
        showStatus(QStringLiteral("该文件已存在，请重新选择文件名；不会覆盖已有清单。"),
                   QStringLiteral("warning"));
        return;
    }

    QVector<CadreRecord> records;
    records.reserve(rows.size());
    for (int row : rows)
        records.append(*entries[size_t(row)].record);
    // Both flags are set here, and onJobFinished uses excelExporting to send the result to
    // finishExcelJob.
    exporting = true;
    excelExporting = true;
    const QStringList columns = *keys;
    startJob(
        [records, columns, reference, path, rows](CancelFlag flag) {
            JobResult result;
            result.indexes = rows;
            try {
                const QByteArray bytes = buildExcelList(records, columns, reference, flag);
                // Checking the flag after the build and before writing means a cancelled build
                // never writes the file.
                if (flag->load())
                    throw Error(QStringLiteral("已取消 Excel 导出"));
                writeFileAtomically(path, bytes);
                result.outputPath = path;
            } catch (const std::exception &error) {
                result.error = QString::fromUtf8(error.what());
            }
            return result;
        },
        QStringLiteral("excel.started"), {{QStringLiteral("selected"), rows.size()}});
    showStatus(QStringLiteral("正在导出 Excel 清单：%1 / %2 条已勾选记录…")
                   .arg(rows.size())
                   .arg(rows.size()));
}

// The cancel is cooperative: the worker stops when it sees the flag, and the job still ends
// through onJobFinished. The button is disabled so it cannot be pressed repeatedly.
void MainWindow::cancelJob()
{
    if (cancelFlag)
        cancelFlag->store(true);
    cancelButton->setEnabled(false);
    if (readInProgress) {
        readTitle->setText(QStringLiteral("正在取消读取"));
        readText->setText(QStringLiteral("正在安全结束当前操作，请稍候…"));
    }
    showStatus(QStringLiteral("正在安全结束当前操作…"));
    logEvent(QStringLiteral("task.cancel_requested"));
}

void MainWindow::onJobFinished()
{
    const JobResult result = jobWatcher->result();
    if (excelExporting)
        finishExcelJob(result);
    else
        finishBatchJob(result);
}

// Success is judged by a non-empty outputPath, not by the error text. A failure after a cancel is
// reported at "info" level rather than as an error.
void MainWindow::finishExcelJob(const JobResult &result)
{
    const bool cancelled = isCancelled(cancelFlag);
    const bool written = !result.outputPath.isEmpty();
    if (!written) {
        showStatus(QStringLiteral("Excel 清单未导出：") + result.error,
                   cancelled ? QStringLiteral("info") : QStringLiteral("error"));
    } else {
        exportBar->setValue(100);
        showNotice(QStringLiteral("Excel 清单已导出 %1 条记录、%2。%3")
                       .arg(result.indexes.size())
                       .arg(QFileInfo(result.outputPath).fileName(), QString()),
                   QStringLiteral("success"));
        showExcelExportResult(result.outputPath, result.indexes.size());
    }
    logEvent(QStringLiteral("excel.finished"),
             {{QStringLiteral("selected"), result.indexes.size()},
              {QStringLiteral("success"), written ? result.indexes.size() : 0},
              {QStringLiteral("elapsedMs"), now() - jobStartedMs},
              {QStringLiteral("reason"), written     ? QStringLiteral("completed")
                                         : cancelled ? QStringLiteral("cancelled")
                                                     : QStringLiteral("write_failed")}});
    // Both export flags are cleared before setBusy(false), so the next job starts from a clean
    // state.
    exporting = false;
    excelExporting = false;
    setBusy(false);
}

void MainWindow::finishBatchJob(const JobResult &result)
{
    const bool cancelled = isCancelled(cancelFlag);
    // Saved now because exporting is cleared further down, before the messages that depend on it.
    const bool wasExport = exporting;
    const bool failed = !result.error.isEmpty();
    // On success, the entries are replaced by the job's records for both reads and exports. After
    // an export, only rows that are now exported are unchecked, and out-of-range indexes are
    // skipped. After a read, every exportable row starts checked.
    if (!failed) {
        entries = result.records;
        if (wasExport) {
            for (int index : result.indexes) {
                if (index >= 0 && index < int(entries.size()) &&
                    isExported(entries[size_t(index)]))
                    checkedRows.remove(index);
            }
        } else {
            hasRead = true;
            checkedRows.clear();
            for (int index : exportableIndexes(entries))
                checkedRows.insert(index);
        }
    }
    setBusy(false);
    populateRecordTable();
    // A cancelled or failed job leaves the bar at its last progress value.
    if (!cancelled && !failed)
        exportBar->setValue(100);

    // After a job error the counts describe the unchanged previous entries.
    const BatchCounts counts = countEntries(entries);
    logEvent(wasExport ? QStringLiteral("export.finished") : QStringLiteral("read.finished"),
             {{QStringLiteral("total"), int(entries.size())},
              {QStringLiteral("success"), counts.success},
              {QStringLiteral("failed"), counts.failed},
              {QStringLiteral("skipped"), counts.skipped},
              {QStringLiteral("elapsedMs"), now() - jobStartedMs},
              {QStringLiteral("reason"), failed      ? QStringLiteral("job_error")
                                         : cancelled ? QStringLiteral("cancelled")
                                                     : QStringLiteral("completed")}});
    exporting = false;

    if (failed) {
        // The third argument is true only when a DOC conversion failed and the job was not
        // cancelled.
        showStatus(QStringLiteral("处理未完成：") + result.error, QStringLiteral("error"),
                   result.docConversionFailed && !cancelled);
        return;
    }
    if (wasExport) {
        // Only rows from this job count toward ok. The output folder button and
        // lastOutputDirectory are updated only when ok > 0, and the folder comes from
        // result.detail.
        const int ok = exportedCount(entries, result.indexes);
        const QString text = QStringLiteral("%1本次成功导出 %2 份；列表共 %3 份失败、%4 份跳过 / "
                                            "取消。%5")
                                 .arg(cancelled ? QStringLiteral("任务已取消。")
                                                : QStringLiteral("转换完成。"))
                                 .arg(ok)
                                 .arg(counts.failed)
                                 .arg(counts.skipped)
                                 .arg(QString());
        if (ok > 0) {
            lastOutputDirectory = result.detail;
            showOutputFolderButton();
            showNotice(text, counts.failed > 0 || counts.skipped > 0 || cancelled
                                 ? QStringLiteral("warning")
                                 : QStringLiteral("success"));
        } else {
            showStatus(text, cancelled ? QStringLiteral("info") : QStringLiteral("warning"));
        }
        // The report is written after every export that ended without a job error, even when
        // nothing was exported.
        writeReport(ok);
        return;
    }

    if (entries.empty()) {
        // An empty read names the file types expected for the current direction: ".lrmx" for any
        // combo index other than 0.
        showStatus(cancelled ? QStringLiteral("读取已取消。")
                             : QStringLiteral("未找到 %1 文件，请核对转换方向和源文件夹。")
                                   .arg(directionCombo->currentIndex() != 0
                                            ? QStringLiteral(".lrmx")
                                            : QStringLiteral(".docx / .doc")),
                   QStringLiteral("warning"));
        return;
    }
    QString text = cancelled ? QStringLiteral("读取已取消。")
                             : QStringLiteral("读取到 %1 份文档。").arg(entries.size());
    // When readable documents are waiting and the read was not cancelled, the message is replaced
    // by next-step instructions.
    if (counts.pending > 0 && !cancelled)
        text = QStringLiteral("读取到%1份文档，下一步操作：\n1. 确认输出目录是否选择\n2.点击右下"
                              "角【导出文档】按钮进行导出")
                   .arg(entries.size());
    QString level = cancelled ? QStringLiteral("info") : QStringLiteral("success");
    if (counts.failed > 0 || counts.skipped > 0) {
        text += QStringLiteral("\n\n其中 %1 份读取成功，%2 份失败，%3 份跳过 / 取消，请查看列表中"
                               "的处理说明。")
                    .arg(counts.pending)
                    .arg(counts.failed)
                    .arg(counts.skipped);
        level = QStringLiteral("warning");
    }
    // This is true when any failed entry was marked as a DOC conversion failure.
    const bool conversionFailed =
        std::any_of(entries.begin(), entries.end(), [](const BatchEntry &entry) {
            return entry.status == Failed && entry.docConversionFailed;
        });
    showStatus(text, level, conversionFailed);
}

// The report goes to the application's local data folder. A failure only adds a warning and a log
// event, and exported files are kept. The wording depends on whether anything was exported.
void MainWindow::writeReport(int exportedNow)
{
    try {
        writeProcessingReport(entries, userDataFolder());
    } catch (const std::exception &error) {
        const QString reason = QString::fromUtf8(error.what());
        showStatus(exportedNow > 0 ? QStringLiteral("转换结果已保留，但报告保存失败：") + reason
                                   : QStringLiteral("处理报告保存失败：") + reason,
                   QStringLiteral("warning"));
        logEvent(QStringLiteral("report.failed"),
                 {{QStringLiteral("reason"), QStringLiteral("write_failed")}});
    }
}

// While a job runs, closing only requests cancellation and is refused. The user has to close again
// once the job has finished.
void MainWindow::closeEvent(QCloseEvent *event)
{
    if (!busy) {
        event->accept();
        return;
    }
    if (cancelFlag)
        cancelFlag->store(true);
    summary->setText(QStringLiteral("正在取消任务，完成后可关闭窗口。"));
    event->ignore();
}

// Exports one entry synchronously for preview. A nested event loop keeps the GUI responsive behind
// a modal progress dialog. The result is the output path, or an empty string with the reason in
// *message when message is given.
QString MainWindow::preparePreviewDocument(int index, bool wantWord, QWidget *parent,
                                           QString *message)
{
    const auto refuse = [message](const QString &text) {
        if (message)
            *message = text;
        return QString();
    };
    // An out-of-range index gets the same busy message.
    if (busy || index < 0 || index >= int(entries.size()))
        return refuse(QStringLiteral("当前正在处理文件，请稍后重试。"));
    // A copy, so the worker never touches the window's entries.
    const BatchEntry entry = entries[size_t(index)];
    const QFileInfo source(entry.sourcePath);
    const QString suffix = source.suffix().toLower();
    const bool supported = suffix == QLatin1String("docx") || suffix == QLatin1String("doc") ||
                           suffix == QLatin1String("lrmx");
    if (!source.isFile() || !source.isReadable() || !supported)
        return refuse(QStringLiteral("源文件已移动、删除或无法读取，请重新选择文件夹读取。"));
    if (!cadre::isExportable(entry))
        return refuse(QStringLiteral("该记录未成功读取，无法生成对应文档。"));
    BatchOptions options = collectOptions();
    if (sourceOrDirectionChanged(options))
        return refuse(QStringLiteral("输入位置或转换方向发生变化，请重新读取文件。"));
    // The direction comes from wantWord, whatever the combo shows.
    options.toWord = wantWord ? 1 : 0;
    QByteArray templateBytes;
    // The template is read only for Word output from a record whose extended is 0.
    if (wantWord && entry.record->extended == 0) {
        QString error;
        if (!readWordTemplate(&templateBytes, &error))
            return refuse(error);
    }
    if (options.outputDir.isEmpty())
        options.outputDir = defaultOutputFolder(options.inputDir);

    QProgressDialog progress(QStringLiteral("正在生成文档，请稍候…"), QStringLiteral("取消"), 0, 0,
                             parent ? parent : this);
    progress.setWindowTitle(QStringLiteral("生成并打开"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    progress.setMinimumDuration(0);
    // The window's flag too, so that closing the window while the document is made cancels it.
    const CancelFlag flag = std::make_shared<std::atomic<bool>>(false);
    // Replacing the window's flag lets closeEvent cancel this generation too.
    cancelFlag = flag;
    // Cancelling only sets the flag. The loop still waits for the worker to return.
    connect(&progress, &QProgressDialog::canceled, &progress, [flag] { flag->store(true); });
    QFutureWatcher<JobResult> watcher;
    QEventLoop loop;
    connect(&watcher, &QFutureWatcher<JobResult>::finished, &loop, &QEventLoop::quit);
    // Keeps the window busy while the nested loop processes events, so other jobs cannot start.
    setBusy(true);
    progress.show();
    watcher.setFuture(QtConcurrent::run(QThreadPool::globalInstance(), [entry, options,
                                                                         templateBytes, flag] {
        return guarded([&] {
            return runExportJob({entry}, options, templateBytes, *flag, {});
        });
    }));
    // The nested loop is skipped when the job is already done. Otherwise, the watcher's finished
    // signal quits it.
    if (!watcher.isFinished())
        loop.exec();
    progress.close();
    setBusy(false);

    const JobResult result = watcher.result();
    // Counts as generated only if exactly one record came back, it is marked exported, and its
    // output file exists.
    const bool generated = result.records.size() == 1 && isExported(result.records.front()) &&
                           QFileInfo(result.records.front().outputPath).isFile();
    if (generated) {
        entries[size_t(index)] = result.records.front();
        outputPath->setText(options.outputDir);
        lastOutputDirectory = options.outputDir;
        showOutputFolderButton();
        showNotice(QStringLiteral("文档已生成，可打开输出目录查看。"), QStringLiteral("success"));
        populateRecordTable();
        logEvent(QStringLiteral("preview.export_finished"),
                 {{QStringLiteral("direction"), options.toWord}, {QStringLiteral("success"), 1}});
        return entries[size_t(index)].outputPath;
    }
    // A cancelled run gets its own message and log event. Any other failure gets the generic retry
    // text, and result.error is not shown.
    if (flag->load()) {
        logEvent(QStringLiteral("preview.export_failed"),
                 {{QStringLiteral("reason"), QStringLiteral("not_committed")}});
        return refuse(QStringLiteral("文档生成已取消。"));
    }
    return refuse(QStringLiteral("未生成文档，请重试。"));
}

} // namespace cadre
