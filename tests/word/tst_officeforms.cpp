// Forms made by a real word processor: our own sources under forms/ are converted to .docx by
// LibreOffice Writer at test time and read back. Writer lays tables out its own way (every
// merged cell written out, grid spans, properties on every cell and paragraph, pictures
// anchored in drawing elements), which is what offices send us. Skipped without soffice.
#include "word/wordreader.h"

#include "base/error.h"
#include "model/cadrerecord.h"
#include "tests/word/formbuilder.h"

#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using cadre::CadreRecord;
using formtest::differences;
using formtest::membersOf;

namespace {

using Fields = QMap<QString, QString>;

// Fixed reference date passed to `readWordForm`. The expected warnings compute birth months from
// ages against 2024.05, so the test does not depend on the clock.
const QDate today(2024, 5, 15);

// source converted to .docx by LibreOffice in a fresh profile, or empty with the reason in
// failure.
QByteArray convertToDocx(const QString &source, QString &failure)
{
    // Checked first so a missing source yields a clear reason rather than a conversion error.
    if (!QFileInfo::exists(source)) {
        failure = QStringLiteral("no source file ") + source;
        return {};
    }
    // The temporary directory holds both the output and a fresh user profile. It is removed when
    // the function returns, after the file has been read into memory.
    QTemporaryDir dir;
    // `-env:UserInstallation` points soffice at the profile inside the temporary directory, so the
    // conversion runs apart from any existing user profile.
    const QStringList arguments{
        QStringLiteral("--headless"),
        QStringLiteral("--norestore"),
        QStringLiteral("--convert-to"),
        QStringLiteral("docx:MS Word 2007 XML"),
        QStringLiteral("--outdir"),
        dir.path(),
        QStringLiteral("-env:UserInstallation=file://") + dir.filePath(QStringLiteral("profile")),
        source,
    };
    QProcess soffice;
    soffice.start(QStandardPaths::findExecutable(QStringLiteral("soffice")), arguments);
    // The conversion gets 60 seconds. On timeout the process is killed so it cannot outlive the
    // test.
    if (!soffice.waitForFinished(60000)) {
        soffice.kill();
        failure = QStringLiteral("soffice did not finish");
        return {};
    }
    // soffice names the output after the source's complete base name: "approval-3.0.html" becomes
    // "approval-3.0.docx" in the output directory.
    QFile docx(dir.filePath(QFileInfo(source).completeBaseName() + QStringLiteral(".docx")));
    if (!docx.open(QIODevice::ReadOnly)) {
        // A missing output file is reported with soffice's standard error, which usually says why.
        failure = QStringLiteral("no .docx written: ") +
                  QString::fromLocal8Bit(soffice.readAllStandardError());
        return {};
    }
    return docx.readAll();
}

// The photo as the picture it should be: the 30 × 40 pixel portrait of the sources.
QSize photoSize(const CadreRecord &record)
{
    return QImage::fromData(QByteArray::fromBase64(record.field("ZhaoPian").toLatin1())).size();
}

} // namespace

class TstOfficeForms : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void readsFormTypedAsHtml();
    void readsExtendedFormFromOpenDocument();

private:
    CadreRecord readConverted(const QString &name, QString &failure);
};

// Skipping in `initTestCase` skips every test in the class when soffice cannot be found.
void TstOfficeForms::initTestCase()
{
    if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty())
        QSKIP("LibreOffice (soffice) is not installed");
}

// The record of forms/name after its conversion; failure says why there is none.
CadreRecord TstOfficeForms::readConverted(const QString &name, QString &failure)
{
    // `QFINDTESTDATA` looks the form up among the test data paths. An empty result means `failure`
    // was already set by `convertToDocx`.
    const QByteArray docx = convertToDocx(QFINDTESTDATA(QStringLiteral("forms/") + name), failure);
    if (docx.isEmpty())
        return {};
    // Errors from reading the form are turned into a failure message instead of escaping the test.
    try {
        return cadre::readWordForm(docx, today);
    } catch (const cadre::Error &error) {
        failure = error.message();
    }
    return {};
}

