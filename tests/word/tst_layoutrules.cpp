/*
 * Tests the layout rules used when filling a form template: `fitFont` picks a font size, line
 * spacing and overflow flag for a heading's text, and `fillCell` rewrites a table cell around
 * those results. `renderPhoto` fits an image to a frame. Cell tests build a one-row, one-cell
 * WordprocessingML document with `cellDocument`, run `fillCell` through `fill`, and compare the
 * cell's children as the compact `shape` string, so one mismatch shows the whole structure. Resume
 * rows check the period/tab split and the hanging indent. Photo rows probe pixel colours at chosen
 * points.
 */
#include "word/layoutrules.h"

#include "package/ooxml.h"
#include "package/xmlguard.h"

#include <QtTest>

using cadre::CellEntry;
using cadre::FontFit;

// Needed so `QTest::addColumn<QVector<CellEntry>>` and `QFETCH` can carry entry lists through the
// data table.
Q_DECLARE_METATYPE(QVector<CellEntry>)

namespace {

// Expected text of the warning `fillCell` adds on overflow, written after the heading, as in "民族"
// + this string.
const QString overflowWarning = QStringLiteral("内容较长，已允许表格自动增高，请检查分页");

// Period lines and continuation lines as normaliseResume writes them.
const QString continuation = QString(18, QLatin1Char(' '));

QString repeated(const QString &text, int count)
{
    QString out;
    for (int i = 0; i < count; ++i)
        out += text;
    return out;
}

// Joins the copies with '\n' and adds no trailing newline, so 50 copies give exactly 50 lines.
QString lines(const QString &line, int count)
{
    QStringList out;
    for (int i = 0; i < count; ++i)
        out << line;
    return out.join(QLatin1Char('\n'));
}

// A document with one table row holding one cell; rowProperties and the cell's content are
// WordprocessingML without the namespace declaration.
QDomDocument cellDocument(const QString &cellContent, const QString &rowProperties = {})
{
    // `rowProperties` goes before the `w:tc` inside `w:tr`, where `w:trPr` belongs. An empty
    // string leaves the row without properties.
    const QString xml =
        QStringLiteral("<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/"
                       "2006/main\"><w:body><w:tbl><w:tr>%1<w:tc>%2</w:tc></w:tr></w:tbl>"
                       "</w:body></w:document>")
            .arg(rowProperties, cellContent);
    return cadre::loadXmlGuarded(xml.toUtf8());
}

QDomElement firstElement(const QDomDocument &document, const QString &name)
{
    // `value(0)` yields a null element when nothing matches, so callers get no out-of-range access
    // on a missing name.
    return cadre::descendantElements(document.documentElement(), name).value(0);
}

// An element as local names with sorted attributes and nested children, so that a failing
// comparison shows the whole structure: p(pPr(jc[val=center]) r(t'张三')).
QString shape(const QDomNode &node)
{
    // Text nodes are quoted so an empty `w:t` still shows as `t('')` and cannot be confused with
    // an element that has no children.
    if (node.isText())
        return QLatin1Char('\'') + node.nodeValue() + QLatin1Char('\'');
    const QDomElement element = node.toElement();
    QString out = cadre::localNameOf(element);
    QStringList attributes;
    const QDomNamedNodeMap map = element.attributes();
    for (int i = 0; i < map.count(); ++i) {
        const QString name = cadre::localNameOf(map.item(i));
        if (name != QLatin1String("space")) // xml:space="preserve" on every w:t
            attributes << name + QLatin1Char('=') + map.item(i).nodeValue();
    }
    // Sorting makes the string independent of the order in which attributes were written or added.
    attributes.sort();
    if (!attributes.isEmpty())
        out += QLatin1Char('[') + attributes.join(QLatin1Char(',')) + QLatin1Char(']');
    QStringList children;
    for (QDomNode child = element.firstChild(); !child.isNull(); child = child.nextSibling())
        children << shape(child);
    if (!children.isEmpty())
        out += QLatin1Char('(') + children.join(QLatin1Char(' ')) + QLatin1Char(')');
    return out;
}

QString childrenShape(const QDomElement &element)
{
    QStringList children;
    for (QDomNode child = element.firstChild(); !child.isNull(); child = child.nextSibling())
        children << shape(child);
    return children.join(QLatin1Char(' '));
}

// Result of one `fill` call: the changed document, the warnings `fillCell` appended, and the
// cell's children as a `shape` string.
struct Filled
{
    QDomDocument document;
    QStringList warnings;
    QString cell; // the children of the filled cell
};

Filled fill(const QString &cellContent, const QVector<CellEntry> &entries, const QString &heading,
            const QString &rowProperties = {})
{
    // Warnings start empty, so anything in `filled.warnings` was added by this one `fillCell`
    // call.
    Filled filled{cellDocument(cellContent, rowProperties), {}, {}};
    cadre::fillCell(filled.document, firstElement(filled.document, QStringLiteral("tc")), entries,
                    heading, filled.warnings);
    // The cell is looked up again after filling and its children are serialised, so the comparison
    // sees the rewritten content.
    filled.cell = childrenShape(firstElement(filled.document, QStringLiteral("tc")));
    return filled;
}

// Builds a single tag/value pair, the common case of one placeholder per cell.
QVector<CellEntry> entry(const QString &tag, const QString &value)
{
    return {{tag, value}};
}

const QString xingBie = QStringLiteral("cv:field:XingBie");
const QString resumeTag = QStringLiteral("cv:field:JianLi");

// Paragraph and run of a template cell that hold a placeholder.
const QString plainCell = QStringLiteral("<w:p><w:r><w:t>《性别》</w:t></w:r></w:p>");

// The default format is `Format_RGB32`, so the image has no transparency unless a caller asks for
// it, as the transparency test does.
QImage solid(int width, int height, QColor color, QImage::Format format = QImage::Format_RGB32)
{
    QImage image(width, height, format);
    image.fill(color);
    return image;
}

// Three vertical bands (horizontal when across is false): outer, middle, outer.
QImage banded(int width, int height, bool across, QColor outer, QColor middle)
{
    // `x * 3 / width` splits the axis into thirds by integer division. For width 300, x from 100
    // to 199 gives 1 and gets the middle colour.
    QImage image = solid(width, height, outer);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int position = across ? x * 3 / width : y * 3 / height;
            if (position == 1)
                image.setPixelColor(x, y, middle);
        }
    }
    return image;
}

} // namespace

