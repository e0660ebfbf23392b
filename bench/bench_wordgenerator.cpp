// generateWordForm on a filled-in 4.0 record with a photo of about 150 KB, against the floor of
// any generator working on the same template: read the template package, parse and serialise
// its word/document.xml, encode one frame-sized PNG (with the generator's encoder) and write
// the package. Both run alternately in the same process; medians and the ratio are printed,
// and beside them the costs that lie outside the floor but are the generator's by definition
// (decoding the photo, the embedded LRMX, the photo's fingerprint) and the PNG encodes of Qt's
// writer at zlib level 1 and at its default level, which the generator's encoder replaces.

#include "model/cadrerecord.h"
#include "model/lrmxwriter.h"
#include "package/domwriter.h"
#include "package/ooxml.h"
#include "package/xmlguard.h"
#include "package/zipreader.h"
#include "package/zipwriter.h"
#include "word/layoutrules.h"
#include "word/pngencoder.h"
#include "word/wordgenerator.h"

#include "../tests/preview/samplerecords.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageWriter>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// The JPEG of the portrait whose size comes closest to target bytes.
QByteArray jpegOfAbout(const QImage &image, int target)
{
    QByteArray best;
    for (int quality = 40; quality <= 98; quality += 2) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG", quality);
        if (best.isEmpty() || qAbs(bytes.size() - target) < qAbs(best.size() - target))
            best = bytes;
    }
    return best;
}

cadre::CadreRecord filledRecord(const QByteArray &photo)
{
    cadre::CadreRecord record;
    record.extended = 1;
    const QList<std::pair<QString, QString>> values{
        {"XingMing", "张三"},
        {"XingBie", "男"},
        {"ChuShengNianYue", "197503"},
        {"MinZu", "汉族"},
        {"JiGuan", "辽宁本溪"},
        {"ChuShengDi", "辽宁沈阳"},
        {"RuDangShiJian", "199807"},
        {"CanJiaGongZuoShiJian", "199707"},
        {"DaoLingNianYue", "203503"},
        {"JianKangZhuangKuang", "健康"},
        {"ZhuanYeJiShuZhiWu", "高级工程师"},
        {"ShuXiZhuanYeYouHeZhuanChang", "城市规划"},
        {"QuanRiZhiJiaoYu_XueLi", "大学"},
        {"QuanRiZhiJiaoYu_XueWei", "工学学士"},
        {"QuanRiZhiJiaoYu_XueLi_BiYeYuanXiaoXi", "某大学土木工程专业"},
        {"ZaiZhiJiaoYu_XueLi", "研究生"},
        {"ZaiZhiJiaoYu_XueWei", "管理学硕士"},
        {"ZaiZhiJiaoYu_XueLi_BiYeYuanXiaoXi", "某大学管理科学与工程专业"},
        {"XianRenZhiWu", "中共某市某区委员会常务委员、组织部部长"},
        {"NiRenZhiWu", "某市规划局局长"},
        {"NiMianZhiWu", "某市规划局副局长"},
        {"JiangChengQingKuang", "2019年度嘉奖；2021年度记三等功"},
        {"NianDuKaoHeJieGuo", "2021年、2022年、2023年年度考核均为称职"},
        {"RenMianLiYou", "工作需要"},
        {"ChengBaoDanWei", "中共某市委组织部"},
        {"TianBiaoShiJian", "20240301"},
        {"TianBiaoRen", "王五"},
        {"ZhaoPian", QString::fromLatin1(photo.toBase64())},
    };
    for (const auto &[key, value] : values)
        record.fields.insert(key, value);
    QStringList resume;
    for (int i = 0; i < 12; ++i)
        resume << QStringLiteral("%1.09--%2.07  某市某区某街道办事处科员、副科长、科长")
                      .arg(1990 + 2 * i)
                      .arg(1992 + 2 * i);
    record.fields.insert("JianLi", resume.join(QLatin1Char('\n')));
    for (int i = 0; i < 5; ++i)
        record.family << cadre::FamilyMember{
            {"ChengWei", "子女"},
            {"XingMing", QStringLiteral("张小%1").arg(i)},
            {"ChuShengRiQi", QStringLiteral("20%1").arg(i, 2, 10, QLatin1Char('0')) + "05"},
            {"ZhengZhiMianMao", "群众"},
            {"GongZuoDanWeiJiZhiWu", "某大学学生"}};
    return record;
}

