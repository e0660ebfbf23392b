/*
 * Runs the command-line program as a child process and checks its exit codes and the JSON it
 * prints for inspect and generate. Success exits with 0. A file that cannot be read or written
 * exits with 1 and prints an object holding exactly the file and the error. A usage error exits
 * with 2, prints nothing on standard output and puts usage text on standard error. Each test gets
 * a fresh folder, and write places the inputs there. The generate tests read the new form back
 * with inspect and compare it with what inspect reads from the source record.
 */
#include <QBuffer>
#include <QImage>
#include <QTextCodec>
#include "clirun.h"
#include "tests/word/formbuilder.h"

#include <QtTest>

namespace {

using Run = CliRun;

// fromJson gives a null document on bad output, and its object is empty, so a check against an
// expected object fails rather than crashes.
QJsonObject jsonOf(const Run &run)
{
    return QJsonDocument::fromJson(run.out).object();
}

// A 4.0 record with a family member and a photo, as an LRMX file holds it.
QByteArray extendedLrmx()
{
    // A solid 60 by 80 image is saved as PNG into memory, then embedded as base64 in the photo
    // element.
    QImage photo(60, 80, QImage::Format_RGB32);
    photo.fill(Qt::darkCyan);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    photo.save(&buffer, "PNG");
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Person><XingMing>张三</XingMing>"
           "<ChuShengNianYue>197503</ChuShengNianYue><MinZu>汉族</MinZu>"
           "<DaoLingNianYue>203503</DaoLingNianYue><XianRenZhiWu>某局局长</XianRenZhiWu>"
           "<JianLi>1993.09--1997.07  某大学学习\n1997.07--  某局</JianLi>"
           "<ShenFenZheng>210502197503011694</ShenFenZheng><TianBiaoRen>王五</TianBiaoRen>"
           "<JiaTingChengYuan><Item><ChengWei>妻子</ChengWei><XingMing>李四</XingMing>"
           "<ChuShengRiQi>197705</ChuShengRiQi><ZhengZhiMianMao>群众</ZhengZhiMianMao>"
           "<GongZuoDanWeiJiZhiWu>某中学教师</GongZuoDanWeiJiZhiWu></Item></JiaTingChengYuan>"
           "<ZhaoPian>" +
           png.toBase64() + "</ZhaoPian></Person>";
}

// An unreadable resource gives empty bytes, so the test goes on with an empty template file.
QByteArray resource(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TstCli : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void inspectsLrmx();
    void flagsAMistypedIdentityNumber_data();
    void flagsAMistypedIdentityNumber();
    void reportsUnreadableFiles_data();
    void reportsUnreadableFiles();
    void usageErrors_data();
    void usageErrors();
    void helpAndVersion();
    void generatesAFormThatInspectReads_data();
    void generatesAFormThatInspectReads();
    void generateReportsFailures_data();
    void generateReportsFailures();
    void generateNeverOverwrites();
    void generateUsageErrors_data();
    void generateUsageErrors();

private:
    // Writes into the test folder, replacing any file of that name, and returns the full path even
    // when the file could not be opened.
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir->filePath(name);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
        return path;
    }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TstCli::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TstCli::inspectsLrmx()
{
    // A birth field that is not a date, an empty DaoLingNianYue and a family member with only a
    // relation; inspect still reports 35 fields and all five family keys, with one warning for the
    // undated field.
    const QString path = write("张三.lrmx",
                               "<Person><XingMing>张三</XingMing><ChuShengNianYue>八十年代</ChuShengNianYue>"
                               "<DaoLingNianYue/><JiaTingChengYuan><Item><ChengWei>妻子</ChengWei></Item>"
                               "</JiaTingChengYuan></Person>");
    // --today fixes the reference date, so results that depend on the current day do not change
    // from run to run.
    const Run run = runCli({"inspect", path, "--today", "2026-12-12"});
    QCOMPARE(run.exitCode, 0);
    const QJsonObject json = jsonOf(run);
    QCOMPARE(json.value("file").toString(), path);
    QCOMPARE(json.value("extended").toInt(), 1);
    QCOMPARE(json.value("version").toString(), QString("4.0"));
    QCOMPARE(json.value("fields").toObject().size(), 35);
    QCOMPARE(json.value("fields").toObject().value("XingMing").toString(), QString("张三"));
    const QJsonArray family = json.value("family").toArray();
    QCOMPARE(family.size(), 1);
    QCOMPARE(family.at(0).toObject().keys(),
             QStringList({"ChengWei", "ChuShengRiQi", "GongZuoDanWeiJiZhiWu", "XingMing", "ZhengZhiMianMao"}));
    QCOMPARE(json.value("warnings").toArray().toVariantList(),
             QVariantList{"ChuShengNianYue 日期无法识别，保留原值"});
    QVERIFY(json.value("familyAgeHints").toObject().isEmpty());
}

void TstCli::flagsAMistypedIdentityNumber_data()
{
    // The check character of 210502197503011694 mistyped as 5.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    // The same mistyped number comes as a record file and as a .docx form; inspect keeps it as
    // given and adds the one check-character warning.
    QTest::newRow("LRMX") << "张三.lrmx"
                          << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Person>"
                                        "<XingMing>张三</XingMing><XingBie>男</XingBie>"
                                        "<ChuShengNianYue>197503</ChuShengNianYue>"
                                        "<ShenFenZheng>210502197503011695</ShenFenZheng></Person>");
    QTest::newRow("Word form") << "张三.docx"
                               << formtest::FormBuilder()
                                      .row({"姓　名", "张三", "性　别", "男", "出生年月", "1975.03"})
                                      .row({"身份证号码", "210502197503011695"})
                                      .package();
}