// Each private slot is a QtTest case. A slot ending in `_data` supplies the rows for the slot of
// the same name without the suffix.
class TstLayoutRules : public QObject
{
    Q_OBJECT

private slots:
    void fitFont_data();
    void fitFont();
    void fitNeverGoesBelowSevenPoints();
    void fillCell_data();
    void fillCell();
    void overflowLetsTheRowGrow_data();
    void overflowLetsTheRowGrow();
    void resumeLine_data();
    void resumeLine();
    void resumeIndentFollowsTemplateAndFont_data();
    void resumeIndentFollowsTemplateAndFont();
    void resumeTabStopTakesItsSchemaPlace();
    void renderPhotoRefuses_data();
    void renderPhotoRefuses();
    void renderPhotoKeepLeavesWhiteBands();
    void renderPhotoFillCropsAroundTheCentre_data();
    void renderPhotoFillCropsAroundTheCentre();
    void renderPhotoPutsTransparencyOnWhite();
};

// Expected values are in points. A font or spacing of 0 means `fitFont` changed nothing and the
// template's own formatting stays.
void TstLayoutRules::fitFont_data()
{
    QTest::addColumn<QString>("heading");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("font");
    QTest::addColumn<double>("spacing");
    QTest::addColumn<bool>("overflow");

    // The rules file: the largest step whose chars x lines hold the text.
    QTest::newRow("name of 4") << "姓名"
                               << "欧阳明月" << 14.0 << 16.0 << false;
    // 9 characters at 5 a line need 2 lines. That fits the 12 pt step but no larger one.
    QTest::newRow("name of 9: 5 a line, 2 lines")
        << "姓名" << repeated("张", 9) << 12.0 << 14.0 << false;
    QTest::newRow("name of 11: 3 lines") << "姓名" << repeated("张", 11) << 11.5 << 11.0 << false;
    // 41 characters fit no step, so the size stops at 7 pt and overflow is reported.
    QTest::newRow("name too long for 7 pt") << "姓名" << repeated("张", 41) << 7.0 << 6.5 << true;
    QTest::newRow("two short lines") << "姓名"
                                     << "张三\n李四" << 14.0 << 16.0 << false;
    QTest::newRow("post of 24") << "现任职务" << repeated("局", 24) << 14.0 << 16.0 << false;
    // The 拟任职务 heading gets the same result as 现任职务 for the same 24 characters.
    QTest::newRow("proposed post takes the current post's steps")
        << "拟任职务" << repeated("局", 24) << 14.0 << 16.0 << false;
    QTest::newRow("removed post beyond 7 pt")
        << "拟免职务" << repeated("局", 197) << 7.0 << 8.0 << true;
    QTest::newRow("relation of 3") << "家庭成员称谓"
                                   << "儿媳妇" << 14.0 << 16.0 << false;
    QTest::newRow("relation beyond 7 pt")
        << "家庭成员称谓" << repeated("子", 25) << 7.0 << 8.0 << true;
    // At 7.5 pt the 22 characters take four lines and still fit, so 7.5 is the largest step that
    // holds them.
    QTest::newRow("relation of 22: four lines at 7.5 pt, three at 7")
        << "家庭成员称谓" << repeated("子", 22) << 7.5 << 8.5 << false;
    QTest::newRow("degree of 8") << "全日制教育" << repeated("学", 8) << 14.0 << 16.0 << false;
    QTest::newRow("degree beyond 7 pt")
        << "全日制教育" << repeated("学", 61) << 7.0 << 10.0 << true;
    // 50 lines of 50 characters fill the 7 pt step exactly, once the period column is not
    // counted; counted, each line would take two.
    QTest::newRow("resume periods are not counted")
        << "简历" << lines("1998.09--2002.07  " + repeated("学", 50), 50) << 7.0 << 7.0 << false;
    // Each short line takes one line. 51 lines are one more than the 7 pt step holds, so the text
    // overflows.
    QTest::newRow("resume of 51 lines") << "简历" << lines("学习", 51) << 7.0 << 7.0 << true;
    // Here the period is not at the start, so each line counts whole: 18 + 48 = 66 characters, two
    // lines each, 100 lines in all, which is past the 50 that fit.
    QTest::newRow("resume without period counts whole")
        << "简历" << lines("某某1998.09--2002.07" + repeated("学", 48), 50) << 7.0 << 7.0 << true;

    // Fixed tables, measured on the untrimmed text; the template's spacing stays.
    QTest::newRow("nation of 2") << "民族"
                                 << "汉族" << 14.0 << 0.0 << false;
    // For this heading the size falls with character count alone: 4 characters stay at 14 pt, 5
    // give 13.5, and so on down to 25, which overflows at 7.
    QTest::newRow("nation of 4") << "民族" << repeated("族", 4) << 14.0 << 0.0 << false;
    QTest::newRow("nation of 5") << "民族" << repeated("族", 5) << 13.5 << 0.0 << false;
    QTest::newRow("nation of 9") << "民族" << repeated("族", 9) << 12.0 << 0.0 << false;
    QTest::newRow("nation of 11") << "民族" << repeated("族", 11) << 10.0 << 0.0 << false;
    QTest::newRow("nation of 18") << "民族" << repeated("族", 18) << 9.0 << 0.0 << false;
    QTest::newRow("nation of 21") << "民族" << repeated("族", 21) << 8.5 << 0.0 << false;
    QTest::newRow("nation of 24") << "民族" << repeated("族", 24) << 7.5 << 0.0 << false;
    QTest::newRow("nation of 25") << "民族" << repeated("族", 25) << 7.0 << 0.0 << true;
    // The spaces count, so the untrimmed text is 6 characters and lands on the same step as 5
    // characters.
    QTest::newRow("nation counts its spaces") << "民族"
                                              << "  汉族  " << 13.5 << 0.0 << false;
    // U+20000 is one character but two UTF-16 units. Counted as characters the text is 4 long and
    // stays at 14 pt.
    QTest::newRow("nation counts characters, not UTF-16 units")
        << "民族" << QString::fromUcs4(U"\U00020000族族族") << 14.0 << 0.0 << false;
    QTest::newRow("health of 8") << "健康状况" << repeated("健", 8) << 14.0 << 0.0 << false;
    QTest::newRow("health of 9") << "健康状况" << repeated("健", 9) << 12.5 << 0.0 << false;
    QTest::newRow("health of 12") << "健康状况" << repeated("健", 12) << 10.0 << 0.0 << false;
    QTest::newRow("health of 25") << "健康状况" << repeated("健", 25) << 7.0 << 0.0 << true;
    QTest::newRow("status") << "政治面貌"
                            << "中共党员" << 12.0 << 14.0 << false;
    // 6 characters fit at 12 pt. At 7 the size stays 12 and only the overflow flag changes, so
    // this heading has a single step.
    QTest::newRow("status of 6") << "政治面貌" << repeated("党", 6) << 12.0 << 14.0 << false;
    QTest::newRow("status of 7") << "政治面貌" << repeated("党", 7) << 12.0 << 14.0 << true;

    // Nothing to fit: the template's formatting stays.
    QTest::newRow("empty name") << "姓名"
                                << "" << 0.0 << 0.0 << false;
    QTest::newRow("blank name") << "姓名"
                                << " \n " << 0.0 << 0.0 << false;
    QTest::newRow("blank nation") << "民族"
                                  << "   " << 0.0 << 0.0 << false;
    QTest::newRow("empty status") << "政治面貌"
                                  << "" << 0.0 << 0.0 << false;
    // A heading with no rules, or no heading at all, leaves any text unfitted.
    QTest::newRow("heading without rules") << "性别"
                                           << "男" << 0.0 << 0.0 << false;
    QTest::newRow("no heading") << ""
                                << "2024年03月" << 0.0 << 0.0 << false;
}

