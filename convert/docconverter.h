#pragma once

#include <QString>

#include <atomic>
#include <functional>
#include <vector>

namespace cadre {

// Converts the legacy Word file source into the new DOCX file target. Returns only when target
// exists; throws Error otherwise. cancel is polled while an office program runs.
using DocConvert = std::function<void(const QString &source, const QString &target,
                                      const std::atomic<bool> &cancel)>;

// One file of a conversion of many: source into the new DOCX file target.
struct DocTask
{
    QString source;
    QString target;
};

// Tells that task index has ended: error is empty when its target exists, otherwise the text
// the task's conversion on its own would have failed with.
using DocTaskSettled = std::function<void(int index, const QString &error)>;

// Converts tasks, whose sources have distinct file names, settling each in increasing order of
// index. After a cancel request the tasks converted until then are still settled as converted,
// the first task the request cut short with "已取消 DOC 转换", and the others not at all.
// workFolder is a private folder the caller keeps while it converts and removes afterwards; a
// converter keeps there what it reuses from one call to the next.
using DocConvertMany =
    std::function<void(const std::vector<DocTask> &tasks, const QString &workFolder,
                       const std::atomic<bool> &cancel, const DocTaskSettled &settled)>;

// A named way to convert .doc files; the name is shown to the user with the results.
struct DocConverter
{
    QString name;
    DocConvert convert;         // may be empty: no conversion is possible
    DocConvertMany convertMany; // may be empty: files are converted one at a time
    int parallelRuns = 1;       // how many calls of convertMany may run at once
};

// Converts with LibreOffice's soffice, headless, in a fresh private folder next to the target
// that holds its own LibreOffice profile and output, so the user's profile, a running
// LibreOffice and the files beside the target are never touched. Named "LibreOffice". Many
// files are converted by one soffice run each, with one profile in the work folder.
DocConverter libreOfficeConverter(const QString &soffice, int timeoutMs);

// Converts with the helper program corvela-doc-converter through the WPS Office automation
// library backend, as its probe reported them.
DocConverter helperConverter(const QString &helper, const QString &backend, const QString &name,
                             int timeoutMs);

// A converter that tries primary and, unless the user cancelled, fallback after it; named
// "primary / fallback". What a failed primary left at the target is removed first; a file that
// was there before stays. When both fail, the message gives both reasons. A converter without
// a conversion is left out. Many files go through primary one at a time, and those it fails
// through fallback together.
DocConverter withDocFallback(DocConverter primary, DocConverter fallback);

} // namespace cadre
