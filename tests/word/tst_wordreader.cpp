/*
 * Tests cadre::readWordForm, which turns DOCX package bytes and a reference date into a
 * CadreRecord of LRMX fields, family members, warnings and family age hints. Each case builds a
 * document with formtest::FormBuilder, reads it through the helpers below and compares only the
 * keys or lists it cares about. Data-driven slots come in pairs: the _data slot adds columns and
 * named rows, and the slot of the same name QFETCHes them and compares. The cases cover label
 * matching, value normalisation, the family and education tables, content controls, refused
 * packages, and how an embedded LRMX record and a state part's fingerprints combine with what the
 * form shows.
 */
#include "word/wordreader.h"

#include "base/error.h"
#include "model/cadrerecord.h"
#include "package/ooxml.h"
#include "tests/support.h"
#include "tests/word/formbuilder.h"

#include <QtTest>

using cadre::CadreRecord;
using formtest::differences;
using formtest::membersOf;
using formtest::Cell;
using formtest::continued;
using formtest::controlCell;
using formtest::FormBuilder;
using formtest::photoCell;

// Registers FormBuilder with the meta-type system so it can be a QTest column type and be QFETCHed
// by value in the data-driven slots.
Q_DECLARE_METATYPE(formtest::FormBuilder)

using testsupport::sha256OfBytes;

namespace {

using Fields = QMap<QString, QString>;

// Ages in the family table are counted back from this day.
const QDate today(2024, 5, 15);

// The person row: name label and value, then birth-month label and value. readWordForm refuses a
// package unless one table holds both, so almost every form starts with it, and its birth month
// reads back as 197503.
const QVector<Cell> person{"姓名", "张三", "出生年月", "1975.03"};

// The reader appends the offending cell text to this prefix, one warning per extra cell, as the
// education cases expect.
const QString extraCell = QStringLiteral("教育栏存在未归入字段的额外单元格，请核对：");
// Also a prefix: one warning per continuation cell whose text differs from the value already split
// out of the same cell.
const QString continuationDiffers =
    QStringLiteral("教育栏同格与续行内容不一致，已保留同格值，请核对续行：");
// A complete warning with nothing appended, raised when the photo cell holds more than one
// picture.
const QString severalPictures = QStringLiteral("照片区有多张图片，无法确定人像，请核对");

// A form whose first row names the person; rows follow.
FormBuilder formWith(const QVector<QVector<Cell>> &rows)
{
    // Rows go into one table because nothing calls endTable, so the extra rows sit in the same
    // table as the person row.
    FormBuilder form;
    // Row 0 is the person row, so rows passed in begin at row 1. Several cases depend on this, for
    // example the birth month in row 3 being ignored.
    form.row(person);
    for (const QVector<Cell> &cells : rows)
        form.row(cells);
    return form;
}

// A 4.0 form: the retirement month in row 1, the family table with ages; rows follow.
FormBuilder extendedFormWith(const QVector<QVector<Cell>> &rows)
{
    FormBuilder form;
    // With the retirement-month row in row 1, the tests expect record.extended to be 1
    // (formValuesOverrideTheEmbeddedRecord) and the family cases built on it to go through the
    // age-reading path.
    form.row(person).row({"到龄时间", "2035.03"});
    for (const QVector<Cell> &cells : rows)
        form.row(cells);
    return form;
}

// The first cell is merged down, so each member row starts with a continued cell. Its "出生日期"
// heading is what ends up in a hint's heading when a 3.0 form holds an age.
const QVector<Cell> familyHeader{Cell("家庭主要\n成员及重\n要社会关\n系").mergeDown(),
                                 "称谓",
                                 "姓名",
                                 "出生日期",
                                 "政治面貌",
                                 "工作单位及职务"};
// Same layout as familyHeader, except the birth column is headed "年龄". That heading is recorded in
// the age hints of the 4.0 cases.
const QVector<Cell> ageHeader{Cell("家庭主要\n成员及重\n要社会关\n系").mergeDown(),
                              "称谓",
                              "姓名",
                              "年龄",
                              "政治面貌",
                              "工作单位及职务"};

// Builds one member row: a continued first cell, then relation, name, birth, political status and
// work, the order membersOf joins with "|". With the defaults, a wife row reads back as
// "妻子|李四|197705|群众|某公司职员".
QVector<Cell> member(const QString &relation, const QString &name, const QString &birth,
                     const QString &status = QStringLiteral("群众"),
                     const QString &work = QStringLiteral("某公司职员"))
{
    // The continued first cell keeps the family open. A non-blank first cell ends the family, as
    // family_data shows.
    return {continued(), relation, name, birth, status, work};
}

// Reads with the fixed reference day unless a case passes its own. An invalid QDate turns age
// conversion off (agesNeedAValidReferenceDate).
CadreRecord read(const FormBuilder &form, const QDate &reference = today)
{
    // FormBuilder::package serialises the built document into the DOCX bytes that readWordForm
    // parses.
    return cadre::readWordForm(form.package(), reference);
}

// Turns a refusal into its message so the refuses rows can compare strings. Only cadre::Error is
// caught, so any other exception fails the test.
QString readError(const QByteArray &package)
{
    // The returned record is discarded; only whether and how the read throws matters here.
    try {
        cadre::readWordForm(package, today);
    } catch (const cadre::Error &error) {
        return error.message();
    }
    // A sentinel that no expected message equals, so a package that reads without error fails the
    // comparison with a readable diff.
    return QStringLiteral("(read without error)");
}

// Renders each age hint as "key:rawAge|heading|referenceMonth|birthMonth". For example, member 0
// with age 49 under the "年龄" heading, read against 2024-05, gives "0:49|年龄|202405|197505".
QStringList hintsOf(const CadreRecord &record)
{
    QStringList hints;
    // The hints are walked in the container's own iteration order, and the familyBirth rows expect
    // that order.
    for (auto it = record.familyAgeHints.cbegin(); it != record.familyAgeHints.cend(); ++it)
        hints << QStringLiteral("%1:%2|%3|%4|%5")
                     .arg(it.key())
                     .arg(it->rawAge, it->heading, it->referenceMonth, it->birthMonth);
    return hints;
}

// The record keeps ZhaoPian as Base64 text of the picture bytes, so expected photo values go
// through this helper. readsTheFilledForm compares base64(photo).
QString base64(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

// Wraps LRMX children in an XML declaration and a Person root. The reader refuses an embedded
// record with any other root, as refuses_data shows.
QByteArray lrmx(const QString &body)
{
    return (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Person>\n") + body +
            QStringLiteral("</Person>\n"))
        .toUtf8();
}

// Builds the state part's root element at format version 3.0. The attributes carry fingerprints
// and flags such as PhotoOmitted, and the children carry per-member entries such as
// FamilyVisibleBirth.
QString state(const QString &attributes, const QString &children = {})
{
    // With empty attributes the opening tag keeps a trailing space, which is still well-formed
    // XML.
    return QStringLiteral("<CorvelaState FormatVersion=\"3.0\" %1>\n%2</CorvelaState>")
        .arg(attributes, children);
}

// A state entry for family member Index: the SHA-256 of the text the birth cell showed, plus the
// BirthValue to restore. The familyBirth rows show that the value is restored only when index,
// name, relation and the shown text's hash all still match.
QString visibleBirth(int index, const QString &name, const QString &relation,
                     const QString &shownText, const QString &birthValue)
{
    // The hash comes from cadre::sha256Hex, the function the reader uses, so the test and the
    // reader agree on the text being fingerprinted.
    return QStringLiteral(" <FamilyVisibleBirth Index=\"%1\" Name=\"%2\" Relation=\"%3\" "
                          "BirthValue=\"%4\" VisibleSha256=\"%5\"/>\n")
        .arg(index)
        .arg(name, relation, birthValue, cadre::sha256Hex(shownText));
}

// A state entry that carries an age hint forward. The cases show it is reattached only when index
// and name match, the cell holds the same birth month, and the reference month can be read.
QString birthSource(int index, const QString &name, const QString &relation, const QString &rawAge,
                    const QString &heading, const QString &referenceMonth,
                    const QString &birthMonth)
{
    return QStringLiteral(" <FamilyBirthSource Index=\"%1\" Name=\"%2\" Relation=\"%3\" "
                          "RawAge=\"%4\" Heading=\"%5\" ReferenceMonth=\"%6\" "
                          "BirthMonth=\"%7\"/>\n")
        .arg(index)
        .arg(name, relation, rawAge, heading, referenceMonth, birthMonth);
}

// Expected text of an age-conversion warning. Number is 1-based, so the hint for member index 0
// warns as member 1. Reference and birth are written as yyyy.MM, for example 2024.05 and 1975.05.
QString ageWarning(int number, const QString &raw, const QString &heading, const QString &reference,
                   const QString &birth)
{
    return QStringLiteral("第 %1 位家庭成员出生年月由年龄推算：原值“%2”，表头“%3”，按 %4 推算为 "
                          "%5；月份为推算值，请核对")
        .arg(number)
        .arg(raw, heading, reference, birth);
}

// Adds one normaliseFormValue_data row in the column order key, text, value.
void addValue(const char *row, const QString &key, const QString &text, const QString &value)
{
    QTest::newRow(row) << key << text << value;
}

} // namespace

// The QTest object. Each _data slot runs before the slot of the same name and feeds its rows. The
// other slots run once.
class TstWordReader : public QObject
{
    Q_OBJECT

private slots:
    void readsTheFilledForm();
    void normaliseFormValue_data();
    void normaliseFormValue();
    void fields_data();
    void fields();
    void laterFormTableWins();
    void family_data();
    void family();
    void hundredMembersFit();
    void education_data();
    void education();
    void fillingDate_data();
    void fillingDate();
    void fillerLine_data();
    void fillerLine();
    void contentControls_data();
    void contentControls();
    void familyControls_data();
    void familyControls();
    void refuses_data();
    void refuses();