void TstLayoutRules::fitFont()
{
    QFETCH(QString, heading);
    QFETCH(QString, text);
    QFETCH(double, font);
    QFETCH(double, spacing);
    QFETCH(bool, overflow);
    const FontFit fit = cadre::fitFont(heading, text);
    QCOMPARE(fit.font, font);
    QCOMPARE(fit.spacing, spacing);
    QCOMPARE(fit.overflow, overflow);
}

// Every heading that has rules must reach 7 pt and flag overflow rather than shrink further.
void TstLayoutRules::fitNeverGoesBelowSevenPoints()
{
    for (const char *heading :
         {"姓名", "籍贯", "出生地", "专业技术职务", "熟悉专业有何专长", "全日制教育",
          "毕业院校系及专业", "现任职务", "简历", "奖惩情况", "年度考核结果", "任免理由",
          "家庭成员姓名", "工作单位及职务", "家庭成员称谓"}) {
        // 5 characters repeated 2000 times give 10000 characters, well beyond any step.
        const FontFit fit = cadre::fitFont(heading, repeated("很长的内容", 2000));
        QCOMPARE(fit.font, 7.0);
        QVERIFY2(fit.overflow, qPrintable(heading));
    }
}

// Each row gives template cell content, the entries to place, the heading that picks the fitting
// rules, and the expected cell as a `shape` string.
void TstLayoutRules::fillCell_data()
{
    QTest::addColumn<QString>("cellContent");
    QTest::addColumn<QVector<CellEntry>>("entries");
    QTest::addColumn<QString>("heading");
    QTest::addColumn<QString>("expected");

    // 性别 has no rules, so no spacing is added. `tcPr` stays, and the placeholder run's `rPr` is
    // copied into the run inside the `sdt` that carries the entry's tag.
    QTest::newRow("template formatting kept")
        << "<w:tcPr><w:tcW w:w=\"1000\"/></w:tcPr><w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr>"
           "<w:r><w:rPr><w:rFonts w:eastAsia=\"宋体\"/><w:sz w:val=\"24\"/></w:rPr>"
           "<w:t>《性别》</w:t></w:r></w:p>"
        << entry(xingBie, "男") << "性别"
        << "tcPr(tcW[w=1000]) p(pPr(jc[val=center]) sdt(sdtPr(tag[val=cv:field:XingBie]) "
           "sdtContent(r(rPr(rFonts[eastAsia=宋体] sz[val=24]) t('男')))))";
    // 张三 fits 14 pt with 16 pt spacing: `sz` 28 is 14 pt in half-points, and `line` 320 is 16 pt
    // in twentieths of a point with an exact rule. `spacing` goes between `pStyle` and `jc`, and
    // `szCs` follows `sz`.
    QTest::newRow("fitted size and exact spacing in schema order")
        << "<w:p><w:pPr><w:pStyle w:val=\"a\"/><w:jc w:val=\"center\"/></w:pPr>"
           "<w:r><w:rPr><w:rFonts w:eastAsia=\"宋体\"/><w:sz w:val=\"24\"/>"
           "<w:lang w:val=\"zh-CN\"/></w:rPr><w:t>《姓名》</w:t></w:r></w:p>"
        << entry("cv:field:XingMing", "张三") << "姓名"
        << "p(pPr(pStyle[val=a] spacing[after=0,before=0,line=320,lineRule=exact] "
           "jc[val=center]) sdt(sdtPr(tag[val=cv:field:XingMing]) sdtContent("
           "r(rPr(rFonts[eastAsia=宋体] sz[val=28] szCs[val=28] lang[val=zh-CN]) t('张三')))))";
    // With no `pPr` or `rPr` in the template, both are created just to hold the fitted values.
    QTest::newRow("properties created when the template has none")
        << "<w:p><w:r><w:t>《姓名》</w:t></w:r></w:p>" << entry("cv:field:XingMing", "张三")
        << "姓名"
        << "p(pPr(spacing[after=0,before=0,line=320,lineRule=exact]) "
           "sdt(sdtPr(tag[val=cv:field:XingMing]) sdtContent(r(rPr(sz[val=28] szCs[val=28]) "
           "t('张三')))))";
    // Each line a paragraph of its own, its runs in a control of the value's tag.
    QTest::newRow("three lines, three paragraphs, a control in each")
        << plainCell << entry(xingBie, "一\n\n三") << "性别"
        << "p(sdt(sdtPr(tag[val=cv:field:XingBie]) sdtContent(r(t('一'))))) "
           "p(sdt(sdtPr(tag[val=cv:field:XingBie]) sdtContent(r(t(''))))) "
           "p(sdt(sdtPr(tag[val=cv:field:XingBie]) sdtContent(r(t('三')))))";
    // "\r\n" and a lone "\r" split lines like "\n", and "\r\n" does not leave an extra empty
    // paragraph.
    QTest::newRow("CR LF and CR end lines too")
        << plainCell << entry(xingBie, "一\r\n二\r三") << "性别"
        << "p(sdt(sdtPr(tag[val=cv:field:XingBie]) sdtContent(r(t('一'))))) "
           "p(sdt(sdtPr(tag[val=cv:field:XingBie]) sdtContent(r(t('二'))))) "
           "p(sdt(sdtPr(tag[val=cv:field:XingBie]) sdtContent(r(t('三')))))";
    // An empty value still yields one paragraph with a control holding an empty text run.
    QTest::newRow("empty value, one empty paragraph")
        << plainCell << entry(xingBie, "") << "性别"
        << "p(sdt(sdtPr(tag[val=cv:field:XingBie]) sdtContent(r(t('')))))";
    // With an empty heading nothing is fitted. Each entry gets its own paragraph and control, in
    // entry order.
    QTest::newRow("two entries, two controls")
        << plainCell
        << QVector<CellEntry>{{"cv:field:QuanRiZhiJiaoYu_XueLi", "大学"},
                              {"cv:field:QuanRiZhiJiaoYu_XueWei", "学士"}}
        << ""
        << "p(sdt(sdtPr(tag[val=cv:field:QuanRiZhiJiaoYu_XueLi]) sdtContent(r(t('大学'))))) "
           "p(sdt(sdtPr(tag[val=cv:field:QuanRiZhiJiaoYu_XueWei]) sdtContent(r(t('学士')))))";
    // Both `vanish` elements are dropped so the value shows. The other run properties stay in
    // their order.
    QTest::newRow("hidden placeholder, visible value")
        << "<w:p><w:r><w:rPr><w:vanish/><w:sz w:val=\"24\"/><w:vanish/></w:rPr>"
           "<w:t>《性别》</w:t></w:r></w:p>"
        << entry(xingBie, "男") << "性别"
        << "p(sdt(sdtPr(tag[val=cv:field:XingBie]) sdtContent(r(rPr(sz[val=24]) t('男')))))";
    // Formatting comes from the first run that has `rPr`, here the bold one. The second template
    // paragraph is removed with the rest of the old content.
    QTest::newRow("first formatted run of the first paragraph")
        << "<w:p><w:r><w:t>《</w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t>性别》</w:t></w:r></w:p>"
           "<w:p><w:r><w:rPr><w:i/></w:rPr><w:t> </w:t></w:r></w:p>"
        << entry(xingBie, "男") << "性别"
        << "p(sdt(sdtPr(tag[val=cv:field:XingBie]) sdtContent(r(rPr(b) t('男')))))";
    // Everything except `tcPr` is replaced, the nested table and the empty paragraph included.
    QTest::newRow("nested table removed with the rest")
        << "<w:tcPr/><w:tbl><w:tr><w:tc><w:p><w:r><w:t>《性别》</w:t></w:r></w:p></w:tc></w:tr>"
           "</w:tbl><w:p/>"
        << entry(xingBie, "男") << "性别"
        << "tcPr p(sdt(sdtPr(tag[val=cv:field:XingBie]) sdtContent(r(t('男')))))";
}

