// The batch jobs over 1,000 distinct generated 4.0 forms with photos of about 150 KB: the read
// job (Word forms to records), the export job back to LRMX and, over the records read from
// those LRMX files, to Word. Beside them, in the same run and over the same files: our floor
// for reading (each file's bytes, its word/document.xml inflated, one bare QXmlStreamReader
// pass) and the python-docx scripts a user would otherwise write (bench_batch_peers.py): one
// walking every table cell of every form, one filling the template's placeholders per form.
// A child process measures the peak resident memory of the read job, and a few .doc files made
// from the forms are converted back by the real LibreOffice.

#include "base/files.h"
#include "convert/docconverter.h"
#include "convert/converterresolver.h"
#include "jobs/exportjob.h"
#include "jobs/readjob.h"
#include "model/cadrerecord.h"
#include "word/wordgenerator.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QUrl>
#include <QXmlStreamReader>
#include <QtConcurrent>
#include <QtEndian>

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <numeric>

namespace {

// 1,000 unless the first argument says otherwise (a smaller batch for profiling).
int formCount = 1000;
// 150 KB is 153,600 bytes. photoQuality compares each JPEG's size in bytes against this figure.
constexpr int photoTarget = 150 * 1024;
// reportDocConversion reports a timing only when exactly this many .doc files come back from
// LibreOffice.
constexpr int docCount = 3;
// This value is passed to generateWordForm and also written as TianBiaoShiJian. Keeping it fixed
// means every run produces identical forms.
const QDate fillingDay(2024, 3, 1);

// ---- sample records --------------------------------------------------------------------

QString pick(QRandomGenerator &random, const QStringList &choices)
{
    // bounded(size) returns 0 to size-1, so each entry is equally likely. A choice listed twice,
    // like 汉族 in setMainFields, is drawn twice as often.
    return choices.at(random.bounded(choices.size()));
}

// Characters are drawn from the first 3000 code points of the CJK Unified Ideographs block, which
// starts at U+4E00. Each one is a single UTF-16 unit, so the result has exactly length characters.
QString chineseText(QRandomGenerator &random, int length)
{
    QString text;
    for (int i = 0; i < length; ++i)
        text += QChar(0x4E00 + random.bounded(3000));
    return text;
}

QString month(QRandomGenerator &random, int firstYear, int lastYear)
{
    // Returns six digits, YYYYMM, with the year anywhere in firstYear..lastYear inclusive. For
    // example, firstYear 1965 with an offset of 7 and month 3 gives "197203".
    return QStringLiteral("%1%2")
        .arg(firstYear + random.bounded(lastYear - firstYear + 1))
        .arg(1 + random.bounded(12), 2, 10, QLatin1Char('0'));
}

// A portrait with the grain of a scan, so that JPEG keeps it near its target size; seed makes
// every photo different.
QImage grainyPortrait(quint32 seed)
{
    // The image is 600 by 800 pixels and is filled pixel by pixel below. The random generator is
    // seeded, so the same seed always yields the same bytes.
    QImage image(600, 800, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    // The background tint varies by seed, so no two portraits share the same flat colour.
    const QRgb background = qRgb(60 + random.bounded(40), 120 + random.bounded(30), 200);
    for (int y = 0; y < image.height(); ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int dx = x - 300;
            const int dy = y - 330;
            // This is an ellipse centred at (300, 330). With dy = 0 the test gives 4·dx² < 160000,
            // so |dx| < 200. With dx = 0 it gives |dy| < 231.
            const bool face = dx * dx * 4 + dy * dy * 3 < 160000;
            // Below row 560, anything outside the face turns dark, like shoulders. Everything else
            // keeps the background colour.
            const QRgb base = face ? qRgb(230, 190, 160) : y > 560 ? qRgb(30, 30, 40) : background;
            // bounded(29) yields 0..28, so the grain is −14..+14. The same grain is added to all
            // three channels.
            const int grain = int(random.bounded(29)) - 14;
            // Each channel is clamped to 0..255, so the grain cannot wrap a dark or bright base
            // colour around.
            line[x] = qRgb(qBound(0, qRed(base) + grain, 255), qBound(0, qGreen(base) + grain, 255),
                           qBound(0, qBlue(base) + grain, 255));
        }
    }
    return image;
}

QByteArray jpeg(const QImage &image, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // Writes into the QByteArray through the buffer. If no JPEG writer is available, the save
    // leaves bytes empty.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", quality);
    return bytes;
}

// The JPEG quality that brings the portraits closest to the target size.
int photoQuality()
{
    // Only the portrait with seed 1 is probed. The chosen quality is then used for every form's
    // photo.
    const QImage image = grainyPortrait(1);
    int best = 50;
    // Tries 50, 52, …, 98, which is 25 qualities. The strict < below keeps the lower quality when
    // two are equally close.
    for (int quality = 50; quality <= 98; quality += 2) {
        if (qAbs(jpeg(image, quality).size() - photoTarget) < qAbs(jpeg(image, best).size() - photoTarget))
            best = quality;
    }
    return best;
}

void setMainFields(cadre::CadreRecord &record, QRandomGenerator &random)
{
    // insert replaces any earlier value under the same key, so each key ends up with exactly one
    // value.
    auto set = [&](const char *key, const QString &value) { record.fields.insert(key, value); };
    set("XingMing", pick(random, {"王", "李", "张", "刘", "陈", "欧阳"}) + chineseText(random, 2));
    set("XingBie", pick(random, {"男", "女"}));
    set("ChuShengNianYue", month(random, 1965, 1995));
    set("MinZu", pick(random, {"汉族", "汉族", "回族", "蒙古族"}));
    set("JiGuan", pick(random, {"山东济南", "江苏南京", "河北石家庄", "四川成都"}));
    set("ChuShengDi", pick(random, {"山东济南", "江苏南京", "河北石家庄", "四川成都"}));
    set("RuDangShiJian", month(random, 1988, 2020));
    set("CanJiaGongZuoShiJian", month(random, 1985, 2018));
    set("DaoLingNianYue", month(random, 2025, 2055));
    set("JianKangZhuangKuang", QStringLiteral("健康"));
    set("ZhuanYeJiShuZhiWu", pick(random, {"工程师", "高级工程师", "经济师"}));
    set("ShuXiZhuanYeYouHeZhuanChang", chineseText(random, 4 + random.bounded(8)));
    set("QuanRiZhiJiaoYu_XueLi", pick(random, {"大学", "研究生", "大专"}));
    set("QuanRiZhiJiaoYu_XueWei", pick(random, {"工学学士", "法学学士", "管理学硕士"}));
    set("QuanRiZhiJiaoYu_XueLi_BiYeYuanXiaoXi", chineseText(random, 4) + "大学" + chineseText(random, 4) + "专业");
    set("ZaiZhiJiaoYu_XueLi", pick(random, {"研究生", "大学"}));
    set("ZaiZhiJiaoYu_XueLi_BiYeYuanXiaoXi", chineseText(random, 3) + "党校" + chineseText(random, 4) + "专业");
    set("XianRenZhiWu", chineseText(random, 10 + random.bounded(20)));
    set("NiRenZhiWu", chineseText(random, 6 + random.bounded(10)));
    set("NiMianZhiWu", chineseText(random, 6 + random.bounded(10)));
    set("JiangChengQingKuang", QStringLiteral("%1年度嘉奖").arg(2010 + random.bounded(14)));
    set("NianDuKaoHeJieGuo", QStringLiteral("2021年、2022年、2023年年度考核均为称职"));
    set("RenMianLiYou", QStringLiteral("工作需要"));
    set("ChengBaoDanWei", chineseText(random, 8));
    set("TianBiaoShiJian", fillingDay.toString(QStringLiteral("yyyyMMdd")));
    set("TianBiaoRen", chineseText(random, 3));
}

QString resume(QRandomGenerator &random)
{
    QStringList lines;
    // The résumé starts between 1985 and 1999. Each line spans two years and the next line starts
    // where it ended, so 8 to 17 lines chain without gaps in the years.
    int year = 1985 + random.bounded(15);
    for (int i = 0, n = 8 + random.bounded(10); i < n; ++i, year += 2)
        lines << QStringLiteral("%1.%2--%3.%4  %5")
                     .arg(year)
                     .arg(1 + random.bounded(12), 2, 10, QLatin1Char('0'))
                     .arg(year + 2)
                     .arg(1 + random.bounded(12), 2, 10, QLatin1Char('0'))
                     .arg(chineseText(random, 10 + random.bounded(20)));
    return lines.join(QLatin1Char('\n'));
}

QList<cadre::FamilyMember> family(QRandomGenerator &random)
{
    QList<cadre::FamilyMember> members;
    // Gives 2 to 6 members, which stays within the seven family rows that placeholderValues fills.
    for (int i = 0, n = 2 + random.bounded(5); i < n; ++i)
        members << cadre::FamilyMember{{"ChengWei", pick(random, {"妻子", "丈夫", "儿子", "女儿", "父亲", "母亲"})},
                                       {"XingMing", chineseText(random, 3)},
                                       {"ChuShengRiQi", month(random, 1940, 2010)},
                                       {"ZhengZhiMianMao", pick(random, {"中共党员", "群众"})},
                                       {"GongZuoDanWeiJiZhiWu", chineseText(random, 8 + random.bounded(12))}};
    return members;
}

cadre::CadreRecord sampleRecord(int index, int quality)
{
    // Seeding with 1000 + index makes record index reproducible across runs and different from
    // every other record. The photo uses its own seed, index + 7.
    QRandomGenerator random(quint32(1000 + index));
    cadre::CadreRecord record;
    // Every sample record sets extended to 1, so all generated forms are built from the same
    // record layout.
    record.extended = 1;
    setMainFields(record, random);
    record.fields.insert("JianLi", resume(random));
    record.family = family(random);
    // The JPEG is stored as Base64 text under ZhaoPian. Base64 is pure ASCII, so fromLatin1 keeps
    // it byte for byte.
    record.fields.insert("ZhaoPian",
                         QString::fromLatin1(jpeg(grainyPortrait(quint32(index + 7)), quality).toBase64()));
    return record;
}

// ---- preparing the files (not timed) -----------------------------------------------------

QString formPath(const QString &dir, int index)
{
    // The index is zero-padded to four digits: index 7 becomes form-0007.docx. Up to 10,000 forms,
    // name order therefore matches index order.
    return QDir(dir).filePath(QStringLiteral("form-%1.docx").arg(index, 4, 10, QLatin1Char('0')));
}

// The template's placeholders with this record's values, as the fill peer writes them.
QJsonObject placeholderValues(const cadre::CadreRecord &record)
{
    // Pairs each placeholder label from the template with the record key whose value replaces it.
    static const QList<std::pair<QString, QString>> mainFields{
        {"姓名", "XingMing"}, {"性别", "XingBie"}, {"出生年月", "ChuShengNianYue"}, {"民族", "MinZu"},
        {"籍贯", "JiGuan"}, {"出生地", "ChuShengDi"}, {"入党时间", "RuDangShiJian"},
        {"参加工作时间", "CanJiaGongZuoShiJian"}, {"到龄时间", "DaoLingNianYue"},
        {"健康状况", "JianKangZhuangKuang"}, {"专业技术职务", "ZhuanYeJiShuZhiWu"},
        {"熟悉专业有何专长", "ShuXiZhuanYeYouHeZhuanChang"}, {"全日制学历", "QuanRiZhiJiaoYu_XueLi"},
        {"全日制学历院校系及专业", "QuanRiZhiJiaoYu_XueLi_BiYeYuanXiaoXi"},
        {"在职学历", "ZaiZhiJiaoYu_XueLi"}, {"在职学历院校系及专业", "ZaiZhiJiaoYu_XueLi_BiYeYuanXiaoXi"},
        {"现任职务", "XianRenZhiWu"}, {"拟任职务", "NiRenZhiWu"}, {"拟免职务", "NiMianZhiWu"},
        {"奖惩情况", "JiangChengQingKuang"}, {"年度考核结果", "NianDuKaoHeJieGuo"},
        {"任免理由", "RenMianLiYou"}};
    static const QList<std::pair<QString, QString>> familyFields{
        {"称谓", "ChengWei"}, {"姓名", "XingMing"}, {"出生日期", "ChuShengRiQi"},
        {"政治面貌", "ZhengZhiMianMao"}, {"工作单位及职务", "GongZuoDanWeiJiZhiWu"}};
    QJsonObject values;
    // Each label is wrapped in 《》 to form the placeholder text, for example 《姓名》.
    for (const auto &[label, key] : mainFields)
        values.insert(QStringLiteral("《%1》").arg(label), record.field(key));
    // Seven family rows are numbered 1 to 7, for example 《称谓3》. QList::value returns a
    // default-constructed member for rows past the record's family, so every row's placeholders
    // are written.
    for (int i = 0; i < 7; ++i) {
        for (const auto &[label, key] : familyFields)
            values.insert(QStringLiteral("《%1%2》").arg(label).arg(i + 1), record.family.value(i).value(key));
    }
    return values;
}

// The forms, generated on every core; returns the placeholder values for the fill peer.
QJsonArray writeForms(const QString &dir, int quality)
{
    // The indexes 0..formCount−1 are the work items; iota fills them in order.
    QVector<int> indexes(formCount);
    std::iota(indexes.begin(), indexes.end(), 0);
    QVector<QJsonObject> values(formCount);
    // blockingMap spreads the forms over the global thread pool and returns when all are done.
    // Each task writes only its own slot values[index], so no lock is needed.
    QtConcurrent::blockingMap(indexes, [&](int index) {
        const cadre::CadreRecord record = sampleRecord(index, quality);
        cadre::writeFileAtomically(formPath(dir, index),
                                   cadre::generateWordForm(record, {}, true, fillingDay).bytes);
        values[index] = placeholderValues(record);
    });
    // Built in index order, so JSON entry i holds the values of form i.
    QJsonArray array;
    for (const QJsonObject &form : qAsConst(values))
        array.append(form);
    return array;
}

QByteArray builtInTemplate()
{
    // Read from the Qt resources compiled into the program. If it cannot be opened, an empty
    // template is written.
    QFile resource(QStringLiteral(":/assets/cadre-template-v4.docx"));
    return resource.open(QIODevice::ReadOnly) ? resource.readAll() : QByteArray();
}

// ---- our floor ---------------------------------------------------------------------------

quint32 le32(const char *p)
{
    quint32 value;
    // memcpy reads the bytes without assuming any alignment of p inside the ZIP data.
    std::memcpy(&value, p, 4);
    return qFromLittleEndian(value);
}

quint16 le16(const char *p)
{
    quint16 value;
    std::memcpy(&value, p, 2);
    return qFromLittleEndian(value);
}

// word/document.xml of a package, inflated when it is deflated: the least any reader of the form
// must do. Finds the entry through the central directory (APPNOTE 4.3.12, 4.3.16) without
// checks, since the files are our own.
QByteArray documentXml(const QByteArray &zip)
{
    const char *data = zip.constData();
    // This is the signature of the ZIP end-of-central-directory record. The last occurrence is
    // taken because that record sits at the end of the file.
    const int end = zip.lastIndexOf("PK\x05\x06");
    // Offset 16 of that record holds where the central directory starts.
    int entry = int(le32(data + end + 16));
    // Offset 10 holds the total number of entries. The loop walks that many central-directory
    // headers.
    for (int i = 0, n = le16(data + end + 10); i < n; ++i) {
        // In a central-directory header, offset 28 is the name length and offset 42 is the offset
        // of the entry's local header.
        const int nameLength = le16(data + entry + 28);
        const int local = int(le32(data + entry + 42));
        // The file name follows the 46-byte fixed header. fromRawData compares it in place without
        // copying.
        if (QByteArray::fromRawData(data + entry + 46, nameLength) == "word/document.xml") {
            // The data starts after the 30-byte local header plus that header's own name and extra
            // lengths. These can differ from the lengths in the central directory, which is why
            // they are read here.
            const int start = local + 30 + le16(data + local + 26) + le16(data + local + 28);
            // Compression method 0 means stored. The compressed size at offset 20 is then the
            // plain length, so the bytes are copied as they are.
            if (le16(data + entry + 10) == 0)
                return zip.mid(start, int(le32(data + entry + 20)));
            // Sized from the uncompressed size at offset 24, so one inflate call can write all of
            // it.
            QByteArray out(int(le32(data + entry + 24)), Qt::Uninitialized);
            z_stream stream{};
            // Negative window bits select raw deflate with no zlib header, which is how ZIP stores
            // deflated entries.
            inflateInit2(&stream, -MAX_WBITS);
            stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data + start));
            stream.avail_in = le32(data + entry + 20);
            stream.next_out = reinterpret_cast<Bytef *>(out.data());
            stream.avail_out = uInt(out.size());
            // Z_FINISH in a single call works because both the whole input and the full-size
            // output buffer are supplied.
            inflate(&stream, Z_FINISH);
            inflateEnd(&stream);
            return out;
        }
        // Moves to the next header: 46 fixed bytes, then the name, the extra field (length at
        // offset 30) and the comment (length at offset 32).
        entry += 46 + nameLength + le16(data + entry + 30) + le16(data + entry + 32);
    }
    // If no word/document.xml is found, the result is empty and the XML pass counts nothing for
    // that file.
    return {};
}