    void embeddedRecordSurvivesWhereTheFormIsSilent();
    void formValuesOverrideTheEmbeddedRecord();
    void resumeFingerprint_data();
    void resumeFingerprint();
    void resumeRespacing_data();
    void resumeRespacing();
    void familyBirth_data();
    void familyBirth();
    void agesNeedAValidReferenceDate();
    void photo_data();
    void photo();
};

// End-to-end check on the fully filled sample form: every LRMX key, both family members, and no
// warnings, hints or embedded record.
void TstWordReader::readsTheFilledForm()
{
    // The photo bytes are passed to filledForm and also compared, Base64-encoded, as ZhaoPian.
    const QByteArray photo = formtest::pictureBytes(3000);
    const CadreRecord record = read(formtest::filledForm(photo));
    const Fields expected{
        {"XingMing", "张三"},
        {"XingBie", "男"},
        {"ChuShengNianYue", "197503"},
        {"MinZu", "汉族"},
        {"JiGuan", "辽宁本溪"},
        {"ChuShengDi", "辽宁本溪"},
        {"RuDangShiJian", "199807"},
        {"CanJiaGongZuoShiJian", "199707"},
        {"JianKangZhuangKuang", "健康"},
        {"ZhuanYeJiShuZhiWu", "高级工程师"},
        {"ShuXiZhuanYeYouHeZhuanChang", "城市规划"},
        {"QuanRiZhiJiaoYu_XueLi", "大学"},
        {"QuanRiZhiJiaoYu_XueWei", "工学学士"},
        {"QuanRiZhiJiaoYu_XueLi_BiYeYuanXiaoXi", "某大学土木工程专业"},
        {"QuanRiZhiJiaoYu_XueWei_BiYeYuanXiaoXi", ""},
        {"ZaiZhiJiaoYu_XueLi", "研究生"},
        {"ZaiZhiJiaoYu_XueWei", "管理学硕士"},
        {"ZaiZhiJiaoYu_XueLi_BiYeYuanXiaoXi", "某大学管理科学与工程专业"},
        {"ZaiZhiJiaoYu_XueWei_BiYeYuanXiaoXi", ""},
        {"XianRenZhiWu", "某市规划局副局长"},
        {"NiRenZhiWu", "某市规划局局长"},
        {"NiMianZhiWu", "某市规划局副局长"},
        {"JianLi", "1993.09--1997.07  某大学土木工程专业学习\n1997.07--2005.03  某市规划局科员\n"
                   "2005.03--         某市规划局副局长"},
        {"JiangChengQingKuang", "2019年度嘉奖"},
        {"NianDuKaoHeJieGuo", "2021年、2022年、2023年年度考核均为称职"},
        {"RenMianLiYou", "工作需要"},
        {"ChengBaoDanWei", "某市委组织部"},
        {"JiSuanNianLingShiJian", ""},
        {"TianBiaoShiJian", "20240301"},
        {"TianBiaoRen", "王五"},
        {"ShenFenZheng", ""},
        {"ZhaoPian", base64(photo)},
        {"Version", ""},
        {"DaoLingNianYue", ""},
        {"GaiGeQianRenZhiNianLingJieXian", ""},
    };
    // Requires the expected map to name every LRMX key, so a key added to the catalogue makes this
    // test fail until its value is listed here.
    QCOMPARE(expected.size(), cadre::lrmxFieldKeys().size());
    // differences yields one entry per listed key whose value differs, so an empty list means
    // every key matched.
    QCOMPARE(differences(record, expected), QStringList());
    QCOMPARE(membersOf(record), (QStringList{"妻子|李四|197705|中共党员|某中学教师",
                                             "儿子|张小明|200309|群众|某大学学生"}));
    // No retirement-month row in row 1, so the form reads as 3.0 and extended stays 0.
    QCOMPARE(record.extended, 0);
    QCOMPARE(record.warnings, QStringList());
    // Birth dates on the sample are real dates, so no age was converted and no hints were made.
    QVERIFY(record.familyAgeHints.isEmpty());
    // sourceLrmx holds the bytes of an embedded LRMX record and stays empty when the package has
    // none.
    QVERIFY(record.sourceLrmx.isEmpty());
}

void TstWordReader::normaliseFormValue_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("value");
    // Surrounding whitespace, including the ideographic space, is trimmed, but the inner line
    // breaks and blank lines of a value are kept.
    addValue("trimmed", "XianRenZhiWu", " \n某局局长　\n", "某局局长");
    addValue("inner lines kept", "JianLi", "a\n\nb", "a\n\nb");
    // A 《…》 placeholder naming the key's own label is emptied, even when spaced out or written in
    // another label wording.
    addValue("own placeholder", "JiGuan", "《籍贯》", "");
    addValue("own placeholder with spaces", "XingMing", "《 姓　名 》", "");
    addValue("own placeholder by label variant", "ShuXiZhuanYeYouHeZhuanChang",
             "《熟悉专业有何特长》", "");
    addValue("own date placeholder", "ChuShengNianYue", "《出生年月》", "");
    // Education placeholders are emptied only for the key they name; the next row keeps the same
    // placeholder under the degree key.
    addValue("education placeholder", "QuanRiZhiJiaoYu_XueLi", "《全日制学历》", "");
    addValue("school placeholder", "ZaiZhiJiaoYu_XueLi_BiYeYuanXiaoXi", "《在职学历院校系及专业》",
             "");
    // The full-time education placeholder names the XueLi key, so under XueWei it is treated as
    // ordinary text.
    addValue("education placeholder of another key", "QuanRiZhiJiaoYu_XueWei", "《全日制学历》",
             "《全日制学历》");
    // Family placeholders need a member number after the label, and the label must be this
    // column's. A wrong column or a missing number leaves the text untouched.
    addValue("family placeholder", "ChengWei", "《称谓12》", "");
    addValue("family date placeholder", "ChuShengRiQi", "《出生日期3》", "");
    addValue("family placeholder of another column", "ChengWei", "《姓名1》", "《姓名1》");
    addValue("family placeholder without number", "ChengWei", "《称谓》", "《称谓》");
    // A placeholder for another field, or one with text around it, is kept as typed, whether or
    // not the key is a date key.
    addValue("placeholder of another field", "JiGuan", "《民族》", "《民族》");
    addValue("placeholder of another field, date key", "ChuShengNianYue", "《民族》", "《民族》");
    addValue("placeholder with text around", "JiGuan", "籍贯《籍贯》", "籍贯《籍贯》");
    // Only 汉 and 回 gain the 族 suffix under MinZu. A value already ending in 族 and other single
    // characters such as 满 stay as they are, and outside MinZu nothing changes.
    addValue("Han", "MinZu", "汉", "汉族");
    addValue("Hui, padded", "MinZu", " 回 ", "回族");
    addValue("already ends in 族", "MinZu", "汉族", "汉族");
    addValue("other nationality", "MinZu", "满", "满");
    addValue("Han outside MinZu", "XingMing", "汉", "汉");
    // Place keys drop the 省 and 市 suffixes: "辽宁省本溪市" becomes "辽宁本溪". The same text under a post
    // key is left alone.
    addValue("place with province and city", "JiGuan", "辽宁省本溪市", "辽宁本溪");
    addValue("place with province", "ChuShengDi", "辽宁省本溪", "辽宁本溪");
    addValue("place with city", "ChuShengDi", "辽宁本溪市", "辽宁本溪");
    addValue("place outside the place keys", "XianRenZhiWu", "辽宁省本溪市", "辽宁省本溪市");
    // The bare party-member text is expanded, while the probationary wording is kept unchanged.
    addValue("party member", "ZhengZhiMianMao", "党员", "中共党员");
    addValue("probationary member", "ZhengZhiMianMao", "预备党员", "预备党员");
    // Filling dates become yyyyMMdd whether written with characters, spaces, full-width digits,
    // dots, hyphens or plain digits. A month-only date becomes yyyyMM.
    addValue("filling date", "TianBiaoShiJian", "2024年3月1日", "20240301");
    addValue("filling date, spaced", "TianBiaoShiJian", "2024 年 3 月 1 日", "20240301");
    addValue("filling date, full width", "TianBiaoShiJian", "２０２４．０３．０１", "20240301");
    addValue("filling date, hyphens", "TianBiaoShiJian", "2024-3-1", "20240301");
    addValue("filling date, digits", "TianBiaoShiJian", "20240301", "20240301");
    // February 30 does not exist, so the raw text is kept. fillingDate_data shows that
    // readWordForm then adds a warning.
    addValue("filling date, no such day", "TianBiaoShiJian", "2024.02.30", "2024.02.30");
    // The blank template of the next row has no digits and comes back unchanged here; the
    // fillingDate case shows the reader empties it in a form.
    addValue("filling month only", "TianBiaoShiJian", "2024年3月", "202403");
    addValue("filling date blank", "TianBiaoShiJian", "年  月  日", "年  月  日");
    // Month dates become yyyyMM: an age note after the month is dropped and a one-digit month is
    // padded, so 1998.7 becomes 199807.
    addValue("birth month with age", "ChuShengNianYue", "1975.03（49岁）", "197503");
    addValue("birth month in words", "ChuShengNianYue", "1975年3月", "197503");
    addValue("party date", "RuDangShiJian", "1998.7", "199807");
    addValue("party name", "RuDangShiJian", "民盟", "民盟");
    addValue("work date", "CanJiaGongZuoShiJian", "1997-07", "199707");
    addValue("family birth date", "ChuShengRiQi", "1977.5", "197705");
    // A bare age survives normalisation as "49". Turning it into a birth month needs the reference
    // date, which only readWordForm has.
    addValue("family age", "ChuShengRiQi", "49", "49");
    addValue("retirement month", "DaoLingNianYue", "2035.03\n（60岁）", "203503");
    // Text with no digit date is trimmed and otherwise kept.
    addValue("unrecognised date", "ChuShengNianYue", " 七五年三月 ", "七五年三月");
    // JiSuanNianLingShiJian is not treated as a date key, so 2024.03 keeps its dot.
    addValue("age month is no date key", "JiSuanNianLingShiJian", "2024.03", "2024.03");
}

void TstWordReader::normaliseFormValue()
{
    QFETCH(QString, key);
    QFETCH(QString, text);
    QFETCH(QString, value);
    // Checks the free function on its own, without reading a document.
    QCOMPARE(cadre::normaliseFormValue(key, text), value);
}

