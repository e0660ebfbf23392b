// libFuzzer target for the Word form reader. Only cadre::Error may leave readWordForm; a record
// it returns keeps the record's invariants, comes out the same on a second read, and can be
// written as LRMX, since a batch exports every record it has read.
//
// A byte flipped inside a package almost always breaks an entry's CRC-32, and the reader then
// stops at the package layer. The custom mutator therefore unpacks the input, mutates one part
// (word/document.xml most of the time) and packs it again with fresh checksums, so that the
// mutations reach the form reader; inputs that are no package are mutated as plain bytes.
#include "word/wordreader.h"

#include "base/error.h"
#include "model/cadrerecord.h"
#include "model/lrmxwriter.h"
#include "package/zipreader.h"
#include "package/zipwriter.h"

#include <QDate>
#include <QSet>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

extern "C" size_t LLVMFuzzerMutate(uint8_t *data, size_t size, size_t maxSize);

namespace {

const QDate reference(2024, 5, 15);

void require(bool holds, const char *invariant)
{
    if (!holds) {
        std::fprintf(stderr, "broken invariant: %s\n", invariant);
        std::abort();
    }
}

bool isTrimmed(const QString &value)
{
    return value == value.trimmed();
}

void checkRecord(const cadre::CadreRecord &record)
{
    require(record.extended == 0 || record.extended == 1, "extended is 0 or 1");
    require(!record.field(QStringLiteral("XingMing")).trimmed().isEmpty(), "a name");
    const QSet<QString> fieldKeys(cadre::lrmxFieldKeys().cbegin(), cadre::lrmxFieldKeys().cend());
    for (auto it = record.fields.cbegin(); it != record.fields.cend(); ++it) {
        require(fieldKeys.contains(it.key()), "only catalogue keys");
        require(isTrimmed(it.value()), "field values trimmed");
    }
    require(record.family.size() <= cadre::maxFamilyMembers, "at most 100 members");
    const QSet<QString> familyKeys(cadre::familyFieldKeys().cbegin(),
                                   cadre::familyFieldKeys().cend());
    for (const cadre::FamilyMember &member : record.family) {
        for (const QString &key : member.keys())
            require(familyKeys.contains(key), "only family keys in a member");
    }
    for (const int index : record.familyAgeHints.keys())
        require(index >= 0 && index < record.family.size(), "hints belong to members");
    require(QSet<QString>(record.warnings.cbegin(), record.warnings.cend()).size() ==
                record.warnings.size(),
            "no warning twice");
}

bool sameRecord(const cadre::CadreRecord &a, const cadre::CadreRecord &b)
{
    return a.extended == b.extended && a.fields == b.fields && a.family == b.family &&
           a.sourceLrmx == b.sourceLrmx && a.warnings == b.warnings &&
           a.familyAgeHints.keys() == b.familyAgeHints.keys();
}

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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));
    cadre::CadreRecord record;
    try {
        record = cadre::readWordForm(bytes, reference);
    } catch (const cadre::Error &) {
        return 0;
    }
    checkRecord(record);
    require(sameRecord(record, cadre::readWordForm(bytes, reference)), "same record twice");
    try {
        cadre::writeLrmx(record);
    } catch (const cadre::Error &error) {
        std::fprintf(stderr, "%s\n", error.what());
        require(false, "what was read writes as LRMX");
    }
    return 0;
}