// Returns the number of start elements seen, so that nothing can be skipped.
qint64 floorPass(const QStringList &files)
{
    qint64 elements = 0;
    for (const QString &path : files) {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        // Only document.xml is parsed. The photos and every other package part are never inflated.
        QXmlStreamReader xml(documentXml(file.readAll()));
        while (!xml.atEnd()) {
            // Counting start elements gives the pass a result that is printed, so the reading work
            // cannot be dropped as unused.
            if (xml.readNext() == QXmlStreamReader::StartElement)
                ++elements;
        }
    }
    return elements;
}

// ---- our jobs ----------------------------------------------------------------------------

cadre::BatchOptions options(const QString &input, const QString &output, int toWord)
{
    // All other BatchOptions fields keep their defaults. The two read jobs differ only in folders
    // and toWord.
    cadre::BatchOptions options;
    options.inputDir = input;
    options.outputDir = output;
    options.toWord = toWord;
    return options;
}

// Counts the entries whose status is any of the given ones, for example Succeeded or NeedsReview
// for an export.
int countStatus(const std::vector<cadre::BatchEntry> &entries, QList<cadre::EntryStatus> statuses)
{
    return int(std::count_if(entries.begin(), entries.end(),
                             [&](const cadre::BatchEntry &e) { return statuses.contains(e.status); }));
}

