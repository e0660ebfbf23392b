/*
 * Tests the normalise functions. normaliseResumeLine and normaliseResume rewrite resume text into
 * a fixed period form, while normaliseRecord leaves every value alone. normaliseRecord throws only
 * for an unusable XingMing; otherwise it appends warnings for dates, family birth dates,
 * age-inferred months and ShenFenZheng numbers. Each case starts from namedRecord, changes a few
 * fields, and compares the exact warning list in order.
 */
#include "model/normalise.h"

#include "base/error.h"

#include <QtTest>

using cadre::CadreRecord;

namespace {

// A valid XingMing and a well-formed ChuShengNianYue, so a case that adds nothing else gets
// neither an exception nor a warning.
CadreRecord namedRecord()
{
    CadreRecord record;
    record.fields.insert("XingMing", "张三");
    record.fields.insert("ChuShengNianYue", "1975.03");
    return record;
}

} // namespace

class TstNormalise : public QObject
{
    Q_OBJECT

private slots:
    void resumeLine_data();
    void resumeLine();
    void resume_data();
    void resume();
    void refusesMissingName_data();
    void refusesMissingName();
    void dateWarnings_data();
    void dateWarnings();
    void familyWarnings();
    void ageHintWarning_data();
    void ageHintWarning();
    void identityNumberWarnings_data();
    void identityNumberWarnings();
    void neverChangesValues();
};

void TstNormalise::resumeLine_data()
{
    // The dash between two year.month values, or after an open one, becomes exactly two hyphens.
    // Full-width and compatibility digits fold to ASCII, and tab, soft hyphen and control
    // characters are dropped.
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("expected");
    QTest::newRow("em dash") << "1998.09—2002.07 某大学" << "1998.09--2002.07 某大学";
    QTest::newRow("en dash") << "1998.09–2002.07某大学" << "1998.09--2002.07某大学";
    QTest::newRow("single hyphen") << "1998.09-2002.07某大学" << "1998.09--2002.07某大学";
    QTest::newRow("already canonical") << "1998.09--2002.07某大学" << "1998.09--2002.07某大学";
    QTest::newRow("open period") << "2019.01-" << "2019.01--";
    QTest::newRow("open period with text") << "2019.01—  某局局长" << "2019.01--  某局局长";
    QTest::newRow("full width digits") << "１９９８．０９—２００２．０７某大学" << "1998.09--2002.07某大学";
    QTest::newRow("expanding compatibility digit")
        << QString::fromUtf8("199⒏09—2002.07某大学") << "1998.09--2002.07某大学";
    QTest::newRow("controls and soft hyphen")
        << QString("1998.09\t—2002.07某\u00ad大学\x01") << "1998.09--2002.07某大学";
    // A line with no leading period is left as it is, ideographic spaces included.
    QTest::newRow("no period") << "　　其间：1999.03 进修" << "　　其间：1999.03 进修";
    // A run of three hyphens and a one-digit month do not form a period, so these lines stay
    // exactly as given, em dash included.
    QTest::newRow("third hyphen kept") << "1998.09---2002.07" << "1998.09---2002.07";
    QTest::newRow("short month") << "1998.9—2002.07" << "1998.9—2002.07";
    QTest::newRow("empty") << "" << "";
}

void TstNormalise::resumeLine()
{
    QFETCH(QString, line);
    QFETCH(QString, expected);
    QCOMPARE(cadre::normaliseResumeLine(line), expected);
}

void TstNormalise::resume_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // An unindented line that does not start with a period is a continuation, and these 18 spaces
    // are put in front of it, before any tab it already has.
    const QString indent(18, ' ');
    QTest::newRow("periods") << "1998.09—2002.07 某大学\r\n2002.07—  某局"
                             << "1998.09--2002.07 某大学\n2002.07--  某局";
    QTest::newRow("continuation") << "1998.09—2002.07 某大学\n学习经济学专业"
                                  << "1998.09--2002.07 某大学\n" + indent + "学习经济学专业";
    QTest::newRow("continuation keeps its tab")
        << "1998.09—2002.07 某大学\n\t学习" << "1998.09--2002.07 某大学\n" + indent + "\t学习";
    QTest::newRow("indented lines stay") << "2002.07— 某局\n  （其间：进修）\n　　（挂职）"
                                         << "2002.07-- 某局\n  （其间：进修）\n　　（挂职）";
    // "\r\r\n" is two breaks, a lone CR then CR LF, so one empty line survives between the
    // periods.
    QTest::newRow("empty lines kept") << "2002.07— 某局\r\r\n2010.01— 某厅"
                                      << "2002.07-- 某局\n\n2010.01-- 某厅";
    QTest::newRow("lone CR") << "2002.07— 某局\r2010.01— 某厅" << "2002.07-- 某局\n2010.01-- 某厅";
}