void TstWordReader::fields_data()
{
    QTest::addColumn<FormBuilder>("form");
    QTest::addColumn<Fields>("expected");
    // A label split over a line break still matches its field.
    QTest::newRow("labels split by a line break")
        << FormBuilder().row({"姓名", "张三", formtest::brokenLines({"出生", "年月"}), "1975.3"})
        << Fields{{"ChuShengNianYue", "197503"}};
    QTest::newRow("birth month with a half-width age note")
        << FormBuilder().row({"姓 名", "张三", "出生年月(岁)", "1975年3月(49岁)"})
        << Fields{{"XingMing", "张三"}, {"ChuShengNianYue", "197503"}};
    QTest::newRow("identity card number") << formWith({{"身份证号码", "110101197503071230"}})
                                          << Fields{{"ShenFenZheng", "110101197503071230"}};
    QTest::newRow("identity card") << formWith({{"身 份 证", "110101197503071230"}})
                                   << Fields{{"ShenFenZheng", "110101197503071230"}};
    QTest::newRow("speciality, other wording")
        << formWith({{"熟悉专业\n有何特长", "城市规划"}})
        << Fields{{"ShuXiZhuanYeYouHeZhuanChang", "城市规划"}};
    QTest::newRow("retirement age label")
        << formWith({{"到龄时间(岁)", "2035.03"}}) << Fields{{"DaoLingNianYue", "203503"}};
    QTest::newRow("retirement month label")
        << formWith({{"到龄年月", "2035年3月"}}) << Fields{{"DaoLingNianYue", "203503"}};
    QTest::newRow("age limit before the reform")
        << formWith({{"改革前任职\n年龄界限", "60岁"}})
        << Fields{{"GaiGeQianRenZhiNianLingJieXian", "60岁"}};
    // Labels whose characters run down vertical columns across lines still match, for all three
    // labels in this row.
    QTest::newRow("scrambled vertical labels")
        << formWith({{"年考\n结度\n核果", "称职"}, {"奖情\n惩况", "嘉奖"}, {"任理\n免由", "需要"}})
        << Fields{{"NianDuKaoHeJieGuo", "称职"},
                  {"JiangChengQingKuang", "嘉奖"},
                  {"RenMianLiYou", "需要"}};
    // Horizontal spans do not shift the pairing: the spanned value cell still belongs to the
    // spanned label before it.
    QTest::newRow("cells merged across")
        << formWith({{Cell("现任职务").span(2), Cell("某局局长").span(5)}})
        << Fields{{"XianRenZhiWu", "某局局长"}};
    // Only the first row of a merged-down label's value is read; the second résumé line in the
    // continued row is not appended.
    QTest::newRow("vertical merge is not followed")
        << formWith({{Cell("简历").mergeDown(), "1993.09--1997.07  某大学学习"},
                     {continued(), "2005.03--  某局局长"}})
        << Fields{{"JianLi", "1993.09--1997.07  某大学学习"}};
    // A value merged down does not fill the label in the next row, so JiGuan stays empty.
    QTest::newRow("value cell merged down")
        << formWith({{"民族", Cell("汉").mergeDown()}, {"籍贯", continued()}})
        << Fields{{"MinZu", "汉族"}, {"JiGuan", ""}};
    // A cell used as a value can also act as a label: "民族" is the post's value and also labels the
    // next cell, 汉.
    QTest::newRow("every cell is tried as a label")
        << formWith({{"现任职务", "民族", "汉"}})
        << Fields{{"XianRenZhiWu", "民族"}, {"MinZu", "汉族"}};
    // A later cell with the same label overrides the earlier one, even when its value is empty.
    QTest::newRow("later cell with the same label, empty")
        << formWith({{"民族", "汉", "民族", ""}}) << Fields{{"MinZu", ""}};
    // A name label outside the first rows is taken as a family column, so the person keeps the
    // first name.
    QTest::newRow("name in row 2 is a family column")
        << FormBuilder().row({"出生年月", "1975.03"}).row({"姓名", "张三"}).row({"姓名", "李四"})
        << Fields{{"XingMing", "张三"}};
    // Row 3 is beyond where the person's birth month is read, so the person row's 197503 stands.
    QTest::newRow("birth month in row 3 is not the person's")
        << formWith({{"民族", "汉"}, {"籍贯", "辽宁"}, {"出生年月", "1980.01"}})
        << Fields{{"ChuShengNianYue", "197503"}};
    // The form is found inside a one-cell layout table, so nested tables are searched.
    QTest::newRow("form nested in a layout table")
        << FormBuilder().row(
               {formtest::nestedTableCell(formtest::Table().row(person).row({"民族", "汉"}))})
        << Fields{{"XingMing", "张三"}, {"MinZu", "汉族"}};
    QTest::newRow("value in a control")
        << FormBuilder().row({"姓名", controlCell("cv:field:XingMing", "张三"), "出生年月",
                              controlCell("cv:field:ChuShengNianYue", "1975.03")})
        << Fields{{"XingMing", "张三"}, {"ChuShengNianYue", "197503"}};
    // Placeholders for their own label are emptied, but the 民族 placeholder under the 出生地 label is
    // kept as text.
    QTest::newRow("placeholders left in a template")
        << formWith({{"籍贯", "《籍贯》", "民族", "《 民 族 》"}, {"出生地", "《民族》"}})
        << Fields{{"JiGuan", ""}, {"MinZu", ""}, {"ChuShengDi", "《民族》"}};
    // The retirement month from row 1 is normalised like the other month dates.
    QTest::newRow("4.0 form") << extendedFormWith({}) << Fields{{"DaoLingNianYue", "203503"}};
}

void TstWordReader::fields()
{
    QFETCH(FormBuilder, form);
    QFETCH(Fields, expected);
    QCOMPARE(differences(read(form), expected), QStringList());
}

// Two forms pasted one after the other: the later table's values win wherever both have the
// label, even when the later one is empty.
void TstWordReader::laterFormTableWins()
{
    // The empty paragraph splits the body into two tables; the second repeats the person row with
    // other values and an empty 民族.
    const CadreRecord record = read(FormBuilder()
                                        .row(person)
                                        .row({"民族", "汉", "籍贯", "辽宁"})
                                        .paragraph("")
                                        .row({"姓名", "李四", "出生年月", "1980.01"})
                                        .row({"民族", ""}));
    // Labels present in both tables take the later values, the empty MinZu included. JiGuan,
    // present only in the first table, survives.
    QCOMPARE(differences(record, {{"XingMing", "李四"},
                                  {"ChuShengNianYue", "198001"},
                                  {"MinZu", ""},
                                  {"JiGuan", "辽宁"}}),
             QStringList());
    // Neither table has the retirement-month row, so the record stays 3.0.
    QCOMPARE(record.extended, 0);
}

void TstWordReader::family_data()
{
    QTest::addColumn<FormBuilder>("form");
    QTest::addColumn<QStringList>("members");
    const QString wife = QStringLiteral("妻子|李四|197705|中共党员|某中学教师");
    const QVector<Cell> wifeRow = member("妻子", "李四", "1977.05", "党员", "某中学教师");
    QTest::newRow("header starting with the vertical label")
        << formWith({familyHeader, wifeRow}) << QStringList{wife};
    QTest::newRow("header one character a line")
        << formWith({{Cell("家\n庭\n主\n要\n成\n员").mergeDown(), "称谓", "姓名", "出生日期",
                      "政治面貌", "工作单位及职务"},
                     wifeRow})
        << QStringList{wife};
    QTest::newRow("header named by its columns")
        << formWith({{"", "称 谓", "姓 名", "出生年月", "政治\n面貌", "工作单位\n及职务"}, wifeRow})
        << QStringList{wife};
    // A row whose second cell is the family label is taken as a header, not a member, even with
    // member-like cells after it.
    QTest::newRow("header row is not a member")
        << formWith({{"", "家庭主要成员", "某", "1990.01", "群众", "某单位"}}) << QStringList{};
    // Member rows whose five values are all empty are dropped; the one filled row remains.
    QTest::newRow("empty member rows dropped")
        << formWith({familyHeader, member("", "", "", "", ""), wifeRow, member("", "", "", "", "")})
        << QStringList{wife};
    // One filled value is enough to keep a member; the missing ones read back as empty.
    QTest::newRow("member with one value")
        << formWith({familyHeader, member("", "", "", "", "某单位")}) << QStringList{"||||某单位"};
    // In a row wider than six cells, the member's values come from its last five cells, so the
    // extra remark cell is skipped.
    QTest::newRow("last five cells of a wider row")
        << formWith({familyHeader,
                     {continued(), "备注", "妻子", "李四", "1977.05", "党员", "某中学教师"}})
        << QStringList{wife};
    // LibreOffice joins adjacent tables of a .doc file and pads the narrower one's rows.
    QTest::newRow("rows padded to a wider table")
        << formWith({{Cell("家庭主要成员").mergeDown(), "称谓", "姓名", "出生日期", "政治面貌",
                      "工作单位及职务", ""},
                     {continued(), "妻子", "李四", "1977.05", "党员", "某中学教师", ""},
                     {continued(), "儿子", "张小明", "2003.09", "群众", "", ""}})
        << QStringList{wife, "儿子|张小明|200309|群众|"};
    // Member values are normalised like form values: member-numbered placeholders empty, the
    // written month becomes 197705 and the party wording is expanded.
    QTest::newRow("placeholders and spellings")
        << formWith({familyHeader,
                     member("《称谓1》", "李四", "1977年5月", "党员", "《工作单位及职务1》")})
        << QStringList{"|李四|197705|中共党员|"};
    // A row with a non-blank first cell ends the family, so the member after it is not read.
    QTest::newRow("non-blank first cell ends the family")
        << formWith({familyHeader,
                     wifeRow,
                     {"呈报单位", "某市委组织部"},
                     member("儿子", "张小明", "2003.09")})
        << QStringList{wife};
    // A spanned row with a blank first cell is skipped without closing the family, so the member
    // after it is still read.
    QTest::newRow("short row with a blank first cell keeps the family open")
        << formWith({familyHeader, {continued(), Cell("（重要社会关系）").span(5)}, wifeRow})
        << QStringList{wife};
    QTest::newRow("row without cells keeps the family open")
        << formWith({familyHeader, {}, wifeRow}) << QStringList{wife};
    // The family table may start in a later table than the person row.
    QTest::newRow("family on the second page")
        << formWith({}).endTable().row(familyHeader).row(wifeRow) << QStringList{wife};
    // Once a new table starts, the family is closed even though the row looks like a member.
    QTest::newRow("a new table starts outside the family")
        << formWith({familyHeader, wifeRow}).endTable().row(member("儿子", "张小明", "2003.09"))
        << QStringList{wife};
}

void TstWordReader::family()
{
    QFETCH(FormBuilder, form);
    QFETCH(QStringList, members);
    QCOMPARE(membersOf(read(form)), members);
}

// 100 members are the most a record holds; empty rows between them do not count.
void TstWordReader::hundredMembersFit()
{
    // refuses_data shows that 101 filled members are refused.
    FormBuilder form = formWith({familyHeader});
    for (int i = 0; i < 100; ++i) {
        // Each filled member is followed by an empty member row, giving 200 rows, 100 of them
        // filled.
        form.row(member("子", QStringLiteral("成员%1").arg(i), "2000.01"));
        // Empty rows are dropped before the limit is checked, so they do not count toward it.
        form.row(member("", "", "", "", ""));
    }
    const CadreRecord record = read(form);
    // All 100 filled members are kept in order, the last named with index 99.
    QCOMPARE(record.family.size(), 100);
    QCOMPARE(record.family.last().value("XingMing"), QString("成员99"));
}

