#pragma once

#include "convert/docconverter.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <optional>
#include <vector>

namespace cadre {

// How many .doc files one conversion run takes at most. One office start converts all of them,
// and no more copies than these lie in the work folder at a time.
constexpr int docBatchSize = 20;

// Tells that source index has ended: docx is the converted file, readable during the call
// only, or empty with the error text.
using DocFileSettled =
    std::function<void(int index, const QString &docx, const QString &error)>;

// Converts the .doc files sources with converter, batchSize at a time, each as a copy under its
// index in workFolder (created here and removed with all its content before returning, also
// when settled throws). Up to converter.parallelRuns batches, one a core, convert at once on
// threads of their own; settled always runs on the calling thread. Each source is settled once,
// in increasing order of index, with the result and message its conversion on its own would
// have had; a source that cannot be copied fails with readFileLimited's message. After a cancel request the sources converted until then
// are still settled, the first one the request cut short with "已取消 DOC 转换", and the others
// not at all.
void convertDocFiles(const DocConverter &converter, const QStringList &sources,
                     const QString &workFolder, const std::atomic<bool> &cancel,
                     const DocFileSettled &settled, int batchSize = docBatchSize);

// Converts tasks with converter's convertMany, or one at a time with its convert when it has
// none; as DocConvertMany promises.
void convertTasks(const DocConverter &converter, const std::vector<DocTask> &tasks,
                  const QString &workFolder, const std::atomic<bool> &cancel,
                  const DocTaskSettled &settled);

// Hands the results of a conversion of many to settled in task order, as DocConvertMany
// promises, while the tasks end in any order.
class InOrderSettler
{
public:
    InOrderSettler(int count, DocTaskSettled settled);

    // Records task index's result (error empty: converted) and hands over what is due.
    void finish(int index, const QString &error);
    bool isFinished(int index) const;
    // After a cancel request: the converted tasks not yet handed over go, the first other one as
    // cancelled; the rest never.
    void finishCancelled();

private:
    void handOver();

    DocTaskSettled m_settled;
    std::vector<std::optional<QString>> m_results;
    int m_next = 0;
};

} // namespace cadre