// None of these rows overflows, so every row must leave the warnings empty.
void TstLayoutRules::fillCell()
{
    QFETCH(QString, cellContent);
    QFETCH(QVector<CellEntry>, entries);
    QFETCH(QString, heading);
    QFETCH(QString, expected);
    const Filled filled = fill(cellContent, entries, heading);
    QCOMPARE(filled.cell, expected);
    QVERIFY(filled.warnings.isEmpty());
}

// Each row pairs the template's row properties with the expected `trPr` after an overflowing fill.
void TstLayoutRules::overflowLetsTheRowGrow_data()
{
    QTest::addColumn<QString>("rowProperties");
    QTest::addColumn<QString>("expectedRow");

    // An exact height would clip grown text, so its rule becomes `atLeast` with the same value.
    QTest::newRow("exact height")
        << "<w:trPr><w:trHeight w:val=\"567\" w:hRule=\"exact\"/></w:trPr>"
        << "trPr(trHeight[hRule=atLeast,val=567])";
    // A height with no rule also gets `atLeast`. Sibling properties such as `cantSplit` are kept.
    QTest::newRow("height without rule")
        << "<w:trPr><w:cantSplit/><w:trHeight w:val=\"400\"/></w:trPr>"
        << "trPr(cantSplit trHeight[hRule=atLeast,val=400])";
    QTest::newRow("no height") << "<w:trPr><w:cantSplit/></w:trPr>"
                               << "trPr(cantSplit)";
    // With no `trPr` in the template, none is created.
    QTest::newRow("no row properties") << ""
                                       << "";
}