void TstWordReader::education_data()
{
    QTest::addColumn<FormBuilder>("form");
    QTest::addColumn<Fields>("expected");
    QTest::addColumn<QStringList>("warnings");
    const Fields fullTime{{"QuanRiZhiJiaoYu_XueLi", "大学"},
                          {"QuanRiZhiJiaoYu_XueWei", "工学学士"},
                          {"QuanRiZhiJiaoYu_XueLi_BiYeYuanXiaoXi", "某大学土木工程专业"},
                          {"QuanRiZhiJiaoYu_XueWei_BiYeYuanXiaoXi", ""}};
    // One row laid out like the form's education block: merged group label, block label, degree
    // cell, school label, school cell.
    auto block = [](const Cell &degree, const Cell &school) {
        return formWith({{Cell("学历\n学位").mergeDown(), "全日制\n教育", degree,
                          "毕业院校\n系及专业", school}});
    };
    // The first paragraph of the degree cell goes to XueLi and the second to XueWei; the school
    // cell fills only the XueLi school key.
    QTest::newRow("degree over two paragraphs")
        << block("大学\n工学学士", "某大学土木工程专业") << fullTime << QStringList{};
    QTest::newRow("backslash before the line break")
        << block("大学\\\n工学学士", "某大学土木工程专业") << fullTime << QStringList{};
    // With three lines, the first is XueLi and the remaining two stay together, joined by a
    // newline, as XueWei.
    QTest::newRow("degree over three lines")
        << block("大学\n工学学士\n管理学学士", "某大学")
        << Fields{{"QuanRiZhiJiaoYu_XueLi", "大学"},
                  {"QuanRiZhiJiaoYu_XueWei", "工学学士\n管理学学士"}}
        << QStringList{};
    // The school cell splits the same way: the first line is the XueLi school and the second the
    // XueWei school.
    QTest::newRow("school over two lines")
        << block("大学\n工学学士", "某大学土木工程专业\n某大学工学院")
        << Fields{{"QuanRiZhiJiaoYu_XueLi_BiYeYuanXiaoXi", "某大学土木工程专业"},
                  {"QuanRiZhiJiaoYu_XueWei_BiYeYuanXiaoXi", "某大学工学院"}}
        << QStringList{};
    // The in-service label opens its own block; the full-time keys stay empty.
    QTest::newRow("in-service block")
        << formWith({{"", "在职教育", "研究生\n管理学硕士", "毕业院校系及专业", "某党校"}})
        << Fields{{"ZaiZhiJiaoYu_XueLi", "研究生"},
                  {"ZaiZhiJiaoYu_XueWei", "管理学硕士"},
                  {"ZaiZhiJiaoYu_XueLi_BiYeYuanXiaoXi", "某党校"},
                  {"QuanRiZhiJiaoYu_XueLi", ""}}
        << QStringList{};
    // Empty cells inside the block are skipped rather than taken as empty values.
    QTest::newRow("blank cells skipped")
        << formWith({{"全日制教育", "", "大学", "毕业院校系及专业", "", "某大学"}})
        << Fields{{"QuanRiZhiJiaoYu_XueLi", "大学"},
                  {"QuanRiZhiJiaoYu_XueLi_BiYeYuanXiaoXi", "某大学"}}
        << QStringList{};
    // Only the first cell after the block label and the first after the school label are taken.
    // The rest warn in cell order, and XueWei stays empty rather than taking a separate cell.
    QTest::newRow("extra cells warn in cell order")
        << formWith({{"全日制教育", "大学", "工学学士", "理学学士", "毕业院校系及专业", "某大学",
                      "某学院"}})
        << Fields{{"QuanRiZhiJiaoYu_XueLi", "大学"},
                  {"QuanRiZhiJiaoYu_XueWei", ""},
                  {"QuanRiZhiJiaoYu_XueLi_BiYeYuanXiaoXi", "某大学"}}
        << QStringList{extraCell + "工学学士", extraCell + "理学学士", extraCell + "某学院"};
    // A known label ends the block and is then read as an ordinary label-value pair.
    QTest::newRow("block ends at the next label")
        << formWith({{"全日制教育", "大学\n工学学士", "现任职务", "某局局长"}})
        << Fields{{"QuanRiZhiJiaoYu_XueLi", "大学"},
                  {"QuanRiZhiJiaoYu_XueWei", "工学学士"},
                  {"XianRenZhiWu", "某局局长"}}
        << QStringList{};
    // A second school label closes the block, and no extra-cell warning is raised for it or the
    // cell after it.
    QTest::newRow("second school label ends the block")
        << formWith({{"全日制教育", "大学", "毕业院校", "某大学", "毕业院校", "另一大学"}})
        << Fields{{"QuanRiZhiJiaoYu_XueLi", "大学"},
                  {"QuanRiZhiJiaoYu_XueLi_BiYeYuanXiaoXi", "某大学"}}
        << QStringList{};
    QTest::newRow("two blocks in one row")
        << formWith({{"全日制教育", "大学", "在职教育", "研究生"}})
        << Fields{{"QuanRiZhiJiaoYu_XueLi", "大学"}, {"ZaiZhiJiaoYu_XueLi", "研究生"}}
        << QStringList{};
    // With the labels merged down over two rows, the second row's cells fill the XueWei degree and
    // school.
    QTest::newRow("split over two rows")
        << formWith({{Cell("学历\n学位").mergeDown(), Cell("全日制\n教育").mergeDown(), "大学",
                      Cell("毕业院校\n系及专业").mergeDown(), "某大学土木工程专业"},
                     {continued(), continued(), "工学学士", continued(), "某大学建筑学院"}})
        << Fields{{"QuanRiZhiJiaoYu_XueLi", "大学"},
                  {"QuanRiZhiJiaoYu_XueWei", "工学学士"},
                  {"QuanRiZhiJiaoYu_XueLi_BiYeYuanXiaoXi", "某大学土木工程专业"},
                  {"QuanRiZhiJiaoYu_XueWei_BiYeYuanXiaoXi", "某大学建筑学院"}}
        << QStringList{};
    // A continuation row repeating the value already split from the same cell is accepted without
    // a warning.
    QTest::newRow("continuation repeating the same-cell value")
        << formWith({{"", "全日制教育", "大学\n工学学士", "毕业院校系及专业", "某大学"},
                     {"", "", "工学学士", "", "某大学"}})
        << Fields{{"QuanRiZhiJiaoYu_XueWei", "工学学士"},
                  {"QuanRiZhiJiaoYu_XueWei_BiYeYuanXiaoXi", "某大学"}}
        << QStringList{};
    // When the continuation differs, the same-cell values are kept and each differing continuation
    // cell gets its own warning.
    QTest::newRow("continuation differing from the same-cell value")
        << formWith({{"", "全日制教育", "大学\n工学学士", "毕业院校系及专业", "某大学\n某学院"},
                     {"", "", "理学学士", "", "某研究院"}})
        << Fields{{"QuanRiZhiJiaoYu_XueWei", "工学学士"},
                  {"QuanRiZhiJiaoYu_XueWei_BiYeYuanXiaoXi", "某学院"}}
        << QStringList{continuationDiffers + "理学学士", continuationDiffers + "某研究院"};
    // A label in the continuation row is read as a label, so XueWei stays empty and the post is
    // filled.
    QTest::newRow("continuation holding a label")
        << formWith({{"", "在职教育", "研究生", "毕业院校系及专业", "某党校"},
                     {"", "", "现任职务", Cell("某局局长").span(2)}})
        << Fields{{"ZaiZhiJiaoYu_XueWei", ""}, {"XianRenZhiWu", "某局局长"}} << QStringList{};
    // The continuation degree is taken, but its school needs a blank cell under the school label;
    // with a remark there, the XueWei school stays empty.
    QTest::newRow("continuation school needs a blank label cell")
        << formWith({{"", "全日制教育", "大学", "毕业院校系及专业", "某大学"},
                     {"", "", "工学学士", "备注", "某学院"}})
        << Fields{{"QuanRiZhiJiaoYu_XueWei", "工学学士"},
                  {"QuanRiZhiJiaoYu_XueWei_BiYeYuanXiaoXi", ""}}
        << QStringList{};
    // A row that opens another block is not a continuation of the one before it.
    QTest::newRow("next row starting another block is no continuation")
        << formWith({{Cell("学历").mergeDown(), "全日制教育", "大学", "毕业院校系及专业", "某大学"},
                     {continued(), "在职教育", "研究生", "毕业院校系及专业", "某党校"}})
        << Fields{{"QuanRiZhiJiaoYu_XueWei", ""}, {"ZaiZhiJiaoYu_XueLi", "研究生"}}
        << QStringList{};
    // Placeholders naming the block's own keys are emptied inside the block too.
    QTest::newRow("placeholders left in the block")
        << block("《全日制学历》", "《全日制学历院校系及专业》")
        << Fields{{"QuanRiZhiJiaoYu_XueLi", ""}, {"QuanRiZhiJiaoYu_XueLi_BiYeYuanXiaoXi", ""}}
        << QStringList{};
}

void TstWordReader::education()
{
    QFETCH(FormBuilder, form);
    QFETCH(Fields, expected);
    QFETCH(QStringList, warnings);
    const CadreRecord record = read(form);
    QCOMPARE(differences(record, expected), QStringList());
    QCOMPARE(record.warnings, warnings);
}

void TstWordReader::fillingDate_data()
{
    QTest::addColumn<FormBuilder>("form");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QStringList>("warnings");
    // The submitting-unit label with its value spanned over three cells; the filling date is
    // looked for on the row after it.
    const QVector<Cell> unit{"呈报\n单位", Cell("某市委组织部").span(3)};
    // A next row of exactly two cells, the first blank, gives the filling date, normalised to
    // 20240301.
    QTest::newRow("date") << formWith({unit, {"", "2024年3月1日"}}) << "20240301" << QStringList{};
    QTest::newRow("blank template")
        << formWith({unit, {"", "年　　月　　日"}}) << "" << QStringList{};
    QTest::newRow("full width") << formWith({unit, {"", "２０２４年３月１日"}}) << "20240301"
                                << QStringList{};
    // An impossible date keeps its raw text and raises the warning naming the key.
    QTest::newRow("no such day") << formWith({unit, {"", "2024.02.30"}}) << "2024.02.30"
                                 << QStringList{"TianBiaoShiJian 日期无法识别，保留原值"};
    QTest::newRow("month only") << formWith({unit, {"", "2024年3月"}}) << "202403" << QStringList{};
    // Three cells in the next row mean it is not read as the filling date.
    QTest::newRow("next row has three cells")
        << formWith({unit, {"", "2024年3月1日", "盖章"}}) << "" << QStringList{};
    // A next row whose first cell has text is not read either.
    QTest::newRow("next row starts with text")
        << formWith({unit, {"审批", "2024年3月1日"}}) << "" << QStringList{};
    // Without a row after the unit row, the filling date stays empty and no warning is raised.
    QTest::newRow("no next row") << formWith({unit}) << "" << QStringList{};
}

