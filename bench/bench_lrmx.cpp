// readLrmx and writeLrmx on a typical LRMX file with a Base64 photo, against the least any
// reader must do: one QXmlStreamReader pass over the same bytes. Files with LF and with CR LF
// line ends are measured, since CR LF takes the reader's second pass. All variants run
// alternately in the same process; medians and ratios are printed.

#include "model/lrmxreader.h"
#include "model/lrmxwriter.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QXmlStreamReader>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

QString chineseText(QRandomGenerator &random, int length)
{
    QString text;
    for (int i = 0; i < length; ++i)
        text += QChar(0x4E00 + random.bounded(3000));
    return text;
}

// A filled-in form: short fields, a 25-line resume, six family members and a photo of about
// 100 KB (Base64 makes it 136 KB), which dominates the file as it does in real exports.
QByteArray typicalLrmx(const QByteArray &lineEnd)
{
    QRandomGenerator random(7);
    QByteArray photo(100 * 1024, 0);
    for (char &c : photo)
        c = char(random.bounded(256));
    QString resume;
    for (int year = 1990; year < 2015; ++year)
        resume += QStringLiteral("%1.09--%2.07 %3\n").arg(year).arg(year + 1).arg(chineseText(random, 24));
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Person>\n");
    auto field = [&](const QString &key, const QString &value) {
        xml += QStringLiteral("  <%1>%2</%1>\n").arg(key, value);
    };
    field("XingMing", "张三");
    field("XingBie", "男");
    field("ChuShengNianYue", "197503");
    field("MinZu", "汉族");
    field("JiGuan", chineseText(random, 6));
    field("XianRenZhiWu", chineseText(random, 30));
    field("JianLi", resume.trimmed());
    field("JiangChengQingKuang", chineseText(random, 40));
    field("RenMianLiYou", chineseText(random, 20));
    xml += QStringLiteral("  <JiaTingChengYuan>\n");
    for (int i = 0; i < 6; ++i) {
        xml += QStringLiteral("    <Item>\n      <ChengWei>子</ChengWei>\n      <XingMing>%1</XingMing>\n"
                              "      <ChuShengRiQi>199901</ChuShengRiQi>\n      <ZhengZhiMianMao>群众</ZhengZhiMianMao>\n"
                              "      <GongZuoDanWeiJiZhiWu>%2</GongZuoDanWeiJiZhiWu>\n    </Item>\n")
                   .arg(chineseText(random, 3), chineseText(random, 20));
    }
    xml += QStringLiteral("  </JiaTingChengYuan>\n");
    field("ZhaoPian", QString::fromLatin1(photo.toBase64()));
    xml += QStringLiteral("</Person>\n");
    return xml.toUtf8().replace("\n", lineEnd);
}

bool barePass(const QByteArray &bytes)
{
    QXmlStreamReader reader(bytes);
    reader.setNamespaceProcessing(true);
    while (!reader.atEnd())
        reader.readNext();
    return !reader.hasError();
}

double medianMs(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

} // namespace

int main()
{
    const QByteArray lf = typicalLrmx("\n");
    const QByteArray crlf = typicalLrmx("\r\n");
    const cadre::CadreRecord record = cadre::readLrmx(crlf);

    struct Variant
    {
        const char *name;
        std::function<void()> run;
        std::vector<double> samples;
    };
    std::vector<Variant> variants{
        {"bare stream pass, LF", [&] { barePass(lf); }, {}},
        {"bare stream pass, CR LF", [&] { barePass(crlf); }, {}},
        {"readLrmx, LF", [&] { cadre::readLrmx(lf); }, {}},
        {"readLrmx, CR LF", [&] { cadre::readLrmx(crlf); }, {}},
        {"writeLrmx, CR LF source", [&] { cadre::writeLrmx(record); }, {}},
    };
    for (int round = 0; round < 41; ++round) {
        for (Variant &variant : variants) {
            QElapsedTimer timer;
            timer.start();
            variant.run();
            variant.samples.push_back(timer.nsecsElapsed() / 1e6);
        }
    }

    std::printf("LRMX file: %d bytes (LF), %d bytes (CR LF)\n", int(lf.size()), int(crlf.size()));
    for (const Variant &variant : variants)
        std::printf("%-26s %8.3f ms\n", variant.name, medianMs(variant.samples));
    const double bareLf = medianMs(variants[0].samples);
    const double bareCrLf = medianMs(variants[1].samples);
    std::printf("ratio readLrmx / bare pass, LF:    %.2f (goal <= 4)\n", medianMs(variants[2].samples) / bareLf);
    std::printf("ratio readLrmx / bare pass, CR LF: %.2f (goal <= 4)\n", medianMs(variants[3].samples) / bareCrLf);
    std::printf("ratio writeLrmx / bare pass, CR LF: %.2f\n", medianMs(variants[4].samples) / bareCrLf);
    return 0;
}