void TstLayoutRules::overflowLetsTheRowGrow()
{
    QFETCH(QString, rowProperties);
    QFETCH(QString, expectedRow);
    // 25 characters overflow the 民族 heading even at 7 pt, as in the "nation of 25" row.
    const Filled filled =
        fill(plainCell, entry("cv:field:MinZu", repeated("族", 25)), "民族", rowProperties);
    // The warning is the heading followed by the overflow text.
    QCOMPARE(filled.warnings, QStringList{"民族" + overflowWarning});
    const QDomElement row = firstElement(filled.document, "tr");
    QCOMPARE(shape(cadre::firstChildElement(row, "trPr")), expectedRow);
    // 7 pt, and the template's spacing stays: the fixed tables set none.
    QCOMPARE(filled.cell, "p(sdt(sdtPr(tag[val=cv:field:MinZu]) sdtContent(r(rPr(sz[val=14] "
                          "szCs[val=14]) t('" +
                              repeated("族", 25) + "')))))");
}

// Each row is one resume line, filled with an empty heading, and the expected paragraph.
void TstLayoutRules::resumeLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("expected");

    // No rules for an empty heading: the hanging indent of 14 pt, the template's size.
    const QString periodProperties =
        "rPr(rFonts[ascii=Times New Roman,cs=Times New Roman,eastAsia=Times New Roman,"
        "hAnsi=Times New Roman,hint=default] b[val=0] bCs[val=0] i[val=0] iCs[val=0] "
        "snapToGrid[val=0] spacing[val=0] sz[val=28] szCs[val=28])";
    // 2287 is the 14 pt width of 18 characters in twips: 14 × 20 × 49/6 ≈ 2286.7, written as 2287.
    // The same value is the left tab stop, so text after the period starts at the stop.
    const QString hanging =
        "pPr(tabs(tab[pos=2287,val=left]) ind[hanging=2287,left=2287] jc[val=left])";
    // Lines without a period start at the stop: the first-line indent is 0 rather than hanging.
    const QString atStop =
        "pPr(tabs(tab[pos=2287,val=left]) ind[firstLine=0,left=2287] jc[val=left])";
    // The line's runs, the period among them, in the control of the resume.
    const auto line = [](const QString &properties, const QString &runs) -> QString {
        return "p(" + properties + " sdt(sdtPr(tag[val=cv:field:JianLi]) sdtContent(" + runs +
               ")))";
    };

    // The period gets its own run with fixed properties. The spaces after it become a `tab`
    // element at the start of the next run.
    QTest::newRow("closed period") << "1998.09--2002.07  某大学学习"
                                   << line(hanging, "r(" + periodProperties +
                                          " t('1998.09--2002.07')) r(tab t('某大学学习'))");
    QTest::newRow("open period") << "2019.01--  某局局长"
                                 << line(hanging, "r(" + periodProperties +
                                        " t('2019.01--')) r(tab t('某局局长'))");
    // A tab and an ideographic space after the period are both taken up by the single tab.
    QTest::newRow("ideographic space and tab after the period")
        << "2002.07--2005.03\t　某处"
        << line(hanging, "r(" + periodProperties + " t('2002.07--2005.03')) r(tab t('某处'))");
    // A period with nothing after it still gets the tab run, with empty text.
    QTest::newRow("period without text")
        << "2005.03--"
        << line(hanging, "r(" + periodProperties + " t('2005.03--')) r(tab t(''))");
    // The 18 spaces of a continuation line are stripped, since the paragraph already starts at the
    // stop.
    QTest::newRow("continuation starts at the stop")
        << continuation + "（其间：某校进修）"
        << line(atStop, "r(t('（其间：某校进修）'))");
    // Fewer than 18 leading spaces are not stripped and stay in the text.
    QTest::newRow("shorter indent kept") << "  其间：进修"
                                         << line(atStop, "r(t('  其间：进修'))");
    // "1998.09-2002.07" has one hyphen, so it is not taken as a period and the line is kept whole.
    QTest::newRow("single hyphen is no period") << "1998.09-2002.07 某校"
                                                << line(atStop, "r(t('1998.09-2002.07 某校'))");
    QTest::newRow("empty line") << ""
                                << line(atStop, "r(t(''))");
}

