/*
 * Drives the command-line program end to end through runCli, giving every test a fresh temporary
 * folder of small UTF-8 person-record XML files. The tests convert those records to docx and back,
 * then read the JSON report the program prints on standard output. statuses() reduces that
 * report's files array to ordered "name status" lines, so each test can compare outcomes whatever
 * the folder paths. The tests also check exit codes: 0 when everything converts, 1 when an entry
 * fails or is cancelled, and 2 for usage and job errors such as an existing workbook. A SIGINT
 * during a LibreOffice conversion must cancel every entry and leave the source folder as it was.
 */
#include "clirun.h"
#include "tests/support.h"

#include <QtTest>

#include <csignal>

using testsupport::contentOf;

namespace {

using Run = CliRun;

// Creates the parent folders first so files in subfolders can be written; open and write failures
// are not checked, so a bad path only shows later as a missing file.
void write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
}

// Only the top-level name varies, through the %1 marker; the JianLi text holds a newline so a
// round trip can show that multi-line content survives.
QByteArray lrmx(const QString &name)
{
    return QString("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Person><XingMing>%1</XingMing>"
                   "<XingBie>男</XingBie><ChuShengNianYue>1975.03</ChuShengNianYue><MinZu>汉族</MinZu>"
                   "<JianLi>1998.09--2002.07 某大学学习\n2002.07-- 某局科员</JianLi>"
                   "<JiaTingChengYuan><Item><ChengWei>妻子</ChengWei><XingMing>李红</XingMing>"
                   "<ChuShengRiQi>1976.05</ChuShengRiQi><ZhengZhiMianMao>中共党员</ZhengZhiMianMao>"
                   "<GongZuoDanWeiJiZhiWu>某学校教师</GongZuoDanWeiJiZhiWu></Item></JiaTingChengYuan></Person>\n")
        .arg(name)
        .toUtf8();
}

// Reads run.out as a JSON object and keeps just each source's file name plus its status, so
// per-test temporary paths never enter a comparison; output that is not JSON gives an empty list.
QStringList statuses(const Run &run)
{
    QStringList lines;
    for (const QJsonValue &file : QJsonDocument::fromJson(run.out).object().value("files").toArray())
        lines << QFileInfo(file.toObject().value("source").toString()).fileName() + " " +
                     file.toObject().value("status").toString();
    return lines;
}

} // namespace

class TstConvert : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void convertsBothWaysAndBack();
    void reportsFailedEntries();
    void writesTheExcelListOnce();
    void ctrlCCancelsCleanly();
    void usageAndJobErrors_data();
    void usageAndJobErrors();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Runs before each test; assigning a new QTemporaryDir deletes the previous one, removing its
// folder.
void TstConvert::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TstConvert::convertsBothWaysAndBack()
{
    const QString source = m_dir->filePath("lrmx");
    // One source sits in a subfolder, so the output tree can be checked to mirror the source tree.
    write(source + "/张三.lrmx", lrmx("张三"));
    write(source + "/科室/李四.lrmx", lrmx("李四"));
    const QString words = m_dir->filePath("word");

    const Run toWord = runCli({"convert", source, "--to", "docx", "--out", words});
    QCOMPARE(toWord.exitCode, 0);
    // The top-level file is reported before the subfolder's, and the subfolder's docx lands under
    // the same relative path.
    QCOMPARE(statuses(toWord), QStringList({"张三.lrmx 成功", "李四.lrmx 成功"}));
    QVERIFY(QFileInfo::exists(words + "/科室/李四.docx"));
    // Progress text goes to standard error, which keeps standard output for the JSON report alone.
    QVERIFY(toWord.err.contains("正在读取"));

    const QString back = m_dir->filePath("back");
    // Converting the docx results back must restore the multi-line JianLi and the family member's
    // fields exactly.
    const Run toLrmx = runCli({"convert", words, "--to", "lrmx", "--out", back});
    QCOMPARE(toLrmx.exitCode, 0);
    QCOMPARE(statuses(toLrmx), QStringList({"张三.docx 成功", "李四.docx 成功"}));
    const QByteArray again = contentOf(back + "/张三.lrmx");
    QVERIFY(again.contains("<JianLi>1998.09--2002.07 某大学学习\n2002.07-- 某局科员</JianLi>"));
    QVERIFY(again.contains("<GongZuoDanWeiJiZhiWu>某学校教师</GongZuoDanWeiJiZhiWu>"));

    // A second run into the same folder keeps the first files and adds " (2)" names.
    const QByteArray first = contentOf(back + "/张三.lrmx");
    QCOMPARE(runCli({"convert", words, "--to", "lrmx", "--out", back}).exitCode, 0);
    // Comparing bytes shows the first result was not rewritten, not merely that a file of that
    // name still exists.
    QCOMPARE(contentOf(back + "/张三.lrmx"), first);
    QVERIFY(QFileInfo::exists(back + "/张三 (2).lrmx"));
}

void TstConvert::reportsFailedEntries()
{
    write(m_dir->filePath("in/a.lrmx"), lrmx("张三"));
    // Well-formed XML but not a person record, so this entry fails while a.lrmx converts.
    write(m_dir->filePath("in/b.lrmx"), "<Root/>");
    // No --out is given, so results go into a new folder inside the source folder whose name
    // starts with the prefix checked below.
    const Run run = runCli({"convert", m_dir->filePath("in"), "--to", "docx"});
    // A single failed entry makes the whole run exit with 1, and the report's failed count says
    // how many.
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(statuses(run), QStringList({"a.lrmx 成功", "b.lrmx 失败"}));
    const QJsonObject report = QJsonDocument::fromJson(run.out).object();
    QCOMPARE(report.value("failed").toInt(), 1);
    const QString output = report.value("files").toArray().at(0).toObject().value("output").toString();
    QVERIFY2(output.startsWith(m_dir->filePath("in/转换结果_")), qPrintable(output));
}

