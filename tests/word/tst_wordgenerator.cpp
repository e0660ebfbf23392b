/*
 * Tests cadre::generateWordForm, which fills a DOCX template from a CadreRecord and returns the
 * package bytes with a list of warnings. The template is built by FormBuilder or, when empty,
 * taken from a resource. Most tests call generate(), which fixes the day ages are counted at, and
 * open the result with Output to inspect the tagged controls, the package parts and the state
 * element of the metadata. Round trips read the bytes back with cadre::readWordForm and compare
 * records with differences(). The helpers build pictures, templates, fixed records and seeded
 * random variants, and a last test converts the output to PDF when soffice is found.
 */
#include "word/wordgenerator.h"

#include "base/error.h"
#include "model/dates.h"
#include "model/lrmxreader.h"
#include "model/lrmxwriter.h"
#include "package/ooxml.h"
#include "package/xmlguard.h"
#include "package/zipreader.h"
#include "package/zipwriter.h"
#include "tests/support.h"
#include "tests/word/formbuilder.h"
#include "word/contentcontrols.h"
#include "word/formlabels.h"
#include "word/metadataformat.h"
#include "word/metadataparts.h"
#include "word/wordreader.h"

#include <QBuffer>
#include <QImageReader>
#include <QRandomGenerator>
#include <QtConcurrent>
#include <QtTest>

#include <zlib.h>

using cadre::CadreRecord;
using cadre::FamilyMember;
using cadre::GeneratedForm;
using formtest::Cell;
using formtest::continued;
using formtest::differences;
using formtest::FormBuilder;
using formtest::photoCell;

using testsupport::sha256OfBytes;

namespace {

// Ages are counted at this day, on both sides of the round trip.
const QDate today(2024, 5, 15);

// The warning texts are compared whole against what the generator returns, so each must match the
// generator's text character for character.
const QString photoWarning =
    QStringLiteral("照片数据无法识别，未插入图片；原始照片字段保留在文档元数据中");
const QString familyWarning = QStringLiteral("家庭成员超过七位，已扩展表格，请检查新增分页");
// The heading of the cell is put in front of this text, as "民族" + overflowWarning and "简历" +
// overflowWarning in later tests.
const QString overflowWarning = QStringLiteral("内容较长，已允许表格自动增高，请检查分页");

// Part names inside the package; readPackage keys its map by these paths, without a leading slash.
const QString documentPart = QStringLiteral("word/document.xml");
const QString relationshipsPart = QStringLiteral("word/_rels/document.xml.rels");
const QString contentTypesPart = QStringLiteral("[Content_Types].xml");
// The template's picture relationship targets media/rIdPhoto.png from word/, so this is the part
// the photo replaces.
const QString photoPart = QStringLiteral("word/media/rIdPhoto.png");

// ---------------------------------------------------------------------------------------------
// Pictures

QByteArray encoded(const QImage &image, const char *format)
{
    // The buffer writes straight into bytes, so once save returns the array holds the encoded file
    // in the named format.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A picture with something in it: a colour gradient, so crops and scales are not invisible.
QImage portrait(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x * 255 / width, y * 255 / height, 128));
    }
    return image;
}

QString base64(const QByteArray &bytes)
{
    // Base64 output is plain ASCII, so Latin-1 turns it into the QString the record fields hold.
    return QString::fromLatin1(bytes.toBase64());
}

QByteArray chunk(const char *type, const QByteArray &data)
{
    // A PNG chunk is a 4-byte big-endian data length, the 4-byte type, the data, then a CRC-32
    // over type and data.
    QByteArray out;
    const quint32 length = quint32(data.size());
    // Big-endian by shifting 24, 16, 8 and 0: a length of 13, as for IHDR, gives the bytes 00 00
    // 00 0D.
    for (int shift = 24; shift >= 0; shift -= 8)
        out += char((length >> shift) & 0xff);
    const QByteArray body = QByteArray(type) + data;
    out += body;
    // zlib's crc32 starting from 0 is the CRC that PNG chunks use; the length is not part of it.
    const quint32 crc =
        quint32(crc32(0, reinterpret_cast<const Bytef *>(body.constData()), uInt(body.size())));
    for (int shift = 24; shift >= 0; shift -= 8)
        out += char((crc >> shift) & 0xff);
    return out;
}

// A valid black 1-bit PNG of any size; its pixels compress to almost nothing, so a picture
// of 25 megapixels is a few kilobytes. Without pixels it is only the header, which states
// the size.
QByteArray monochromePng(int width, int height, bool withPixels = true)
{
    QByteArray header;
    // Width then height, each as 4 big-endian bytes, open the 13-byte IHDR data.
    for (const int value : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            header += char((value >> shift) & 0xff);
    header += QByteArray("\x01\x00\x00\x00\x00", 5); // 1 bit grey, deflate, no interlace
    // The PNG signature, then the header chunk.
    QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header);
    if (withPixels) {
        // Each row is one filter byte (0, none) and one bit per pixel rounded up to whole bytes: a
        // width of 5000 gives 1 + 625 = 626 zero bytes, all black.
        const QByteArray row = QByteArray(1 + (width + 7) / 8, '\0');
        QByteArray pixels;
        // For 5000 x 5000 this is 626 * 5000 = 3,130,000 bytes before compression, which deflate
        // shrinks to a few kilobytes.
        pixels.reserve(row.size() * height);
        for (int y = 0; y < height; ++y)
            pixels += row;
        // qCompress puts a 4-byte length in front of its zlib stream; mid(4) drops it, leaving the
        // zlib data an IDAT chunk holds.
        png += chunk("IDAT", qCompress(pixels, 9).mid(4));
    }
    // IEND, with no data, closes the file; without IDAT a decoder finds a stated size but no
    // pixels, which the absurd-size case relies on.
    return png + chunk("IEND", {});
}

QSize imageSize(const QByteArray &bytes)
{
    // Decodes the whole picture to learn its size, so the size is what a reader gets rather than
    // what a header claims.
    return QImage::fromData(bytes).size();
}

// ---------------------------------------------------------------------------------------------
// Templates

// A template as a user might draw it: the structure of the official form (3.0 or 4.0), its
// placeholders, a photo frame of 1080000 x 1440000 EMU holding one PNG picture.
FormBuilder formTemplate(bool extended)
{
    // The picture is registered under rIdPhoto, the id the generator looks for, with a small
    // gradient PNG as content.
    FormBuilder form;
    form.image(QStringLiteral("rIdPhoto"), encoded(portrait(30, 40), "PNG"));
    // photoCell() puts the photo frame in the last column of the first row; each following row of
    // the top block ends with continued() in that column.
    form.row({"姓  名", "《姓名》", "性  别", "《性别》", "出生年月\n（  岁）", "《出生年月》",
              photoCell()})
        .row({"民  族", "《民族》", "籍  贯", "《籍贯》", "出 生 地", "《出生地》", continued()});
    // The 4.0 layout adds the retirement placeholder in the third row and moves health to the
    // fourth; 3.0 keeps health in the third row and spans the speciality over three columns.
    if (extended) {
        form.row({"入党\n时间", "《入党时间》", "参加工\n作时间", "《参加工作时间》", "到龄时间",
                  "《到龄时间》", continued()})
            .row({"健康\n状况", "《健康状况》", "专业技\n术职务", "《专业技术职务》",
                  "熟悉专业\n有何专长", "《熟悉专业有何专长》", continued()});
    } else {
        form.row({"入党\n时间", "《入党时间》", "参加工\n作时间", "《参加工作时间》", "健康状况",
                  "《健康状况》", continued()})
            .row({"专业技\n术职务", "《专业技术职务》", "熟悉专业\n有何专长",
                  Cell("《熟悉专业有何专长》").span(3), continued()});
    }
    // Education takes two rows for full-time and two for in-service study; the second row of each
    // pair continues the merged cells above it.
    form.row({Cell("学历\n学位").mergeDown(), Cell("全日制\n教育").mergeDown(),
              Cell("《全日制学历》").mergeDown(), Cell("毕业院校\n系及专业").mergeDown(),
              Cell("《全日制学历院校系及专业》").mergeDown().span(2)})
        .row({continued(), continued(), continued(), continued(), continued().span(2)})
        .row({continued(), Cell("在职\n教育").mergeDown(), Cell("《在职学历》").mergeDown(),
              Cell("毕业院校\n系及专业").mergeDown(),
              Cell("《在职学历院校系及专业》").mergeDown().span(2)})
        .row({continued(), continued(), continued(), continued(), continued().span(2)})
        .row({"现任职务", Cell("《现任职务》").span(6)})
        .row({"拟任职务", Cell("《拟任职务》").span(6)})
        .row({"拟免职务", Cell("《拟免职务》").span(6)})
        .row({"简\n\n历", Cell("").span(6)})
        .endTable()
        .row({"奖惩\n情况", Cell("《奖惩情况》").span(5)})
        .row({"年核\n度结\n考果", Cell("《年度考核结果》").span(5)})
        .row({"任免\n理由", Cell("《任免理由》").span(5)})
        .row({Cell("家庭主要\n成员及重\n要社会关\n系").mergeDown(), "称谓", "姓  名",
              extended ? "年龄" : "出生日期", "政治\n面貌", "工作单位及职务"});
    // Seven member rows numbered 1 to 7; the generator adds rows after the seventh for larger
    // families, so other tests edit the seventh row to test that.
    for (int n = 1; n <= 7; ++n)
        form.row({continued(), QStringLiteral("《称谓%1》").arg(n),
                  QStringLiteral("《姓名%1》").arg(n), QStringLiteral("《出生日期%1》").arg(n),
                  QStringLiteral("《政治面貌%1》").arg(n),
                  QStringLiteral("《工作单位及职务%1》").arg(n)});
    // The last row carries only a date line and the stamp note; the closing paragraph is where the
    // filler's name goes.
    return form.row({"呈报\n单位", Cell("").span(5)})
        .row({"", Cell("年    月    日").span(5)})
        .row({"审批机\n关意见", Cell("（盖章）").span(5)})
        .paragraph(QStringLiteral("填表人："));
}

QByteArray templateBytes(bool extended)
{
    // Builds a fresh package on each call, so a test that edits the bytes never changes what
    // another test gets.
    return formTemplate(extended).package();
}

// The package with one text replaced in one part; the text must be there.
QByteArray edited(const QByteArray &package, const QString &part, const QString &from,
                  const QString &to)
{
    // The package is opened into its parts and written again, so only the named part changes its
    // content.
    cadre::PackageParts parts = cadre::readPackage(package);
    QString xml = QString::fromUtf8(parts.value(part));
    // QTest::qFail records the failure but cannot return from the calling test as QFAIL would, so
    // the unedited package is handed back and the caller's checks still run.
    if (!xml.contains(from)) {
        QTest::qFail(qPrintable(QStringLiteral("%1 does not hold %2").arg(part, from)), __FILE__,
                     __LINE__);
        return package;
    }
    // QString::replace changes every occurrence, so a text that appears twice is edited in both
    // places.
    parts.insert(part, xml.replace(from, to).toUtf8());
    return cadre::writePackage(parts);
}

QByteArray editedDocument(const QByteArray &package, const QString &from, const QString &to)
{
    return edited(package, documentPart, from, to);
}

QByteArray withoutPart(const QByteArray &package, const QString &part)
{
    // The part is dropped from the map only; relationships and content types that name it are left
    // as they were.
    cadre::PackageParts parts = cadre::readPackage(package);
    parts.remove(part);
    return cadre::writePackage(parts);
}