void TstLayoutRules::resumeLine()
{
    QFETCH(QString, line);
    QFETCH(QString, expected);
    // An empty heading means no size rules, so the indent uses the 14 pt default.
    const Filled filled = fill(plainCell, entry(resumeTag, line), "");
    QCOMPARE(filled.cell, expected);
}

// Each row gives a template `ind`, a heading whose rules set the font, the expected indent and the
// period run's `sz` in half-points.
void TstLayoutRules::resumeIndentFollowsTemplateAndFont_data()
{
    QTest::addColumn<QString>("templateIndent");
    QTest::addColumn<QString>("heading");
    QTest::addColumn<QString>("expectedIndent");
    QTest::addColumn<QString>("expectedPeriodSize");

    // The template's first-line position 420 − 210 = 210 is added to the 2287 hang: left 2497,
    // hanging 2287.
    QTest::newRow("template indent moves the stop") << "<w:ind w:left=\"420\" w:hanging=\"210\"/>"
                                                    << ""
                                                    << "ind[hanging=2287,left=2497]"
                                                    << "28";
    // Character-unit attributes, `firstLine` and `start` are dropped. `left` 420 + 2287 = 2707,
    // and `right` is kept.
    QTest::newRow("character units and first line dropped")
        << "<w:ind w:leftChars=\"200\" w:left=\"420\" w:firstLineChars=\"100\" w:firstLine=\"210\" "
           "w:start=\"420\" w:right=\"50\" w:rightChars=\"20\"/>"
        << ""
        << "ind[hanging=2287,left=2707,right=50]"
        << "28";
    // 100 − 300 is negative, so the template adds nothing and left stays 2287.
    QTest::newRow("more hanging than left") << "<w:ind w:left=\"100\" w:hanging=\"300\"/>"
                                            << ""
                                            << "ind[hanging=2287,left=2287]"
                                            << "28";
    // Values that do not parse as integers, or do not fit one, are treated as absent.
    QTest::newRow("unreadable values count as none")
        << "<w:ind w:left=\"1.5cm\" w:hanging=\"99999999999999999999\"/>"
        << ""
        << "ind[hanging=2287,left=2287]"
        << "28";
    // The fixed table of 民族 sets 18 characters at 9 pt: 9 x 20 x 49/6 = 1470.
    QTest::newRow("9 pt hangs 1470") << ""
                                     << "民族"
                                     << "ind[hanging=1470,left=1470]"
                                     << "18";
}

