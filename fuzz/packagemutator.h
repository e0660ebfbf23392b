#pragma once

// A libFuzzer mutator for targets that read a package: random bytes almost never survive the
// package reader's CRC checks, so the mutation goes inside one part (word/document.xml mostly)
// and the package is written again. Included by one source file of each such target.

#include "base/error.h"
#include "package/zipreader.h"
#include "package/zipwriter.h"

#include <cstdint>
#include <cstring>
#include <random>

extern "C" size_t LLVMFuzzerMutate(uint8_t *data, size_t size, size_t maxSize);

namespace {

// The part to mutate: word/document.xml three times in four, otherwise any part.
QString pickPart(const cadre::PackageParts &parts, std::minstd_rand &random)
{
    const QString document = QStringLiteral("word/document.xml");
    if (parts.contains(document) && random() % 4 != 0)
        return document;
    return parts.keys().at(int(random() % unsigned(parts.size())));
}

// data as a package with one part mutated, written into data; 0 when data is no package or
// the result does not fit.
size_t mutateInsidePackage(uint8_t *data, size_t size, size_t maxSize, unsigned int seed)
{
    cadre::PackageParts parts;
    try {
        parts = cadre::readPackage(
            QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size)));
    } catch (const cadre::Error &) {
        return 0;
    }
    if (parts.isEmpty())
        return 0;
    std::minstd_rand random(seed);
    const QString name = pickPart(parts, random);
    QByteArray part = parts.value(name);
    const int used = part.size();
    part.resize(used + 256 + used / 8);
    const size_t mutated = LLVMFuzzerMutate(reinterpret_cast<uint8_t *>(part.data()), size_t(used),
                                            size_t(part.size()));
    part.resize(int(mutated));
    parts.insert(name, part);
    QByteArray packed;
    try {
        packed = cadre::writePackage(parts);
    } catch (const cadre::Error &) {
        return 0;
    }
    if (size_t(packed.size()) > maxSize)
        return 0;
    std::memcpy(data, packed.constData(), size_t(packed.size()));
    return size_t(packed.size());
}

} // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t *data, size_t size, size_t maxSize,
                                          unsigned int seed)
{
    const size_t packed = mutateInsidePackage(data, size, maxSize, seed);
    return packed > 0 ? packed : LLVMFuzzerMutate(data, size, maxSize);
}