struct Timed
{
    double seconds = 0;
    cadre::JobResult result;
};

template<typename Run>
Timed timed(Run run)
{
    QElapsedTimer timer;
    timer.start();
    Timed t;
    // The time covers the whole call, including building the returned JobResult.
    t.result = run();
    t.seconds = timer.nsecsElapsed() / 1e9;
    return t;
}

// ---- the peers ---------------------------------------------------------------------------

// Seconds of one peer's loop over the forms, or a negative value when it could not run.
double timePeer(const QStringList &arguments)
{
    // The script is found beside this source file through __FILE__. The source folder must
    // therefore still exist where the bench runs.
    const QString script = QFileInfo(QStringLiteral(__FILE__)).dir().filePath("bench_batch_peers.py");
    QProcess python;
    // The script's errors reach this console. Standard output stays captured, because it carries
    // the timing.
    python.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    python.start(QStringLiteral("/usr/bin/python3"), QStringList{script} + arguments);
    // There is no timeout. If python3 cannot be started, waitForFinished returns false and the
    // peer counts as not run.
    if (!python.waitForFinished(-1) || python.exitCode() != 0)
        return -1;
    // The script prints its seconds. Output that is not a number becomes 0, which reportGoals
    // treats as not measured.
    return python.readAllStandardOutput().trimmed().toDouble();
}