void TstNormalise::resume()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(cadre::normaliseResume(text), expected);
}

void TstNormalise::refusesMissingName_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("empty") << "";
    // Blank covers ASCII and ideographic spaces; the placeholder rows use the bracketed template
    // label with and without inner spaces.
    QTest::newRow("blank") << " 　";
    QTest::newRow("placeholder") << "《姓名》";
    QTest::newRow("placeholder with spaces") << "《 姓　名 》";
}

void TstNormalise::refusesMissingName()
{
    QFETCH(QString, name);
    CadreRecord record = namedRecord();
    record.fields.insert("XingMing", name);
    try {
        cadre::normaliseRecord(record);
        // Reached only if normaliseRecord returned instead of throwing.
        QFAIL("a record without a name was accepted");
    } catch (const cadre::Error &error) {
        QCOMPARE(error.message(), QString("未识别到有效姓名，请确认文件是已填写的干部任免审批表"));
    }
}

void TstNormalise::dateWarnings_data()
{
    // An unreadable date gives the key followed by the fixed unrecognised-date text. Most date
    // keys accept an empty value, but an empty ChuShengNianYue gets its own warning, and a bare
    // year or month 13 is refused.
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("warnings");
    const QStringList none;
    QTest::newRow("recognised") << "CanJiaGongZuoShiJian" << "1996年7月" << none;
    QTest::newRow("empty is fine") << "TianBiaoShiJian" << "" << none;
    QTest::newRow("free text") << "RuDangShiJian" << "八十年代"
                               << QStringList{"RuDangShiJian 日期无法识别，保留原值"};
    // RuDangShiJian also accepts party names, spaces ignored, and the non-member word; the same
    // text under another key is still an unreadable date.
    QTest::newRow("party abbreviation with a space") << "RuDangShiJian" << "民 盟" << none;
    QTest::newRow("party full name") << "RuDangShiJian" << "中国致公党" << none;
    QTest::newRow("non-member") << "RuDangShiJian" << "群众" << none;
    QTest::newRow("party name elsewhere is no date")
        << "CanJiaGongZuoShiJian" << "民盟"
        << QStringList{"CanJiaGongZuoShiJian 日期无法识别，保留原值"};
    QTest::newRow("form date") << "TianBiaoShiJian" << "今天"
                               << QStringList{"TianBiaoShiJian 日期无法识别，保留原值"};
    QTest::newRow("retirement month") << "DaoLingNianYue" << "2035.13"
                                      << QStringList{"DaoLingNianYue 日期无法识别，保留原值"};
    QTest::newRow("age reference") << "JiSuanNianLingShiJian" << "x"
                                    << QStringList{"JiSuanNianLingShiJian 日期无法识别，保留原值"};
    QTest::newRow("birth month empty") << "ChuShengNianYue" << ""
                                       << QStringList{"出生年月为空，请核对"};
    QTest::newRow("birth month unrecognised") << "ChuShengNianYue" << "1975"
                                              << QStringList{"ChuShengNianYue 日期无法识别，保留原值"};
    QTest::newRow("text fields are not dates") << "MinZu" << "汉族" << none;
}

void TstNormalise::dateWarnings()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QStringList, warnings);
    CadreRecord record = namedRecord();
    record.fields.insert(key, value);
    cadre::normaliseRecord(record);
    QCOMPARE(record.warnings, warnings);
}