QString drawingOf(const QByteArray &package)
{
    // Returns the first w:drawing element as raw text, so a test can remove or duplicate the
    // picture by plain replacement.
    const QString xml = QString::fromUtf8(cadre::readPackage(package).value(documentPart));
    const int start = xml.indexOf(QLatin1String("<w:drawing>"));
    // The end index is moved past the closing tag by its length, so mid() keeps the closing tag
    // too.
    const int end = xml.indexOf(QLatin1String("</w:drawing>")) + int(qstrlen("</w:drawing>"));
    return xml.mid(start, end - start);
}

// ---------------------------------------------------------------------------------------------
// Records

CadreRecord sampleRecord(bool extended)
{
    CadreRecord record;
    // extended is stored as an int, 1 for 4.0 and 0 for 3.0; tests compare it with == 1 to pick
    // the template.
    record.extended = extended ? 1 : 0;
    // Every key the LRMX catalogue knows starts empty, so the record holds all keys, as a record
    // read back does.
    for (const QString &key : cadre::lrmxFieldKeys())
        record.fields.insert(key, QString());
    // Dates are written as the reader gives them back, "yyyyMM" or "yyyyMMdd", so a round trip can
    // compare them unchanged.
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
                   "1997.07--2005.03  某市规划局科员\n"
                   "2005.03--         某市规划局副局长"},
        {"JiangChengQingKuang", "2019年度嘉奖"},
        {"NianDuKaoHeJieGuo", "2021年、2022年、2023年年度考核均为称职"},
        {"RenMianLiYou", "工作需要"},
        {"ChengBaoDanWei", "某市委组织部"},
        {"JiSuanNianLingShiJian", "202403"},
        {"TianBiaoShiJian", "20240301"},
        {"TianBiaoRen", "王五"},
        {"ShenFenZheng", "210502197503011694"},
        {"Version", "3.2.1.6"},
    };
    for (const auto &[key, value] : values)
        record.fields.insert(key, value);
    // Only the 4.0 form has the retirement month and the age limit, so a 3.0 record lacks these
    // keys.
    if (extended) {
        record.fields.insert("DaoLingNianYue", "203503");
        record.fields.insert("GaiGeQianRenZhiNianLingJieXian", "55");
    }
    // Two members; on the 4.0 form the wife's birth 197705 shows as the age 47 at today, which
    // later tests check.
    record.family = {
        {{"ChengWei", "妻子"},
         {"XingMing", "李四"},
         {"ChuShengRiQi", "197705"},
         {"ZhengZhiMianMao", "中共党员"},
         {"GongZuoDanWeiJiZhiWu", "某中学教师"}},
        {{"ChengWei", "儿子"},
         {"XingMing", "张小明"},
         {"ChuShengRiQi", "200309"},
         {"ZhengZhiMianMao", "群众"},
         {"GongZuoDanWeiJiZhiWu", "某大学学生"}},
    };
    return record;
}

FamilyMember member(int index)
{
    // Names count from 1, so member(0) is 成员1; births step a year per index and wrap every 80, so
    // member 85 is born in 193503.
    return {{"ChengWei", QStringLiteral("亲属")},
            {"XingMing", QStringLiteral("成员%1").arg(index + 1)},
            {"ChuShengRiQi", QString::number(1930 + index % 80) + "03"},
            {"ZhengZhiMianMao", QStringLiteral("群众")},
            {"GongZuoDanWeiJiZhiWu", QStringLiteral("某单位职员")}};
}

// The record is taken by value, so the caller's record keeps its family; any earlier members are
// cleared first.
CadreRecord withFamily(CadreRecord record, int members)
{
    record.family.clear();
    for (int i = 0; i < members; ++i)
        record.family << member(i);
    return record;
}

CadreRecord withField(CadreRecord record, const QString &key, const QString &value)
{
    // insert replaces an existing value, so this sets a field whether or not the record already
    // had it.
    record.fields.insert(key, value);
    return record;
}

// A record whose texts need smaller steps: a resume of so many periods of 33 characters, a
// post of three lines, a long name and nation.
CadreRecord longRecord(bool extended, int periods)
{
    // Each resume period is one line; starting at 1940, 80 periods run to 2020, which is what the
    // overflow case of the LibreOffice test needs.
    CadreRecord record = sampleRecord(extended);
    QStringList resume;
    for (int i = 0; i < periods; ++i)
        resume << QStringLiteral(
                      "%1.09--%2.07  "
                      "某市某区某街道办事处某某科室工作人员，负责综合协调和文字材料起草工作")
                      .arg(1940 + i)
                      .arg(1941 + i);
    record.fields.insert("JianLi", resume.join(QLatin1Char('\n')));
    // A current post long enough to need more than one line in its cell.
    record.fields.insert("XianRenZhiWu",
                         QStringLiteral("中共某市某区委员会常务委员、组织部部长，区委党校"
                                        "校长（兼），区机构编制委员会办公室主任"));
    // A long name and a long nation to fill the narrow cells of the first row.
    record.fields.insert("XingMing", QStringLiteral("欧阳买买提江"));
    record.fields.insert("MinZu", QStringLiteral("维吾尔族"));
    return record;
}

// ---------------------------------------------------------------------------------------------
// Generated documents

GeneratedForm generate(const CadreRecord &record, const QByteArray &package, bool fill = true)
{
    // fill chooses how a photo meets its frame: photoModes shows true cropping the picture to
    // cover the canvas and false keeping it whole between white bands.
    return cadre::generateWordForm(record, package, fill, today);
}

QString generationError(const CadreRecord &record, const QByteArray &package)
{
    // Only cadre::Error is caught; its message is returned, and a fixed text stands for success,
    // so tests compare one string either way.
    try {
        generate(record, package);
    } catch (const cadre::Error &error) {
        return error.message();
    }
    return QStringLiteral("(generated without error)");
}

// What a generated package holds, opened for inspection.
struct Output
{
    // The members are initialised in the order they are declared, and document, metadata and state
    // read parts, so parts must be declared first and metadata before state.
    explicit Output(const GeneratedForm &form)
        : parts(cadre::readPackage(form.bytes)), warnings(form.warnings),
          document(cadre::loadXmlGuarded(parts.value(documentPart))),
          metadata(cadre::findMetadataParts(parts)),
          state(cadre::loadXmlGuarded(parts.value(metadata.state)).documentElement())
    {}

    // The values of the document, each as the reader takes it: one value of several lines
    // has one control per line.
    QVector<cadre::TaggedValue> values() const
    {
        // The values are collected afresh on each call; nothing is cached between calls.
        return cadre::taggedValues(document.documentElement());
    }

    // A count of 0 means the tag is absent; text() alone cannot tell that from an empty value.
    int valueCount(const QString &tag) const
    {
        int count = 0;
        for (const cadre::TaggedValue &value : values())
            count += value.tag == tag ? 1 : 0;
        return count;
    }

    // Returns the first value with the tag, or an empty string when none has it.
    QString text(const QString &tag) const
    {
        for (const cadre::TaggedValue &value : values()) {
            if (value.tag == tag)
                return value.text;
        }
        return {};
    }

    // Tags in document order, which lets a test compare the whole layout at once.
    QStringList tags() const
    {
        QStringList out;
        for (const cadre::TaggedValue &value : values())
            out << value.tag;
        return out;
    }

    // The first control (w:sdt) of tag, or a null element.
    QDomElement control(const QString &tag) const
    {
        // Walks every w:sdt under the body, matching on the control's tag, so a nested control is
        // found too.
        for (const QDomElement &control :
             cadre::descendantElements(document.documentElement(), QStringLiteral("sdt"))) {
            if (cadre::controlTag(control) == tag)
                return control;
        }
        return {};
    }

    // An empty list means either no photo cell or no picture in it; the tests tell these apart by
    // other checks.
    QStringList pictureIds() const
    {
        const QDomElement cell = cadre::findPhotoCell(document);
        return cell.isNull() ? QStringList() : cadre::photoRelationshipIds(cell);
    }

    cadre::PackageParts parts;
    QStringList warnings;
    QDomDocument document;
    cadre::MetadataParts metadata;
    // The root element of the state part, whose name findMetadataParts found; its attributes
    // record the photo and the visible texts.
    QDomElement state;
};

CadreRecord readBack(const CadreRecord &record, const QByteArray &package, bool fill = true)
{
    // Generates with the fixed day and reads back with the same day, so computed ages cancel out.
    return cadre::readWordForm(generate(record, package, fill).bytes, today);
}

// ---------------------------------------------------------------------------------------------
// Varied records for the round trip

class RecordMaker
{
public:
    // The same seed always gives the same record, so a failing row of a data table can be made
    // again.
    explicit RecordMaker(quint32 seed) : m_random(seed) {}

    QString text(int minimum, int maximum)
    {
        // Generated values draw characters from this fixed pool only.
        static const QString pool = QStringLiteral(
            "的一是在不了有和人这中大为上个国我以要他时来用们生到作地于出就分对成会可主发年动同"
            "工也能下过子说产种面而方后多定行学法所民得经十三之进着等部度家电力里如水化高自二理"
            "起小物现实加量都两体制机当使点从业本去把性好应开它合还因由其些然前外天政四日那社义"
            "事平形相全表间样与关各重新线内数正心反你明看原又么利比或但质气第向道命此变条只没结"
            "解问意建月公无系军很情者最立代想已通并提直题党程展五果料象员革位入常文总次品式活设"
            "及管特件长求老头基资边流路级少图山统接知较将组见计别她手角期根论运农指几九区强放决"
            "西被干做必战先回则任取据处理府研质");
        // bounded(n) gives 0 to n - 1, so the length lies between minimum and maximum inclusive:
        // text(2, 4) gives 2, 3 or 4 characters.
        const int length = minimum + int(m_random.bounded(maximum - minimum + 1));
        QString out;
        for (int i = 0; i < length; ++i)
            out += pool.at(int(m_random.bounded(pool.size())));
        return out;
    }

    QString month(int from, int to)
    {
        // "yyyyMM" with a two-digit month, e.g. year 1990 and month 3 give "199003".
        return QStringLiteral("%1%2")
            .arg(from + int(m_random.bounded(to - from + 1)))
            .arg(1 + int(m_random.bounded(12)), 2, 10, QLatin1Char('0'));
    }

    // bounded(100) gives 0 to 99, so chance(20) is true for 20 of the 100 values.
    bool chance(int percent) { return int(m_random.bounded(100)) < percent; }

    // Resume lines as people type them: periods with different dashes, continuation lines
    // with and without their indent, an open period at the end.
    QString resume(int lines, int longest)
    {
        QStringList out;
        // Years begin at 1985 and grow by 1 to 3 per line, so the periods keep their order.
        int year = 1985;
        for (int i = 0; i < lines; ++i) {
            // The start month cycles through 01 to 12 by line number rather than at random.
            const QString from =
                QStringLiteral("%1.%2").arg(year).arg(1 + i % 12, 2, 10, QLatin1Char('0'));
            year += 1 + int(m_random.bounded(3));
            // The last period has no end, as a current post is written.
            const QString to = i + 1 == lines ? QString() : QStringLiteral("%1.07").arg(year);
            const QString dash = chance(20) ? QStringLiteral("—") : QStringLiteral("--");
            out << from + dash + to + QStringLiteral("  ") + text(4, longest);
            // A quarter of the periods get a continuation line in brackets, half of them indented
            // by 18 spaces and half without.
            if (chance(25))
                out << (chance(50) ? QString(18, QLatin1Char(' ')) : QString()) +
                           QStringLiteral("（其间：") + text(4, 30) + QStringLiteral("）");
        }
        // Lines are joined with a bare line feed.
        return out.join(QLatin1Char('\n'));
    }