void TstLayoutRules::resumeIndentFollowsTemplateAndFont()
{
    QFETCH(QString, templateIndent);
    QFETCH(QString, heading);
    QFETCH(QString, expectedIndent);
    QFETCH(QString, expectedPeriodSize);
    // The template paragraph carries the indent under test. The entry has a period so the hanging
    // form is used.
    const Filled filled =
        fill("<w:p><w:pPr>" + templateIndent + "</w:pPr><w:r><w:t>x</w:t></w:r></w:p>",
             entry(resumeTag, "1998.09--2002.07 x"), heading);
    const QDomElement paragraph = firstElement(filled.document, "p");
    const QDomElement properties = cadre::firstChildElement(paragraph, "pPr");
    QCOMPARE(shape(cadre::firstChildElement(properties, "ind")), expectedIndent);
    const QString left = cadre::attributeValue(cadre::firstChildElement(properties, "ind"), "left");
    // The tab stop must always match the left indent, so the text after the period lines up with
    // continuation lines.
    QCOMPARE(cadre::attributeValue(firstElement(filled.document, "tab"), "pos"), left);
    // The first `sz` under the paragraph is the period run's, which comes first. For example, 18
    // half-points is 9 pt.
    const QDomElement periodSize = cadre::descendantElements(paragraph, "sz").value(0);
    QCOMPARE(cadre::attributeValue(periodSize, "val"), expectedPeriodSize);
}

