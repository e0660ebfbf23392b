// readPackage on a typical form package against the least any reader must do: inflate every
// entry with zlib into a buffer of its size (or copy a stored one) and compute its CRC-32.
// Both run alternately in the same process; the medians and their ratio are printed.

#include "package/zipreader.h"

#include "tests/package/zipbuilder.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QStringList>
#include <QVector>

#include <algorithm>
#include <cstdio>
#include <zlib.h>

using namespace ziptest;

namespace {

// Where one entry's data lies in the package, as the baseline needs it.
struct EntrySpan
{
    // Position of the entry's data itself, just after its local header, so the baseline reads no
    // header fields.
    int offset = 0;
    int compressedSize = 0;
    int size = 0;
    // True for raw deflate data; false for a stored entry, which is copied as it is.
    bool deflated = false;
};

struct Package
{
    QByteArray bytes;
    QVector<EntrySpan> entries;
};

// Word stamps paragraphs and runs with editing-session ids; they make real documents compress
// several times worse than their repetitive markup alone would.
QByteArray sessionId(QRandomGenerator &random)
{
    // bounded(0x1000000) yields at most six hex digits, which are padded with zeros to eight and
    // uppercased: 0xABC becomes "00000ABC".
    return QByteArray::number(random.bounded(0x1000000), 16).rightJustified(8, '0').toUpper();
}

// A cell as the form template writes it: fixed width, centred, a run in the form's font.
QByteArray tableCell(const QByteArray &text, int width, QRandomGenerator &random)
{
    // Each cell draws three fresh session ids, two on the paragraph and one on the run, so cells
    // differ beyond their text. Widths are in dxa, twentieths of a point.
    return "<w:tc><w:tcPr><w:tcW w:w=\"" + QByteArray::number(width) +
           "\" w:type=\"dxa\"/><w:vAlign w:val=\"center\"/></w:tcPr><w:p w:rsidR=\"" +
           sessionId(random) + "\" w:rsidRDefault=\"" + sessionId(random) +
           "\"><w:pPr><w:spacing w:line=\"240\" w:lineRule=\"auto\"/><w:jc w:val=\"center\"/>"
           "</w:pPr><w:r w:rsidRPr=\"" +
           sessionId(random) +
           "\"><w:rPr><w:rFonts w:ascii=\"仿宋_GB2312\" w:eastAsia=\"仿宋_GB2312\" "
           "w:hAnsi=\"Times New Roman\"/><w:sz w:val=\"24\"/><w:szCs w:val=\"24\"/></w:rPr>"
           "<w:t xml:space=\"preserve\">" +
           text + "</w:t></w:r></w:p></w:tc>";
}

// Names, units and resume lines: a few dozen characters from the common CJK range.
QByteArray freeText(QRandomGenerator &random)
{
    QString text;
    // bounded(2, 40) excludes 40, so a text has 2 to 39 characters of three UTF-8 bytes each.
    const int length = random.bounded(2, 40);
    for (int i = 0; i < length; ++i)
        text += QChar(0x4E00 + random.bounded(3000));
    return text.toUtf8();
}

// About 300 KB of WordprocessingML: table rows of labels and varied values.
QByteArray documentXml()
{
    static const QList<QByteArray> words{"姓名",
                                         "性别",
                                         "出生年月",
                                         "民族",
                                         "籍贯",
                                         "出生地",
                                         "入党时间",
                                         "参加工作时间",
                                         "健康状况",
                                         "专业技术职务",
                                         "熟悉专业有何专长",
                                         "全日制教育",
                                         "在职教育",
                                         "毕业院校系及专业",
                                         "现任职务",
                                         "拟任职务",
                                         "拟免职务",
                                         "简历",
                                         "奖惩情况",
                                         "年度考核结果",
                                         "任免理由",
                                         "家庭主要成员及重要社会关系",
                                         "称谓",
                                         "政治面貌",
                                         "工作单位及职务",
                                         "县委组织部",
                                         "大学本科",
                                         "工学学士",
                                         "中共党员",
                                         "汉族",
                                         "健康",
                                         "副科长",
                                         "科员",
                                         "主任科员"};
    // The fixed seed makes the document, and so its compressed size, the same on every run.
    QRandomGenerator random(2026);
    QByteArray body = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                      "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/"
                      "2006/main\"><w:body><w:tbl><w:tblPr><w:tblW w:w=\"9000\" w:type=\"dxa\"/>"
                      "<w:jc w:val=\"center\"/></w:tblPr>";
    // Whole rows of six cells are added until the body reaches 300 KiB, so it ends a little above
    // that before the closing tags.
    while (body.size() < 300 * 1024) {
        body += "<w:tr><w:trPr><w:trHeight w:val=\"567\" w:hRule=\"exact\"/></w:trPr>";
        for (int cell = 0; cell < 6; ++cell) {
            QByteArray text = words.at(random.bounded(words.size()));
            // Half the cells get free text after the label and a third get a year and month such
            // as "1987.4", so repeated labels mix with varied content.
            if (random.bounded(2) == 0)
                text += freeText(random);
            if (random.bounded(3) == 0)
                text += QByteArray::number(1950 + random.bounded(60)) + "." +
                        QByteArray::number(1 + random.bounded(12));
            body += tableCell(text, 900 + 100 * random.bounded(10), random);
        }
        body += "</w:tr>";
    }
    return body + "</w:tbl><w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/></w:sectPr>"
                  "</w:body></w:document>";
}

// Stands in for a photograph: PNG data is already compressed, so it is stored.
QByteArray photo()
{
    // Starts with the PNG signature and is filled to 100 KiB with random bytes, which deflate
    // could not shrink anyway.
    QByteArray bytes = "\x89PNG\r\n\x1a\n";
    QRandomGenerator random(7);
    while (bytes.size() < 100 * 1024)
        bytes += char(random.bounded(256));
    return bytes;
}

Package typicalPackage()
{
    const QByteArray smallXml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                                "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/"
                                "2006/relationships\"><Relationship Id=\"rId1\" Type=\"x\" "
                                "Target=\"word/document.xml\"/></Relationships>";
    // The small parts repeat one relationships document; only document.xml and the image carry
    // real weight.
    const QVector<QPair<QByteArray, QByteArray>> parts{
        {"[Content_Types].xml", smallXml.repeated(3)},
        {"_rels/.rels", smallXml},
        {"docProps/app.xml", smallXml.repeated(2)},
        {"docProps/core.xml", smallXml.repeated(2)},
        {"word/_rels/document.xml.rels", smallXml.repeated(6)},
        {"word/document.xml", documentXml()},
        {"word/fontTable.xml", smallXml.repeated(8)},
        {"word/media/image1.png", photo()},
        {"word/settings.xml", smallXml.repeated(10)},
        {"word/styles.xml", smallXml.repeated(60)},
    };
    Package package;
    QByteArray directory;
    for (const auto &part : parts) {
        // Only .png parts are stored. The CRC and the uncompressed size describe the original
        // bytes in both cases, as ZIP requires.
        const bool deflate = !part.first.endsWith(".png");
        const QByteArray data =
            deflate ? rawDeflate(part.second, Z_DEFAULT_COMPRESSION) : part.second;
        // 0x0800 is general-purpose bit 11, marking the names as UTF-8; method 8 is deflate and
        // method 0 is stored.
        const HeaderFields fields{0x0800, quint16(deflate ? 8 : 0), crcOf(part.second),
                                  quint32(data.size()), quint32(part.second.size())};
        // The central directory points at the local header, while the span added below records
        // where the data starts after that header.
        const int offset = package.bytes.size();
        directory += centralHeader(part.first, fields, quint32(offset));
        package.bytes += localHeader(part.first, fields);
        package.entries.append({package.bytes.size(), data.size(), part.second.size(), deflate});
        package.bytes += data;
    }
    // The count of entries on this disk and the total count are the same. The directory's offset
    // is taken before the directory is appended, so it is where the directory starts.
    const quint16 count = quint16(parts.size());
    const EndFields end{
        0, 0, count, count, quint32(directory.size()), quint32(package.bytes.size()), {}};
    package.bytes += directory + endRecord(end);
    return package;
}

// The baseline: every entry inflated (or copied) into its own buffer, and its CRC computed.
quint64 inflateAndCrc(const Package &package)
{
    // Summing the CRCs gives a value that depends on every entry, so none of the work can be
    // dropped.
    quint64 checksum = 0;
    for (const EntrySpan &entry : package.entries) {
        const auto *data =
            reinterpret_cast<const Bytef *>(package.bytes.constData() + entry.offset);
        // The output buffer has exactly the uncompressed size, so one inflate call with Z_FINISH
        // can end the stream.
        QByteArray out(entry.size, Qt::Uninitialized);
        if (entry.deflated) {
            z_stream stream{};
            stream.next_in = const_cast<Bytef *>(data);
            stream.avail_in = uInt(entry.compressedSize);
            stream.next_out = reinterpret_cast<Bytef *>(out.data());
            stream.avail_out = uInt(out.size());
            // Negative window bits tell zlib the input is raw deflate with no zlib header, which
            // is how ZIP stores it.
            inflateInit2(&stream, -MAX_WBITS);
            inflate(&stream, Z_FINISH);
            inflateEnd(&stream);
        } else {
            memcpy(out.data(), data, size_t(entry.size));
        }
        checksum += crc32(0, reinterpret_cast<const Bytef *>(out.constData()), uInt(out.size()));
    }
    return checksum;
}

quint64 readAll(const Package &package)
{
    // Summing the part sizes makes the result depend on every part that readPackage returned.
    quint64 checksum = 0;
    const cadre::PackageParts parts = cadre::readPackage(package.bytes);
    for (const QByteArray &part : parts)
        checksum += quint64(part.size());
    return checksum;
}

// Keeps the compiler from dropping work whose result nobody reads.
volatile quint64 sink = 0;

template <typename Run> qint64 nanoseconds(Run run)
{
    // The run's result is added to the volatile sink before the timer is read, so the timed work
    // has an effect that must be kept.
    QElapsedTimer timer;
    timer.start();
    sink = sink + run();
    return timer.nsecsElapsed();
}

qint64 median(QVector<qint64> samples)
{
    // With 400 samples this returns the one at index 200, the upper of the two middle values.
    std::sort(samples.begin(), samples.end());
    return samples.at(samples.size() / 2);
}

} // namespace

int main()
{
    const Package package = typicalPackage();
    const int rounds = 400;
    QVector<qint64> reader;
    QVector<qint64> baseline;
    // Rounds -20 to -1 warm up and are discarded. Each round runs both readers back to back, so
    // drift in machine load hits both alike.
    for (int round = -20; round < rounds; ++round) {
        const qint64 ours = nanoseconds([&] { return readAll(package); });
        const qint64 bare = nanoseconds([&] { return inflateAndCrc(package); });
        if (round >= 0) {
            reader.append(ours);
            baseline.append(bare);
        }
    }
    // A ratio above 1 means readPackage is slower than the bare inflate: 120 us against 100 us
    // gives 1.20, the edge of the goal.
    const double ratio = double(median(reader)) / double(median(baseline));
    std::printf("package: %d bytes, %d entries\n", package.bytes.size(), package.entries.size());
    std::printf("readPackage            %8.1f us (median of %d)\n", median(reader) / 1000.0,
                rounds);
    std::printf("zlib inflate + crc32   %8.1f us\n", median(baseline) / 1000.0);
    std::printf("ratio                  %8.2f (goal <= 1.20)\n", ratio);
    return 0;
}
