// Generated forms opened, corrected and saved by LibreOffice Writer, through Writer's own API
// (writer_edit.py over python3-uno), then read back. Writer rewrites the whole document on
// saving: it empties the properties of every content control, renumbers parts and drops the
// parts it does not know, so what comes back is the visible form plus the custom XML items.
// Skipped without soffice or the UNO bridge.
#include "word/wordgenerator.h"

#include "base/error.h"
#include "model/cadrerecord.h"
#include "tests/word/formbuilder.h"
#include "word/wordreader.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using cadre::CadreRecord;
using cadre::FamilyMember;
using formtest::differences;

namespace {

const QDate today(2024, 5, 15);
// Debian's UNO bridge belongs to the system's Python, whatever python3 comes first on PATH.
const QString python = QStringLiteral("/usr/bin/python3");

QString photoBase64()
{
    QImage image(90, 120, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(image.rect(), QColor(70, 110, 160));
    painter.setBrush(QColor(240, 210, 180));
    painter.drawEllipse(QRect(25, 20, 40, 50));
    painter.end();
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QString::fromLatin1(buffer.data().toBase64());
}

// A record whose visible values are each unique on the form, so that a value shown twice is
// seen in the printed text.
CadreRecord officer(bool extended)
{
    CadreRecord record;
    record.extended = extended ? 1 : 0;
    for (const QString &key : cadre::lrmxFieldKeys())
        record.fields.insert(key, QString());
    const QList<std::pair<QString, QString>> values{
        {"XingMing", "周立新"},
        {"XingBie", "男"},
        {"ChuShengNianYue", "197503"},
        {"MinZu", "汉族"},
        {"JiGuan", "山东济南"},
        {"ChuShengDi", "山东淄博"},
        {"RuDangShiJian", "199807"},
        {"CanJiaGongZuoShiJian", "199707"},
        {"JianKangZhuangKuang", "健康"},
        {"ZhuanYeJiShuZhiWu", "高级工程师"},
        {"ShuXiZhuanYeYouHeZhuanChang", "城市规划"},
        {"QuanRiZhiJiaoYu_XueLi", "大学"},
        {"QuanRiZhiJiaoYu_XueWei", "工学学士"},
        {"QuanRiZhiJiaoYu_XueLi_BiYeYuanXiaoXi", "山东大学土木工程专业"},
        {"ZaiZhiJiaoYu_XueLi", "研究生"},
        {"ZaiZhiJiaoYu_XueWei", "经济学硕士"},
        {"ZaiZhiJiaoYu_XueLi_BiYeYuanXiaoXi", "中央党校经济管理专业"},
        {"XianRenZhiWu", "济南市规划局副局长"},
        {"NiRenZhiWu", "济南市规划局局长"},
        {"NiMianZhiWu", "济南市规划局总规划师"},
        {"JianLi",
         "1993.09--1997.07  山东大学土木工程专业学习\n"
         "1997.07--2001.03  济南市规划局科员\n"
         "2001.03--2005.03  济南市规划局副主任科员（其间：2002.09--2004.07在中央党校研究生院"
         "经济管理专业在职研究生学习）\n"
         "2005.03--2010.01  济南市规划局城市设计处副处长\n"
         "2010.01--2015.06  济南市规划局城市设计处处长\n"
         "2015.06--         济南市规划局副局长"},
        {"JiangChengQingKuang", "2019年度嘉奖"},
        {"NianDuKaoHeJieGuo", "2021年、2022年、2023年年度考核均为称职"},
        {"RenMianLiYou", "工作需要"},
        {"ChengBaoDanWei", "中共济南市委组织部"},
        {"JiSuanNianLingShiJian", "202403"},
        {"TianBiaoShiJian", "20240301"},
        {"TianBiaoRen", "王五"},
        {"ShenFenZheng", "370102197503011232"},
        {"Version", extended ? "4.0" : "3.0"},
        {"ZhaoPian", photoBase64()},
    };
    for (const auto &[key, value] : values)
        record.fields.insert(key, value);
    if (extended)
        record.fields.insert("DaoLingNianYue", "203503");
    const auto member = [](const char *relation, const char *name, const char *birth,
                           const char *party, const char *unit) {
        return FamilyMember{{"ChengWei", relation},
                            {"XingMing", name},
                            {"ChuShengRiQi", birth},
                            {"ZhengZhiMianMao", party},
                            {"GongZuoDanWeiJiZhiWu", unit}};
    };
    record.family = {member("妻子", "李敏", "197705", "中共党员", "济南市第一中学教师"),
                     member("儿子", "周小明", "200309", "共青团员", "山东师范大学学生"),
                     member("父亲", "周大山", "194802", "群众", "已退休")};
    return record;
}

// The record with the resume's white space collapsed, for comparing forms whose resume was
// laid out again.
CadreRecord withoutResumeSpacing(CadreRecord record)
{
    record.fields.insert("JianLi", record.field("JianLi").simplified());
    return record;
}

struct WriterJob
{
    QString input;
    QString output;
    QString pdf;
    QList<std::pair<QString, QString>> replacements;
};

// Runs the jobs in one Writer session; the script's line per job, or the reason it failed.
QStringList runWriter(const QList<WriterJob> &jobs, const QDir &dir, QString &failure)
{
    QJsonArray list;
    for (const WriterJob &job : jobs) {
        QJsonArray replacements;
        for (const auto &[from, to] : job.replacements)
            replacements.append(QJsonArray{from, to});
        list.append(QJsonObject{{"in", job.input},
                                {"out", job.output},
                                {"pdf", job.pdf},
                                {"replace", replacements}});
    }
    QFile file(dir.filePath(QStringLiteral("jobs.json")));
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(list).toJson()) < 0) {
        failure = QStringLiteral("cannot write the job list");
        return {};
    }
    file.close();
    QProcess writer;
    writer.start(python, {QFINDTESTDATA("writer_edit.py"), file.fileName()});
    if (!writer.waitForFinished(180000)) {
        writer.kill();
        writer.waitForFinished();
        failure = QStringLiteral("Writer did not finish");
        return {};
    }
    const QStringList lines =
        QString::fromUtf8(writer.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    if (writer.exitCode() != 0 || lines.size() != jobs.size())
        failure = QStringLiteral("Writer failed: ") + lines.join(' ') +
                  QString::fromLocal8Bit(writer.readAllStandardError());
    return lines;
}

QString pdfText(const QString &pdf)
{
    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    pdftotext.waitForFinished(60000);
    return QString::fromUtf8(pdftotext.readAllStandardOutput());
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TstWriterRoundTrip : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void savedByWriter_data();
    void savedByWriter();

private:
    QTemporaryDir m_dir;
    // Per form version: the form as generated, saved unchanged, saved with a corrected post.
    QHash<bool, QByteArray> m_generated;
    QHash<bool, QByteArray> m_saved;
    QHash<bool, QByteArray> m_corrected;
    QHash<bool, QString> m_printed;
};

void TstWriterRoundTrip::initTestCase()
{
    if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty())
        QSKIP("LibreOffice (soffice) is not installed");
    if (QProcess::execute(python, {QStringLiteral("-c"), QStringLiteral("import uno")}) != 0)
        QSKIP("The LibreOffice UNO bridge for Python (python3-uno) is not installed");
    QVERIFY(m_dir.isValid());
    const QDir dir(m_dir.path());
    QList<WriterJob> jobs;
    for (const bool extended : {false, true}) {
        const QString name = extended ? QStringLiteral("4.0") : QStringLiteral("3.0");
        const QByteArray generated =
            cadre::generateWordForm(officer(extended), QByteArray(), true, today).bytes;
        m_generated.insert(extended, generated);
        QFile file(dir.filePath(name + ".docx"));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(generated) == generated.size());
        file.close();
        jobs << WriterJob{file.fileName(), dir.filePath(name + "-saved.docx"),
                          dir.filePath(name + "-saved.pdf"), {}};
        jobs << WriterJob{file.fileName(),
                          dir.filePath(name + "-corrected.docx"),
                          QString(),
                          {{"济南市规划局局长", "济南市住房和城乡建设局局长"}}};
    }
    QString failure;
    const QStringList results = runWriter(jobs, dir, failure);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QCOMPARE(results, QStringList({"ok 0", "ok 1", "ok 0", "ok 1"}));
    for (const bool extended : {false, true}) {
        const QString name = extended ? QStringLiteral("4.0") : QStringLiteral("3.0");
        m_saved.insert(extended, fileBytes(dir.filePath(name + "-saved.docx")));
        m_corrected.insert(extended, fileBytes(dir.filePath(name + "-corrected.docx")));
        m_printed.insert(extended, pdfText(dir.filePath(name + "-saved.pdf")));
    }
}