void TstOfficeForms::readsFormTypedAsHtml()
{
    QString failure;
    const CadreRecord record = readConverted(QStringLiteral("approval-3.0.html"), failure);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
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
        {"QuanRiZhiJiaoYu_XueWei_BiYeYuanXiaoXi", "某大学土木工程专业"},
        {"ZaiZhiJiaoYu_XueLi", "研究生"},
        {"ZaiZhiJiaoYu_XueWei", "管理学硕士"},
        {"ZaiZhiJiaoYu_XueLi_BiYeYuanXiaoXi", "某大学管理科学与工程专业"},
        {"ZaiZhiJiaoYu_XueWei_BiYeYuanXiaoXi", "某大学管理学院"},
        {"XianRenZhiWu", "某市规划局副局长"},
        {"NiRenZhiWu", "某市规划局局长"},
        {"NiMianZhiWu", "某市规划局副局长"},
        {"JianLi", "1993.09--1997.07 某大学土木工程专业学习\n1997.07--2005.03 某市规划局科员\n"
                   "2005.03-- 某市规划局副局长"},
        {"JiangChengQingKuang", "2019年度嘉奖"},
        {"NianDuKaoHeJieGuo", "2021年、2022年、2023年年度考核均为称职"},
        {"RenMianLiYou", "工作需要"},
        {"ChengBaoDanWei", "某市委组织部"},
        {"TianBiaoShiJian", "20240301"},
        {"TianBiaoRen", "王五"},
        {"ShenFenZheng", ""},
        {"DaoLingNianYue", ""},
    };
    // `differences` lists each field that disagrees with the expected map. An empty list means all
    // of them match.
    QCOMPARE(differences(record, expected), QStringList());
    // Family members are compared in table order, each as its values joined by '|'.
    QCOMPARE(membersOf(record),
             (QStringList{"妻子|李四|197705|中共党员|某中学教师",
                          "儿子|张小明|200309|群众|某大学学生", "母亲|王秀英|195002|群众|退休"}));
    QCOMPARE(photoSize(record), QSize(30, 40));
    // This form reads with `extended` 0 and no warnings, while the form in the next test reads
    // with 1.
    QCOMPARE(record.extended, 0);
    QCOMPARE(record.warnings, QStringList());
}

void TstOfficeForms::readsExtendedFormFromOpenDocument()
{
    QString failure;
    const CadreRecord record = readConverted(QStringLiteral("approval-4.0.fodt"), failure);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    const Fields expected{
        {"XingMing", "李明"},
        {"XingBie", "女"},
        {"ChuShengNianYue", "198011"},
        {"MinZu", "回族"},
        {"JiGuan", "河北保定"},
        {"ChuShengDi", "河北省保定市"},
        {"RuDangShiJian", "200306"},
        {"CanJiaGongZuoShiJian", "200207"},
        {"JianKangZhuangKuang", "健康"},
        {"ZhuanYeJiShuZhiWu", "经济师"},
        {"DaoLingNianYue", "204011"},
        {"GaiGeQianRenZhiNianLingJieXian", "60岁"},
        {"ShuXiZhuanYeYouHeZhuanChang", "财务管理"},
        {"QuanRiZhiJiaoYu_XueLi", "大学"},
        {"QuanRiZhiJiaoYu_XueWei", "经济学学士"},
        {"QuanRiZhiJiaoYu_XueLi_BiYeYuanXiaoXi", "某财经大学会计学专业"},
        {"QuanRiZhiJiaoYu_XueWei_BiYeYuanXiaoXi", ""},
        {"ZaiZhiJiaoYu_XueLi", "研究生"},
        {"ZaiZhiJiaoYu_XueWei", "管理学硕士"},
        {"ZaiZhiJiaoYu_XueLi_BiYeYuanXiaoXi", "某大学工商管理专业"},
        {"ZaiZhiJiaoYu_XueWei_BiYeYuanXiaoXi", ""},
        {"XianRenZhiWu", "某区财政局副局长"},
        {"NiRenZhiWu", "某区财政局局长"},
        {"NiMianZhiWu", "某区财政局副局长"},
        {"ShenFenZheng", "130602198011150022"},
        {"JianLi", "2002.07--2006.03  某区财政局科员\n"
                   "2006.03--2018.12  某区财政局预算科副科长、科长\n"
                   "2018.12--         某区财政局副局长"},
        {"JiangChengQingKuang", "无"},
        {"NianDuKaoHeJieGuo", "2021年至2023年年度考核均为称职"},
        {"RenMianLiYou", "工作需要"},
        {"ChengBaoDanWei", "中共某区委组织部"},
        {"TianBiaoShiJian", ""},
        {"TianBiaoRen", "孙七"},
    };
    QCOMPARE(differences(record, expected), QStringList());
    QCOMPARE(membersOf(record), (QStringList{"丈夫|赵强|197905|中共党员|某公司经理",
                                             "女儿|赵小雨|200905|共青团员|某中学学生"}));
    QCOMPARE(photoSize(record), QSize(30, 40));
    QCOMPARE(record.extended, 1);
    // The ages 45 and 15岁 are counted back from 2024.05: 2024 − 45 = 1979 and 2024 − 15 = 2009.
    // The month is taken from the reference date, which is why each warning asks for a check.
    QCOMPARE(record.warnings,
             (QStringList{"第 1 位家庭成员出生年月由年龄推算：原值“45”，表头“年龄”，按 2024.05 "
                          "推算为 1979.05；月份为推算值，请核对",
                          "第 2 位家庭成员出生年月由年龄推算：原值“15岁”，表头“年龄”，按 "
                          "2024.05 推算为 2009.05；月份为推算值，请核对"}));
}

QTEST_GUILESS_MAIN(TstOfficeForms)
#include "tst_officeforms.moc"