    FamilyMember familyMember(bool extended)
    {
        static const QStringList relations{"妻子", "丈夫", "儿子", "女儿", "父亲", "母亲", "岳父"};
        static const QStringList statuses{"中共党员", "群众", "共青团员", "民盟盟员", "无党派人士"};
        FamilyMember m;
        m.insert("ChengWei", relations.at(int(m_random.bounded(relations.size()))));
        m.insert("XingMing", text(2, 4));
        // Some births the form cannot turn into an age or a month.
        m.insert("ChuShengRiQi", chance(10) ? QStringLiteral("不详") : month(1935, 2018));
        m.insert("ZhengZhiMianMao", statuses.at(int(m_random.bounded(statuses.size()))));
        // One member in ten has no work unit; the others get up to 40 characters on 4.0 and 25 on
        // 3.0.
        m.insert("GongZuoDanWeiJiZhiWu", chance(10) ? QString() : text(4, extended ? 40 : 25));
        return m;
    }

private:
    QRandomGenerator m_random;
};

// NotAnImage is Base64 of text whose first bytes resemble a GIF header but hold no picture.
enum class Photo { None, Png, Jpeg, NotAnImage };

// One combination of the round-trip dimensions; variedRecord turns it, with a seed, into a record.
struct Variant
{
    bool extended;
    int members;
    Photo photo;
    bool longTexts;
    bool emptyEducation;
};

// A record in the form the reader gives values back: dates as "yyyyMM", nations with 族.
CadreRecord variedRecord(const Variant &variant, quint32 seed)
{
    // All random values come from this one seeded maker, so the order of the calls below fixes the
    // record.
    RecordMaker make(seed);
    CadreRecord record = sampleRecord(variant.extended);
    // Long texts multiply most maxima by 6: a birthplace of up to 24 characters instead of 4.
    const int scale = variant.longTexts ? 6 : 1;
    record.fields.insert("XingMing", make.text(2, variant.longTexts ? 12 : 4));
    record.fields.insert("ChuShengNianYue", make.month(1960, 1995));
    record.fields.insert("JiGuan", make.text(2, 4 * scale));
    record.fields.insert("ChuShengDi", make.text(2, 4 * scale));
    // One record in five has a party entry that is not a date, which the generator keeps as it is.
    record.fields.insert("RuDangShiJian",
                         make.chance(20) ? QStringLiteral("民盟") : make.month(1985, 2015));
    record.fields.insert("XianRenZhiWu", make.text(6, 20 * scale));
    record.fields.insert("NiRenZhiWu", make.chance(30) ? QString() : make.text(6, 20 * scale));
    record.fields.insert("JianLi",
                         make.resume(variant.longTexts ? 40 : 6, variant.longTexts ? 70 : 20));
    // The second line may be empty, since text(0, ...) can give nothing; trimmed() then drops the
    // trailing line feed.
    record.fields.insert(
        "JiangChengQingKuang",
        QString(make.text(4, 30) + QStringLiteral("\n") + make.text(0, 30 * scale)).trimmed());
    // The reason ends with &, <, > and quotes, so values pass through XML escaping on the way out
    // and back.
    record.fields.insert("RenMianLiYou",
                         make.text(2, 10 * scale) + QStringLiteral(" & <续> \"引\""));
    // Half the records have a full leap day, the others a month only.
    record.fields.insert("TianBiaoShiJian",
                         make.chance(50) ? make.month(2020, 2024) : QStringLiteral("20240229"));
    if (variant.extended)
        record.fields.insert("DaoLingNianYue", make.month(2025, 2055));
    // Every education field is cleared first; only the in-service degree is then set again.
    if (variant.emptyEducation) {
        for (const QString &key : cadre::lrmxFieldKeys()) {
            if (key.contains(QLatin1String("JiaoYu_")))
                record.fields.insert(key, QString());
        }
        // Only the degree of a block, or only its school, is filled too.
        record.fields.insert("ZaiZhiJiaoYu_XueWei", QStringLiteral("管理学硕士"));
    }
    switch (variant.photo) {
    case Photo::None:
        record.fields.insert("ZhaoPian", QString());
        break;
    case Photo::Png:
        record.fields.insert("ZhaoPian", base64(encoded(portrait(90, 120), "PNG")));
        break;
    case Photo::Jpeg:
        // An odd size, 358 x 441, for a JPEG, so scaling to the canvas does not come out even.
        record.fields.insert("ZhaoPian", base64(encoded(portrait(358, 441), "JPEG")));
        break;
    case Photo::NotAnImage:
        record.fields.insert("ZhaoPian", base64("GIF89a, but not really"));
        break;
    }
    // The sample record's two members are replaced by the variant's count of random members.
    record.family.clear();
    for (int i = 0; i < variant.members; ++i)
        record.family << make.familyMember(variant.extended);
    return record;
}

// ---------------------------------------------------------------------------------------------
// LibreOffice

QString libreOffice()
{
    // An empty path when soffice is not on PATH; opensInLibreOffice skips on that.
    return QStandardPaths::findExecutable(QStringLiteral("soffice"));
}

// Converts the files to PDF in one run of LibreOffice with a private profile; true when every
// file gave a PDF.
bool convertToPdf(const QStringList &files, const QString &outputDir, const QString &profileDir)
{
    QProcess office;
    // A profile of its own keeps this run apart from the user's profile and any instance already
    // running; the directory is turned into a file URL.
    office.start(libreOffice(),
                 QStringList{QStringLiteral("-env:UserInstallation=file://") + profileDir,
                             QStringLiteral("--headless"), QStringLiteral("--norestore"),
                             QStringLiteral("--convert-to"), QStringLiteral("pdf"),
                             QStringLiteral("--outdir"), outputDir} +
                     files);
    // Up to 180000 ms, three minutes, for all files; a run that does not finish in time counts as
    // a failure.
    if (!office.waitForFinished(180000))
        return false;
    for (const QString &file : files) {
        // The PDF is named after completeBaseName: "long-4.0.docx" gives "long-4.0.pdf", where
        // baseName would give "long-4".
        if (!QFileInfo::exists(outputDir + QLatin1Char('/') + QFileInfo(file).completeBaseName() +
                               QStringLiteral(".pdf")))
            return false;
    }
    return true;
}

QString pdfText(const QString &pdf)
{
    QProcess text;
    // -layout keeps the columns of the table together in the text, and "-" writes the text to
    // standard output.
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    text.waitForFinished(60000);
    return QString::fromUtf8(text.readAllStandardOutput());
}

int pdfPages(const QString &pdf)
{
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {pdf});
    info.waitForFinished(60000);
    static const QRegularExpression pages(QStringLiteral("Pages:\\s+(\\d+)"));
    // The count from pdfinfo's "Pages:" line; without a match the capture is empty and toInt gives
    // 0.
    return pages.match(QString::fromUtf8(info.readAllStandardOutput())).captured(1).toInt();
}