// ---- memory ------------------------------------------------------------------------------

qint64 statusKilobytes(const char *field)
{
    // Linux only. Where /proc is missing, the caller gets −1.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// Run in a fresh child: the read job over the forms, then the peak resident set of the whole
// process, records included, in kilobytes.
int measureReadPeak(const QString &forms, const QString &output)
{
    std::atomic<bool> cancel{false};
    const cadre::JobResult result = cadre::runReadJob(options(forms, output, 0), cancel, {});
    // The parent reads only the first number, VmHWM, the peak resident set in kilobytes. The
    // Pending count follows it for anyone reading the output.
    std::printf("%lld %d\n", statusKilobytes("VmHWM:"), countStatus(result.records, {cadre::Pending}));
    return 0;
}

double readPeakMegabytes(const QString &forms, const QString &output)
{
    QProcess child;
    // Runs this same executable in --read-peak mode. The parent's generated forms and earlier jobs
    // then do not inflate the peak.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--read-peak"), forms, output});
    if (!child.waitForFinished(-1) || child.exitCode() != 0)
        return -1;
    // Converts kilobytes to decimal megabytes: 312456 × 1024 / 1e6 gives 319.9 MB. A failed child
    // gives −1.
    return child.readAllStandardOutput().split(' ').first().toLongLong() * 1024 / 1e6;
}

// ---- DOC conversion ----------------------------------------------------------------------

// Legacy .doc copies of the first forms, made by LibreOffice with a profile of its own.
QStringList makeDocFiles(const QString &soffice, const QString &forms, const QString &dir)
{
    QStringList sources;
    for (int i = 0; i < docCount; ++i)
        sources << formPath(forms, i);
    QProcess office;
    // A UserInstallation inside dir gives this soffice a fresh profile of its own, apart from any
    // profile already in use. One run converts all the sources.
    office.start(soffice, QStringList{QStringLiteral("-env:UserInstallation=") +
                                          QUrl::fromLocalFile(QDir(dir).filePath("profile")).toString(),
                                      "--headless", "--convert-to", "doc", "--outdir", dir} +
                              sources);
    // The exit code is not checked. Success is judged below by which .doc files exist.
    office.waitForFinished(-1);
    QStringList docs;
    for (const QString &source : sources) {
        // completeBaseName drops only the last suffix: form-0000.docx becomes form-0000.doc.
        const QString doc = QDir(dir).filePath(QFileInfo(source).completeBaseName() + ".doc");
        if (QFileInfo::exists(doc))
            docs << doc;
    }
    return docs;
}

void reportDocConversion(const QString &forms, const QString &dir)
{
    const QString soffice = cadre::findSoffice();
    const QStringList docs = soffice.isEmpty() ? QStringList() : makeDocFiles(soffice, forms, dir);
    // An empty soffice path, or any .doc missing, skips the timing entirely.
    if (docs.size() != docCount) {
        std::printf("DOC conversion: not measured (needs LibreOffice's soffice)\n");
        return;
    }
    const cadre::DocConverter converter = cadre::libreOfficeConverter(soffice, 120000);
    std::atomic<bool> cancel{false};
    QElapsedTimer timer;
    timer.start();
    // Each document is converted on its own, writing name.docx next to name.doc. Results are not
    // checked, so the time covers failures too.
    for (const QString &doc : docs)
        converter.convert(doc, doc + QStringLiteral("x"), cancel);
    // Total seconds divided by docCount gives the average per document.
    std::printf("DOC -> DOCX by LibreOffice  %8.2f s per document (%d documents)\n",
                timer.nsecsElapsed() / 1e9 / docCount, docCount);
}

// ---- report ------------------------------------------------------------------------------

void printRate(const char *name, double seconds, int forms)
{
    std::printf("%-30s %8.1f forms/s  (%.2f s for %d)\n", name, forms / seconds, seconds, forms);
}

void printCounts(const char *name, const cadre::JobResult &result, QList<cadre::EntryStatus> good)
{
    // The job's error text is appended only when it is non-empty.
    std::printf("  %s: %d of %d entries %s\n", name, countStatus(result.records, good),
                int(result.records.size()), result.error.isEmpty() ? "" : qPrintable(result.error));
}

struct Measured
{
    double floor = 0;
    double read = 0;
    double toLrmx = 0;
    double toWord = 0;
    // −1 marks a peer that has not run. reportGoals prints ratios only for values above 0.
    double walk = -1;
    double fill = -1;
};

void reportGoals(const Measured &m)
{
    // A ratio above 1 means the read job finished faster than the python-docx walk over the same
    // forms.
    if (m.walk > 0)
        std::printf("read job / python-docx walk   %8.1f times (goal >= 10)\n", m.walk / m.read);
    // Here a larger number is worse: it is how many times the floor's time the read job took.
    std::printf("read job / floor              %8.1f times slower (goal <= 4)\n", m.read / m.floor);
    if (m.fill > 0)
        std::printf("export to Word / python-docx fill %4.1f times (goal >= 2)\n", m.fill / m.toWord);
    // Prints the note if either peer failed or was never run.
    if (m.walk <= 0 || m.fill <= 0)
        std::printf("peers: not measured (needs /usr/bin/python3 with python3-docx)\n");
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    // Checked first, so a child started by readPeakMegabytes only runs the read job and prints its
    // peak.
    if (arguments.size() == 4 && arguments.at(1) == QLatin1String("--read-peak"))
        return measureReadPeak(arguments.at(2), arguments.at(3));

    // A non-numeric argument gives toInt 0, and std::max raises that to 1 form.
    if (arguments.size() > 1)
        formCount = std::max(1, arguments.at(1).toInt());
    // A second argument keeps the files in that folder, for a profiler or a look at them.
    QTemporaryDir temporary;
    // The temporary folder is removed only when no folder argument was given. Files written to a
    // named folder stay.
    temporary.setAutoRemove(arguments.size() < 3);
    // With two or more arguments, everything goes under the second argument instead of the
    // temporary folder.
    const QDir dir(arguments.size() > 2 ? arguments.at(2) : temporary.path());
    const QString forms = dir.filePath("forms");
    const QString lrmx = dir.filePath("lrmx");
    const QString word = dir.filePath("word");
    // Only the forms folder is created here. The lrmx and word output folders are passed to the
    // jobs.
    QDir().mkpath(forms);
    // photoQuality runs once, before generation. All forms share the quality it picks.
    const QJsonArray values = writeForms(forms, photoQuality());
    // The template and values.json are written only for the fill peer, which reads both.
    cadre::writeFileAtomically(dir.filePath("template.docx"), builtInTemplate());
    cadre::writeFileAtomically(dir.filePath("values.json"), QJsonDocument(values).toJson(QJsonDocument::Compact));
    QStringList files;
    // Paths are listed in index order, matching the names writeForms used.
    for (int i = 0; i < formCount; ++i)
        files << formPath(forms, i);
    qint64 formBytes = 0;
    for (const QString &file : files)
        formBytes += QFileInfo(file).size();
    // Average size in KB, which includes each form's embedded photo.
    std::printf("%d forms, %.0f KB each on average\n", formCount, formBytes / 1024.0 / formCount);

    Measured m;
    std::atomic<bool> cancel{false};
    QElapsedTimer timer;
    timer.start();
    // The floor pass is timed over the same file list the jobs read.
    const qint64 elements = floorPass(files);
    m.floor = timer.nsecsElapsed() / 1e9;
    printRate("floor (bytes, inflate, pass)", m.floor, formCount);
    std::printf("  %lld elements\n", elements);

    // Reads the Word forms, with toWord 0 and output folder lrmx. The records it returns feed the
    // LRMX export below.
    const Timed read = timed([&] { return cadre::runReadJob(options(forms, lrmx, 0), cancel, {}); });
    m.read = read.seconds;
    printRate("read job (Word forms)", m.read, formCount);
    printCounts("read", read.result, {cadre::Pending});

    const Timed toLrmx = timed([&] {
        // Writes the records just read into the lrmx folder. The read job's own time is not
        // included.
        return cadre::runExportJob(read.result.records, options(forms, lrmx, 0), {}, cancel, {});
    });
    m.toLrmx = toLrmx.seconds;
    printRate("export job to LRMX", m.toLrmx, formCount);
    printCounts("exported", toLrmx.result, {cadre::Succeeded, cadre::NeedsReview});

    // Reads back the LRMX files just written, with toWord 1 and the word folder as output. Word
    // export therefore starts from LRMX-sourced records.
    const Timed readLrmx = timed([&] { return cadre::runReadJob(options(lrmx, word, 1), cancel, {}); });
    printRate("read job (LRMX files)", readLrmx.seconds, formCount);
    const Timed toWord = timed([&] {
        return cadre::runExportJob(readLrmx.result.records, options(lrmx, word, 1), {}, cancel, {});
    });
    m.toWord = toWord.seconds;
    printRate("export job to Word", m.toWord, formCount);
    printCounts("exported", toWord.result, {cadre::Succeeded, cadre::NeedsReview});

    // The walk peer visits every table cell of each form in the forms folder.
    m.walk = timePeer({QStringLiteral("walk"), forms});
    if (m.walk > 0)
        printRate("python-docx walk", m.walk, formCount);
    const QString filled = dir.filePath("filled");
    QDir().mkpath(filled);
    // The fill peer takes the template, values.json and an empty output folder, and writes one
    // filled document per form.
    m.fill = timePeer({QStringLiteral("fill"), dir.filePath("template.docx"), dir.filePath("values.json"), filled});
    if (m.fill > 0)
        printRate("python-docx fill", m.fill, formCount);
    reportGoals(m);

    const QString peakOutput = dir.filePath("peak");
    // Gets its own output folder, so the child's files do not overwrite those of earlier jobs.
    std::printf("read job peak resident memory %8.1f MB (goal < 400)\n", readPeakMegabytes(forms, peakOutput));
    const QString docs = dir.filePath("doc");
    QDir().mkpath(docs);
    // Runs last. It needs LibreOffice, and without it only prints that it was skipped.
    reportDocConversion(forms, docs);
    return 0;
}