void TstNormalise::familyWarnings()
{
    // Members whose ChuShengRiQi cannot be read are named in one combined warning appended after
    // existing warnings; an empty or valid date adds nothing.
    CadreRecord record = namedRecord();
    record.warnings << "已有提示";
    record.family = {{{"XingMing", "李四"}, {"ChuShengRiQi", "不详"}},
                     {{"XingMing", "王五"}, {"ChuShengRiQi", "1950.07"}},
                     {{"XingMing", "赵六"}, {"ChuShengRiQi", ""}},
                     {{"XingMing", "李四"}, {"ChuShengRiQi", "五十年代"}}};
    cadre::normaliseRecord(record);
    // The first and last members give the same text: it is listed once, after the earlier note.
    QCOMPARE(record.warnings,
             QStringList({"已有提示", "家庭成员出生日期无法确定：李四；保留原值，请核对"}));
}

void TstNormalise::ageHintWarning_data()
{
    // A hint maps a family index to the original text, the column header, the reference month and
    // the inferred month. The warning appears only while the member's date still equals the
    // inferred month in some recognised shape, and an index outside the family is ignored.
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("memberBirth");
    QTest::addColumn<bool>("warned");
    QTest::newRow("still the inferred month") << 0 << "197106" << true;
    QTest::newRow("same month in another shape") << 0 << "1971年6月" << true;
    QTest::newRow("changed by the user") << 0 << "1970.01" << false;
    QTest::newRow("index outside the family") << 3 << "197106" << false;
}

void TstNormalise::ageHintWarning()
{
    QFETCH(int, index);
    QFETCH(QString, memberBirth);
    QFETCH(bool, warned);
    CadreRecord record = namedRecord();
    record.family = {{{"XingMing", "李四"}, {"ChuShengRiQi", memberBirth}}};
    record.familyAgeHints.insert(index, {"52岁", "年龄", "202306", "197106"});
    cadre::normaliseRecord(record);
    // Index 0 is shown as member 1, and the stored months 202306 and 197106 are printed as 2023.06
    // and 1971.06.
    const QString expected = "第 1 位家庭成员出生年月由年龄推算：原值“52岁”，表头“年龄”，"
                             "按 2023.06 推算为 1971.06；月份为推算值，请核对";
    QCOMPARE(record.warnings, warned ? QStringList{expected} : QStringList{});
}