void TstWriterRoundTrip::savedByWriter_data()
{
    QTest::addColumn<bool>("extended");
    QTest::newRow("3.0") << false;
    QTest::newRow("4.0") << true;
}

void TstWriterRoundTrip::savedByWriter()
{
    QFETCH(bool, extended);
    const CadreRecord generated = cadre::readWordForm(m_generated.value(extended), today);
    QCOMPARE(differences(officer(extended), generated), QStringList());

    // Saved unchanged: the record the form was made from, photo and hidden fields included.
    const CadreRecord saved = cadre::readWordForm(m_saved.value(extended), today);
    QCOMPARE(differences(withoutResumeSpacing(generated), withoutResumeSpacing(saved)),
             QStringList());
    QCOMPARE(saved.warnings, QStringList());

    // One post corrected: exactly that correction comes back.
    CadreRecord expected = generated;
    expected.fields.insert("NiRenZhiWu", QStringLiteral("济南市住房和城乡建设局局长"));
    const CadreRecord corrected = cadre::readWordForm(m_corrected.value(extended), today);
    QCOMPARE(differences(withoutResumeSpacing(expected), withoutResumeSpacing(corrected)),
             QStringList());

    // Printed, each value stands on the form once; a value wrapped in its cell is printed on
    // two lines.
    const QString printed = QString(m_printed.value(extended)).remove(QRegularExpression("\\s"));
    QVERIFY2(!printed.isEmpty(), "pdftotext gave no text");
    for (const char *value : {"周立新", "山东济南", "山东淄博", "城市规划", "济南市规划局局长",
                              "济南市规划局总规划师", "中共济南市委组织部", "李敏", "周小明",
                              "济南市第一中学教师", "王五"})
        QVERIFY2(printed.count(QString::fromUtf8(value)) == 1, value);
}

QTEST_MAIN(TstWriterRoundTrip)
#include "tst_writerroundtrip.moc"