QByteArray builtIn(bool extended)
{
    // The built-in templates are resources: one for 4.0 and one for 3.0.
    QFile file(extended ? QStringLiteral(":/assets/cadre-template-v4.docx")
                        : QStringLiteral(":/assets/cadre-template.docx"));
    // An empty array when the resource cannot be opened; builtInTemplateByFormat checks for that.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Registered so CadreRecord can be a column of the data tables below.
Q_DECLARE_METATYPE(CadreRecord)

class TstWordGenerator : public QObject
{
    Q_OBJECT

private slots:
    void fillsEveryPlaceholder_data();
    void fillsEveryPlaceholder();
    void valuesAsTheFormShowsThem_data();
    void valuesAsTheFormShowsThem();
    void emptyEducationKeepsItsControls();
    void identityCardPlaceholder();
    void familyRowsBeyondSeven_data();
    void familyRowsBeyondSeven();
    void fillingDate_data();
    void fillingDate();
    void fillerLine();
    void refusesTemplates_data();
    void refusesTemplates();
    void placeholderCountBoundary();
    void refusesRecordWithoutName();
    void builtInTemplateByFormat();
    void warnsOfMembersWithoutARow();
    void photoWarnings_data();
    void photoWarnings();
    void photoCanvas_data();
    void photoCanvas();
    void photoModes();
    void templatePictureStaysWithoutPhoto();
    void warningsInOrderWithoutDuplicates();
    void stateFingerprints();
    void familyStateOnlyFor40();
    void birthSourcesOfValidHints();
    void packageAdditions();
    void replacesMetadataOfAGeneratedTemplate_data();
    void replacesMetadataOfAGeneratedTemplate();
    void typesTheStatePartWithoutXmlDefault();
    void keepsRootNamespaceDeclarations();
    void templateWithAnotherPrefix();
    void unwrapsTemplateControlsWithOurTags();
    void sameInputSameBytes();
    void templateBytesAreReadEachTime();
    void reentrant();
    void roundTrip_data();
    void roundTrip();
    void roundTripKeepsAgeHints();
    void readsBackWhatSuitesLeave_data();
    void readsBackWhatSuitesLeave();
    void lrmxThroughWordAndBack();
    void editsInTheFormWin();
    void replacedPictureWins();
    void opensInLibreOffice();
};

// ---------------------------------------------------------------------------------------------
// Filling

void TstWordGenerator::fillsEveryPlaceholder_data()
{
    QTest::addColumn<bool>("extended");
    QTest::newRow("3.0") << false;
    QTest::newRow("4.0") << true;
}

void TstWordGenerator::fillsEveryPlaceholder()
{
    // The same record filled into the matching template of each format.
    QFETCH(bool, extended);
    const Output out(generate(sampleRecord(extended), templateBytes(extended)));
    const QString xml = QString::fromUtf8(out.parts.value(documentPart));
    // Any 《 left in the document means a placeholder was not replaced.
    QVERIFY2(!xml.contains(QStringLiteral("《")), "a placeholder is left");
    // The expected tags follow the reading order of the form, row by row and left to right.
    QStringList expected{"cv:field:XingMing",        "cv:field:XingBie",
                         "cv:field:ChuShengNianYue", "cv:field:MinZu",
                         "cv:field:JiGuan",          "cv:field:ChuShengDi",
                         "cv:field:RuDangShiJian",   "cv:field:CanJiaGongZuoShiJian"};
    // On 4.0 the retirement month sits in the third row, so it comes before health, which moves to
    // the fourth.
    if (extended)
        expected << "cv:field:DaoLingNianYue"
                 << "cv:field:JianKangZhuangKuang";
    else
        expected << "cv:field:JianKangZhuangKuang";
    expected << "cv:field:ZhuanYeJiShuZhiWu"
             << "cv:field:ShuXiZhuanYeYouHeZhuanChang"
             << "cv:field:QuanRiZhiJiaoYu_XueLi"
             << "cv:field:QuanRiZhiJiaoYu_XueWei"
             << "cv:field:QuanRiZhiJiaoYu_XueLi_BiYeYuanXiaoXi"
             << "cv:field:ZaiZhiJiaoYu_XueLi"
             << "cv:field:ZaiZhiJiaoYu_XueWei"
             << "cv:field:ZaiZhiJiaoYu_XueLi_BiYeYuanXiaoXi"
             << "cv:field:XianRenZhiWu"
             << "cv:field:NiRenZhiWu"
             << "cv:field:NiMianZhiWu"
             << "cv:field:JianLi"
             << "cv:field:JiangChengQingKuang"
             << "cv:field:NianDuKaoHeJieGuo"
             << "cv:field:RenMianLiYou";
    // All seven member rows get their controls, even though the record has two members: the rest
    // hold empty values.
    for (int i = 0; i < 7; ++i) {
        for (const QString &key : cadre::familyFieldKeys())
            expected << cadre::metadata::familyTag(i, key);
    }
    expected << "cv:field:ChengBaoDanWei"
             << "cv:field:TianBiaoShiJian"
             << "cv:field:TianBiaoRen";
    // The whole ordered list is compared, so a missing, extra or moved control fails.
    QCOMPARE(out.tags(), expected);
    QCOMPARE(out.warnings, QStringList());
}

void TstWordGenerator::valuesAsTheFormShowsThem_data()
{
    QTest::addColumn<bool>("extended");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("shown");

    // The two formats put the age bracket differently; a birth of 197503 is 49 at today.
    QTest::newRow("3.0 birth with age") << false << "cv:field:ChuShengNianYue"
                                        << "1975.03\n（49）岁";
    QTest::newRow("4.0 birth with age") << true << "cv:field:ChuShengNianYue"
                                        << "1975.03\n（49岁）";
    QTest::newRow("party month") << false << "cv:field:RuDangShiJian"
                                 << "1998.07";
    // The retirement month 203503 shows the age reached then: 2035 - 1975 = 60.
    QTest::newRow("retirement with age") << true << "cv:field:DaoLingNianYue"
                                         << "2035.03\n（60岁）";
    // The two spaces and the nine spaces between a period and its text both become one tab.
    QTest::newRow("resume re-spaced")
        << false << "cv:field:JianLi"
        << "1993.09--1997.07\t某大学土木工程专业学习\n1997.07--2005.03\t某市规划局科员\n"
           "2005.03--\t某市规划局副局长";
    QTest::newRow("3.0 family birth month") << false << "cv:family:0:ChuShengRiQi"
                                            << "1977.05";
    // The 4.0 form shows an age instead of the birth: 197705 is 47 at today.
    QTest::newRow("4.0 family age") << true << "cv:family:0:ChuShengRiQi"
                                    << "47";
    // The third member row exists in the template but the record has two members, so its value is
    // empty.
    QTest::newRow("family beyond the record is empty") << true << "cv:family:2:XingMing"
                                                       << "";
    QTest::newRow("reporting unit") << false << "cv:field:ChengBaoDanWei"
                                    << "某市委组织部";
}

void TstWordGenerator::valuesAsTheFormShowsThem()
{
    QFETCH(bool, extended);
    QFETCH(QString, tag);
    QFETCH(QString, shown);
    const Output out(generate(sampleRecord(extended), templateBytes(extended)));
    // The count must be exactly one before text() is trusted, since text() takes the first match
    // only.
    QCOMPARE(out.valueCount(tag), 1);
    QCOMPARE(out.text(tag), shown);
}

void TstWordGenerator::emptyEducationKeepsItsControls()
{
    CadreRecord record = sampleRecord(true);
    for (const QString &key : cadre::lrmxFieldKeys()) {
        if (key.contains(QLatin1String("JiaoYu_")))
            record.fields.insert(key, QString());
    }
    record.fields.insert("ZaiZhiJiaoYu_XueWei", "管理学硕士");
    const Output out(generate(record, templateBytes(true)));
    // Each education cell keeps one control: the full-time cell, with both values empty, keeps the
    // XueLi one, the in-service cell with only its degree holds the XueWei one, and both school
    // controls stay though empty.
    const QStringList educationTags = out.tags().filter(QStringLiteral("JiaoYu_"));
    QCOMPARE(educationTags,
             QStringList(
                 {"cv:field:QuanRiZhiJiaoYu_XueLi", "cv:field:QuanRiZhiJiaoYu_XueLi_BiYeYuanXiaoXi",
                  "cv:field:ZaiZhiJiaoYu_XueWei", "cv:field:ZaiZhiJiaoYu_XueLi_BiYeYuanXiaoXi"}));
    // The empty value is one empty paragraph of its cell, whose control holds an empty run.
    const QDomElement empty = out.control("cv:field:QuanRiZhiJiaoYu_XueLi");
    // The control sits in a paragraph, and that paragraph in the table cell, so the parent's
    // parent must be w:tc.
    const QDomElement cell = empty.parentNode().parentNode().toElement();
    QCOMPARE(cadre::localNameOf(cell), QStringLiteral("tc"));
    const QList<QDomElement> paragraphs = cadre::childElements(cell, "p");
    QCOMPARE(paragraphs.size(), 1);
    QCOMPARE(cadre::runText(paragraphs.first()), QString());
    // Even an empty value keeps one run inside its control, so typing into it in the form fills
    // the control.
    QCOMPARE(cadre::descendantElements(empty, "r").size(), 1);
}

void TstWordGenerator::identityCardPlaceholder()
{
    // The placeholder is written with spaces between its characters; it must still be recognised
    // as the identity card number.
    const QByteArray package = editedDocument(templateBytes(false), QStringLiteral("《性别》"),
                                              QStringLiteral("《身 份 证 号 码》"));
    const Output out(generate(sampleRecord(false), package));
    QCOMPARE(out.text("cv:field:ShenFenZheng"), QStringLiteral("210502197503011694"));
    // The gender placeholder was replaced, so no gender control remains.
    QCOMPARE(out.valueCount("cv:field:XingBie"), 0);
}

void TstWordGenerator::familyRowsBeyondSeven_data()
{
    QTest::addColumn<int>("members");
    QTest::newRow("seven fit") << 7;
    QTest::newRow("nine") << 9;
    QTest::newRow("twelve") << 12;
    QTest::newRow("a hundred") << 100;
}

void TstWordGenerator::familyRowsBeyondSeven()
{
    QFETCH(int, members);
    const Output out(generate(withFamily(sampleRecord(false), members), templateBytes(false)));
    // The family warning is given only above seven members.
    QCOMPARE(out.warnings, members > 7 ? QStringList{familyWarning} : QStringList());
    // Every member in its own row, in member order, right after the seventh.
    QStringList names;
    // A member row is one whose last cell's first tag ends with the work unit key; cell 2 of that
    // row holds the name, after the merged heading and the relation.
    for (const QDomElement &row : cadre::descendantElements(out.document.documentElement(), "tr")) {
        const QList<QDomElement> cells = cadre::rowCells(row);
        const QString tag =
            cadre::attributeValue(cadre::descendantElements(cells.last(), "tag").value(0), "val");
        if (tag.endsWith(QLatin1String(":GongZuoDanWeiJiZhiWu")))
            names << cadre::cellText(cells.at(2));
    }
    QStringList expected;
    // For 7 to 100 members the list is exactly the names in order; a row with no member would read
    // as an empty name.
    for (int i = 0; i < std::max(7, members); ++i)
        expected << (i < members ? QStringLiteral("成员%1").arg(i + 1) : QString());
    QCOMPARE(names, expected);
    // The last member has its own control too: with 100 members the tag of index 99 holds 成员100.
    QCOMPARE(out.text(cadre::metadata::familyTag(members - 1, "XingMing")),
             QStringLiteral("成员%1").arg(members));
}

void TstWordGenerator::fillingDate_data()
{
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("shown");
    // A full day becomes year, month and day with padded numbers.
    QTest::newRow("day") << "20240301"
                         << "2024年03月01日";
    QTest::newRow("month") << "202403"
                           << "2024年03月";
    // A dotted month with one digit gets its leading zero.
    QTest::newRow("dotted") << "2024.3"
                            << "2024年03月";
    // A day that no calendar has is kept exactly as written, as is text that is no date.
    QTest::newRow("no 30 February") << "20240230"
                                    << "20240230";
    QTest::newRow("text") << "三月初"
                          << "三月初";
    QTest::newRow("empty") << ""
                           << "";
}

void TstWordGenerator::fillingDate()
{
    QFETCH(QString, raw);
    QFETCH(QString, shown);
    const Output out(
        generate(withField(sampleRecord(false), "TianBiaoShiJian", raw), templateBytes(false)));
    QCOMPARE(out.text("cv:field:TianBiaoShiJian"), shown);
}

void TstWordGenerator::fillerLine()
{
    // The filler paragraph is replaced by one with an indent, a spaced and bold label, an old name
    // run and a bookmark after it.
    const QByteArray package = editedDocument(
        templateBytes(false),
        QStringLiteral(
            "<w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr><w:r><w:rPr><w:sz w:val=\"24\"/>"
            "</w:rPr><w:t xml:space=\"preserve\">填表人：</w:t></w:r></w:p>"),
        QStringLiteral("<w:p><w:pPr><w:ind w:left=\"100\"/></w:pPr><w:r><w:rPr><w:b/></w:rPr>"
                       "<w:t>填 表 人：</w:t></w:r><w:r><w:t>李四</w:t></w:r><w:bookmarkStart "
                       "w:id=\"0\" w:name=\"x\"/></w:p>"));
    const Output out(generate(sampleRecord(false), package));
    const QDomElement control = out.control("cv:field:TianBiaoRen");
    // The control's parent is the paragraph itself, so the name is an inline control beside the
    // label.
    const QDomElement paragraph = control.parentNode().toElement();
    QCOMPARE(cadre::localNameOf(paragraph), QStringLiteral("p"));
    // The label's spaces are dropped and the old name is replaced by the record's filler.
    QCOMPARE(cadre::paragraphText(paragraph), QStringLiteral("填表人：王五"));
    QStringList children;
    for (const QDomElement &child : cadre::childElements(paragraph, QString()))
        children << cadre::localNameOf(child);
    // Only the paragraph properties, the label run and the control remain; the old name run and
    // the bookmark are gone.
    QCOMPARE(children, QStringList({"pPr", "r", "sdt"}));
    // Both runs carry the first run's properties; the run of the control holds no paragraph.
    for (const QDomElement &run : cadre::descendantElements(paragraph, "r"))
        QVERIFY(!cadre::descendantElements(run, "b").isEmpty());
    QVERIFY(cadre::descendantElements(control, "p").isEmpty());
}

// ---------------------------------------------------------------------------------------------
// Bad templates

void TstWordGenerator::refusesTemplates_data()
{
    QTest::addColumn<CadreRecord>("record");
    QTest::addColumn<QByteArray>("package");
    QTest::addColumn<QString>("error");

    const CadreRecord record = sampleRecord(false);
    // Rows about the picture part and its relationship use a record with a photo, so the photo is
    // to be placed through that part.
    const CadreRecord withPhoto =
        withField(record, "ZhaoPian", base64(encoded(portrait(30, 40), "JPEG")));
    const QByteArray form = templateBytes(false);
    // The template's drawing as raw text, for the rows that remove or duplicate the picture.
    const QString drawing = drawingOf(form);

    // The message names the record's format, not the template's.
    QTest::newRow("3.0 record, 4.0 template")
        << record << templateBytes(true) << "Word 模板格式与源文件格式不一致：源文件为 3.0";
    QTest::newRow("4.0 record, 3.0 template")
        << sampleRecord(true) << form << "Word 模板格式与源文件格式不一致：源文件为 4.0";
    // With the seventh row's first placeholder renumbered to 6 the template has no seventh member
    // row, so eight members cannot be extended from it.
    QTest::newRow("eight members, no seventh row")
        << withFamily(record, 8) << editedDocument(form, "《称谓7》", "《称谓6》")
        << "模板缺少家庭成员第七行，无法扩展";
    QTest::newRow("unknown placeholder")
        << record << editedDocument(form, "《民族》", "《备注》") << "模板存在未知占位符：备注";
    // A placeholder split over two runs, with a space inside, is still read as one name and
    // reported without the space.
    QTest::newRow("unknown placeholder over two runs")
        << record
        << editedDocument(form, "<w:t xml:space=\"preserve\">《民族》</w:t>",
                          "<w:t>《备</w:t></w:r><w:r><w:t xml:space=\"preserve\"> 注》</w:t>")
        << "模板存在未知占位符：备注";
    // Member numbers are checked against a range: 0 and 101 both count as unknown placeholders.
    QTest::newRow("member 0") << record << editedDocument(form, "《称谓1》", "《称谓0》")
                              << "模板存在未知占位符：称谓0";
    QTest::newRow("member 101") << record << editedDocument(form, "《称谓1》", "《称谓101》")
                                << "模板存在未知占位符：称谓101";
    QTest::newRow("no name placeholder")
        << record << editedDocument(form, "《姓名》", "张三") << "模板缺少必要的字段占位符";
    // Renaming the resume heading, or that of the reporting unit, leaves the generator without the
    // cell it fills.
    QTest::newRow("no resume row")
        << record << editedDocument(form, ">简<", ">履<") << "模板缺少简历或呈报单位单元格";
    QTest::newRow("no reporting unit row")
        << record << editedDocument(form, ">呈报<", ">报送<") << "模板缺少简历或呈报单位单元格";
    // With the drawing gone there is no photo place; with two drawings it is not unique, and both
    // give one message.
    QTest::newRow("no photo cell")
        << record << editedDocument(form, drawing, "<w:p/>") << "模板照片位置不唯一或缺失";
    QTest::newRow("two pictures") << record
                                  << editedDocument(
                                         form, drawing,
                                         drawing + QString(drawing).replace("rIdPhoto", "rIdOther"))
                                  << "模板照片位置不唯一或缺失";
    // The relationship now points at a JPEG name, which the generator refuses as the picture part.
    QTest::newRow("picture part not PNG")
        << withPhoto << edited(form, relationshipsPart, "media/rIdPhoto.png", "media/photo.jpeg")
        << "模板照片部件必须为 PNG";
    QTest::newRow("picture part missing") << withPhoto << withoutPart(form, photoPart)
                                          << "DOCX 缺少必要内容：word/media/rIdPhoto.png";
    QTest::newRow("picture relationship missing")
        << withPhoto << edited(form, relationshipsPart, "Id=\"rIdPhoto\"", "Id=\"rIdOther\"")
        << "文档照片关系缺失";
    // A picture target outside the package, marked External, is refused rather than fetched.
    QTest::newRow("picture relationship external")
        << withPhoto
        << edited(form, relationshipsPart, "Target=\"media/rIdPhoto.png\"",
                  "Target=\"http://127.0.0.1:9/x.png\" TargetMode=\"External\"")
        << "照片使用外部链接，离线时无法读取";
    // A target leaving the media folder is refused as well.
    QTest::newRow("picture outside the media folder")
        << withPhoto << edited(form, relationshipsPart, "media/rIdPhoto.png", "../media/x.png")
        << "照片关系指向不支持的位置";
    QTest::newRow("no relationships part") << withPhoto << withoutPart(form, relationshipsPart)
                                           << "DOCX 缺少必要内容：word/_rels/document.xml.rels";
    QTest::newRow("no content types") << record << withoutPart(form, contentTypesPart)
                                      << "DOCX 缺少必要内容：[Content_Types].xml";
    QTest::newRow("no document") << record << withoutPart(form, documentPart)
                                 << "DOCX 缺少必要内容：word/document.xml";
    // Bytes that are not a ZIP archive give the same message as an archive that is too large.
    QTest::newRow("not a package")
        << record << QByteArray("not a package at all") << "不是有效的 DOCX 文件，或文件过大";
    // A DOCTYPE in front of the root is refused before anything is filled.
    QTest::newRow("document with a DTD")
        << record << editedDocument(form, "<w:document", "<!DOCTYPE x><w:document")
        << "文档包含不支持的 DTD 或实体引用";
    // A row copied up to a hundred times must stay within what the reader accepts.
    QTest::newRow("copied rows beyond the reader's limits")
        << withFamily(record, 100)
        << editedDocument(form, "《称谓7》",
                          "《称谓7》</w:t></w:r>" +
                              QString("<w:r><w:t>x</w:t></w:r>").repeated(1700) + "<w:r><w:t>")
        << "XML 结构过于复杂";
}

void TstWordGenerator::refusesTemplates()
{
    QFETCH(CadreRecord, record);
    QFETCH(QByteArray, package);
    QFETCH(QString, error);
    // The generator's message is compared whole, so its wording must stay as the table gives it.
    QCOMPARE(generationError(record, package), error);
}

void TstWordGenerator::placeholderCountBoundary()
{
    // A template down to the name, the resume, the reporting unit, a photo and n placeholders.
    auto minimal = [](int placeholders) {
        // A template cut down to what the generator needs: the name, a photo, the resume and
        // reporting unit headings, and a counted number of placeholders.
        FormBuilder form;
        form.image("rIdPhoto", encoded(portrait(30, 40), "PNG"));
        form.row({"姓名", "《姓名》", "出生年月", "1975.03", photoCell()});
        // The name placeholder is the first; the loop adds placeholders - 1 more, so minimal(20)
        // holds 20 in all.
        for (int n = 1; n < placeholders; ++n)
            form.row({"", QStringLiteral("《政治面貌%1》").arg(n)});
        return form.row({"简历", ""}).row({"呈报单位", ""}).package();
    };
    // 19 placeholders are refused and 20 accepted, so at least 20 must be found.
    QCOMPARE(generationError(sampleRecord(false), minimal(19)),
             QStringLiteral("模板缺少必要的字段占位符"));
    QCOMPARE(generationError(sampleRecord(false), minimal(20)),
             QStringLiteral("(generated without error)"));
}

void TstWordGenerator::refusesRecordWithoutName()
{
    // A name that is itself a spaced placeholder means the record comes from an unfilled form, and
    // it is refused.
    QCOMPARE(generationError(withField(sampleRecord(false), "XingMing", " 《姓 名》"),
                             templateBytes(false)),
             QStringLiteral("未识别到有效姓名，请确认文件是已填写的干部任免审批表"));
}

// A template with five member rows cannot show the sixth member; reading the document back
// would lose it, so the user is told.
void TstWordGenerator::warnsOfMembersWithoutARow()
{
    // Blanking every placeholder of rows 6 and 7 leaves a template with five member rows.
    QByteArray form = templateBytes(false);
    for (int member : {6, 7}) {
        for (const char *column : {"称谓", "姓名", "出生日期", "政治面貌", "工作单位及职务"})
            form = editedDocument(form, QString("《%1%2》").arg(column).arg(member), "");
    }
    // Six members then have no row for the sixth, which is reported with its number.
    const GeneratedForm generated = generate(withFamily(sampleRecord(false), 6), form);
    QVERIFY2(generated.warnings.contains("模板的家庭成员行不足，第 6 位起的家庭成员未写入表格，读回时将缺失，请核对"),
             qPrintable(generated.warnings.join("|")));
    // Five members fit, and no such warning is given.
    const GeneratedForm fits = generate(withFamily(sampleRecord(false), 5), form);
    QVERIFY(!fits.warnings.join("").contains("家庭成员行不足"));
}

void TstWordGenerator::builtInTemplateByFormat()
{
    for (const bool extended : {false, true}) {
        const QByteArray builtInTemplate = builtIn(extended);
        QVERIFY2(!builtInTemplate.isEmpty(), "the built-in template is a resource");
        // An empty template array makes the generator take the built-in template of the record's
        // format.
        const GeneratedForm form = generate(sampleRecord(extended), QByteArray());
        const QDomDocument document =
            cadre::loadXmlGuarded(cadre::readPackage(form.bytes).value(documentPart));
        QCOMPARE(cadre::isExtendedForm(document), extended);
        // The built-in template of the other format is refused like any mismatched template, with
        // the version from lrmxVersionFor.
        QCOMPARE(generationError(sampleRecord(!extended), builtInTemplate),
                 QStringLiteral("Word 模板格式与源文件格式不一致：源文件为 ") +
                     cadre::lrmxVersionFor(!extended));
    }
}

// ---------------------------------------------------------------------------------------------
// Photo

void TstWordGenerator::photoWarnings_data()
{
    QTest::addColumn<QString>("photo");
    QTest::addColumn<bool>("placed");

    const QByteArray png = encoded(portrait(30, 40), "PNG");
    QTest::newRow("PNG") << base64(png) << true;
    // Base64 broken into 76-character lines with CR LF, as mail encoders write it, must still
    // decode.
    QTest::newRow("JPEG in MIME lines") << base64(encoded(portrait(60, 80), "JPEG"))
                                               .replace(QRegularExpression("(.{76})"), "\\1\r\n")
                                        << true;
    QTest::newRow("BMP") << base64(encoded(portrait(30, 40), "BMP")) << true;
    // Qt writes no GIF; a one-pixel GIF89a by hand.
    const QByteArray gif("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00"
                         "!\xf9\x04\x00\x00\x00\x00\x00,\x00\x00\x00\x00\x01\x00\x01\x00"
                         "\x00\x02\x02"
                         "D\x01\x00;",
                         43);
    // A GIF is accepted like PNG, JPEG and BMP.
    QTest::newRow("GIF") << base64(gif) << true;
    // An SVG drawing would load the files it names from the user's disk.
    QTest::newRow("SVG") << base64("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"30\" "
                                   "height=\"40\"><rect width=\"30\" height=\"40\"/></svg>")
                         << false;
    // ICO and XPM decode in Qt but are refused, as SVG is.
    QTest::newRow("icon") << base64(encoded(portrait(30, 40), "ICO")) << false;
    QTest::newRow("XPM") << base64(encoded(portrait(30, 40), "XPM")) << false;
    QTest::newRow("not Base64") << "照片" << false;
    // A '*' at position 8 makes the Base64 invalid.
    QTest::newRow("broken Base64") << base64(png).insert(8, "*") << false;
    QTest::newRow("text, not a picture") << base64("just some text") << false;
    // The first 40 bytes of the PNG: a header without the rest of the picture.
    QTest::newRow("truncated PNG") << base64(png.left(40)) << false;
    // Decoded to exactly 10 * 1024 * 1024 = 10,485,760 bytes, zero padding included, is accepted;
    // one byte more is refused.
    QTest::newRow("10 MiB with trailing bytes")
        << base64(png + QByteArray(10 * 1024 * 1024 - png.size(), '\0')) << true;
    QTest::newRow("beyond 10 MiB")
        << base64(png + QByteArray(10 * 1024 * 1024 - png.size() + 1, '\0')) << false;
    // 5000 * 5000 = 25,000,000 pixels is the most accepted; 5001 * 5000 = 25,005,000 is refused.
    QTest::newRow("25 megapixels") << base64(monochromePng(5000, 5000)) << true;
    QTest::newRow("beyond 25 megapixels") << base64(monochromePng(5001, 5000)) << false;
    // The header claims 100000 x 100000 pixels and no pixel data follows, so the size alone must
    // lead to refusal.
    QTest::newRow("absurd size in the header")
        << base64(monochromePng(100000, 100000, false)) << false;
}

void TstWordGenerator::photoWarnings()
{
    QFETCH(QString, photo);
    QFETCH(bool, placed);
    const CadreRecord record = withField(sampleRecord(false), "ZhaoPian", photo);
    const GeneratedForm form = generate(record, templateBytes(false));
    const Output out(form);
    // A refused photo gives the warning, leaves no picture in the cell, sets PhotoOmitted to "1"
    // and writes no hash.
    QCOMPARE(out.warnings, placed ? QStringList() : QStringList{photoWarning});
    QCOMPARE(out.pictureIds(), placed ? QStringList{"rIdPhoto"} : QStringList());
    QCOMPARE(cadre::attributeValue(out.state, "PhotoOmitted"), placed ? "0" : "1");
    QCOMPARE(out.state.hasAttribute("PhotoSha256"), placed);
    // The photo data stays in the document either way.
    QCOMPARE(cadre::readWordForm(form.bytes, today).field("ZhaoPian"), photo);
}

void TstWordGenerator::photoCanvas_data()
{
    QTest::addColumn<QString>("extent");
    QTest::addColumn<QSize>("canvas");
    // The canvas is 600 pixels wide and 600 * cy / cx tall: the built-in frame gives 600 * 1760220
    // / 1303020, about 810.5, expected as 811.
    QTest::newRow("built-in frame") << "cx=\"1303020\" cy=\"1760220\"" << QSize(600, 811);
    // 1260000 / 900000 = 1.4, so 840 pixels.
    QTest::newRow("2.5 x 3.5 cm") << "cx=\"900000\" cy=\"1260000\"" << QSize(600, 840);
    // Half as tall as wide gives 300, and a frame wider still is held at that floor.
    QTest::newRow("twice as wide") << "cx=\"2000000\" cy=\"1000000\"" << QSize(600, 300);
    QTest::newRow("wider still") << "cx=\"9000000\" cy=\"1000000\"" << QSize(600, 300);
    // Three times as tall gives 1800, held at the ceiling of 1200.
    QTest::newRow("three times as tall") << "cx=\"1000000\" cy=\"3000000\"" << QSize(600, 1200);
    QTest::newRow("taller still") << "cx=\"1\" cy=\"1e300\"" << QSize(600, 1200);
    // A zero, negative, unreadable, infinite or missing extent falls back to 3 x 4, 600 x 800.
    QTest::newRow("no height") << "cx=\"1000000\" cy=\"0\"" << QSize(600, 800);
    QTest::newRow("no width") << "cx=\"0\" cy=\"1000000\"" << QSize(600, 800);
    QTest::newRow("negative width") << "cx=\"-5\" cy=\"1000000\"" << QSize(600, 800);
    QTest::newRow("not a number") << "cx=\"wide\" cy=\"1000000\"" << QSize(600, 800);
    QTest::newRow("infinite") << "cx=\"1\" cy=\"inf\"" << QSize(600, 800);
    QTest::newRow("no extent") << "cy=\"1000000\"" << QSize(600, 800);
}

void TstWordGenerator::photoCanvas()
{
    QFETCH(QString, extent);
    QFETCH(QSize, canvas);
    // A row starting with cx replaces the template's extent; the "no extent" row puts an
    // effectExtent in its place, so the drawing has no extent at all.
    const QString replacement = extent.startsWith(QLatin1String("cx"))
                                    ? QString("<wp:extent " + extent + "/>")
                                    : QString("<wp:effectExtent l=\"0\" t=\"0\" r=\"0\" b=\"0\"/>");
    // The template's frame is 1080000 x 1440000 EMU, 3 x 4.
    const QByteArray package = editedDocument(
        templateBytes(false), "<wp:extent cx=\"1080000\" cy=\"1440000\"/>", replacement);
    const CadreRecord record =
        withField(sampleRecord(false), "ZhaoPian", base64(encoded(portrait(90, 120), "JPEG")));
    const Output out(generate(record, package));
    QCOMPARE(imageSize(out.parts.value(photoPart)), canvas);
    // The drawing keeps the template's size and relationship.
    const QDomElement given =
        cadre::descendantElements(
            cadre::loadXmlGuarded(cadre::readPackage(package).value(documentPart))
                .documentElement(),
            "inline")
            .value(0);
    const QDomElement kept =
        cadre::descendantElements(out.document.documentElement(), "inline").value(0);
    QCOMPARE(cadre::childElements(kept, "extent").size(),
             cadre::childElements(given, "extent").size());
    for (const QDomElement &extentElement : cadre::childElements(kept, "extent")) {
        QCOMPARE(cadre::attributeValue(extentElement, "cx"),
                 cadre::attributeValue(cadre::firstChildElement(given, "extent"), "cx"));
        QCOMPARE(cadre::attributeValue(extentElement, "cy"),
                 cadre::attributeValue(cadre::firstChildElement(given, "extent"), "cy"));
    }
    // The photo still goes through the template's relationship id.
    QCOMPARE(out.pictureIds(), QStringList{"rIdPhoto"});
}

void TstWordGenerator::photoModes()
{
    // A square photo in a frame of 3 x 4: kept between white bands, or cropped to cover it.
    QImage square(100, 100, QImage::Format_RGB32);
    square.fill(Qt::red);
    const CadreRecord record =
        withField(sampleRecord(false), "ZhaoPian", base64(encoded(square, "PNG")));
    const QImage kept = QImage::fromData(
        Output(generate(record, templateBytes(false), false)).parts.value(photoPart));
    QCOMPARE(kept.size(), QSize(600, 800));
    // Row 50 lies in the top band, row 400 in the picture and row 750 in the bottom band.
    QCOMPARE(kept.pixelColor(300, 50), QColor(Qt::white));
    QCOMPARE(kept.pixelColor(300, 400), QColor(Qt::red));
    QCOMPARE(kept.pixelColor(300, 750), QColor(Qt::white));
    // Filling scales the square to 800 x 800 and crops its sides to 600, so the whole canvas is
    // red.
    const QImage filled = QImage::fromData(
        Output(generate(record, templateBytes(false), true)).parts.value(photoPart));
    QCOMPARE(filled.pixelColor(300, 50), QColor(Qt::red));
    QCOMPARE(filled.pixelColor(300, 750), QColor(Qt::red));
}

void TstWordGenerator::templatePictureStaysWithoutPhoto()
{
    // Without a photo the drawing is removed from the cell but the picture part stays byte for
    // byte.
    const QByteArray package = templateBytes(false);
    const Output out(generate(sampleRecord(false), package));
    QCOMPARE(out.warnings, QStringList());
    QVERIFY(out.pictureIds().isEmpty());
    QVERIFY(cadre::descendantElements(out.document.documentElement(), "drawing").isEmpty());
    QCOMPARE(out.parts.value(photoPart), cadre::readPackage(package).value(photoPart));
    // PhotoOmitted stays "0" because no photo was given to omit, and no hash is written.
    QCOMPARE(cadre::attributeValue(out.state, "PhotoOmitted"), QStringLiteral("0"));
    QVERIFY(!out.state.hasAttribute("PhotoSha256"));
}

void TstWordGenerator::warningsInOrderWithoutDuplicates()
{
    // Each warning source is set off once: a warning from reading, an undated party entry, eight
    // members, an overlong nation and a photo that is not Base64.
    CadreRecord record = withFamily(sampleRecord(false), 8);
    record.warnings << QStringLiteral("读取时的提示");
    record.fields.insert("RuDangShiJian", QStringLiteral("八十年代"));
    record.fields.insert("MinZu", QString(25, QChar(0x65CF)));
    record.fields.insert("ZhaoPian", QStringLiteral("照片"));
    // Two cells under the same heading overflow; the warning is given once.
    const QByteArray package = editedDocument(templateBytes(false), "《性别》", "《民族》");
    // Warnings from reading come first, then the date, the family, the overflow and the photo,
    // each once.
    QCOMPARE(generate(record, package).warnings,
             QStringList({"读取时的提示", "RuDangShiJian 日期无法识别，保留原值", familyWarning,
                          "民族" + overflowWarning, photoWarning}));
}

// ---------------------------------------------------------------------------------------------
// Metadata

void TstWordGenerator::stateFingerprints()
{
    const CadreRecord record =
        withField(sampleRecord(true), "ZhaoPian", base64(encoded(portrait(90, 120), "JPEG")));
    const GeneratedForm form = generate(record, templateBytes(true));
    const Output out(form);
    // The record and the state go into the first two custom XML items.
    QCOMPARE(out.metadata.lrmx, QStringLiteral("customXml/item1.xml"));
    QCOMPARE(out.metadata.state, QStringLiteral("customXml/item2.xml"));
    const QByteArray state = out.parts.value(out.metadata.state);
    QVERIFY(state.startsWith("<CorvelaState "));
    QCOMPARE(cadre::attributeValue(out.state, "FormatVersion"), QStringLiteral("4.0"));
    // Hashes of what the form shows: the resume text as displayed and the photo part's bytes.
    QCOMPARE(cadre::attributeValue(out.state, "ResumeVisibleSha256"),
             cadre::sha256Hex(out.text("cv:field:JianLi")));
    QCOMPARE(cadre::attributeValue(out.state, "PhotoSha256"),
             sha256OfBytes(out.parts.value(photoPart)));
    QCOMPARE(cadre::attributeValue(out.state, "PhotoOmitted"), QStringLiteral("0"));
    const QByteArray lrmx = out.parts.value(out.metadata.lrmx);
    // The embedded record is a full LRMX file that readLrmx turns back into every field of the
    // record.
    QVERIFY(lrmx.startsWith("<?xml version=\"1.0\" encoding=\"utf-8\"?>"));
    QCOMPARE(cadre::readLrmx(lrmx).fields, record.fields);
}

void TstWordGenerator::familyStateOnlyFor40()
{
    for (const bool extended : {false, true}) {
        const Output out(generate(sampleRecord(extended), templateBytes(extended)));
        // Only the 4.0 form shows ages in place of births, so only it keeps a birth entry per
        // member: two for the sample record, none on 3.0.
        const QList<QDomElement> births = cadre::childElements(out.state, "FamilyVisibleBirth");
        QCOMPARE(births.size(), extended ? 2 : 0);
        for (int i = 0; i < births.size(); ++i) {
            // Both formats of the sample record have the same family, so the 4.0 record serves as
            // the reference.
            const FamilyMember m = sampleRecord(true).family.at(i);
            QCOMPARE(cadre::attributeValue(births.at(i), "Index"), QString::number(i));
            QCOMPARE(cadre::attributeValue(births.at(i), "Name"), m.value("XingMing"));
            QCOMPARE(cadre::attributeValue(births.at(i), "Relation"), m.value("ChengWei"));
            QCOMPARE(cadre::attributeValue(births.at(i), "BirthValue"), m.value("ChuShengRiQi"));
            QCOMPARE(cadre::attributeValue(births.at(i), "VisibleSha256"),
                     cadre::sha256Hex(out.text(cadre::metadata::familyTag(i, "ChuShengRiQi"))));
        }
    }
}

void TstWordGenerator::birthSourcesOfValidHints()
{
    CadreRecord record = sampleRecord(false);
    // Only a hint whose birth month equals its member's recorded birth is kept as a source: index
    // 0 agrees with 197705.
    record.familyAgeHints.insert(0, {"47岁", "年龄", "202405", "197705"});
    record.familyAgeHints.insert(1, {"20", "年龄", "202405", "200405"}); // month differs
    record.familyAgeHints.insert(5, {"9", "年龄", "202405", "201505"});  // no such member
    const Output out(generate(record, templateBytes(false)));
    const QList<QDomElement> sources = cadre::childElements(out.state, "FamilyBirthSource");
    QCOMPARE(sources.size(), 1);
    QStringList values;
    for (const char *name :
         {"Index", "Name", "Relation", "RawAge", "Heading", "ReferenceMonth", "BirthMonth"})
        values << cadre::attributeValue(sources.first(), name);
    QCOMPARE(values, QStringList({"0", "李四", "妻子", "47岁", "年龄", "202405", "197705"}));
}

void TstWordGenerator::packageAdditions()
{
    const QByteArray package = templateBytes(false);
    const Output out(generate(sampleRecord(false), package));
    const QString rels = QString::fromUtf8(out.parts.value(relationshipsPart));
    const QString type =
        "http://schemas.openxmlformats.org/officeDocument/2006/relationships/customXml";
    // Both items are reached through the document's relationships part with fixed ids and the
    // custom XML type.
    QVERIFY(rels.contains("<Relationship Id=\"corvelaMetadata\" Target=\"../customXml/item1.xml\" "
                          "Type=\"" + type + "\"/>"));
    QVERIFY(rels.contains("<Relationship Id=\"corvelaConversionState\" "
                          "Target=\"../customXml/item2.xml\" Type=\"" + type + "\"/>"));
    // The template's photo relationship stays, on its own line after a line feed and a space.
    QVERIFY(rels.contains("\n <Relationship Id=\"rIdPhoto\""));
    // Each item is a standard data-store item: its properties part names its id.
    for (const auto &[number, id] :
         {std::pair(1, cadre::metadata::lrmxItemId), std::pair(2, cadre::metadata::stateItemId)}) {
        // The properties part names the item's id; its relationships part points the item at that
        // properties part.
        const QString properties = QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?><ds:datastoreItem "
            "xmlns:ds=\"http://schemas.openxmlformats.org/officeDocument/2006/customXml\" "
            "ds:itemID=\"%1\"><ds:schemaRefs/></ds:datastoreItem>\n");
        const QString relationships = QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><Relationships "
            "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
            "Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
            "relationships/customXmlProps\" Target=\"itemProps%1.xml\"/></Relationships>\n");
        QCOMPARE(QString::fromUtf8(out.parts.value(cadre::metadata::itemPropertiesPart(number))),
                 properties.arg(id));
        QCOMPARE(QString::fromUtf8(out.parts.value(cadre::metadata::itemRelationshipsPart(number))),
                 relationships.arg(number));
    }
    const QString types = QString::fromUtf8(out.parts.value(contentTypesPart));
    // The record item gets its own override as application/xml.
    QVERIFY(types.contains(
        "<Override ContentType=\"application/xml\" PartName=\"/customXml/item1.xml\"/>"));
    // The state item has no override here: the template's Default for the xml extension covers it.
    QVERIFY(!types.contains("/customXml/item2.xml"));
    for (const char *props : {"/customXml/itemProps1.xml", "/customXml/itemProps2.xml"})
        QVERIFY(types.contains("<Override ContentType=\"application/"
                               "vnd.openxmlformats-officedocument.customXmlProperties+xml\" "
                               "PartName=\"" + QString::fromLatin1(props) + "\"/>"));
    // Every other part passes through unchanged.
    const cadre::PackageParts original = cadre::readPackage(package);
    // Every part other than the document, its relationships and the content types must be byte for
    // byte the template's.
    for (auto it = original.cbegin(); it != original.cend(); ++it) {
        if (it.key() != documentPart && it.key() != relationshipsPart &&
            it.key() != contentTypesPart)
            QCOMPARE(out.parts.value(it.key()), it.value());
    }
}

