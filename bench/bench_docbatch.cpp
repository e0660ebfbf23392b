// The read job over 40 of our generated forms saved as legacy .doc files, converted by the real
// LibreOffice in two ways in the same run: one soffice start with a fresh profile for every
// file (the way each file was converted before batches, driven through the job by a small
// wrapper that starts soffice once per file), and one soffice start for each batch, as the job
// does now. Then the conversion alone, batches one after the other against two soffice runs at
// once: what the second core gives. Prints seconds per document and the ratios, and checks that
// both ways give the same entries.

#include "base/files.h"
#include "convert/converterresolver.h"
#include "convert/docbatch.h"
#include "convert/docconverter.h"
#include "jobs/readjob.h"
#include "word/wordgenerator.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int docCount = 40;

QByteArray portrait(int seed)
{
    QImage image(300, 400, QImage::Format_RGB32);
    image.fill(QColor(70 + seed % 50, 130, 200));
    QPainter painter(&image);
    painter.setBrush(QColor(230, 190, 160));
    painter.drawEllipse(QPoint(150, 170), 90, 120);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return bytes;
}

cadre::CadreRecord sampleRecord(int index)
{
    static const QStringList surnames{"王", "李", "张", "刘", "陈", "杨", "赵", "黄"};
    static const QStringList given{"红", "明", "伟", "芳", "军", "静", "磊", "敏", "强"};
    cadre::CadreRecord record;
    record.extended = index % 2;
    auto set = [&](const char *key, const QString &value) { record.fields.insert(key, value); };
    set("XingMing", surnames.at(index % 8) + given.at(index % 9) + given.at((index / 9) % 9));
    set("XingBie", index % 3 ? "男" : "女");
    set("ChuShengNianYue", QStringLiteral("19%1%2").arg(65 + index % 30).arg(1 + index % 12, 2, 10, QLatin1Char('0')));
    set("MinZu", "汉族");
    set("JiGuan", "河北保定");
    set("ChuShengDi", "河北保定");
    set("RuDangShiJian", QStringLiteral("199%1").arg(index % 10) + "07");
    set("CanJiaGongZuoShiJian", "198808");
    set("JianKangZhuangKuang", "健康");
    set("QuanRiZhiJiaoYu_XueLi", "大学");
    set("QuanRiZhiJiaoYu_XueLi_BiYeYuanXiaoXi", "河北大学经济学专业");
    set("XianRenZhiWu", QStringLiteral("市统计局第%1科科长").arg(index + 1));
    set("NiRenZhiWu", "市统计局副局长");
    set("RenMianLiYou", "工作需要");
    QStringList resume;
    for (int year = 1988; year < 2024; year += 4)
        resume << QStringLiteral("%1.09--%2.08  市统计局科员、副科长、科长").arg(year).arg(year + 4);
    set("JianLi", resume.join('\n'));
    set("ZhaoPian", QString::fromLatin1(portrait(index).toBase64()));
    record.family << cadre::FamilyMember{{"ChengWei", "妻子"}, {"XingMing", "孙丽"},
                                         {"ChuShengRiQi", "197003"}, {"ZhengZhiMianMao", "群众"},
                                         {"GongZuoDanWeiJiZhiWu", "市第一中学教师"}}
                  << cadre::FamilyMember{{"ChengWei", "儿子"}, {"XingMing", "王小川"},
                                         {"ChuShengRiQi", "199805"}, {"ZhengZhiMianMao", "共青团员"},
                                         {"GongZuoDanWeiJiZhiWu", "学生"}};
    return record;
}

// The forms as .doc files in dir/doc, saved by LibreOffice in one run (not timed).
bool makeDocs(const QString &soffice, const QDir &dir)
{
    QStringList sources;
    for (int i = 0; i < docCount; ++i) {
        sources << dir.filePath(QStringLiteral("docx/form-%1.docx").arg(i, 2, 10, QLatin1Char('0')));
        QDir().mkpath(dir.filePath("docx"));
        cadre::writeFileAtomically(sources.last(),
                                   cadre::generateWordForm(sampleRecord(i), {}, true).bytes);
    }
    QProcess office;
    office.start(soffice, QStringList{"-env:UserInstallation=" +
                                          QUrl::fromLocalFile(dir.filePath("profile")).toString(),
                                      "--headless", "--convert-to", "doc", "--outdir",
                                      dir.filePath("doc")} +
                              sources);
    office.waitForFinished(-1);
    return QDir(dir.filePath("doc")).entryList({"*.doc"}).size() == docCount;
}

