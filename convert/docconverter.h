#pragma once

#include <QString>

#include <atomic>
#include <functional>

namespace cadre {

// Converts the legacy Word file source into the new DOCX file target. Returns only when target
// exists; throws Error otherwise. cancel is polled while an office program runs.
using DocConvert = std::function<void(const QString &source, const QString &target,
                                      const std::atomic<bool> &cancel)>;

// A named way to convert .doc files; the name is shown to the user with the results.
struct DocConverter
{
    QString name;
    DocConvert convert; // may be empty: no conversion is possible
};

// Converts with LibreOffice's soffice, headless, in a fresh private folder next to the target
// that holds its own LibreOffice profile and output, so the user's profile, a running
// LibreOffice and the files beside the target are never touched. Named "LibreOffice".
DocConverter libreOfficeConverter(const QString &soffice, int timeoutMs);

// Converts with the helper program corvela-doc-converter through the WPS Office automation
// library backend, as its probe reported them.
DocConverter helperConverter(const QString &helper, const QString &backend, const QString &name,
                             int timeoutMs);

// A converter that tries primary and, unless the user cancelled, fallback after it; named
// "primary / fallback". What a failed primary left at the target is removed first; a file that
// was there before stays. When both fail, the message gives both reasons. A converter without
// a conversion is left out.
DocConverter withDocFallback(DocConverter primary, DocConverter fallback);

} // namespace cadre
