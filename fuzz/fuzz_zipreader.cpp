// libFuzzer target for the package reader. Only cadre::Error may leave readPackage; a package
// it accepts keeps every limit, holds only safe part names, and comes back unchanged through
// writePackage and a second read.
#include "package/zipreader.h"

#include "base/error.h"
#include "package/zipwriter.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void require(bool holds, const char *invariant)
{
    if (!holds) {
        std::fprintf(stderr, "broken invariant: %s\n", invariant);
        std::abort();
    }
}

bool isSafeName(const QString &name)
{
    try {
        cadre::checkPartName(name);
    } catch (const cadre::Error &) {
        return false;
    }
    return true;
}

// The size of the package writePackage makes of parts: headers, names twice, data, end record.
qint64 writtenSize(const cadre::PackageParts &parts)
{
    qint64 size = 22;
    for (auto part = parts.cbegin(); part != parts.cend(); ++part)
        size += 30 + 46 + 2 * qint64(part.key().toUtf8().size()) + part.value().size();
    return size;
}

void checkLimits(const cadre::PackageParts &parts)
{
    require(parts.size() <= cadre::maxPackageParts, "at most 4,096 parts");
    qint64 total = 0;
    for (auto part = parts.cbegin(); part != parts.cend(); ++part) {
        require(isSafeName(part.key()), "every part name passes checkPartName");
        require(part.value().size() <= cadre::maxPartBytes, "every part at most 32 MiB");
        total += part.value().size();
    }
    require(total <= cadre::maxPackageBytes, "all parts together at most 96 MiB");
}

void checkRoundTrip(const cadre::PackageParts &parts)
{
    QByteArray written;
    try {
        written = cadre::writePackage(parts);
    } catch (const cadre::Error &) {
        require(writtenSize(parts) > cadre::maxPackageBytes,
                "writePackage refuses only a package too large for the reader");
        return;
    }
    require(written.size() == writtenSize(parts), "the written package has the expected size");
    cadre::PackageParts reread;
    try {
        reread = cadre::readPackage(written);
    } catch (const cadre::Error &) {
        require(false, "readPackage accepts what writePackage wrote");
    }
    require(reread == parts, "writePackage then readPackage gives the same parts");
    require(cadre::writePackage(reread) == written, "equal parts give equal bytes");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Raw data without a copy: a read past the input is a read past the fuzzer's own buffer,
    // which AddressSanitizer reports.
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));
    cadre::PackageParts parts;
    try {
        parts = cadre::readPackage(bytes);
    } catch (const cadre::Error &) {
        return 0;
    }
    checkLimits(parts);
    checkRoundTrip(parts);
    return 0;
}