void TstWordGenerator::replacesMetadataOfAGeneratedTemplate_data()
{
    QTest::addColumn<QByteArray>("package");
    QTest::addColumn<QStringList>("expectedItems");

    // Documents of earlier versions kept the two under fixed names.
    QTest::newRow("fixed names of earlier documents")
        << formTemplate(false).embeddedLrmx("<Person/>").state("<CorvelaState/>").package()
        << QStringList{"customXml/item1.xml", "customXml/item2.xml"};
    // Items as a generated document holds them, with an older name inside, must be replaced rather
    // than added to.
    QTest::newRow("items of a generated document")
        << formTemplate(false)
               .part("customXml/item1.xml", "<Person><XingMing>旧名</XingMing></Person>")
               .part("customXml/itemProps1.xml", "<ds:datastoreItem/>")
               .part("customXml/_rels/item1.xml.rels", "<Relationships/>")
               .part("customXml/item2.xml", "<CorvelaState/>")
               .package()
        << QStringList{"customXml/item1.xml", "customXml/item2.xml"};
    // An item of the template's own (a cover page's properties, say) stays where it is.
    QTest::newRow("the template's own item kept")
        << formTemplate(false)
               .part("customXml/item1.xml", "<coverPageProps/>")
               .embeddedLrmx("<Person/>")
               .package()
        << QStringList{"customXml/item1.xml", "customXml/item2.xml", "customXml/item3.xml"};
}