// A soffice that starts the real one once per file, each time with a fresh profile of its own.
QString perFileSoffice(const QString &soffice, const QDir &dir)
{
    const QString path = dir.filePath("per-file-soffice");
    QFile script(path);
    script.open(QIODevice::WriteOnly);
    script.write("#!/bin/sh\nprev=; for a; do [ \"$prev\" = --outdir ] && out=$a; prev=$a; done\n"
                 "for a; do case $a in *.doc)\n"
                 "  p=$(mktemp -d)\n  \"" + QFile::encodeName(soffice) + "\" "
                 "-env:UserInstallation=file://$p --headless --nologo --nodefault --norestore "
                 "--convert-to 'docx:Office Open XML Text' --outdir \"$out\" \"$a\"\n"
                 "  rm -rf \"$p\";;\nesac; done\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

struct Timed
{
    double seconds = 0;
    std::vector<cadre::BatchEntry> entries;
};

Timed readFolder(const QString &folder, const QString &office)
{
    cadre::BatchOptions options;
    options.inputDir = folder;
    options.officePath = office;
    std::atomic<bool> cancel{false};
    QElapsedTimer timer;
    timer.start();
    Timed timed;
    timed.entries = cadre::runReadJob(options, cancel, {}).records;
    timed.seconds = timer.nsecsElapsed() / 1e9;
    return timed;
}

// Seconds for converting every .doc file of folder in batches, with up to parallelRuns soffice
// runs at once, and how many were converted.
std::pair<double, int> convertOnly(const QString &soffice, const QDir &dir, int parallelRuns)
{
    QStringList sources;
    for (const QString &name : QDir(dir.filePath("doc")).entryList({"*.doc"}, QDir::Files, QDir::Name))
        sources << dir.filePath("doc/" + name);
    cadre::DocConverter converter = cadre::libreOfficeConverter(soffice, 120000);
    converter.parallelRuns = parallelRuns;
    std::atomic<bool> cancel{false};
    int converted = 0;
    QElapsedTimer timer;
    timer.start();
    cadre::convertDocFiles(converter, sources, dir.filePath("work"), cancel,
                           [&](int, const QString &docx, const QString &) { converted += !docx.isEmpty(); });
    return {timer.nsecsElapsed() / 1e9, converted};
}

// The same statuses, messages and records, entry by entry.
bool sameEntries(const Timed &a, const Timed &b)
{
    if (a.entries.size() != b.entries.size())
        return false;
    for (size_t i = 0; i < a.entries.size(); ++i) {
        const cadre::BatchEntry &x = a.entries.at(i);
        const cadre::BatchEntry &y = b.entries.at(i);
        if (x.status != y.status || x.message != y.message || bool(x.record) != bool(y.record))
            return false;
        if (x.record && (x.record->fields != y.record->fields || x.record->family != y.record->family))
            return false;
    }
    return true;
}

int readCount(const Timed &timed)
{
    return int(std::count_if(timed.entries.begin(), timed.entries.end(),
                             [](const cadre::BatchEntry &e) { return e.record.has_value(); }));
}

void print(const char *name, const Timed &timed)
{
    std::printf("%-36s %6.3f s per document  (%.2f s for %d, %d read)\n", name,
                timed.seconds / docCount, timed.seconds, docCount, readCount(timed));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QString soffice = cadre::findSoffice();
    QTemporaryDir temporary;
    const QDir dir(temporary.path());
    if (soffice.isEmpty() || !makeDocs(soffice, dir)) {
        std::printf("DOC batches: not measured (needs LibreOffice's soffice)\n");
        return 0;
    }
    const Timed perFile = readFolder(dir.filePath("doc"), perFileSoffice(soffice, dir));
    print("read job, soffice per file", perFile);
    const Timed batch = readFolder(dir.filePath("doc"), soffice);
    print("read job, soffice per batch", batch);
    std::printf("per file / per batch               %6.1f times (goal >= 5)\n", perFile.seconds / batch.seconds);
    std::printf("same entries: %s\n", sameEntries(perFile, batch) ? "yes" : "NO");
    // Alternated and the medians taken, since other work on the machine shifts single runs.
    std::vector<double> one;
    std::vector<double> two;
    int converted = 0;
    for (int round = 0; round < 5; ++round) {
        one.push_back(convertOnly(soffice, dir, 1).first);
        const auto [seconds, count] = convertOnly(soffice, dir, 2);
        two.push_back(seconds);
        converted = count;
    }
    std::sort(one.begin(), one.end());
    std::sort(two.begin(), two.end());
    const double oneRun = one.at(2);
    const double twoRuns = two.at(2);
    std::printf("conversion, one soffice at a time   %6.3f s per document  (median of 5)\n", oneRun / docCount);
    std::printf("conversion, two soffice at once     %6.3f s per document  (median of 5, %d converted)\n",
                twoRuns / docCount, converted);
    std::printf("one at a time / two at once         %6.2f times\n", oneRun / twoRuns);
    return 0;
}
