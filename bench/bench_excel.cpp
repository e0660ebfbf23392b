// buildExcelList on 10,000 records with all 21 columns, against the writers a user would
// otherwise script with: xlsxwriter (default and constant_memory) and openpyxl (write_only),
// run in the same run by bench_excel_peers.py over the same cells, read from a JSON file. On
// either side only the writing of the workbook file is timed. A child process then measures
// how far the resident memory grows while one workbook is built, beyond the records it holds,
// against the size of the sheet XML.

#include "base/files.h"
#include "excel/excellist.h"
#include "model/dates.h"
#include "package/zipreader.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

// Every part of the run uses this many records: the timing, the JSON for the Python writers and
// the --memory child.
constexpr int recordCount = 10000;
// Timed repetitions per writer. It is also passed to the Python script, so both sides take the
// median of the same number of samples; with 5 samples the median is the third smallest.
constexpr int rounds = 5;
// This day is fixed, so ages in cellValue, in buildExcelList and in the peers' footer all count
// from the same day and come out the same on every run.
const QDate referenceDay(2024, 5, 1);

QString pick(QRandomGenerator &random, const QStringList &choices)
{
    // Each choice in the list is equally likely, so a value listed three times is drawn three
    // times as often as one listed once.
    return choices.at(random.bounded(choices.size()));
}

QString chineseText(QRandomGenerator &random, int length)
{
    // Each character is one of the 3,000 code points from U+4E00 on, in the CJK Unified Ideographs
    // block, and takes three bytes in UTF-8.
    QString text;
    for (int i = 0; i < length; ++i)
        text += QChar(0x4E00 + random.bounded(3000));
    return text;
}

QString month(QRandomGenerator &random, int firstYear, int lastYear)
{
    // Each call picks one of three equally likely shapes. For 1975 and March they are "1975.03",
    // the year and the unpadded month each followed by a CJK character, and "197503", so the date
    // columns meet every shape.
    const int year = firstYear + random.bounded(lastYear - firstYear + 1);
    const int month = 1 + random.bounded(12);
    switch (random.bounded(3)) {
    case 0:
        return QStringLiteral("%1.%2").arg(year).arg(month, 2, 10, QLatin1Char('0'));
    case 1:
        return QStringLiteral("%1年%2月").arg(year).arg(month);
    default:
        return QStringLiteral("%1%2").arg(year).arg(month, 2, 10, QLatin1Char('0'));
    }
}

// A filled-in form as offices send them: short fields, dates in several hands, schools that
// sometimes differ, a post of a few dozen characters and assessments over several lines.
cadre::CadreRecord sampleRecord(QRandomGenerator &random)
{
    cadre::CadreRecord record;
    auto set = [&](const char *key, const QString &value) {
        record.fields[key] = value;
    };
    set("XingMing", pick(random, {"王", "李", "张", "刘", "陈", "欧阳"}) + chineseText(random, 2));
    set("XingBie", pick(random, {"男", "女"}));
    set("ChuShengNianYue", month(random, 1962, 1998));
    set("MinZu", pick(random, {"汉族", "汉族", "汉族", "回族", "蒙古族"}));
    set("JiGuan", pick(random, {"山东济南", "江苏南京", "河北石家庄", "四川成都"}));
    set("ChuShengDi", pick(random, {"山东济南", "江苏南京", "河北石家庄", "四川成都"}));
    set("RuDangShiJian",
        random.bounded(5) == 0 ? QStringLiteral("群众") : month(random, 1985, 2020));
    set("CanJiaGongZuoShiJian", month(random, 1980, 2020));
    set("JianKangZhuangKuang", QStringLiteral("健康"));
    set("ZhuanYeJiShuZhiWu", pick(random, {"", "工程师", "高级工程师", "经济师"}));
    set("ShuXiZhuanYeYouHeZhuanChang", chineseText(random, random.bounded(4, 12)));
    set("QuanRiZhiJiaoYu_XueLi", pick(random, {"大学", "研究生", "大专"}));
    set("QuanRiZhiJiaoYu_XueWei", pick(random, {"工学学士", "法学学士", "管理学硕士", ""}));
    // One school text feeds both full-time graduation fields. Three times in four the degree field
    // keeps it, so excelSchoolText sees both the matching and the differing case.
    const QString school = chineseText(random, 4) + QStringLiteral("大学") + chineseText(random, 4);
    set("QuanRiZhiJiaoYu_XueLi_BiYeYuanXiaoXi", school);
    set("QuanRiZhiJiaoYu_XueWei_BiYeYuanXiaoXi",
        random.bounded(4) == 0 ? chineseText(random, 10) : school);
    set("ZaiZhiJiaoYu_XueLi", pick(random, {"", "研究生", "大学"}));
    set("ZaiZhiJiaoYu_XueWei", pick(random, {"", "管理学硕士", "公共管理硕士"}));
    set("ZaiZhiJiaoYu_XueLi_BiYeYuanXiaoXi", pick(random, {"", "中央党校", "省委党校"}));
    set("ZaiZhiJiaoYu_XueWei_BiYeYuanXiaoXi", pick(random, {"", "北京大学", "中国人民大学"}));
    set("XianRenZhiWu", chineseText(random, random.bounded(12, 40)));
    set("NianDuKaoHeJieGuo", QStringLiteral("2021年度称职\r\n2022年度优秀\r\n2023年度称职"));
    return record;
}