void TstWordReader::fillingDate()
{
    QFETCH(FormBuilder, form);
    QFETCH(QString, date);
    QFETCH(QStringList, warnings);
    const CadreRecord record = read(form);
    QCOMPARE(record.field("ChengBaoDanWei"), QString("某市委组织部"));
    QCOMPARE(record.field("TianBiaoShiJian"), date);
    QCOMPARE(record.warnings, warnings);
}

void TstWordReader::fillerLine_data()
{
    QTest::addColumn<FormBuilder>("form");
    QTest::addColumn<QString>("filler");
    // The filler line is a body paragraph outside any table; the name after the colon is trimmed.
    QTest::newRow("full-width colon") << formWith({}).paragraph("填表人：王五") << "王五";
    QTest::newRow("half-width colon and spaces")
        << formWith({}).paragraph("  填表人:  王五 ") << "王五";
    QTest::newRow("no name") << formWith({}).paragraph("填表人：") << "";
    QTest::newRow("later line wins")
        << formWith({}).paragraph("填表人：王五").paragraph("填表人：赵六") << "赵六";
    // The label must start the paragraph, so a line opening with another role yields no filler.
    QTest::newRow("not at the start") << formWith({}).paragraph("审核人：李四　填表人：王五") << "";
    // The same text inside a table cell is not taken as the filler line.
    QTest::newRow("inside a table") << formWith({{"填表人：王五"}}) << "";
    // A tagged inline control after the label supplies the name, as the control path reads it.
    QTest::newRow("name in a control inside the line")
        << formWith({}).bodyXml("<w:p><w:r><w:t>填表人：</w:t></w:r>" +
                                formtest::inlineControlXml("cv:field:TianBiaoRen", "王五") +
                                "</w:p>")
        << "王五";
}

void TstWordReader::fillerLine()
{
    QFETCH(FormBuilder, form);
    QFETCH(QString, filler);
    QCOMPARE(read(form).field("TianBiaoRen"), filler);
}

void TstWordReader::contentControls_data()
{
    QTest::addColumn<FormBuilder>("form");
    QTest::addColumn<Fields>("expected");
    using formtest::blockControlXml;
    // Base form used by several rows: a post cell and a full-time education block that splits into
    // all four education keys.
    const FormBuilder educated =
        formWith({{"现任职务", "某局副局长"},
                  {"", "全日制教育", "大学\n工学学士", "毕业院校系及专业", "某大学\n某学院"}});
    // A tagged control after the table overrides the value read from the cell.
    QTest::newRow("control wins over the table cell")
        << FormBuilder(educated).bodyXml(blockControlXml("cv:field:XianRenZhiWu", "某局局长"))
        << Fields{{"XianRenZhiWu", "某局局长"}};
    // An empty control counts as a value and empties the field.
    QTest::newRow("empty control empties the field")
        << FormBuilder(educated).bodyXml(blockControlXml("cv:field:XianRenZhiWu", ""))
        << Fields{{"XianRenZhiWu", ""}};
    QTest::newRow("later control wins")
        << FormBuilder(educated)
               .bodyXml(blockControlXml("cv:field:XianRenZhiWu", "甲"))
               .bodyXml(blockControlXml("cv:field:XianRenZhiWu", "乙"))
        << Fields{{"XianRenZhiWu", "乙"}};
    // Control values go through the same normalisation as cell values.
    QTest::newRow("values normalised")
        << formWith({{"民族", controlCell("cv:field:MinZu", "汉")}})
               .bodyXml(blockControlXml("cv:field:ChuShengNianYue", "1975年4月"))
               .bodyXml(blockControlXml("cv:field:TianBiaoShiJian", "2024年3月1日"))
        << Fields{
               {"MinZu", "汉族"}, {"ChuShengNianYue", "197504"}, {"TianBiaoShiJian", "20240301"}};
    // The paragraphs of a block control are joined with a newline.
    QTest::newRow("paragraphs of a control")
        << formWith({}).bodyXml(blockControlXml("cv:field:JiangChengQingKuang", "嘉奖\n记功"))
        << Fields{{"JiangChengQingKuang", "嘉奖\n记功"}};
    // Only cv:field: tags naming a person-level key are used. Unknown keys, family keys, other
    // prefixes and untagged names are ignored.
    QTest::newRow("keys outside the catalogue ignored")
        << formWith({})
               .bodyXml(blockControlXml("cv:field:Unknown", "x"))
               .bodyXml(blockControlXml("cv:field:ChengWei", "妻子"))
               .bodyXml(blockControlXml("cv:other:XianRenZhiWu", "x"))
               .bodyXml(blockControlXml("XianRenZhiWu", "x"))
        << Fields{{"Unknown", ""}, {"ChengWei", ""}, {"XianRenZhiWu", ""}};
    // A control for one education key clears the other key of its pair (XueLi and XueWei) before
    // applying, while the school keys keep their table values.
    QTest::newRow("education control replaces its group")
        << FormBuilder(educated).bodyXml(
               blockControlXml("cv:field:QuanRiZhiJiaoYu_XueLi", "研究生"))
        << Fields{{"QuanRiZhiJiaoYu_XueLi", "研究生"},
                  {"QuanRiZhiJiaoYu_XueWei", ""},
                  {"QuanRiZhiJiaoYu_XueLi_BiYeYuanXiaoXi", "某大学"},
                  {"QuanRiZhiJiaoYu_XueWei_BiYeYuanXiaoXi", "某学院"}};
    // The pair is cleared only before the first control of that pair, so the XueWei control set
    // first is not wiped by the later XueLi control.
    QTest::newRow("group cleared once")
        << FormBuilder(educated)
               .bodyXml(blockControlXml("cv:field:QuanRiZhiJiaoYu_XueWei", "理学硕士"))
               .bodyXml(blockControlXml("cv:field:QuanRiZhiJiaoYu_XueLi", "研究生"))
        << Fields{{"QuanRiZhiJiaoYu_XueLi", "研究生"}, {"QuanRiZhiJiaoYu_XueWei", "理学硕士"}};
    // School keys form their own pair: the XueWei school control clears the XueLi school and
    // leaves both degree keys alone.
    QTest::newRow("school group") << FormBuilder(educated).bodyXml(blockControlXml(
                                         "cv:field:QuanRiZhiJiaoYu_XueWei_BiYeYuanXiaoXi",
                                         "某研究院"))
                                  << Fields{{"QuanRiZhiJiaoYu_XueLi", "大学"},
                                            {"QuanRiZhiJiaoYu_XueWei", "工学学士"},
                                            {"QuanRiZhiJiaoYu_XueLi_BiYeYuanXiaoXi", ""},
                                            {"QuanRiZhiJiaoYu_XueWei_BiYeYuanXiaoXi", "某研究院"}};
    // Generated cells hold a control in each line's paragraph; the lines of a tag that follow
    // each other are one value.
    using formtest::lineControlsXml;
    // Puts arbitrary cell XML under the current-post label, so each row tests how one cell's XML
    // reads.
    const auto post = [](const QString &xml) {
        return formWith({{"现任职务", Cell::fromXml(xml)}});
    };
    // Adjacent per-line controls with the same tag join into one value, blank line included.
    QTest::newRow("a control in each line is one value")
        << post(lineControlsXml("cv:field:XianRenZhiWu", "某局\n\n局长"))
        << Fields{{"XianRenZhiWu", "某局\n\n局长"}};
    // An untagged paragraph between runs of the same tag makes two values; the later one wins.
    QTest::newRow("lines apart are two values, the later wins")
        << post(lineControlsXml("cv:field:XianRenZhiWu", "甲") + formtest::paragraphsXml("注") +
                lineControlsXml("cv:field:XianRenZhiWu", "乙"))
        << Fields{{"XianRenZhiWu", "乙"}};
    // A run of another tag between them also separates the values, and that tag gets its own
    // value.
    QTest::newRow("a line of another tag between")
        << post(lineControlsXml("cv:field:XianRenZhiWu", "甲") +
                lineControlsXml("cv:field:NiRenZhiWu", "丙") +
                lineControlsXml("cv:field:XianRenZhiWu", "乙"))
        << Fields{{"XianRenZhiWu", "乙"}, {"NiRenZhiWu", "丙"}};
    // LibreOffice Writer keeps the controls but empties their properties.
    QTest::newRow("controls without tags read as the cell")
        << post(lineControlsXml("", "某局\n局长")) << Fields{{"XianRenZhiWu", "某局\n局长"}};
    // In a complex field, the instruction text between begin and separate is skipped and the
    // result after separate is read once.
    QTest::newRow("a field's result read once, its instruction never")
        << post("<w:p><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText "
                "xml:space=\"preserve\"> FILLIN \"某局局长\" </w:instrText></w:r><w:r><w:fldChar "
                "w:fldCharType=\"separate\"/></w:r><w:r><w:t>某局局长</w:t></w:r><w:r><w:fldChar "
                "w:fldCharType=\"end\"/></w:r></w:p>")
        << Fields{{"XianRenZhiWu", "某局局长"}};
    // A simple field's result runs are read once; its instruction attribute is not read as text.
    QTest::newRow("a simple field's result read once")
        << post("<w:p><w:fldSimple w:instr=\" FILLIN 某局局长 \"><w:r><w:t>某局局长</w:t></w:r>"
                "</w:fldSimple></w:p>")
        << Fields{{"XianRenZhiWu", "某局局长"}};
    // The filler control is used even though a plain filler line comes after it.
    QTest::newRow("filler control wins over the filler line")
        << formWith({})
               .bodyXml("<w:p><w:r><w:t>填表人：</w:t></w:r>" +
                        formtest::inlineControlXml("cv:field:TianBiaoRen", "王五") + "</w:p>")
               .paragraph("填表人：赵六")
        << Fields{{"TianBiaoRen", "王五"}};
}

void TstWordReader::contentControls()
{
    QFETCH(FormBuilder, form);
    QFETCH(Fields, expected);
    QCOMPARE(differences(read(form), expected), QStringList());
}