void TstWordGenerator::replacesMetadataOfAGeneratedTemplate()
{
    // A template that already carries the record of a generated document must not end up
    // with two records, or two relationships of one id: the reader would take the wrong one,
    // and duplicate ids make the package invalid.
    QFETCH(QByteArray, package);
    QFETCH(QStringList, expectedItems);
    const Output out(generate(sampleRecord(false), package));
    QStringList items;
    for (auto it = out.parts.cbegin(); it != out.parts.cend(); ++it) {
        if (it.key().startsWith(QLatin1String("customXml/")))
            items << it.key();
    }
    // Only item parts count; their properties and relationships parts are left out.
    items = items.filter(QRegularExpression("^customXml/item[0-9]+\\.xml$"));
    QCOMPARE(items, expectedItems);
    QVERIFY(!out.parts.contains("customXml/corvela.xml"));
    QVERIFY(!out.parts.contains("customXml/corvela-state.xml"));
    const QString rels = QString::fromUtf8(out.parts.value(relationshipsPart));
    // Each metadata relationship id appears once, and nothing points at the fixed names of earlier
    // documents.
    QCOMPARE(rels.count("Id=\"corvelaMetadata\""), 1);
    QCOMPARE(rels.count("Id=\"corvelaConversionState\""), 1);
    QVERIFY(!rels.contains("corvela.xml"));
    QVERIFY(!rels.contains("corvela-state.xml"));
    const QString types = QString::fromUtf8(out.parts.value(contentTypesPart));
    QVERIFY(!types.contains("corvela"));
    // Exactly two properties overrides remain, one for each item.
    QCOMPARE(types.count("customXmlProperties"), 2);
    // The replaced record is the one read back, with no difference.
    QCOMPARE(differences(sampleRecord(false), cadre::readWordForm(
                                                  generate(sampleRecord(false), package).bytes, today)),
             QStringList());
}

