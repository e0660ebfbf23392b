#include "convert/libreofficebatch.h"

#include "base/error.h"
#include "base/files.h"
#include "convert/converterprocess.h"
#include "convert/docbatch.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QUrl>

#include <algorithm>
#include <iterator>
#include <numeric>

namespace cadre {

namespace {

const char *const noOutputText = "DOC 转换失败，未生成 DOCX 文件";

// How one soffice run ended.
struct Run
{
    QString error;         // empty when soffice ended with exit code 0
    bool stopped = false;  // ended before it could try every file: stopped, died, never started
    int savingTask = -1;   // the task soffice had loaded and not yet saved when it stopped
};

// Errors after which soffice has not tried every file it was given.
bool isStop(const QString &error)
{
    for (const char *text : {converterCancelledText, converterTimeoutText, converterFloodText,
                             converterCrashText, converterStartText}) {
        if (error == QString::fromUtf8(text))
            return true;
    }
    return false;
}

class LibreOfficeBatch
{
public:
    LibreOfficeBatch(const QString &soffice, int timeoutMs, const std::vector<DocTask> &tasks,
                     const QString &workFolder, const std::atomic<bool> &cancel,
                     const DocTaskSettled &settled)
        : m_soffice(soffice),
          m_timeoutMs(timeoutMs),
          m_tasks(tasks),
          m_workFolder(workFolder),
          m_outDir(workFolder + QStringLiteral("/out")),
          m_cancel(cancel),
          m_settler(int(tasks.size()), settled),
          m_loaded(tasks.size(), false)
    {
        for (int i = 0; i < int(tasks.size()); ++i)
            m_taskOfName.insert(QFileInfo(tasks.at(size_t(i)).source).fileName(), i);
        Q_ASSERT(m_taskOfName.size() == int(tasks.size()));
    }

    ~LibreOfficeBatch() { QDir(m_outDir).removeRecursively(); }

    void convertAll()
    {
        std::vector<int> pending(m_tasks.size());
        std::iota(pending.begin(), pending.end(), 0);
        while (!pending.empty() && !m_cancel.load())
            pending = convertTogether(pending);
        if (m_cancel.load())
            m_settler.finishCancelled();
    }

private:
    // One run over pending; returns the tasks for the next run.
    std::vector<int> convertTogether(const std::vector<int> &pending)
    {
        if (pending.size() == 1) {
            convertAlone(pending.front());
            return {};
        }
        const Run run = runSoffice(pending);
        std::vector<int> missing;
        std::copy_if(pending.begin(), pending.end(), std::back_inserter(missing),
                     [this](int task) { return !m_settler.isFinished(task); });
        if (m_cancel.load() || missing.empty())
            return {};
        if (!run.stopped) {
            for (int task : missing) {
                if (m_cancel.load())
                    return {};
                convertAlone(task);
            }
            return {};
        }
        // When its time ran out while saving a file, soffice had already gone past the files in
        // front of it; anything else may have come from any file not finished.
        auto culprit = std::find(missing.begin(), missing.end(), run.savingTask);
        if (run.error != QString::fromUtf8(converterTimeoutText) || culprit == missing.end())
            culprit = missing.begin();
        else
            m_settler.finish(*culprit, run.error);
        for (auto it = missing.begin(); it != culprit + 1; ++it) {
            if (m_cancel.load())
                return {};
            if (!m_settler.isFinished(*it))
                convertAlone(*it);
        }
        return {culprit + 1, missing.end()};
    }

    void convertAlone(int task)
    {
        const Run run = runSoffice({task});
        if (m_settler.isFinished(task) || m_cancel.load())
            return;
        m_settler.finish(task, run.error.isEmpty() ? QString::fromUtf8(noOutputText) : run.error);
    }

    Run runSoffice(const std::vector<int> &tasks)
    {
        prepareRun(tasks);
        Run run;
        m_lineStart = 0;
        try {
            runConverterProcess(m_soffice, arguments(tasks), m_timeoutMs, m_cancel,
                                ProcessGroup::New, [&](const QByteArray &output) {
                                    return collect(tasks, output);
                                });
        } catch (const Error &error) {
            run.error = error.message();
            run.stopped = isStop(run.error);
        }
        run.savingTask = savingTask(tasks);
        collect(tasks, {});
        // A profile soffice could not close properly might hold it up the next time.
        if (run.stopped)
            QDir(profileFolder()).removeRecursively();
        return run;
    }

    // Clears what an earlier run left of these tasks, so that only this run's files count.
    void prepareRun(const std::vector<int> &tasks)
    {
        QDir().mkpath(m_outDir);
        for (int task : tasks) {
            m_loaded.at(size_t(task)) = false;
            QFile::remove(producedFile(task));
            QFile::remove(lockFile(task));
        }
    }