void TstWordReader::familyControls_data()
{
    QTest::addColumn<FormBuilder>("form");
    QTest::addColumn<QStringList>("members");
    // Builds a table with one wife member and then adds body controls, so each row shows whether
    // controls replace the table's members.
    auto controls = [](const QVector<QPair<QString, QString>> &tagged) {
        FormBuilder form = formWith({familyHeader, member("妻子", "李四", "1977.05")});
        for (const auto &control : tagged)
            form.bodyXml(formtest::blockControlXml(control.first, control.second));
        return form;
    };
    // Any valid family control replaces all table members. Members follow ascending number; member
    // 2, with only an empty value, is dropped, and values are normalised.
    QTest::newRow("controls replace the table, by ascending number")
        << controls({{"cv:family:5:ChengWei", "儿子"},
                     {"cv:family:5:XingMing", "张小明"},
                     {"cv:family:0:ChengWei", "妻子"},
                     {"cv:family:0:XingMing", "王芳"},
                     {"cv:family:0:ZhengZhiMianMao", "党员"},
                     {"cv:family:2:XingMing", ""}})
        << QStringList{"妻子|王芳||中共党员|", "儿子|张小明|||"};
    // Member numbers sort as integers, so 9 comes before 10.
    QTest::newRow("numbers compared as numbers")
        << controls({{"cv:family:10:XingMing", "十"}, {"cv:family:9:XingMing", "九"}})
        << QStringList{"|九|||", "|十|||"};
    // 99 is accepted; refuses_data shows that 100 is refused.
    QTest::newRow("member 99 is the last")
        << controls({{"cv:family:99:XingMing", "末"}}) << QStringList{"|末|||"};
    // Empty-only controls still replace the table, which leaves no family at all.
    QTest::newRow("only empty controls leave no family")
        << controls({{"cv:family:0:XingMing", ""}}) << QStringList{};
    // Tags with an unknown column, a non-numeric number or an extra segment are ignored, so the
    // table member stays.
    QTest::newRow("other tags leave the table") << controls({{"cv:family:0:Unknown", "x"},
                                                             {"cv:family:a:XingMing", "x"},
                                                             {"cv:family:0:XingMing:1", "x"}})
                                                << QStringList{"妻子|李四|197705|群众|某公司职员"};
}

void TstWordReader::familyControls()
{
    QFETCH(FormBuilder, form);
    QFETCH(QStringList, members);
    QCOMPARE(membersOf(read(form)), members);
}

void TstWordReader::refuses_data()
{
    QTest::addColumn<QByteArray>("package");
    QTest::addColumn<QString>("message");
    const QString noForm = QStringLiteral("没有识别到干部任免表的姓名和出生年月栏");
    const QString noName = QStringLiteral("未识别到有效姓名，请确认文件是已填写的干部任免审批表");
    const QByteArray photo = formtest::pictureBytes(100);

    // Two bytes cannot be a ZIP archive, so the size check refuses first.
    QTest::newRow("too short") << QByteArray("PK") << "不是有效的 DOCX 文件，或文件过大";
    // Bytes without a ZIP central directory are refused with the message that also covers
    // encrypted files.
    QTest::newRow("not a package") << QByteArray("这不是一个 Word 文档，只是一段文字。")
                                   << "未找到 DOCX 压缩包目录；不支持加密文档";
    QTest::newRow("no document part") << formWith({}).withoutPart("word/document.xml").package()
                                      << "DOCX 缺少必要内容：word/document.xml";
    // The message carries the XML parser's own error text after a fixed prefix.
    QTest::newRow("malformed document")
        << FormBuilder().documentBytes("<w:document xmlns:w=\"x\"><w:body>").package()
        << "XML 格式错误：Premature end of document.";
    // Any DOCTYPE is refused, even an empty one.
    QTest::newRow("DOCTYPE in the document")
        << FormBuilder()
               .documentBytes("<?xml version=\"1.0\"?><!DOCTYPE w:document>"
                              "<w:document xmlns:w=\"x\"><w:body/></w:document>")
               .package()
        << "文档包含不支持的 DTD 或实体引用";
    QTest::newRow("no tables") << FormBuilder().paragraph("姓名：张三").package() << noForm;
    // The first table lacks the form labels, and the second holds only a birth month, so no form
    // is found.
    QTest::newRow("only unrelated tables") << FormBuilder()
                                                  .row({"序号", "姓名", "单位"})
                                                  .row({"1", "张三", "某局"})
                                                  .endTable()
                                                  .row({"出生年月", "1975.03"})
                                                  .package()
                                           << noForm;
    // Name and birth month must share one table.
    QTest::newRow("name and birth month in different tables")
        << FormBuilder().row({"姓名", "张三"}).endTable().row({"出生年月", "1975.03"}).package()
        << noForm;
    QTest::newRow("no name") << FormBuilder().row({"姓名", "", "出生年月", "1975.03"}).package()
                             << noName;
    // Placeholders count as an empty name, so an unfilled template is refused like a blank name.
    QTest::newRow("unfilled template")
        << FormBuilder().row({"姓名", "《姓名》", "出生年月", "《出生年月》"}).package() << noName;
    // 101 filled members exceed the 100-member limit that hundredMembersFit shows holding.
    QTest::newRow("101 family members") << [] {
        FormBuilder form = formWith({familyHeader});
        for (int i = 0; i < 101; ++i)
            form.row(member("子", QStringLiteral("成员%1").arg(i), "2000.01"));
        return form.package();
    }() << "家庭成员超过 100 位，请核对文档";
    // Control numbers run from 0 to 99, so 100 is refused rather than ignored.
    QTest::newRow("family control number 100")
        << formWith({}).bodyXml(formtest::blockControlXml("cv:family:100:XingMing", "某")).package()
        << "家庭成员编号超限";
    // A picture relationship marked external is refused.
    QTest::newRow("external photo")
        << formWith({{"民族", photoCell("rId9")}})
               .relationship("rId9", "file:///C:/photos/zhang.png", true)
               .package()
        << "照片使用外部链接，离线时无法读取";
    // Even with a package part at the target, an external relationship stays refused.
    QTest::newRow("external photo with a local copy")
        << formWith({{"民族", photoCell("rId9")}})
               .relationship("rId9", "media/image1.png", true)
               .part("word/media/image1.png", photo)
               .package()
        << "照片使用外部链接，离线时无法读取";
    // A target that climbs above the word folder is refused, even though the part exists in the
    // package.
    QTest::newRow("photo escaping the package")
        << formWith({{"民族", photoCell("rId9")}})
               .relationship("rId9", "../../customXml/photo.png")
               .part("customXml/photo.png", photo)
               .package()
        << "照片关系指向不支持的位置";
    // The picture cites an id with no relationship.
    QTest::newRow("photo relationship missing")
        << formWith({{"民族", photoCell("rId9")}}).package() << "文档照片关系缺失";
    // The relationship exists but its part does not.
    QTest::newRow("photo part missing") << formWith({{"民族", photoCell("rId9")}})
                                               .relationship("rId9", "media/image9.png")
                                               .package()
                                        << "DOCX 缺少必要内容：word/media/image9.png";
    QTest::newRow("malformed embedded LRMX")
        << formWith({}).embeddedLrmx("<Person><XingMing>张三</XingMing>").package()
        << "XML 格式错误：Premature end of document.";
    QTest::newRow("embedded LRMX of another root")
        << formWith({}).embeddedLrmx("<Persons/>").package() << "LRMX 根节点应为 Person";
    // The embedded record is checked on its own: without XingMing it is refused, even though the
    // table has a name.
    QTest::newRow("embedded LRMX without a name")
        << formWith({}).embeddedLrmx(lrmx("<XingBie>男</XingBie>")).package() << noName;
    QTest::newRow("malformed state part")
        << formWith({}).state("<CorvelaState PhotoOmitted=\"1\">").package()
        << "XML 格式错误：Premature end of document.";
    QTest::newRow("state part with a DTD")
        << formWith({}).state("<!DOCTYPE CorvelaState><CorvelaState/>").package()
        << "文档包含不支持的 DTD 或实体引用";
}

void TstWordReader::refuses()
{
    QFETCH(QByteArray, package);
    QFETCH(QString, message);
    QCOMPARE(readError(package), message);
}

void TstWordReader::embeddedRecordSurvivesWhereTheFormIsSilent()
{
    // An embedded record with values for many keys, a photo and one family member.
    const QByteArray embedded =
        lrmx("<XingMing>张三</XingMing><ChuShengNianYue>197503</ChuShengNianYue>"
             "<MinZu>汉族</MinZu><XianRenZhiWu>旧职务</XianRenZhiWu>"
             "<QuanRiZhiJiaoYu_XueLi>大学</QuanRiZhiJiaoYu_XueLi><JianLi>旧简历</JianLi>"
             "<JiSuanNianLingShiJian>202401</JiSuanNianLingShiJian>"
             "<TianBiaoShiJian>20230101</TianBiaoShiJian><TianBiaoRen>赵六</TianBiaoRen>"
             "<ShenFenZheng>110101197504071232</ShenFenZheng><ZhaoPian>QUJD</ZhaoPian>"
             "<Version>3.2.1.6</Version><DaoLingNianYue>203503</DaoLingNianYue>"
             "<GaiGeQianRenZhiNianLingJieXian>60</GaiGeQianRenZhiNianLingJieXian>"
             "<JiaTingChengYuan><Item><ChengWei>妻子</ChengWei><XingMing>李四</XingMing></Item>"
             "</JiaTingChengYuan>");
    // The form shows only name and birth month, under no other labels.
    const CadreRecord record =
        read(FormBuilder().row({"姓名", "张三", "出生年月", "1975.04"}).embeddedLrmx(embedded));
    // Keys read from the form's tables are taken from the form even when absent, so they empty.
    // Keys the form did not supply keep the embedded values, and the birth month comes from the
    // form.
    QCOMPARE(differences(record, {{"ChuShengNianYue", "197504"},
                                  {"MinZu", ""},
                                  {"XianRenZhiWu", ""},
                                  {"QuanRiZhiJiaoYu_XueLi", ""},
                                  {"JianLi", ""},
                                  {"DaoLingNianYue", ""},
                                  {"JiSuanNianLingShiJian", "202401"},
                                  {"TianBiaoShiJian", "20230101"},
                                  {"TianBiaoRen", "赵六"},
                                  {"ShenFenZheng", "110101197504071232"},
                                  {"GaiGeQianRenZhiNianLingJieXian", "60"},
                                  {"Version", "3.2.1.6"},
                                  {"ZhaoPian", ""}}),
             QStringList());
    // The embedded family member is not kept, because the form has no family.
    QVERIFY(record.family.isEmpty());
    QCOMPARE(record.extended, 0);
    // The embedded bytes are kept unchanged in the record.
    QCOMPARE(record.sourceLrmx, embedded);
    QCOMPARE(record.warnings, QStringList());
}

