// libFuzzer target for the Word generator over template bytes: user templates are untrusted.
// Only cadre::Error may leave generateWordForm, and a document it returns must read back with
// readWordForm as a form of the record's person, since the program reads its own documents
// again. Each input is filled with a 3.0 and a 4.0 record of nine family members (so the
// seventh family row is copied), one of them fails the format check early.
//
// As for the reader, the custom mutator unpacks the input, mutates one part (mostly
// word/document.xml) and packs it again, so that mutations get past the package's checksums.
#include "word/wordgenerator.h"

#include "base/error.h"
#include "model/cadrerecord.h"
#include "package/zipreader.h"
#include "package/zipwriter.h"
#include "word/wordreader.h"

#include <QBuffer>
#include <QDate>
#include <QImage>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

extern "C" size_t LLVMFuzzerMutate(uint8_t *data, size_t size, size_t maxSize);

namespace {

const QDate today(2024, 5, 15);

void require(bool holds, const char *invariant)
{
    if (!holds) {
        std::fprintf(stderr, "broken invariant: %s\n", invariant);
        std::abort();
    }
}

QString smallPhoto()
{
    QImage image(12, 16, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QString::fromLatin1(png.toBase64());
}

cadre::CadreRecord record(int extended, bool photo)
{
    cadre::CadreRecord r;
    r.extended = extended;
    r.fields.insert(QStringLiteral("XingMing"), QStringLiteral("张三"));
    r.fields.insert(QStringLiteral("ChuShengNianYue"), QStringLiteral("197503"));
    r.fields.insert(QStringLiteral("DaoLingNianYue"), QStringLiteral("203503"));
    r.fields.insert(QStringLiteral("XianRenZhiWu"), QStringLiteral("某局局长"));
    r.fields.insert(QStringLiteral("JianLi"),
                    QStringLiteral("1993.09--1997.07  某大学学习\n1997.07--  某局"));
    r.fields.insert(QStringLiteral("TianBiaoShiJian"), QStringLiteral("20240301"));
    if (photo)
        r.fields.insert(QStringLiteral("ZhaoPian"), smallPhoto());
    for (int i = 0; i < 9; ++i)
        r.family << cadre::FamilyMember{{QStringLiteral("ChengWei"), QStringLiteral("子")},
                                        {QStringLiteral("XingMing"), QStringLiteral("成员%1").arg(i)},
                                        {QStringLiteral("ChuShengRiQi"), QStringLiteral("200001")}};
    return r;
}

void generateAndReadBack(const QByteArray &templateBytes, int extended, bool photo)
{
    const cadre::CadreRecord filled = record(extended, photo);
    cadre::GeneratedForm form;
    try {
        form = cadre::generateWordForm(filled, templateBytes, true, today);
    } catch (const cadre::Error &) {
        return;
    }
    try {
        const cadre::CadreRecord read = cadre::readWordForm(form.bytes, today);
        require(read.field(QStringLiteral("XingMing")) == filled.field(QStringLiteral("XingMing")),
                "the name reads back");
        require(read.extended == extended, "the form version reads back");
    } catch (const cadre::Error &error) {
        std::fprintf(stderr, "%s\n", error.what());
        require(false, "what was generated reads back");
    }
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
    // Empty template bytes mean the built-in template, which is not what is fuzzed here.
    if (size == 0)
        return 0;
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));
    // Rendering and encoding the photo costs most of a run; one input in four takes that path.
    const bool photo = size % 4 == 0;
    generateAndReadBack(bytes, 0, photo);
    generateAndReadBack(bytes, 1, photo);
    return 0;
}