    QString profileFolder() const { return m_workFolder + QStringLiteral("/profile"); }

    QStringList arguments(const std::vector<int> &tasks) const
    {
        // Absolute paths cannot be taken for options, whatever the files are called.
        QStringList sources;
        for (int task : tasks)
            sources << QFileInfo(m_tasks.at(size_t(task)).source).absoluteFilePath();
        return libreOfficeArguments(profileFolder(), m_outDir, sources);
    }

    QString producedFile(int task) const
    {
        return m_outDir + QLatin1Char('/') +
               QFileInfo(m_tasks.at(size_t(task)).source).completeBaseName() +
               QStringLiteral(".docx");
    }

    // LibreOffice locks the file it saves and writes it in place; the lock goes last.
    QString lockFile(int task) const
    {
        return m_outDir + QStringLiteral("/.~lock.") + QFileInfo(producedFile(task)).fileName() +
               QLatin1Char('#');
    }

    bool isProduced(int task) const
    {
        const QFileInfo produced(producedFile(task));
        return produced.isFile() && !produced.isSymLink() && !QFileInfo::exists(lockFile(task));
    }

    // soffice writes "convert SOURCE -> TARGET using filter : FILTER" for each file it loaded,
    // before saving it; files it cannot load give no line here.
    bool readLines(const QByteArray &output)
    {
        bool loadedOne = false;
        for (int end = output.indexOf('\n', m_lineStart); end >= 0;
             end = output.indexOf('\n', m_lineStart)) {
            const QByteArray line = output.mid(m_lineStart, end - m_lineStart);
            m_lineStart = end + 1;
            const int arrow = line.indexOf(" -> ");
            if (!line.startsWith("convert ") || arrow < 0)
                continue;
            const QString source = QFile::decodeName(line.mid(8, arrow - 8));
            const int task = m_taskOfName.value(QFileInfo(source).fileName(), -1);
            if (task >= 0) {
                m_loaded.at(size_t(task)) = true;
                loadedOne = true;
            }
        }
        return loadedOne;
    }

    // Finishes the tasks whose files are complete; returns whether any file got further.
    bool collect(const std::vector<int> &tasks, const QByteArray &output)
    {
        bool progressed = readLines(output);
        for (int task : tasks) {
            if (!m_settler.isFinished(task) && isProduced(task)) {
                m_settler.finish(task, commit(task));
                progressed = true;
            }
        }
        return progressed;
    }

    // Copies a produced file to its target; the text of what failed, or empty.
    QString commit(int task)
    {
        try {
            const QString produced = producedFile(task);
            writeFileAtomically(m_tasks.at(size_t(task)).target,
                                readFileLimited(produced, maxFileBytes));
            QFile::remove(produced);
        } catch (const Error &error) {
            return error.message();
        }
        return {};
    }

    // The last task soffice loaded, when it had not finished saving it.
    int savingTask(const std::vector<int> &tasks) const
    {
        for (auto it = tasks.rbegin(); it != tasks.rend(); ++it) {
            if (m_loaded.at(size_t(*it)))
                return m_settler.isFinished(*it) || isProduced(*it) ? -1 : *it;
        }
        return -1;
    }

    const QString m_soffice;
    const int m_timeoutMs;
    const std::vector<DocTask> &m_tasks;
    const QString m_workFolder;
    const QString m_outDir;
    const std::atomic<bool> &m_cancel;
    InOrderSettler m_settler;
    QHash<QString, int> m_taskOfName;
    std::vector<bool> m_loaded; // per task: soffice said in this run that it loaded the file
    int m_lineStart = 0;        // where the first line not yet read begins in the output
};

} // namespace

QStringList libreOfficeArguments(const QString &profileFolder, const QString &outDir,
                                 const QStringList &sources)
{
    // A profile of our own: a LibreOffice the user has open, or a locked or damaged profile,
    // would otherwise take over or block the conversion.
    return QStringList{QStringLiteral("-env:UserInstallation=") +
                           QUrl::fromLocalFile(profileFolder).toString(QUrl::FullyEncoded),
                       QStringLiteral("--headless"),
                       QStringLiteral("--nologo"),
                       QStringLiteral("--nodefault"),
                       QStringLiteral("--norestore"),
                       QStringLiteral("--convert-to"),
                       QStringLiteral("docx:Office Open XML Text"),
                       QStringLiteral("--outdir"),
                       outDir} +
           sources;
}

void convertManyWithLibreOffice(const QString &soffice, int timeoutMs,
                                const std::vector<DocTask> &tasks, const QString &workFolder,
                                const std::atomic<bool> &cancel, const DocTaskSettled &settled)
{
    LibreOfficeBatch(soffice, timeoutMs, tasks, workFolder, cancel, settled).convertAll();
}

} // namespace cadre
