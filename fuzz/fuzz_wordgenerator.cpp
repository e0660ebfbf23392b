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
#include "fuzz/packagemutator.h"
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

} // namespace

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