QVector<cadre::CadreRecord> sampleRecords()
{
    // The fixed seed makes every call build the same records, so the --memory child rebuilds
    // exactly the set the parent timed.
    QRandomGenerator random(2024);
    QVector<cadre::CadreRecord> records;
    records.reserve(recordCount);
    for (int i = 0; i < recordCount; ++i)
        records.append(sampleRecord(random));
    return records;
}

QStringList allKeys()
{
    // Takes the key of every catalogue column in catalogue order, so buildExcelList writes the
    // full sheet with the same columns that peerData sends.
    QStringList keys;
    for (const cadre::ExcelColumn &column : cadre::excelColumnCatalogue())
        keys << column.key;
    return keys;
}

// A cell as the workbook shows it: a number for the row number and a known age, text otherwise.
QJsonValue cellValue(const QString &key, const cadre::CadreRecord &record, int row)
{
    // Row numbers start at 1, because peerData passes i + 1.
    if (key == QLatin1String("Number"))
        return row;
    if (key == QLatin1String("Age")) {
        const QString age = cadre::ageFromBirth(record, referenceDay);
        // An empty age stays an empty string; otherwise it goes out as an integer, so "45" becomes
        // the JSON number 45.
        return age.isEmpty() ? QJsonValue(age) : QJsonValue(age.toInt());
    }
    if (key == QLatin1String("FullTimeSchool"))
        return cadre::excelSchoolText(record, QStringLiteral("QuanRiZhiJiaoYu"));
    if (key == QLatin1String("InServiceSchool"))
        return cadre::excelSchoolText(record, QStringLiteral("ZaiZhiJiaoYu"));
    // These three fields hold the mixed date shapes made by month(), so they pass through
    // formatYearMonth before they reach the peers.
    if (key == QLatin1String("ChuShengNianYue") || key == QLatin1String("RuDangShiJian") ||
        key == QLatin1String("CanJiaGongZuoShiJian"))
        return cadre::formatYearMonth(record.field(key));
    return record.field(key);
}

QByteArray peerData(const QVector<cadre::CadreRecord> &records)
{
    // Builds one compact JSON object with headers, widths, a footer and rows. Each row is an array
    // in catalogue order, matching the headers element by element.
    QJsonArray headers;
    QJsonArray widths;
    for (const cadre::ExcelColumn &column : cadre::excelColumnCatalogue()) {
        headers.append(column.header);
        widths.append(column.width);
    }
    QJsonArray rows;
    for (int i = 0; i < records.size(); ++i) {
        QJsonArray row;
        for (const cadre::ExcelColumn &column : cadre::excelColumnCatalogue())
            row.append(cellValue(column.key, records.at(i), i + 1));
        rows.append(row);
    }
    // In spreadsheet footer codes, &L and &R open the left and right sections and &P inserts the
    // page number.
    const QString footer = QStringLiteral("&L年龄按 ") + referenceDay.toString("yyyy-MM") +
                           QStringLiteral(" 计算&R第 &P 页");
    return QJsonDocument(
               QJsonObject{
                   {"headers", headers}, {"widths", widths}, {"footer", footer}, {"rows", rows}})
        .toJson(QJsonDocument::Compact);
}

double median(QVector<double> samples)
{
    // Sorts a copy, because the samples are taken by value. With an even count it returns the
    // upper of the two middle values, and samples must not be empty.
    std::sort(samples.begin(), samples.end());
    return samples.at(samples.size() / 2);
}

struct OurTimes
{
    double build = 0; // buildExcelList alone, seconds
    double total = 0; // building and writing the file
    int sheetBytes = 0;
    int workbookBytes = 0;
};

OurTimes timeOurs(const QVector<cadre::CadreRecord> &records, const QString &dir)
{
    const QStringList keys = allKeys();
    QVector<double> build;
    QVector<double> total;
    QByteArray bytes;
    // One timer spans both steps, so total minus build is the write alone. The file is removed
    // every round, so each write creates it anew.
    for (int round = 0; round < rounds; ++round) {
        const QString path = QDir(dir).filePath("ours.xlsx");
        QElapsedTimer timer;
        timer.start();
        bytes = cadre::buildExcelList(records, keys, referenceDay, nullptr);
        build << timer.nsecsElapsed() / 1e9;
        cadre::writeFileAtomically(path, bytes);
        total << timer.nsecsElapsed() / 1e9;
        QFile::remove(path);
    }
    // The sheet size comes from the last round's workbook; if that entry is missing, the empty
    // value gives a size of zero.
    const int sheet = cadre::readPackage(bytes).value("xl/worksheets/sheet1.xml").size();
    return {median(build), median(total), sheet, bytes.size()};
}