// Existing tabs are replaced by the one left stop, which keeps its schema slot between `keepNext`
// and `snapToGrid`. `ind` and `jc` are rewritten, and `pStyle`, `snapToGrid` and `rPr` are left as
// they were.
void TstLayoutRules::resumeTabStopTakesItsSchemaPlace()
{
    const Filled filled =
        fill("<w:p><w:pPr><w:pStyle w:val=\"a\"/><w:keepNext/><w:tabs><w:tab w:val=\"center\" "
             "w:pos=\"100\"/></w:tabs><w:snapToGrid w:val=\"0\"/><w:ind w:left=\"0\"/>"
             "<w:jc w:val=\"center\"/><w:rPr><w:sz w:val=\"24\"/></w:rPr></w:pPr>"
             "<w:r><w:t>x</w:t></w:r></w:p>",
             entry(resumeTag, continuation + "x"), "");
    const QDomElement properties = firstElement(filled.document, "pPr");
    QCOMPARE(shape(properties),
             "pPr(pStyle[val=a] keepNext tabs(tab[pos=2287,val=left]) snapToGrid[val=0] "
             "ind[firstLine=0,left=2287] jc[val=left] rPr(sz[val=24]))");
}

// Inputs `renderPhoto` must reject: a null image, or a frame with a non-positive side.
void TstLayoutRules::renderPhotoRefuses_data()
{
    QTest::addColumn<QImage>("image");
    QTest::addColumn<QSize>("size");
    QTest::newRow("null image") << QImage() << QSize(600, 800);
    QTest::newRow("no width") << solid(10, 10, Qt::red) << QSize(0, 800);
    QTest::newRow("negative height") << solid(10, 10, Qt::red) << QSize(600, -1);
}

void TstLayoutRules::renderPhotoRefuses()
{
    QFETCH(QImage, image);
    QFETCH(QSize, size);
    // Both modes, filling (true) and keeping proportions (false), must return a null image for
    // these inputs.
    QVERIFY(cadre::renderPhoto(image, size, true).isNull());
    QVERIFY(cadre::renderPhoto(image, size, false).isNull());
}

// A 90 × 90 image kept whole in 600 × 800 scales to 600 × 600, centred with 100 white rows above
// and below. Rows 99 and 700 are white, and rows 110 and 690 are red.
void TstLayoutRules::renderPhotoKeepLeavesWhiteBands()
{
    const QImage canvas = cadre::renderPhoto(solid(90, 90, Qt::red), QSize(600, 800), false);
    QCOMPARE(canvas.size(), QSize(600, 800));
    QCOMPARE(canvas.format(), QImage::Format_RGB32);
    for (const int x : {0, 300, 599}) {
        QCOMPARE(canvas.pixelColor(x, 0), QColor(Qt::white));
        QCOMPARE(canvas.pixelColor(x, 99), QColor(Qt::white));
        QCOMPARE(canvas.pixelColor(x, 110), QColor(Qt::red));
        QCOMPARE(canvas.pixelColor(x, 690), QColor(Qt::red));
        QCOMPARE(canvas.pixelColor(x, 700), QColor(Qt::white));
        QCOMPARE(canvas.pixelColor(x, 799), QColor(Qt::white));
    }
}

// Each image has blue outer thirds and a green middle third, along the side the crop cuts.
void TstLayoutRules::renderPhotoFillCropsAroundTheCentre_data()
{
    QTest::addColumn<QImage>("image");
    QTest::addColumn<QSize>("size");
    // Only the middle band survives the crop to the canvas's proportions.
    QTest::newRow("wide photo, tall frame")
        << banded(300, 100, true, Qt::blue, Qt::green) << QSize(600, 800);
    QTest::newRow("tall photo, square frame")
        << banded(100, 400, false, Qt::blue, Qt::green) << QSize(600, 600);
    QTest::newRow("tall photo, wide frame")
        << banded(200, 900, false, Qt::blue, Qt::green) << QSize(600, 300);
}

void TstLayoutRules::renderPhotoFillCropsAroundTheCentre()
{
    QFETCH(QImage, image);
    QFETCH(QSize, size);
    const QImage canvas = cadre::renderPhoto(image, size, true);
    QCOMPARE(canvas.size(), size);
    // The corners and the centre must all be green. Any blue means the crop was not centred or was
    // too large.
    for (const QPoint &point :
         {QPoint(0, 0), QPoint(size.width() - 1, 0), QPoint(size.width() / 2, size.height() / 2),
          QPoint(0, size.height() - 1), QPoint(size.width() - 1, size.height() - 1)})
        QCOMPARE(canvas.pixelColor(point), QColor(Qt::green));
}

void TstLayoutRules::renderPhotoPutsTransparencyOnWhite()
{
    // A fully transparent ARGB image must come out white, not black, in the middle of the canvas.
    const QImage canvas = cadre::renderPhoto(solid(40, 40, Qt::transparent, QImage::Format_ARGB32),
                                             QSize(60, 80), true);
    QCOMPARE(canvas.pixelColor(30, 40), QColor(Qt::white));
}

QTEST_GUILESS_MAIN(TstLayoutRules)
#include "tst_layoutrules.moc"