// compression as QImageWriter takes it; 11 is zlib level 1, -1 Qt's default.
QByteArray qtPng(const QImage &image, int compression)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    writer.setCompression(compression);
    writer.write(image);
    return png;
}

// What every generator does at least: the template in, its document parsed and written again
// (by the fastest writer we have, which the generator uses too), one picture encoded, the
// package out.
QByteArray floorRun(const QByteArray &templateBytes, const QImage &canvas)
{
    cadre::PackageParts parts = cadre::readPackage(templateBytes);
    const QDomDocument document = cadre::loadXmlGuarded(parts.value("word/document.xml"));
    parts.insert("word/document.xml", cadre::serialiseDom(document, 0));
    parts.insert("word/media/image1.png", cadre::encodeRgbPng(canvas));
    return cadre::writePackage(parts);
}

double medianMs(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

} // namespace

int main()
{
    QFile resource(":/assets/cadre-template-v4.docx");
    if (!resource.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "the built-in template is missing\n");
        return 1;
    }
    const QByteArray templateBytes = resource.readAll();
    const QImage portrait = previewsamples::scannedPortrait(900, 1200);
    const QByteArray photo = jpegOfAbout(portrait, 150 * 1024);
    const cadre::CadreRecord record = filledRecord(photo);
    // The floor encodes the canvas the generator renders, so both compress the same pixels.
    const QImage canvas = cadre::renderPhoto(QImage::fromData(photo), QSize(600, 811), true);

    struct Variant
    {
        const char *name;
        std::function<void()> run;
        std::vector<double> samples;
    };
    const QByteArray png = cadre::encodeRgbPng(canvas);
    std::vector<Variant> variants{
        {"floor", [&] { floorRun(templateBytes, canvas); }, {}},
        {"generateWordForm", [&] { cadre::generateWordForm(record, templateBytes, true); }, {}},
        {"  decode the photo", [&] { QImage::fromData(photo); }, {}},
        {"  writeLrmx", [&] { cadre::writeLrmx(record); }, {}},
        {"  SHA-256 of the PNG", [&] { cadre::sha256HexOfBytes(png); }, {}},
        {"  PNG, our encoder", [&] { cadre::encodeRgbPng(canvas); }, {}},
        {"PNG by Qt, level 1", [&] { qtPng(canvas, 11); }, {}},
        {"PNG by Qt, default", [&] { qtPng(canvas, -1); }, {}},
    };
    for (int round = 0; round < 31; ++round) {
        for (Variant &variant : variants) {
            QElapsedTimer timer;
            timer.start();
            variant.run();
            variant.samples.push_back(timer.nsecsElapsed() / 1e6);
        }
    }

    std::printf("template %d bytes, photo %d bytes (JPEG %dx%d), canvas %dx%d, PNG %d bytes "
                "(Qt's writer at level 1: %d)\n",
                int(templateBytes.size()), int(photo.size()), portrait.width(), portrait.height(),
                canvas.width(), canvas.height(), int(png.size()), int(qtPng(canvas, 11).size()));
    for (const Variant &variant : variants)
        std::printf("%-22s %8.3f ms\n", variant.name, medianMs(variant.samples));
    const double generate = medianMs(variants[1].samples);
    const double floor = medianMs(variants[0].samples);
    std::printf("ratio generateWordForm / floor: %.2f (goal <= 1.5)\n", generate / floor);
    // The same floor had it encoded its picture with Qt's writer at the same zlib level.
    const double qtFloor = floor - medianMs(variants[5].samples) + medianMs(variants[6].samples);
    std::printf("ratio generateWordForm / floor with Qt's PNG writer: %.2f\n", generate / qtFloor);
    return 0;
}