void TstWordGenerator::typesTheStatePartWithoutXmlDefault()
{
    // Without the Default for xml the state item needs an override of its own, which the generator
    // must add.
    const QByteArray package =
        edited(templateBytes(false), contentTypesPart,
               "<Default Extension=\"xml\" ContentType=\"application/xml\"/>", "");
    const QString types = QString::fromUtf8(
        Output(generate(sampleRecord(false), package)).parts.value(contentTypesPart));
    QVERIFY(types.contains(
        "<Override ContentType=\"application/xml\" PartName=\"/customXml/item2.xml\"/>"));
}

void TstWordGenerator::keepsRootNamespaceDeclarations()
{
    // Word lists prefixes in mc:Ignorable that only that attribute uses; they must stay
    // declared, or Word reports the document as damaged.
    const QByteArray package = editedDocument(
        templateBytes(false), "mc:Ignorable=\"\"",
        "xmlns:w14=\"http://schemas.microsoft.com/office/word/2010/wordml\" mc:Ignorable=\"w14\"");
    const QByteArray xml = Output(generate(sampleRecord(false), package)).parts.value(documentPart);
    // The root's start tag ends at the first '>' after "<w:document".
    const int rootEnd = xml.indexOf('>', xml.indexOf("<w:document"));
    const QByteArray root = xml.left(rootEnd);
    QVERIFY(root.contains("xmlns:w14=\"http://schemas.microsoft.com/office/word/2010/wordml\""));
    QVERIFY(root.contains("mc:Ignorable=\"w14\""));
    // Declared once, not on every element.
    QCOMPARE(xml.count("xmlns:w="), 1);
    // The reserved xml prefix is never declared.
    QVERIFY(!xml.contains("xmlns:xml"));
}

void TstWordGenerator::templateWithAnotherPrefix()
{
    QByteArray package = templateBytes(false);
    cadre::PackageParts parts = cadre::readPackage(package);
    QByteArray xml = parts.value(documentPart);
    // Only the prefix changes, not the namespace URI, so the generator must go by the namespace,
    // and the round trip must lose nothing.
    xml.replace("<w:", "<ns0:")
        .replace("</w:", "</ns0:")
        .replace(" w:", " ns0:")
        .replace("xmlns:w=", "xmlns:ns0=");
    parts.insert(documentPart, xml);
    const GeneratedForm form = generate(sampleRecord(false), cadre::writePackage(parts));
    const CadreRecord read = cadre::readWordForm(form.bytes, today);
    QCOMPARE(differences(sampleRecord(false), read), QStringList());
}

void TstWordGenerator::unwrapsTemplateControlsWithOurTags()
{
    // Read back, the template's own controls would win over the generated ones.
    QByteArray package =
        editedDocument(templateBytes(false), "<w:body>",
                       "<w:body>" + formtest::blockControlXml("cv:field:JianLi", "旧简历") +
                           formtest::blockControlXml("cv:family:150:XingMing", "旧成员") +
                           formtest::blockControlXml("其他", "别的控件"));
    package =
        editedDocument(package, "填表人：",
                       "填表人：</w:t></w:r>" +
                           formtest::inlineControlXml("cv:field:XingMing", "旧名") + "<w:r><w:t>");
    // Template controls with generated tags keep their text but lose their control, so each tag
    // appears once; a control with another tag is left as it was.
    const GeneratedForm form = generate(sampleRecord(false), package);
    const Output out(form);
    QCOMPARE(out.valueCount("cv:field:XingMing"), 1);
    QCOMPARE(out.valueCount("cv:field:JianLi"), 1);
    QCOMPARE(out.valueCount("其他"), 1);
    const QString xml = QString::fromUtf8(out.parts.value(documentPart));
    // The old texts stay visible in the document, only no longer as tagged values.
    QVERIFY(xml.contains(">旧简历<"));
    QVERIFY(xml.contains(">旧成员<"));
    // The record read back is the generated one, not the template's old values.
    QCOMPARE(differences(sampleRecord(false), cadre::readWordForm(form.bytes, today)),
             QStringList());
}

// Also whether the template was parsed for this form or kept from the form before: the
// form in between, from another template, makes the third a fresh parse, the fourth a copy.
void TstWordGenerator::sameInputSameBytes()
{
    const CadreRecord record =
        withField(sampleRecord(true), "ZhaoPian", base64(encoded(portrait(90, 120), "PNG")));
    // Equal bytes for equal input mean no timestamps, random ids or state carried between calls
    // end up in the package.
    const QByteArray first = generate(record, templateBytes(true)).bytes;
    QCOMPARE(generate(record, templateBytes(true)).bytes, first);
    generate(sampleRecord(false), templateBytes(false));
    QCOMPARE(generate(record, templateBytes(true)).bytes, first);
    QCOMPARE(generate(record, templateBytes(true)).bytes, first);
}

// A template borrowed from the caller's buffer (QByteArray::fromRawData) is what the buffer
// holds at each call, not what it held when a form was last made from it.
void TstWordGenerator::templateBytesAreReadEachTime()
{
    QByteArray buffer = templateBytes(true);
    // detach gives buffer its own data, so the borrowed array below points at memory this test
    // controls.
    buffer.detach();
    // fromRawData shares the bytes without copying, so changing buffer changes what borrowed
    // holds.
    const QByteArray borrowed = QByteArray::fromRawData(buffer.constData(), buffer.size());
    QVERIFY(!generate(sampleRecord(true), borrowed).bytes.isEmpty());
    // After the fill the borrowed template is all zero bytes, and generation must throw rather
    // than reuse the earlier package.
    buffer.fill('\0');
    QVERIFY_EXCEPTION_THROWN(generate(sampleRecord(true), borrowed), cadre::Error);
}

void TstWordGenerator::reentrant()
{
    QVector<CadreRecord> records;
    // Eight records: odd indices are 4.0, record i has i members and every third has a JPEG photo.
    for (int i = 0; i < 8; ++i)
        records << variedRecord(
            {i % 2 == 1, i, i % 3 == 0 ? Photo::Jpeg : Photo::None, false, false}, quint32(i));
    const QByteArray extended = templateBytes(true);
    const QByteArray older = templateBytes(false);
    QVector<QByteArray> sequential;
    for (const CadreRecord &record : records)
        sequential << generate(record, record.extended ? extended : older).bytes;
    // The same work on the thread pool; each task copies its record and reads the templates by
    // reference, which stay alive because every result is awaited below.
    QVector<QFuture<QByteArray>> running;
    for (const CadreRecord &record : records)
        running << QtConcurrent::run(
            [&, record] { return generate(record, record.extended ? extended : older).bytes; });
    QVector<QByteArray> parallel;
    for (QFuture<QByteArray> &future : running)
        parallel << future.result();
    // Concurrent calls must give the same bytes as sequential ones.
    QCOMPARE(parallel, sequential);
}

