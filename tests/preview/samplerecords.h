/*
 * Builds the sample data the preview tests and screens share, all in memory. portrait draws a
 * synthetic photo, and scannedPortrait adds fixed-seed grain to it. encoded and base64 turn an
 * image into the text that the ZhaoPian field holds. record fills a CadreRecord for either form
 * version, and entry wraps a record in a BatchEntry that the preview and HTML builders take. The
 * shapes in portrait are placed by fractions of the image size, so any size the tests ask for
 * gives the same picture, only scaled.
 */
#pragma once

// Records and photos for the preview tests and screens: the department head of the generated
// form screens, with a photo, a resume whose second period runs on over two more lines, and
// family.

#include "jobs/batchtypes.h"
#include "model/cadrerecord.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

namespace previewsamples {

// The dark ellipse runs from 0.68 to 1.28 of the height, so its lower part is clipped by the image
// edge. The head ellipse at 358 wide spans x from about 103.8 to 254.2. The backdrop colour 70,
// 130, 200 is what the photo-blue pixel test in tst_approvalpreview matches.
inline QImage portrait(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(70, 130, 200));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(30, 30, 40));
    painter.drawEllipse(QRectF(width * 0.08, height * 0.68, width * 0.84, height * 0.6));
    painter.setBrush(QColor(230, 190, 160));
    painter.drawEllipse(QRectF(width * 0.29, height * 0.2, width * 0.42, height * 0.43));
    return image;
}

// The portrait with the grain of a scan, so that JPEG compresses it as it does real photos.
inline QImage scannedPortrait(int width, int height)
{
    QImage image = portrait(width, height);
    // The fixed seed gives the same grain, and so the same JPEG bytes, on every run.
    QRandomGenerator random(5);
    for (int y = 0; y < height; ++y) {
        // Format_RGB32 stores each pixel as one 32-bit QRgb, so a scan line can be treated as an
        // array of width QRgb values.
        QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // bounded(25) yields 0 to 24, so the grain runs from -12 to +12. qBound then keeps
            // each channel within 0 to 255.
            const int grain = int(random.bounded(25)) - 12;
            const QRgb p = line[x];
            line[x] = qRgb(qBound(0, qRed(p) + grain, 255), qBound(0, qGreen(p) + grain, 255),
                           qBound(0, qBlue(p) + grain, 255));
        }
    }
    return image;
}

// A quality of -1 lets the image writer use its own default. The format name picks the encoder.
inline QByteArray encoded(const QImage &image, const char *format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

inline QString base64(const QByteArray &bytes)
{
    // Base64 output is plain ASCII, so reading it as Latin-1 gives the same characters in a
    // QString.
    return QString::fromLatin1(bytes.toBase64());
}

inline cadre::CadreRecord record(bool extended)
{
    cadre::CadreRecord record;
    // 1 marks the form the tests and screens call 4.0, and 0 the one they call 3.0.
    record.extended = extended ? 1 : 0;
    // Each known key first gets an empty string, so the record holds every field the form may
    // read. The sample values below then overwrite their keys.
    for (const QString &key : cadre::lrmxFieldKeys())
        record.fields.insert(key, QString());
    // The later JianLi lines are indented to line up under the text after the dates, which is what
    // lets them continue their period. The photo is a 358 x 441 JPEG at quality 90. The photo
    // tests expect it back at that size when not filled, and at 496 x 672 when filled.
    const QList<std::pair<QString, QString>> values{
        {"XingMing", "张三"},
        {"XingBie", "男"},
        {"ChuShengNianYue", "197503"},
        {"MinZu", "汉族"},
        {"JiGuan", "辽宁本溪"},
        {"ChuShengDi", "辽宁沈阳"},
        {"RuDangShiJian", "199807"},
        {"CanJiaGongZuoShiJian", "199707"},
        {"JianKangZhuangKuang", "健康"},
        {"ZhuanYeJiShuZhiWu", "高级工程师"},
        {"ShuXiZhuanYeYouHeZhuanChang", "城市规划"},
        {"QuanRiZhiJiaoYu_XueLi", "大学"},
        {"QuanRiZhiJiaoYu_XueWei", "工学学士"},
        {"QuanRiZhiJiaoYu_XueLi_BiYeYuanXiaoXi", "某大学土木工程专业"},
        {"ZaiZhiJiaoYu_XueLi", "研究生"},
        {"ZaiZhiJiaoYu_XueWei", "管理学硕士"},
        {"ZaiZhiJiaoYu_XueLi_BiYeYuanXiaoXi", "某大学管理科学与工程专业"},
        {"XianRenZhiWu", "某市规划局副局长"},
        {"NiRenZhiWu", "某市规划局局长"},
        {"NiMianZhiWu", "某市规划局副局长"},
        {"JianLi", "1993.09--1997.07  某大学土木工程专业学习\n"
                   "1997.07--2005.03  某市规划局科员、副主任科员（其间：2001.09--\n"
                   "                  2004.07在某大学管理学院在职研究生学习，获管理学硕士\n"
                   "                  学位）\n"
                   "2005.03--2012.06  某市规划局城市规划科副科长、科长\n"
                   "2012.06--2018.09  某市规划局总工程师\n"
                   "2018.09--         某市规划局副局长"},
        {"JiangChengQingKuang", "2019年度嘉奖"},
        {"NianDuKaoHeJieGuo", "2021年、2022年、2023年年度考核均为称职"},
        {"RenMianLiYou", "工作需要"},
        {"ChengBaoDanWei", "中共某市委组织部"},
        {"JiSuanNianLingShiJian", "202403"},
        {"TianBiaoShiJian", "20240301"},
        {"TianBiaoRen", "王五"},
        {"ShenFenZheng", "210502197503011234"},
        {"Version", "3.2.1.6"},
        {"ZhaoPian", base64(encoded(portrait(358, 441), "JPEG", 90))},
    };
    for (const auto &[key, value] : values)
        record.fields.insert(key, value);
    // Only the 4.0 record carries this field. The 4.0 form shows it beside the dates, where the
    // 3.0 form shows health.
    if (extended)
        record.fields.insert("DaoLingNianYue", "203503");
    // Three members are fewer than the seven member rows page two always lays out, so the form
    // pads the rest with blank rows.
    record.family = {
        {{"ChengWei", "妻子"},
         {"XingMing", "李四"},
         {"ChuShengRiQi", "197705"},
         {"ZhengZhiMianMao", "中共党员"},
         {"GongZuoDanWeiJiZhiWu", "某中学教师"}},
        {{"ChengWei", "儿子"},
         {"XingMing", "张小明"},
         {"ChuShengRiQi", "200309"},
         {"ZhengZhiMianMao", "共青团员"},
         {"GongZuoDanWeiJiZhiWu", "某大学学生"}},
        {{"ChengWei", "父亲"},
         {"XingMing", "张大山"},
         {"ChuShengRiQi", "194601"},
         {"ZhengZhiMianMao", "群众"},
         {"GongZuoDanWeiJiZhiWu", "已退休"}},
    };
    return record;
}

inline cadre::BatchEntry entry(const cadre::CadreRecord &record, const QString &relativePath)
{
    cadre::BatchEntry entry;
    // The source path is the relative path under "/forms/", so "a/张三.lrmx" becomes
    // "/forms/a/张三.lrmx".
    entry.sourcePath = "/forms/" + relativePath;
    entry.relativePath = relativePath;
    // Pending with a record set is the state the form pages need. The failure tests instead build
    // a Failed entry with no record.
    entry.status = cadre::Pending;
    entry.record = record;
    return entry;
}

} // namespace previewsamples
