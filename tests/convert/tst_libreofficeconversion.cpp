/*
 * Runs the converter against a real headless LibreOffice. initTestCase builds one legacy .doc from
 * an HTML approval form, and both tests reuse its path. The conversion test copies the file under
 * folder and file names with spaces, parentheses and CJK characters, converts it to .docx, and
 * checks four things: only the .docx remains, no process still names the output folder, the result
 * is a package, and the Word reader recovers the form's fields. The cancel test raises an atomic
 * flag from another thread after half a second and expects a quick cancellation error, no
 * lingering process and an empty folder.
 */
#include "convert/docconverter.h"

#include "base/error.h"
#include "base/files.h"
#include "package/zipreader.h"
#include "word/wordreader.h"

#include <QtTest>

#include <atomic>
#include <thread>

namespace {

// A small approval form as an office would type it, saved by LibreOffice as a legacy .doc.
const char formHtml[] = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>干部任免审批表</title></head><body>
<p>干部任免审批表</p>
<table border="1">
<tr><td>姓　名</td><td>张三</td><td>性　别</td><td>男</td><td>出生年月（岁）</td><td>1975.03</td></tr>
<tr><td>民　族</td><td>汉</td><td>籍　贯</td><td>辽宁本溪</td><td>出生地</td><td>辽宁本溪</td></tr>
<tr><td>入党时间</td><td>1998.07</td><td>参加工作时间</td><td>1996.08</td><td>健康状况</td><td>健康</td></tr>
</table></body></html>
)";

// Runs call and returns the message of a thrown cadre::Error. A normal return gives an empty
// string, so the tests compare with QString() to assert success, and any other exception type
// propagates.
QString errorOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const cadre::Error &error) {
        return error.message();
    }
    return {};
}

// Processes whose command line mentions folder: a LibreOffice left running on our files.
QStringList processesUsing(const QString &folder)
{
    QStringList found;
    const QByteArray needle = QFile::encodeName(folder);
    // Each numeric /proc entry is a process whose cmdline file holds its NUL-separated arguments,
    // so a byte search for the encoded folder path finds any process that was given a path inside
    // it. Entries such as self fail the number check, and processes that exit mid-scan fail to
    // open and are skipped.
    const QStringList entries = QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool isPid = false;
        entry.toLongLong(&isPid);
        QFile cmdline("/proc/" + entry + "/cmdline");
        if (isPid && cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(needle))
            found << entry;
    }
    return found;
}

} // namespace

class TstLibreOfficeConversion : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void convertsDocToReadableDocx();
    void cancelStopsLibreOffice();

private:
    QString m_soffice;
    // Holds the HTML, the private LibreOffice profile, form.doc and each test's folders; it lives
    // with the test object, so m_doc stays valid across test functions.
    QTemporaryDir m_fixture;
    QString m_doc;
};

void TstLibreOfficeConversion::initTestCase()
{
    m_soffice = QStandardPaths::findExecutable("soffice");
    // A skip in initTestCase skips every test function of this class.
    if (m_soffice.isEmpty())
        QSKIP("LibreOffice (soffice) is not installed");
    QVERIFY(m_fixture.isValid());
    QFile html(m_fixture.filePath("form.html"));
    QVERIFY(html.open(QIODevice::WriteOnly));
    html.write(formHtml);
    html.close();

    // The HTML filter of Writer, not of Writer/Web, which cannot save as .doc.
    QProcess soffice;
    soffice.setProcessChannelMode(QProcess::MergedChannels);
    // The profile location must be given as a file URL, and keeping it inside the fixture keeps
    // the user's own LibreOffice profile out of the run.
    soffice.start(m_soffice, {"-env:UserInstallation=" +
                                  QUrl::fromLocalFile(m_fixture.filePath("profile")).toString(),
                              "--headless", "--infilter=HTML (StarWriter)", "--convert-to",
                              "doc:MS Word 97", "--outdir", m_fixture.path(), html.fileName()});
    QVERIFY(soffice.waitForFinished(120000));
    m_doc = m_fixture.filePath("form.doc");
    // The exit code is not checked: a non-empty form.doc is the proof, and LibreOffice's merged
    // output becomes the failure message.
    QVERIFY2(QFileInfo(m_doc).size() > 0, soffice.readAll().constData());
}

void TstLibreOfficeConversion::convertsDocToReadableDocx()
{
    // Names that need care on a command line and in the profile URL.
    const QString source = m_fixture.filePath("来源 文件/任免表 (1).doc");
    QVERIFY(QDir().mkpath(QFileInfo(source).absolutePath()));
    QVERIFY(QFile::copy(m_doc, source));
    const QString folder = m_fixture.filePath("转换 结果");
    const QString target = folder + "/source.docx";

    const std::atomic<bool> cancel{false};
    QCOMPARE(errorOf([&] {
                 cadre::libreOfficeConverter(m_soffice, 120000).convert(source, target, cancel);
             }),
             QString());

    // Hidden entries are listed too, so a leftover lock, temporary or intermediate file fails the
    // test, not just a stray visible copy.
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"source.docx"});
    QCOMPARE(processesUsing(folder), QStringList());
    const QByteArray bytes = cadre::readFileLimited(target, cadre::maxFileBytes);
    QVERIFY(cadre::readPackage(bytes).contains("word/document.xml"));
    // The expected values show the reader normalising the form: the typed 1975.03 comes back as
    // 197503, and the ethnicity gains a suffix.
    const cadre::CadreRecord record = cadre::readWordForm(bytes, QDate(2024, 6, 1));
    QCOMPARE(record.field("XingMing"), QStringLiteral("张三"));
    QCOMPARE(record.field("XingBie"), QStringLiteral("男"));
    QCOMPARE(record.field("ChuShengNianYue"), QStringLiteral("197503"));
    QCOMPARE(record.field("MinZu"), QStringLiteral("汉族"));
    QCOMPARE(record.field("JiGuan"), QStringLiteral("辽宁本溪"));
}

void TstLibreOfficeConversion::cancelStopsLibreOffice()
{
    const QString folder = m_fixture.filePath("取消");
    std::atomic<bool> cancel{false};
    // The flag is raised half a second in, while LibreOffice is expected to be still working, so
    // cancellation must interrupt a running conversion.
    std::thread canceller([&cancel] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        cancel = true;
    });
    QElapsedTimer clock;
    clock.start();
    const QString error = errorOf([&] {
        cadre::libreOfficeConverter(m_soffice, 120000).convert(m_doc, folder + "/out.docx", cancel);
    });
    canceller.join();
    QCOMPARE(error, QStringLiteral("已取消 DOC 转换"));
    // Two seconds in total allows roughly 1.5 s between the flag and the error.
    QVERIFY(clock.elapsed() < 2000);
    // soffice.bin, started by the launcher, went with the launcher's group.
    QTRY_COMPARE_WITH_TIMEOUT(processesUsing(folder), QStringList(), 2000);
    // A folder that was never created also passes, as listing a missing directory gives an empty
    // list.
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList());
}

QTEST_GUILESS_MAIN(TstLibreOfficeConversion)
#include "tst_libreofficeconversion.moc"
