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
#include "fuzz/packagemutator.h"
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

} // namespace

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