void TstWordReader::formValuesOverrideTheEmbeddedRecord()
{
    const QByteArray embedded = lrmx("<XingMing>张三</XingMing><TianBiaoShiJian>20230101"
                                     "</TianBiaoShiJian><TianBiaoRen>赵六</TianBiaoRen>"
                                     "<ShenFenZheng>110101197503071230</ShenFenZheng>"
                                     "<GaiGeQianRenZhiNianLingJieXian>60"
                                     "</GaiGeQianRenZhiNianLingJieXian>");
    // A 4.0 form showing the identity number, the age limit, a blank filling-date template and a
    // filler line, over an embedded record with other values for these keys.
    const CadreRecord record = read(extendedFormWith({{"身份证号码", "220101197503071236"},
                                                      {"改革前任职年龄界限", "55"},
                                                      {"呈报单位", "某市委组织部"},
                                                      {"", "年　月　日"}})
                                        .paragraph("填表人：王五")
                                        .embeddedLrmx(embedded));
    // Each value the form shows wins, and the blank date template empties TianBiaoShiJian instead
    // of falling back to 20230101.
    QCOMPARE(differences(record, {{"ShenFenZheng", "220101197503071236"},
                                  {"GaiGeQianRenZhiNianLingJieXian", "55"},
                                  {"TianBiaoShiJian", ""},
                                  {"TianBiaoRen", "王五"}}),
             QStringList());
    // The retirement row in row 1 marks the record as 4.0.
    QCOMPARE(record.extended, 1);
}

void TstWordReader::resumeFingerprint_data()
{
    QTest::addColumn<QString>("visible");
    QTest::addColumn<QString>("embedded");
    QTest::addColumn<QString>("fingerprinted");
    QTest::addColumn<bool>("hasState");
    QTest::addColumn<QString>("expected");
    // The résumé as shown, with aligned columns and a wrapped line.
    const QString shown = QStringLiteral("1993.09--1997.07  某大学学习\n"
                                         "                  土木工程专业\n"
                                         "2005.03--         某局副局长");
    // The embedded résumé text, differently spaced from what is shown.
    const QString stored =
        QStringLiteral("1993.09--1997.07 某大学学习土木工程专业\n2005.03-- 某局副局长");
    // The shown résumé with one post changed, so its hash no longer matches.
    const QString edited = QString(shown).replace("副局长", "局长");
    // The fingerprint matches the shown text, so the embedded text is restored.
    QTest::newRow("unchanged") << shown << stored << shown << true << stored;
    // The fingerprint is of the old shown text, so the edited visible text is used.
    QTest::newRow("edited in Word") << edited << stored << shown << true << edited;
    // Without a state part there is nothing to compare against, so the visible text is used.
    QTest::newRow("state part lost") << shown << stored << QString() << false << shown;
    // Without an embedded record, the visible text is used even when the fingerprint matches.
    QTest::newRow("no embedded record") << shown << QString() << shown << true << shown;
    // With the résumé cell empty and a fingerprint of that empty text, the embedded résumé is
    // kept.
    QTest::newRow("no resume on the form") << QString() << stored << QString() << true << stored;
}

void TstWordReader::resumeFingerprint()
{
    QFETCH(QString, visible);
    QFETCH(QString, embedded);
    QFETCH(QString, fingerprinted);
    QFETCH(bool, hasState);
    QFETCH(QString, expected);
    FormBuilder form = formWith({{"简历", visible}});
    // isNull, not isEmpty, marks the row with no embedded record.
    if (!embedded.isNull())
        form.embeddedLrmx(lrmx("<XingMing>张三</XingMing><JianLi>" + embedded + "</JianLi>"));
    // Only the ResumeVisibleSha256 attribute is set; the state part has no children.
    if (hasState)
        form.state(state("ResumeVisibleSha256=\"" + cadre::sha256Hex(fingerprinted) + "\""));
    // Only JianLi is compared; the other keys read as usual.
    QCOMPARE(read(form).field("JianLi"), expected);
}

void TstWordReader::resumeRespacing_data()
{
    QTest::addColumn<QString>("visible");
    QTest::addColumn<QString>("expected");
    // A tab after a period becomes spaces so the text starts at column 18: the 16-character closed
    // period gets 2 spaces.
    QTest::newRow("closed period") << "1993.09--1997.07\t某大学学习"
                                   << "1993.09--1997.07  某大学学习";
    // The 9-character open period gets 9 spaces to reach column 18.
    QTest::newRow("open period") << "2005.03--\t某局副局长"
                                 << "2005.03--         某局副局长";
    // With one hyphen, the 15-character period gets 3 spaces; the open form below (8 characters)
    // gets 10.
    QTest::newRow("one hyphen") << "1993.09-1997.07\t某大学"
                                << "1993.09-1997.07   某大学";
    QTest::newRow("one hyphen, open") << "2005.03-\t某局"
                                      << "2005.03-          某局";
    // All spaces and tabs around the tab, full-width space included, collapse into the padding.
    QTest::newRow("spaces and tabs around the tab") << "1993.09--1997.07 \t\t 　某大学"
                                                    << "1993.09--1997.07  某大学";
    // Leading whitespace on a line is kept, and the period after it is still respaced.
    QTest::newRow("leading spaces kept") << "1993.09--1997.07\t某\n　 1998.09--2002.07\t某大学"
                                         << "1993.09--1997.07  某\n　 1998.09--2002.07  某大学";
    // Each line is checked on its own; a line without a period keeps its tabs.
    QTest::newRow("every line")
        << "1993.09--1997.07\t某大学\n\t\t土木工程专业\n2005.03--\t某局"
        << "1993.09--1997.07  某大学\n\t\t土木工程专业\n2005.03--         某局";
    // A month of 13, at the start or end, disqualifies the period, so the tab stays.
    QTest::newRow("no month 13") << "1993.13--1997.07\t某大学"
                                 << "1993.13--1997.07\t某大学";
    QTest::newRow("no end month 13") << "1993.09--1997.13\t某大学"
                                     << "1993.09--1997.13\t某大学";
    // Years before 1800 are not accepted as periods.
    QTest::newRow("year before 1800") << "1700.01--1701.01\t某"
                                      << "1700.01--1701.01\t某";
    // Text already spaced with no tab is left as is.
    QTest::newRow("spaces only") << "1993.09--1997.07  某大学"
                                 << "1993.09--1997.07  某大学";
    // A tab with nothing after it stays, while the next line is still respaced.
    QTest::newRow("nothing after the tab") << "1993.09--1997.07\t\n2005.03--\t某局"
                                           << "1993.09--1997.07\t\n2005.03--         某局";
    // The period must start the line, after any leading whitespace.
    QTest::newRow("period after text") << "学习 1993.09--1997.07\t某"
                                       << "学习 1993.09--1997.07\t某";
    // Only dots separate year and month, so slashes leave the line alone.
    QTest::newRow("slashes") << "1993/09--1997/07\t某大学"
                             << "1993/09--1997/07\t某大学";
}

void TstWordReader::resumeRespacing()
{
    QFETCH(QString, visible);
    QFETCH(QString, expected);
    QCOMPARE(read(formWith({{"简历", visible}})).field("JianLi"), expected);
}