// ---------------------------------------------------------------------------------------------
// Round trip

void TstWordGenerator::roundTrip_data()
{
    QTest::addColumn<CadreRecord>("record");
    QTest::addColumn<bool>("fill");

    quint32 seed = 1;
    // 2 formats, 3 family sizes, 4 photo kinds and two flags of two values make 96 rows, seeded 1
    // to 96.
    for (const bool extended : {false, true}) {
        for (const int members : {0, 7, 12}) {
            for (const Photo photo : {Photo::None, Photo::Png, Photo::Jpeg, Photo::NotAnImage}) {
                for (const bool longTexts : {false, true}) {
                    for (const bool emptyEducation : {false, true}) {
                        const Variant variant{extended, members, photo, longTexts, emptyEducation};
                        QTest::addRow("%s, %d members, photo %d%s%s, seed %u",
                                      extended ? "4.0" : "3.0", members, int(photo),
                                      longTexts ? ", long texts" : "",
                                      emptyEducation ? ", empty education" : "", seed)
                            << variedRecord(variant, seed) << (seed % 2 == 0);
                        ++seed;
                    }
                }
            }
        }
    }
}

void TstWordGenerator::roundTrip()
{
    QFETCH(CadreRecord, record);
    QFETCH(bool, fill);
    // The template matches the record's format, so no row stops at the format check.
    const CadreRecord read = readBack(record, templateBytes(record.extended == 1), fill);
    QCOMPARE(read.extended, record.extended);
    QCOMPARE(differences(record, read), QStringList());
}

// What an office suite may do to a generated document on saving it, without the officer
// changing anything.
enum class SuiteChange { TagsEmptied, ItemsRenumbered, FixedNamesOfEarlierDocuments };
// Registered so SuiteChange can be a column of the data table.
Q_DECLARE_METATYPE(SuiteChange)

QByteArray changedBySuite(const QByteArray &package, SuiteChange change)
{
    cadre::PackageParts parts = cadre::readPackage(package);
    // Moves a part's bytes to a new name; its relationships and content types still name the old
    // one.
    const auto rename = [&parts](const QString &from, const QString &to) {
        parts.insert(to, parts.take(from));
    };
    switch (change) {
    case SuiteChange::TagsEmptied: {
        // LibreOffice Writer keeps the controls but writes their properties empty.
        QString xml = QString::fromUtf8(parts.value(documentPart));
        // The lazy match empties each control's properties on its own, tags included.
        xml.replace(QRegularExpression("<w:sdtPr>.*?</w:sdtPr>"), "<w:sdtPr/>");
        parts.insert(documentPart, xml.toUtf8());
        break;
    }
    case SuiteChange::ItemsRenumbered:
        // The relationships are left pointing at the old names: the reader goes by the roots.
        rename("customXml/item1.xml", "customXml/item7.xml");
        rename("customXml/item2.xml", "customXml/item3.xml");
        break;
    case SuiteChange::FixedNamesOfEarlierDocuments:
        // Earlier documents kept the items under fixed names, which the reader must still find.
        rename("customXml/item1.xml", "customXml/corvela.xml");
        rename("customXml/item2.xml", "customXml/corvela-state.xml");
        break;
    }
    return cadre::writePackage(parts);
}

void TstWordGenerator::readsBackWhatSuitesLeave_data()
{
    QTest::addColumn<CadreRecord>("record");
    QTest::addColumn<SuiteChange>("change");
    const QList<std::pair<const char *, SuiteChange>> changes{
        {"tags emptied", SuiteChange::TagsEmptied},
        {"items renumbered", SuiteChange::ItemsRenumbered},
        {"fixed names of earlier documents", SuiteChange::FixedNamesOfEarlierDocuments}};
    for (const bool extended : {false, true}) {
        // Long texts, a PNG and seven members, with seeds 11 and 12, in each format.
        const CadreRecord record =
            variedRecord({extended, 7, Photo::Png, true, false}, extended ? 11 : 12);
        for (const auto &[name, change] : changes)
            QTest::addRow("%s, %s", extended ? "4.0" : "3.0", name) << record << change;
    }
}

void TstWordGenerator::readsBackWhatSuitesLeave()
{
    QFETCH(CadreRecord, record);
    QFETCH(SuiteChange, change);
    const QByteArray generated = generate(record, templateBytes(record.extended == 1)).bytes;
    const CadreRecord read = cadre::readWordForm(changedBySuite(generated, change), today);
    QCOMPARE(differences(record, read), QStringList());
}

void TstWordGenerator::roundTripKeepsAgeHints()
{
    CadreRecord record = sampleRecord(false);
    // A hint for the second member whose birth month matches the record's 200309, so it survives
    // the round trip.
    record.familyAgeHints.insert(1, {"20", "年龄", "202309", "200309"});
    const CadreRecord read = readBack(record, templateBytes(false));
    QCOMPARE(read.familyAgeHints.keys(), QList<int>{1});
    QCOMPARE(read.familyAgeHints.value(1).rawAge, QStringLiteral("20"));
    // The warning numbers members from 1, so index 1 is the second member.
    QVERIFY(read.warnings.contains(
        QStringLiteral("第 2 位家庭成员出生年月由年龄推算：原值“20”，表头“年龄”，按 2023.09 推算为 "
                       "2003.09；月份为推算值，请核对")));
}

void TstWordGenerator::lrmxThroughWordAndBack()
{
    // An LRMX file with CR LF line ends, multi-line values, a photo and an element the
    // catalogue does not know: through Word and back it writes the same file.
    const QByteArray lrmx =
        QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<Person>\r\n"
            "  <XingMing>张三</XingMing>\r\n  <ChuShengNianYue>197503</ChuShengNianYue>\r\n"
            "  <JianLi>1993.09--1997.07  某大学学习\r\n1997.07—  某局</JianLi>\r\n"
            "  <JiangChengQingKuang>2019年度嘉奖\r\n2021年度记三等功</JiangChengQingKuang>\r\n"
            "  <ZhaoPian>%1</ZhaoPian>\r\n  <BeiZhu>本系统不认识的元素</BeiZhu>\r\n"
            "  <JiaTingChengYuan>\r\n    <Item>\r\n      <ChengWei>妻子</ChengWei>\r\n"
            "      <XingMing>李四</XingMing>\r\n      <ChuShengRiQi>197705</ChuShengRiQi>\r\n"
            "    </Item>\r\n  </JiaTingChengYuan>\r\n</Person>\r\n")
            .arg(base64(encoded(portrait(60, 80), "JPEG")))
            .toUtf8();
    // writeLrmx of both records is compared, so line ends, multi-line values and the unknown
    // element must come back byte for byte.
    const CadreRecord original = cadre::readLrmx(lrmx);
    const CadreRecord read = readBack(original, templateBytes(false));
    QCOMPARE(cadre::writeLrmx(read), cadre::writeLrmx(original));
}

void TstWordGenerator::editsInTheFormWin()
{
    const CadreRecord record = sampleRecord(true);
    // The edits are made straight in the document part, as a user typing in the form would.
    QByteArray package = generate(record, templateBytes(true)).bytes;
    package = editedDocument(package, ">某市规划局局长<", ">某县县长<");
    package = editedDocument(package, ">某市规划局科员<", ">某市规划局办事员<");
    package = editedDocument(package, ">李四<", ">李思<");
    package = editedDocument(package, ">张小明<", ">张晓明<");
    const CadreRecord read = cadre::readWordForm(package, today);

    // The edited resume comes back spaced to column 18: "1993.09--1997.07" is 16 characters plus 2
    // spaces, "2005.03--" 9 plus 9.
    CadreRecord expected = record;
    expected.fields.insert("NiRenZhiWu", "某县县长");
    // An edited resume is read from the form, its tab-aligned lines spaced to column 18.
    expected.fields.insert("JianLi", "1993.09--1997.07  某大学土木工程专业学习\n"
                                     "1997.07--2005.03  某市规划局办事员\n"
                                     "2005.03--" +
                                         QString(9, QLatin1Char(' ')) + "某市规划局副局长");
    // A renamed member no longer matches the date kept behind the age the 4.0 form shows:
    // the age (47 and 20 on 15 May 2024) is taken back from the reading day, and noted.
    expected.family[0].insert("XingMing", "李思");
    // 47 years back from the reading month gives 197705 as before; 20 years back gives 200405, not
    // the original 200309.
    expected.family[0].insert("ChuShengRiQi", "197705");
    expected.family[1].insert("XingMing", "张晓明");
    expected.family[1].insert("ChuShengRiQi", "200405");
    QCOMPARE(differences(expected, read), QStringList());
    // Both members carry an age hint after the edit.
    QCOMPARE(read.familyAgeHints.keys(), QList<int>({0, 1}));
}

void TstWordGenerator::replacedPictureWins()
{
    const CadreRecord record =
        withField(sampleRecord(false), "ZhaoPian", base64(encoded(portrait(90, 120), "JPEG")));
    cadre::PackageParts parts = cadre::readPackage(generate(record, templateBytes(false)).bytes);
    const QByteArray other = encoded(portrait(20, 20), "PNG");
    // Another PNG replaces the photo part in the generated package.
    parts.insert(photoPart, other);
    // The photo read back is the picture in the document, not the one kept in the metadata.
    QCOMPARE(cadre::readWordForm(cadre::writePackage(parts), today).field("ZhaoPian"),
             base64(other));
}

// ---------------------------------------------------------------------------------------------
// LibreOffice

void TstWordGenerator::opensInLibreOffice()
{
    if (libreOffice().isEmpty())
        QSKIP("LibreOffice (soffice) is not installed");
    // The temporary directory and all files in it are removed when the test ends.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    struct Case
    {
        QString name;
        GeneratedForm form;
        int pages;
    };
    const QString jpeg = base64(encoded(portrait(358, 441), "JPEG"));
    // An empty template selects the built-in one; pages of 0 leave the count of the user-template
    // case unchecked.
    const QVector<Case> cases{
        {"ordinary-3.0", generate(withField(sampleRecord(false), "ZhaoPian", jpeg), {}), 2},
        {"ordinary-4.0", generate(withField(sampleRecord(true), "ZhaoPian", jpeg), {}), 2},
        // Long texts take smaller steps and the form keeps its two pages.
        {"long-4.0", generate(longRecord(true, 30), {}), 2},
        // Only a resume that does not fit at 7 pt lets its row grow onto a further page.
        {"overflow-3.0", generate(longRecord(false, 80), {}), 3},
        {"user-template",
         generate(variedRecord({false, 12, Photo::Png, true, false}, 7), templateBytes(false)), 0},
    };
    QStringList files;
    for (const Case &c : cases) {
        QFile file(dir.filePath(c.name + ".docx"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(c.form.bytes);
        files << file.fileName();
    }
    // All files go through one LibreOffice run, which is much faster than one run per file.
    QVERIFY(convertToPdf(files, dir.filePath("pdf"), dir.filePath("profile")));
    for (const Case &c : cases) {
        const QString pdf = dir.filePath("pdf/" + c.name + ".pdf");
        if (c.pages > 0)
            QCOMPARE(pdfPages(pdf), c.pages);
        // Each PDF must show the filled filler line, so the last paragraph was laid out and
        // printed.
        QVERIFY2(pdfText(pdf).contains(QStringLiteral("填表人：王五")), qPrintable(c.name));
    }
    // The long 4.0 record fits by smaller steps without warnings; only the 80-period resume warns
    // of its overflow.
    QCOMPARE(cases.at(2).form.warnings, QStringList());
    QCOMPARE(cases.at(3).form.warnings, QStringList{"简历" + overflowWarning});
}

QTEST_GUILESS_MAIN(TstWordGenerator)
#include "tst_wordgenerator.moc"