void TstNormalise::identityNumberWarnings_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("birth");
    QTest::addColumn<QString>("sex");
    QTest::addColumn<QStringList>("warnings");
    const QStringList none;
    // A well-shaped number can collect the check, birth-month and sex warnings, in that order, as
    // the last row shows.
    const QString shape = "身份证号位数或字符不正确，请核对";
    const QString check = "身份证号校验位不正确，请核对";
    const QString date = "身份证号中的出生日期无效，请核对";
    // A man born on 7 March 1975, and a woman born the same day whose check character is X.
    const QString man = "110101197503071230";
    const QString woman = "11010119750307102X";

    // Lower-case x, full-width digits, inner spaces and 15-digit numbers are all accepted, and an
    // empty number gives no warning.
    QTest::newRow("valid") << man << "1975.03" << "男" << none;
    QTest::newRow("valid with X") << woman << "1975.03" << "女" << none;
    QTest::newRow("lower-case x") << "11010119750307102x" << "1975.03" << "女" << none;
    QTest::newRow("full-width digits") << "１１０１０１１９７５０３０７１２３０" << "1975.03" << "男"
                                       << none;
    QTest::newRow("spaces inside") << "110101 19750307 1230" << "1975.03" << "男" << none;
    QTest::newRow("15 digits") << "110101750307123" << "1975.03" << "男" << none;
    QTest::newRow("empty") << "" << "1975.03" << "男" << none;
    QTest::newRow("birth month in another shape") << man << "1975年3月" << "男" << none;

    // Any length other than 15 or 18, an X anywhere but the last of 18 characters, or another
    // character gives only the shape warning.
    QTest::newRow("17 digits") << "11010119750307123" << "1975.03" << "男" << QStringList{shape};
    QTest::newRow("16 digits") << "1101011975030712" << "1975.03" << "男" << QStringList{shape};
    QTest::newRow("15 digits ending in X") << "11010175030712X" << "1975.03" << "男"
                                           << QStringList{shape};
    QTest::newRow("X inside") << "110101197503071X30" << "1975.03" << "男" << QStringList{shape};
    QTest::newRow("letter") << "1101011975030712A0" << "1975.03" << "男" << QStringList{shape};
    QTest::newRow("circled digit") << "11010119750307123⓪" << "1975.03" << "男"
                                   << QStringList{shape};
    QTest::newRow("wrong check character") << "110101197503071234" << "1975.03" << "男"
                                           << QStringList{check};
    QTest::newRow("30 February") << "110101197502301233" << "1975.03" << "男"
                                 << QStringList{date};
    QTest::newRow("month 13") << "110101197513071234" << "1975.03" << "男" << QStringList{date};
    QTest::newRow("15 digits, 30 February") << "110101750230123" << "1975.03" << "男"
                                            << QStringList{date};
    // The number's month 04 differs from the 1975.03 field, and both sides are printed in
    // year.month form.
    QTest::newRow("birth month differs")
        << "110101197504071232" << "1975.03" << "男"
        << QStringList{"身份证号中的出生年月（1975.04）与出生年月栏（1975.03）不一致，请核对"};
    // The 15-digit number's two-digit year 74 is read as 1974, and the field 197503 is shown as
    // 1975.03.
    QTest::newRow("15 digits, birth month differs")
        << "110101740307123" << "197503" << "男"
        << QStringList{"身份证号中的出生年月（1974.03）与出生年月栏（1975.03）不一致，请核对"};
    QTest::newRow("sex differs") << man << "1975.03" << "女"
                                 << QStringList{"身份证号显示的性别（男）与性别栏（女）不一致，请核对"};
    // In a 15-digit number the last digit gives the sex: 4 is even, so the number reads 女 while
    // the field says 男.
    QTest::newRow("15 digits, sex differs")
        << "110101750307124" << "1975.03" << "男"
        << QStringList{"身份证号显示的性别（女）与性别栏（男）不一致，请核对"};
    QTest::newRow("no birth month") << man << "" << "男" << QStringList{"出生年月为空，请核对"};
    QTest::newRow("unrecognised birth month")
        << man << "七十年代" << "男" << QStringList{"ChuShengNianYue 日期无法识别，保留原值"};
    // Sex is compared only when the field holds exactly one of the two words; empty or other text
    // adds nothing.
    QTest::newRow("sex field empty") << man << "1975.03" << "" << none;
    QTest::newRow("sex field other text") << man << "1975.03" << "男性" << none;
    QTest::newRow("every fault of a well-shaped number")
        << "110101197504071234" << "1975.03" << "女"
        << QStringList{check, "身份证号中的出生年月（1975.04）与出生年月栏（1975.03）不一致，请核对",
                       "身份证号显示的性别（男）与性别栏（女）不一致，请核对"};
}

void TstNormalise::identityNumberWarnings()
{
    QFETCH(QString, number);
    QFETCH(QString, birth);
    QFETCH(QString, sex);
    QFETCH(QStringList, warnings);
    CadreRecord record = namedRecord();
    record.fields.insert("ShenFenZheng", number);
    record.fields.insert("ChuShengNianYue", birth);
    record.fields.insert("XingBie", sex);
    cadre::normaliseRecord(record);
    QCOMPARE(record.warnings, warnings);
    // The number is kept exactly as entered, even when it is full-width or spaced.
    QCOMPARE(record.field("ShenFenZheng"), number);
}

void TstNormalise::neverChangesValues()
{
    // Warnings are produced, but fields and family stay exactly as given, surrounding spaces and
    // the em dash included, so resume rewriting happens only through normaliseResume.
    CadreRecord record = namedRecord();
    record.fields.insert("RuDangShiJian", " 八十年代 ");
    record.fields.insert("JianLi", "1998.09—2002.07 某大学");
    record.family = {{{"XingMing", "李四"}, {"ChuShengRiQi", "不详"}}};
    const CadreRecord before = record;
    cadre::normaliseRecord(record);
    QCOMPARE(record.fields, before.fields);
    QCOMPARE(record.family, before.family);
    QVERIFY(!record.warnings.isEmpty());
}

QTEST_GUILESS_MAIN(TstNormalise)
#include "tst_normalise.moc"