void TstWordReader::familyBirth_data()
{
    QTest::addColumn<FormBuilder>("form");
    QTest::addColumn<QString>("stateChildren");
    QTest::addColumn<QStringList>("births");
    QTest::addColumn<QStringList>("hints");
    QTest::addColumn<QStringList>("warnings");
    // The state entry: member 0, wife, showed "49", stored birth month 197411.
    const QString shown = visibleBirth(0, "李四", "妻子", "49", "197411");
    // A 4.0 form whose only member has the given name and age cell.
    const auto fourOh = [](const QString &name, const QString &age) {
        return extendedFormWith({ageHeader, member("妻子", name, age)});
    };
    // Age 49 against the 2024-05 reference gives 2024 − 49 = 1975, with the month taken from the
    // reference, hence 197505.
    const QString converted = QStringLiteral("0:49|年龄|202405|197505");
    // Member index 0 is number 1 in the warning, and months are written with a dot.
    const QString convertedWarning = ageWarning(1, "49", "年龄", "2024.05", "1975.05");

    // Index, name, relation and the hash of "49" all match, so 197411 is restored with no hint or
    // warning.
    QTest::newRow("4.0: shown age is the stored birth month")
        << fourOh("李四", "49") << shown << QStringList{"197411"} << QStringList{} << QStringList{};
    // The renamed member no longer matches the entry, so the age is converted instead.
    QTest::newRow("4.0: renamed member, age converted")
        << fourOh("李小四", "49") << shown << QStringList{"197505"} << QStringList{converted}
        << QStringList{convertedWarning};
    // An edited age changes the hash: 2024 − 50 gives 197405.
    QTest::newRow("4.0: edited age converted")
        << fourOh("李四", "50") << shown << QStringList{"197405"}
        << QStringList{"0:50|年龄|202405|197405"}
        << QStringList{ageWarning(1, "50", "年龄", "2024.05", "1974.05")};
    // A different relation in the entry blocks the restore.
    QTest::newRow("4.0: other relation")
        << fourOh("李四", "49") << visibleBirth(0, "李四", "丈夫", "49", "197411")
        << QStringList{"197505"} << QStringList{converted} << QStringList{convertedWarning};
    QTest::newRow("4.0: other member number")
        << fourOh("李四", "49") << visibleBirth(1, "李四", "妻子", "49", "197411")
        << QStringList{"197505"} << QStringList{converted} << QStringList{convertedWarning};
    // Only direct children of the state root are read, so the nested entry is ignored.
    QTest::newRow("4.0: entries below another element are not the state's")
        << fourOh("李四", "49") << "<Family>" + shown + "</Family>" << QStringList{"197505"}
        << QStringList{converted} << QStringList{convertedWarning};
    // The second entry fingerprints the value the first restored, so entries apply in order and
    // the second one's value wins.
    QTest::newRow("4.0: later entries see the restored value")
        << fourOh("李四", "49") << shown + visibleBirth(0, "李四", "妻子", "197411", "1974.11.02")
        << QStringList{"1974.11.02"} << QStringList{} << QStringList{};
    // A 3.0 form ignores the FamilyVisibleBirth entries, yet still converts the bare age, and the
    // hint records the "出生日期" heading.
    QTest::newRow("3.0 never looks at the shown ages")
        << formWith({familyHeader, member("妻子", "李四", "49")}) << shown << QStringList{"197505"}
        << QStringList{"0:49|出生日期|202405|197505"}
        << QStringList{ageWarning(1, "49", "出生日期", "2024.05", "1975.05")};
    // Full-width digits and the 岁 suffix are accepted, and the raw text is kept in the hint and
    // the warning.
    QTest::newRow("age with 岁, full width")
        << fourOh("李四", "４９岁") << QString() << QStringList{"197505"}
        << QStringList{"0:４９岁|年龄|202405|197505"}
        << QStringList{ageWarning(1, "４９岁", "年龄", "2024.05", "1975.05")};
    // 150 is the largest age converted: 2024 − 150 gives 187405.
    QTest::newRow("age 150") << fourOh("李四", "150") << QString() << QStringList{"187405"}
                             << QStringList{"0:150|年龄|202405|187405"}
                             << QStringList{ageWarning(1, "150", "年龄", "2024.05", "1874.05")};
    // 151 is past that limit, so the raw text stays with the warning that names the member.
    QTest::newRow("age 151 kept") << fourOh("李四", "151") << QString() << QStringList{"151"}
                                  << QStringList{}
                                  << QStringList{
                                         "家庭成员出生日期无法确定：李四；保留原值，请核对"};
    // Four digits are not read as an age, so "1975" is kept raw with the same warning.
    QTest::newRow("four digits are no age")
        << fourOh("李四", "1975") << QString() << QStringList{"1975"} << QStringList{}
        << QStringList{"家庭成员出生日期无法确定：李四；保留原值，请核对"};
    QTest::newRow("birth date kept") << fourOh("李四", "1977.05") << QString()
                                     << QStringList{"197705"} << QStringList{} << QStringList{};
    // The cell holds the hint's birth month, so the carried hint is attached again and its warning
    // is raised again.
    QTest::newRow("hint carried by the state part")
        << formWith({familyHeader, member("妻子", "李四", "1975.05")})
        << birthSource(0, "李四", "妻子", "49岁", "年龄", "202405", "197505")
        << QStringList{"197505"} << QStringList{"0:49岁|年龄|202405|197505"}
        << QStringList{ageWarning(1, "49岁", "年龄", "2024.05", "1975.05")};
    // Of two entries for the same member, the later is used, and its dotted reference month is
    // kept as written and shown in the warning.
    QTest::newRow("later carried hint wins")
        << formWith({familyHeader, member("妻子", "李四", "1975.05")})
        << birthSource(0, "李四", "妻子", "49岁", "年龄", "202405", "197505") +
               birthSource(0, "李四", "妻子", "49", "年龄", "2024.06", "197505")
        << QStringList{"197505"} << QStringList{"0:49|年龄|2024.06|197505"}
        << QStringList{ageWarning(1, "49", "年龄", "2024.06", "1975.05")};
    // The cell's month differs from the hint's, so the hint is dropped.
    QTest::newRow("carried hint for another month")
        << formWith({familyHeader, member("妻子", "李四", "1975.06")})
        << birthSource(0, "李四", "妻子", "49岁", "年龄", "202405", "197505")
        << QStringList{"197506"} << QStringList{} << QStringList{};
    // A reference month that cannot be read drops the hint.
    QTest::newRow("carried hint without a reference month")
        << formWith({familyHeader, member("妻子", "李四", "1975.05")})
        << birthSource(0, "李四", "妻子", "49岁", "年龄", "去年", "197505") << QStringList{"197505"}
        << QStringList{} << QStringList{};
    // A name that differs from the member's drops the hint.
    QTest::newRow("carried hint for another name")
        << formWith({familyHeader, member("妻子", "李四", "1975.05")})
        << birthSource(0, "王芳", "妻子", "49岁", "年龄", "202405", "197505")
        << QStringList{"197505"} << QStringList{} << QStringList{};
    // Controls replace the table member and give it number 5, so the entry for index 5 matches and
    // restores 197411.
    QTest::newRow("member numbers from the controls")
        << extendedFormWith({ageHeader, member("妻子", "王芳", "30")})
               .bodyXml(formtest::blockControlXml("cv:family:5:ChengWei", "妻子"))
               .bodyXml(formtest::blockControlXml("cv:family:5:XingMing", "李四"))
               .bodyXml(formtest::blockControlXml("cv:family:5:ChuShengRiQi", "49"))
        << visibleBirth(5, "李四", "妻子", "49", "197411") << QStringList{"197411"} << QStringList{}
        << QStringList{};
}

void TstWordReader::familyBirth()
{
    QFETCH(FormBuilder, form);
    QFETCH(QString, stateChildren);
    QFETCH(QStringList, births);
    QFETCH(QStringList, hints);
    QFETCH(QStringList, warnings);
    // A row with no state children gets no state part at all.
    if (!stateChildren.isEmpty())
        form.state(state(QString(), stateChildren));
    const CadreRecord record = read(form);
    // Birth values are collected in member order so the whole list is compared at once.
    QStringList actual;
    for (const cadre::FamilyMember &m : record.family)
        actual << m.value("ChuShengRiQi");
    QCOMPARE(actual, births);
    QCOMPARE(hintsOf(record), hints);
    QCOMPARE(record.warnings, warnings);
}

void TstWordReader::agesNeedAValidReferenceDate()
{
    // QDate() is invalid, so no reference month is available for converting ages.
    const CadreRecord record =
        read(extendedFormWith({ageHeader, member("妻子", "李四", "49")}), QDate());
    // Without a reference date the age is kept raw.
    QCOMPARE(record.family.first().value("ChuShengRiQi"), QString("49"));
    // No conversion also means no hint.
    QVERIFY(record.familyAgeHints.isEmpty());
}

void TstWordReader::photo_data()
{
    QTest::addColumn<FormBuilder>("form");
    QTest::addColumn<QString>("photo");
    QTest::addColumn<QStringList>("warnings");
    // Two pictures whose bytes differ, so their hashes differ.
    const QByteArray rendered = formtest::pictureBytes(3000, 1);
    const QByteArray replaced = formtest::pictureBytes(3000, 2);
    // An embedded record whose ZhaoPian is a short Base64 value, told apart from a picture by its
    // text.
    const QByteArray recordPhoto = lrmx("<XingMing>张三</XingMing><ZhaoPian>QUJD</ZhaoPian>");
    // Fingerprint attribute for the first picture, computed the same way as the reader's photo
    // check.
    const QString renderedSha = QStringLiteral("PhotoSha256=\"%1\"").arg(sha256OfBytes(rendered));
    // Puts the given cell fifth in the person row, the last cell of the row.
    auto withPicture = [](const Cell &cell) {
        return FormBuilder().row({"姓名", "张三", "出生年月", "1975.03", cell});
    };
    // A DrawingML picture in that cell is read and stored as Base64.
    QTest::newRow("DrawingML picture") << withPicture(photoCell("rId9")).image("rId9", rendered)
                                       << base64(rendered) << QStringList{};
    QTest::newRow("VML picture")
        << withPicture(formtest::vmlPhotoCell("rId9")).image("rId9", rendered, "media/p.jpeg")
        << base64(rendered) << QStringList{};
    // A picture wrapped with its VML fallback is read once.
    QTest::newRow("picture with its VML fallback")
        << withPicture(Cell::fromXml(formtest::alternatePictureXml("rId9"))).image("rId9", rendered)
        << base64(rendered) << QStringList{};
    // The picture matches its fingerprint and the record has a photo, so the record's photo is
    // kept.
    QTest::newRow("generated picture unchanged")
        << withPicture(photoCell("rId9"))
               .image("rId9", rendered)
               .embeddedLrmx(recordPhoto)
               .state(state(renderedSha + " PhotoOmitted=\"0\""))
        << "QUJD" << QStringList{};
    // The shown picture differs from the fingerprint, so it replaces the record's photo.
    QTest::newRow("picture replaced in Word")
        << withPicture(photoCell("rId9"))
               .image("rId9", replaced)
               .embeddedLrmx(recordPhoto)
               .state(state(renderedSha + " PhotoOmitted=\"0\""))
        << base64(replaced) << QStringList{};
    // When the record has no photo, the shown picture is used even though the fingerprint matches.
    QTest::newRow("fingerprint without a record photo")
        << withPicture(photoCell("rId9"))
               .image("rId9", rendered)
               .embeddedLrmx(lrmx("<XingMing>张三</XingMing>"))
               .state(state(renderedSha))
        << base64(rendered) << QStringList{};
    // A deleted picture empties ZhaoPian even though the record holds a photo.
    QTest::newRow("picture deleted")
        << withPicture("").embeddedLrmx(recordPhoto).state(state("PhotoOmitted=\"0\"")) << ""
        << QStringList{};
    // Without a state part, an empty photo cell still empties the field.
    QTest::newRow("picture deleted, state part lost")
        << withPicture("").embeddedLrmx(recordPhoto) << "" << QStringList{};
    // PhotoOmitted="1" means no picture was placed, so the record's photo stays.
    QTest::newRow("generator placed no picture")
        << withPicture("").embeddedLrmx(recordPhoto).state(state("PhotoOmitted=\"1\"")) << "QUJD"
        << QStringList{};
    // Two pictures in the cell give no photo and the several-pictures warning.
    QTest::newRow("two pictures") << withPicture(Cell::fromXml(formtest::drawingXml("rId8") +
                                                               formtest::drawingXml("rId9")))
                                         .image("rId8", rendered)
                                         .image("rId9", replaced)
                                         .embeddedLrmx(recordPhoto)
                                  << "" << QStringList{severalPictures};
    // A picture with another cell after it in the row is not taken, and no warning is raised.
    QTest::newRow("picture in the wrong cell")
        << FormBuilder()
               .row({"姓名", "张三", "出生年月", "1975.03", photoCell("rId9"), "备注"})
               .image("rId9", rendered)
        << "" << QStringList{};
    // A picture in row 4 is too low to be the photo, so it is ignored silently.
    QTest::newRow("picture below row 3") << FormBuilder()
                                                .row(person)
                                                .row({"民族"})
                                                .row({"籍贯"})
                                                .row({"出生地"})
                                                .row({"学历", photoCell("rId9")})
                                                .image("rId9", rendered)
                                         << "" << QStringList{};
}

void TstWordReader::photo()
{
    QFETCH(FormBuilder, form);
    QFETCH(QString, photo);
    QFETCH(QStringList, warnings);
    const CadreRecord record = read(form);
    QCOMPARE(record.field("ZhaoPian"), photo);
    QCOMPARE(record.warnings, warnings);
}

// Builds main with a QCoreApplication, since nothing here needs a GUI. The moc include is needed
// because the Q_OBJECT class is in this file.
QTEST_GUILESS_MAIN(TstWordReader)
#include "tst_wordreader.moc"