void TstCli::flagsAMistypedIdentityNumber()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    const Run run = runCli({"inspect", write(name, bytes), "--today", "2026-12-12"});
    QCOMPARE(run.exitCode, 0);
    const QJsonObject json = jsonOf(run);
    QCOMPARE(json.value("fields").toObject().value("ShenFenZheng").toString(),
             QString("210502197503011695"));
    QCOMPARE(json.value("warnings").toArray().toVariantList(),
             QVariantList{"身份证号校验位不正确，请核对"});
}

void TstCli::reportsUnreadableFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");
    QTest::newRow("wrong root") << "a.lrmx" << QByteArray("<Root/>") << "LRMX 根节点应为 Person";
    // The extension is matched without regard to case: b.LRMX is read as a record and fails only
    // at the XML parse.
    QTest::newRow("not XML") << "b.LRMX" << QByteArray("PK\x03\x04") << "XML 格式错误：Start tag expected.";
    // The unknown-type message names the file without its folder.
    QTest::newRow("unknown type") << "c.txt" << QByteArray("x") << "不支持的文件类型：c.txt";
    // Decodable, but Word documents are UTF-8 or UTF-16 only; other readers refuse it.
    QTest::newRow("Word document in GBK")
        << "d.docx"
        << formtest::FormBuilder()
               .documentBytes(QTextCodec::codecForName("GBK")->fromUnicode(
                   "<?xml version=\"1.0\" encoding=\"GBK\"?>\n<w:document xmlns:w=\"http://"
                   "schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body><w:tbl><w:tr>"
                   "<w:tc><w:p><w:r><w:t>姓名</w:t></w:r></w:p></w:tc><w:tc><w:p><w:r><w:t>张三"
                   "</w:t></w:r></w:p></w:tc></w:tr></w:tbl></w:body></w:document>"))
               .package()
        << "XML 格式错误：不支持的字符编码 GBK";
}

void TstCli::reportsUnreadableFiles()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    const QString path = write(name, bytes);
    const Run run = runCli({"inspect", path});
    QCOMPARE(run.exitCode, 1);
    // The object must hold nothing but the file and the error.
    QCOMPARE(jsonOf(run), QJsonObject({{"file", path}, {"error", error}}));
}

void TstCli::usageErrors_data()
{
    QTest::addColumn<QStringList>("args");
    // Each row is malformed: no command, an unknown command, too few or too many files, month 13,
    // or --today with no value.
    QTest::newRow("nothing") << QStringList{};
    QTest::newRow("unknown command") << QStringList{"convert-all"};
    QTest::newRow("no file") << QStringList{"inspect"};
    QTest::newRow("two files") << QStringList{"inspect", "a.lrmx", "b.lrmx"};
    QTest::newRow("bad date") << QStringList{"inspect", "a.lrmx", "--today", "2026-13-01"};
    QTest::newRow("date missing") << QStringList{"inspect", "a.lrmx", "--today"};
}

void TstCli::usageErrors()
{
    QFETCH(QStringList, args);
    const Run run = runCli(args);
    QCOMPARE(run.exitCode, 2);
    QVERIFY(run.out.isEmpty());
    QVERIFY(run.err.contains("Usage:"));
}

void TstCli::helpAndVersion()
{
    // Help goes to standard output with exit 0 and names both commands; the version output is
    // compared byte for byte, newline included.
    const Run help = runCli({"--help"});
    QCOMPARE(help.exitCode, 0);
    QVERIFY(help.out.contains("formbridge-cli inspect FILE"));
    QVERIFY(help.out.contains("formbridge-cli generate FILE.lrmx OUT.docx"));
    const Run version = runCli({"--version"});
    QCOMPARE(version.exitCode, 0);
    QCOMPARE(version.out, QByteArray("formbridge-cli 2.1.0\n"));
}

void TstCli::generatesAFormThatInspectReads_data()
{
    // Rows cover the built-in template, an explicit photo mode, and a template given on the
    // command line with another photo mode.
    QTest::addColumn<QStringList>("options");
    QTest::newRow("built-in template") << QStringList{};
    QTest::newRow("photo kept") << QStringList{"--photo", "keep"};
    QTest::newRow("template given")
        << QStringList{"--template", "template.docx", "--photo", "fill"};
}