// Seconds per round of each Python writer, or an empty object when Python or a library is
// missing.
QJsonObject timePeers(const QByteArray &data, const QString &dir)
{
    const QString dataPath = QDir(dir).filePath("records.json");
    cadre::writeFileAtomically(dataPath, data);
    // The script is looked for beside this source file, at the path __FILE__ held at compile time,
    // not beside the binary.
    const QString script =
        QFileInfo(QStringLiteral(__FILE__)).dir().filePath("bench_excel_peers.py");
    QProcess python;
    // Python's error output goes straight through to ours, while its standard output, which
    // carries the JSON result, stays captured.
    python.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    python.start(QStringLiteral("/usr/bin/python3"),
                 {script, dataPath, dir, QString::number(rounds)});
    // A failed start, a crash or a non-zero exit gives an empty object, which reportTimes prints
    // as peers not measured.
    if (!python.waitForFinished(-1) || python.exitCode() != 0)
        return {};
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

// Reads a line such as "VmHWM:   51200 kB" and returns 51200. Returns -1 when the status file
// cannot be opened or has no such field.
qint64 statusKilobytes(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// Run in a fresh child: builds the records, resets the peak of the resident set to what they
// take, builds one workbook and prints how far the peak rose and the size of the sheet XML.
int measureMemory()
{
    const QVector<cadre::CadreRecord> records = sampleRecords();
    const QStringList keys = allKeys();
    // On Linux, writing 5 to clear_refs resets the peak resident size VmHWM to the current
    // resident size. The records built above therefore count as the baseline, and only growth
    // after this point shows.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
        return 1;
    clear.close();
    // Read right after the reset, so this value and the later peak share one baseline.
    const qint64 before = statusKilobytes("VmRSS:");
    const QByteArray bytes = cadre::buildExcelList(records, keys, referenceDay, nullptr);
    const qint64 peak = statusKilobytes("VmHWM:");
    const int sheet = cadre::readPackage(bytes).value("xl/worksheets/sheet1.xml").size();
    // Status values are in kB, so the difference is scaled to bytes to compare with the sheet's
    // byte count; a rise of 30000 kB prints 30720000.
    std::printf("%lld %d\n", (peak - before) * 1024, sheet);
    return 0;
}

void reportMemory()
{
    QProcess child;
    // Runs this same binary with --memory, so the peak is measured in a process that has done none
    // of the timing above.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--memory")});
    qint64 growth = -1;
    qint64 sheet = 0;
    if (child.waitForFinished(-1) && child.exitCode() == 0) {
        const QList<QByteArray> numbers = child.readAllStandardOutput().trimmed().split(' ');
        // A missing number reads as zero. A zero sheet size or a failed child both lead to the
        // not-measured line below.
        growth = numbers.value(0).toLongLong();
        sheet = numbers.value(1).toLongLong();
    }
    if (growth < 0 || sheet <= 0) {
        std::printf("memory: not measured (needs /proc/self/clear_refs)\n");
        return;
    }
    // The factor is the growth divided by the sheet size: 30 MB of growth over a 12 MB sheet
    // prints 2.50.
    std::printf("peak resident growth    %8.1f MB for a sheet XML of %.1f MB: %.2f times "
                "(goal < 3)\n",
                growth / 1e6, sheet / 1e6, double(growth) / double(sheet));
}

void reportTimes(const OurTimes &ours, const QJsonObject &peers)
{
    std::printf("%d records x 21 columns: sheet XML %.1f MB, workbook %.1f MB\n", recordCount,
                ours.sheetBytes / 1e6, ours.workbookBytes / 1e6);
    std::printf("buildExcelList + file   %8.1f ms (median of %d)\n", ours.total * 1e3, rounds);
    std::printf("  buildExcelList alone  %8.1f ms\n", ours.build * 1e3);
    if (peers.isEmpty()) {
        std::printf("peers: not measured (needs /usr/bin/python3 with xlsxwriter and openpyxl)\n");
        return;
    }
    // Zero means no peer has been seen yet, so the first median is taken as it is.
    double fastest = 0;
    for (auto it = peers.begin(); it != peers.end(); ++it) {
        QVector<double> samples;
        for (const QJsonValue &seconds : it.value().toArray())
            samples << seconds.toDouble();
        const double peer = median(samples);
        fastest = fastest == 0 ? peer : std::min(fastest, peer);
        // A ratio above 1 means the peer took longer than our build plus write: 250 ms against our
        // 50 ms prints 5.0.
        std::printf("%-26s %8.1f ms  %6.1f times ours\n", qPrintable(it.key()), peer * 1e3,
                    peer / ours.total);
    }
    std::printf("fastest peer / ours     %8.1f (goal >= 5)\n", fastest / ours.total);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // The child branch returns before any benchmark runs, so the measured process holds only its
    // own records.
    if (app.arguments().contains(QStringLiteral("--memory")))
        return measureMemory();
    // Holds the workbook, the JSON data and the Python output; the directory is removed when main
    // returns.
    QTemporaryDir dir;
    const QVector<cadre::CadreRecord> records = sampleRecords();
    const OurTimes ours = timeOurs(records, dir.path());
    const QJsonObject peers = timePeers(peerData(records), dir.path());
    reportTimes(ours, peers);
    reportMemory();
    return 0;
}