void TstConvert::writesTheExcelListOnce()
{
    write(m_dir->filePath("in/a.lrmx"), lrmx("张三"));
    const QString list = m_dir->filePath("名单.xlsx");
    const Run run = runCli({"convert", m_dir->filePath("in"), "--to", "docx", "--out", m_dir->filePath("out"),
                            "--excel", list, "--fields", "Number,XingMing,Age"});
    // A run that writes the workbook alongside the docx conversion succeeds; --fields chooses its
    // columns.
    QCOMPARE(run.exitCode, 0);
    const QByteArray workbook = contentOf(list);
    // An xlsx workbook is a zip archive, so its bytes begin with the PK signature.
    QVERIFY(workbook.startsWith("PK"));

    const Run again = runCli({"convert", m_dir->filePath("in"), "--to", "docx", "--excel", list});
    // A second run naming the same workbook must stop with exit code 2 and leave the file byte for
    // byte as it was.
    QCOMPARE(again.exitCode, 2);
    QVERIFY(again.err.contains("输出文件已存在，已阻止覆盖"));
    QCOMPARE(contentOf(list), workbook);
}

void TstConvert::ctrlCCancelsCleanly()
{
    // LibreOffice takes a second or two per .doc file, long enough to interrupt the first.
    const QString soffice = QStandardPaths::findExecutable("soffice");
    if (soffice.isEmpty())
        QSKIP("LibreOffice is needed to make and convert .doc files");
    QTemporaryDir fixtures;
    write(fixtures.filePath("form.html"), "<html><body><table><tr><td>姓名</td><td>王小明</td><td>出生年月</td>"
                                          "<td>1975.03</td></tr></table></body></html>");
    QProcess make;
    // The .doc fixture comes from LibreOffice converting a small HTML table; the profile folder
    // lies inside the temporary fixtures folder.
    make.start(soffice, {"--headless", "-env:UserInstallation=file://" + fixtures.filePath("profile"),
                         "--infilter=HTML (StarWriter)", "--convert-to", "doc:MS Word 97", "--outdir",
                         fixtures.path(), fixtures.filePath("form.html")});
    // Allows two minutes; the conversion's own exit status is not checked, so a failure shows up
    // as the failing copy below.
    QVERIFY(make.waitForFinished(120000));
    QVERIFY(QDir().mkpath(m_dir->filePath("in")));
    // Two identical sources, so one is still unread when the first is interrupted.
    for (const char *name : {"in/a.doc", "in/b.doc"})
        QVERIFY(QFile::copy(fixtures.filePath("form.doc"), m_dir->filePath(name)));

    QProcess cli;
    // Started directly rather than through runCli, because the test must send a signal to the
    // running process.
    cli.start(QStringLiteral(FORMBRIDGE_CLI), {"convert", m_dir->filePath("in"), "--to", "lrmx"});
    QVERIFY(cli.waitForStarted());
    QByteArray progress;
    // Standard error is accumulated across polls, since one progress line can arrive over several
    // reads; "0/2" means the first .doc conversion has begun.
    QTRY_VERIFY_WITH_TIMEOUT((progress += cli.readAllStandardError()).contains("正在转换 DOC 文件 0/2"), 60000);
    QTest::qWait(300);
    ::kill(pid_t(cli.processId()), SIGINT);
    QVERIFY(cli.waitForFinished(30000));
    // A normal exit with code 1 shows the program handled SIGINT itself and still wrote its
    // report.
    QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
    QCOMPARE(cli.exitCode(), 1);
    const Run run{cli.exitCode(), cli.readAllStandardOutput(), {}};
    // Both entries are reported as cancelled: the one in progress and the one never read, whose
    // message is checked next.
    QCOMPARE(statuses(run), QStringList({"a.doc 已取消", "b.doc 已取消"}));
    const QJsonArray files = QJsonDocument::fromJson(run.out).object().value("files").toArray();
    QCOMPARE(files.at(1).toObject().value("message").toString(), QString("用户取消，尚未读取"));
    // Only the two sources remain as files in the input folder, so nothing was written beside
    // them.
    QCOMPARE(QDir(m_dir->filePath("in")).entryList(QDir::Files), QStringList({"a.doc", "b.doc"}));
}

void TstConvert::usageAndJobErrors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("stderrText");
    // Each row is a command line that must be rejected with exit code 2 and standard error
    // containing the given text; the last row fails only after its arguments are accepted.
    QTest::newRow("no direction") << QStringList{"convert", "."} << "--to must be lrmx or docx";
    QTest::newRow("bad photo mode") << QStringList{"convert", ".", "--to", "docx", "--photo", "zoom"}
                                    << "--photo must be fill or keep";
    QTest::newRow("two folders") << QStringList{"convert", "a", "b", "--to", "lrmx"} << "one source folder";
    QTest::newRow("fields without excel") << QStringList{"convert", ".", "--to", "lrmx", "--fields", "XingMing"}
                                          << "--fields needs --excel";
    QTest::newRow("missing folder") << QStringList{"convert", "/nonexistent/forms", "--to", "lrmx"}
                                    << "输入文件夹不存在或不可读取";
}

void TstConvert::usageAndJobErrors()
{
    QFETCH(QStringList, args);
    QFETCH(QString, stderrText);
    const Run run = runCli(args);
    QCOMPARE(run.exitCode, 2);
    // The full standard error is printed when the expected text is missing.
    QVERIFY2(QString::fromUtf8(run.err).contains(stderrText), run.err.constData());
}

QTEST_GUILESS_MAIN(TstConvert)
#include "tst_convert.moc"