void TstCli::generatesAFormThatInspectReads()
{
    QFETCH(QStringList, options);
    const QString lrmx = write("张三.lrmx", extendedLrmx());
    write("template.docx", resource(":/assets/cadre-template-v4.docx"));
    const QString docx = m_dir->filePath("张三.docx");
    // The anchored pattern swaps only an argument that is exactly template.docx for its path in
    // the test folder.
    options.replaceInStrings(QRegularExpression("^template.docx$"),
                             m_dir->filePath("template.docx"));

    const Run run = runCli(QStringList{"generate", lrmx, docx} + options);
    QCOMPARE(run.exitCode, 0);
    // A successful generate reports the source, the output and an empty warning list.
    QCOMPARE(jsonOf(run),
             QJsonObject({{"file", lrmx}, {"output", docx}, {"warnings", QJsonArray()}}));

    // The form reads back as the record it was made from.
    const QJsonObject fromLrmx = jsonOf(runCli({"inspect", lrmx, "--today", "2024-05-15"}));
    // Both reads use the same --today, so fields that depend on the date agree.
    const Run inspected = runCli({"inspect", docx, "--today", "2024-05-15"});
    QCOMPARE(inspected.exitCode, 0);
    const QJsonObject fromDocx = jsonOf(inspected);
    QCOMPARE(fromDocx.value("version").toString(), QString("4.0"));
    // Fields and family are compared as whole JSON values, so any field the form loses or changes
    // fails here.
    QCOMPARE(fromDocx.value("fields"), fromLrmx.value("fields"));
    QCOMPARE(fromDocx.value("family"), fromLrmx.value("family"));
}

void TstCli::generateReportsFailures_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("error");

    // The template this test writes comes from a different resource than the 4.0 one used above,
    // and the 4.0 record must be refused with it.
    QTest::newRow("template of the other version")
        << "a.lrmx" << extendedLrmx() << QStringList{"--template", "template.docx"}
        << "Word 模板格式与源文件格式不一致：源文件为 4.0";
    // missing.docx is turned into a folder path where nothing exists.
    QTest::newRow("no template there")
        << "b.lrmx" << extendedLrmx() << QStringList{"--template", "missing.docx"}
        << "无法读取文件：No such file or directory";
    QTest::newRow("not LRMX") << "c.lrmx" << QByteArray("<Root/>") << QStringList{}
                              << "LRMX 根节点应为 Person";
    QTest::newRow("no name") << "d.lrmx" << QByteArray("<Person><XingMing/></Person>")
                             << QStringList{}
                             << "未识别到有效姓名，请确认文件是已填写的干部任免审批表";
    // Generate takes only .lrmx sources: a record's content under a .docx name is refused by its
    // extension.
    QTest::newRow("not an .lrmx file")
        << "e.docx" << extendedLrmx() << QStringList{} << "不支持的文件类型：e.docx";
}

void TstCli::generateReportsFailures()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, options);
    QFETCH(QString, error);
    const QString source = write(name, bytes);
    write("template.docx", resource(":/assets/cadre-template.docx"));
    // The pattern captures the base name, and \1 rebuilds template.docx or missing.docx inside the
    // test folder.
    options.replaceInStrings(QRegularExpression("^(template|missing).docx$"),
                             m_dir->filePath("\\1.docx"));
    const QString output = m_dir->filePath("out.docx");
    const Run run = runCli(QStringList{"generate", source, output} + options);
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(jsonOf(run), QJsonObject({{"file", source}, {"error", error}}));
    // Every failure must leave no output file.
    QVERIFY(!QFile::exists(output));
}

void TstCli::generateNeverOverwrites()
{
    const QString lrmx = write("a.lrmx", extendedLrmx());
    // The output path already holds a file; generate must report the overwrite refusal and leave
    // its bytes as they were.
    const QString output = write("a.docx", "keep me");
    const Run run = runCli({"generate", lrmx, output});
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(jsonOf(run), QJsonObject({{"file", lrmx}, {"error", "输出文件已存在，已阻止覆盖"}}));
    QFile file(output);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("keep me"));
}

void TstCli::generateUsageErrors_data()
{
    // Missing or extra paths, option flags with no value, an unknown photo mode and an unknown
    // option must all be usage errors.
    QTest::addColumn<QStringList>("args");
    QTest::newRow("no files") << QStringList{"generate"};
    QTest::newRow("no output") << QStringList{"generate", "a.lrmx"};
    QTest::newRow("three files") << QStringList{"generate", "a.lrmx", "b.docx", "c.docx"};
    QTest::newRow("template missing") << QStringList{"generate", "a.lrmx", "b.docx", "--template"};
    QTest::newRow("photo missing") << QStringList{"generate", "a.lrmx", "b.docx", "--photo"};
    QTest::newRow("photo unknown")
        << QStringList{"generate", "a.lrmx", "b.docx", "--photo", "crop"};
    QTest::newRow("unknown option") << QStringList{"generate", "a.lrmx", "--out", "b.docx"};
}

void TstCli::generateUsageErrors()
{
    QFETCH(QStringList, args);
    const Run run = runCli(args);
    QCOMPARE(run.exitCode, 2);
    QVERIFY(run.out.isEmpty());
    QVERIFY(run.err.contains("Usage:"));
}

QTEST_GUILESS_MAIN(TstCli)
#include "tst_cli.moc"
