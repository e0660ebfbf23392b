/*
 * Tests the HTML builders the preview uses, without a window. htmlText and the cell helpers escape
 * and wrap values. approvalFormHtml turns an entry into the whole page, scaled to the given width
 * and aged against a fixed today. preparePreviewPhoto decodes, bounds, crops and rotates the
 * base64 photo. page renders a record, and tableRows and resumeRows slice rows out of the
 * resulting string by fixed markers. The row checks compare exact strings, so any change to
 * attribute order or spacing in the builders must be reflected here.
 */
#include "preview/formhtml.h"
#include "preview/previewphoto.h"

#include "samplerecords.h"

#include <QImageWriter>
#include <QRegularExpression>
#include <QtEndian>
#include <QtTest>

#include <zlib.h>

using cadre::BatchEntry;
using cadre::CadreRecord;

namespace {

// A fixed today makes the ages and the "current age" note independent of when the tests run. The
// sample birth month gives 49 years and the wife's gives 47.
const QDate today(2024, 5, 1);

// A default QSize means the photo's size is unknown. The plain records carry no photo anyway.
QString page(const CadreRecord &record, const QSize &photo = {}, double width = 794)
{
    return cadre::approvalFormHtml(previewsamples::entry(record, "a/张三.lrmx"), width, photo,
                                   today);
}

// Clears the photo, so the photo cell stays empty unless a test sets ZhaoPian itself.
CadreRecord plain(bool extended)
{
    CadreRecord record = previewsamples::record(extended);
    record.fields.insert("ZhaoPian", QString());
    return record;
}

// The rows of one of the page's three form tables, without the resume table inside table 1.
QStringList tableRows(const QString &html, int table)
{
    // Only the three form tables open with this marker. Each pass starts searching one past the
    // last hit, so table 0 is the first match and table 2 the third.
    static const QString start = QStringLiteral("<table align=\"center\"");
    int from = -1;
    for (int i = 0; i <= table; ++i)
        from = html.indexOf(start, from + 1);
    QString body = html.mid(from + start.size());
    // The non-greedy match removes each borderless nested table, the resume, first. Otherwise the
    // cut at the first </table> below would end inside the nested table.
    body.remove(QRegularExpression(QStringLiteral("<table border=\"0\".*?</table>")));
    body = body.left(body.indexOf(QLatin1String("</table>")));
    // The text before the first <tr> holds only the table's attributes, so it is dropped. Each
    // remaining piece is cut at its </tr>.
    QStringList rows = body.split(QStringLiteral("<tr>"));
    rows.removeFirst();
    for (QString &row : rows)
        row = row.left(row.indexOf(QLatin1String("</tr>")));
    return rows;
}

QString resumeRows(const QString &resume)
{
    CadreRecord record = plain(false);
    record.fields.insert("JianLi", resume);
    const QString html = page(record);
    const QString start = QStringLiteral("<table border=\"0\" cellspacing=\"0\" cellpadding=\"0\" "
                                         "width=\"100%\">");
    // The resume is the first borderless full-width table. Its rows run up to the next </table>.
    const int from = html.indexOf(start) + start.size();
    return html.mid(from, html.indexOf(QLatin1String("</table>"), from) - from);
}

// A PNG of nothing but its header, announcing a picture of the given size.
QByteArray pngHeader(quint32 width, quint32 height)
{
    // The IHDR data is 13 bytes. Width and height are big-endian, followed by bit depth and colour
    // type. The compression, filter and interlace bytes stay zero. No image data follows, so only
    // the announced size is readable.
    QByteArray chunk("IHDR");
    char data[13] = {};
    qToBigEndian(width, data);
    qToBigEndian(height, data + 4);
    data[8] = 8; // bit depth
    data[9] = 2; // RGB
    chunk.append(data, 13);
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    char length[4];
    qToBigEndian<quint32>(13, length);
    png.append(length, 4).append(chunk);
    char crc[4];
    // The CRC covers the chunk type and data, as the PNG format requires, so a decoder accepts the
    // header and reads the announced size.
    qToBigEndian<quint32>(
        quint32(::crc32(0, reinterpret_cast<const Bytef *>(chunk.constData()), uInt(chunk.size()))),
        crc);
    return png.append(crc, 4);
}

// Three bands of red, green and blue, side by side or one above the other.
QImage bands(int width, int height, bool across)
{
    // Each band is drawn one pixel wider than a third so rounding leaves no gap. At 1488 the bands
    // start at 0, 496 and 992, each 497 wide.
    QImage image(width, height, QImage::Format_RGB32);
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue};
    for (int i = 0; i < 3; ++i) {
        QPainter painter(&image);
        if (across)
            painter.fillRect(QRect(width * i / 3, 0, width / 3 + 1, height), colours[i]);
        else
            painter.fillRect(QRect(0, height * i / 3, width, height / 3 + 1), colours[i]);
    }
    return image;
}

// Loose thresholds let pixels that scaling has softened still count as green.
bool isGreen(QRgb pixel)
{
    return qGreen(pixel) > 200 && qRed(pixel) < 60 && qBlue(pixel) < 60;
}

} // namespace

class TstFormHtml : public QObject
{
    Q_OBJECT

private slots:
    void htmlText_data();
    void htmlText();
    void cells_data();
    void cells();
    void headScalesEverySize();
    void pageOneRows_data();
    void pageOneRows();
    void photoCell_data();
    void photoCell();
    void familyRows_data();
    void familyRows();
    void pageTwoAndOpinions();
    void resume_data();
    void resume();
    void notesBelowTheForm();
    void failurePage_data();
    void failurePage();
    void everyLabelIsKnown_data();
    void everyLabelIsKnown();
    void photo_data();
    void photo();
    void photoFillCutsTheMiddle_data();
    void photoFillCutsTheMiddle();
    void photoOrientation();
};

// Runs of spaces are split with &nbsp; so HTML cannot collapse them: two spaces become "&nbsp; "
// and three become "&nbsp;  ". A tab becomes four positions. \r\n, \r and \n each become one <br>.
// The markup characters and quotes are escaped.
void TstFormHtml::htmlText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << "某市规划局" << "某市规划局";
    QTest::newRow("two spaces") << "a  b" << "a&nbsp; b";
    QTest::newRow("three spaces") << "a   b" << "a&nbsp;  b";
    QTest::newRow("tab") << "a\tb" << "a&nbsp; &nbsp; b";
    QTest::newRow("line breaks") << "a\r\nb\rc\nd" << "a<br>b<br>c<br>d";
    QTest::newRow("markup") << "<b>&\"x\"" << "&lt;b&gt;&amp;&quot;x&quot;";
    QTest::newRow("empty") << "" << "";
}

void TstFormHtml::htmlText()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(cadre::htmlText(text), expected);
}

// formCell adds valign="middle" unless the extra attributes bring their own valign. An empty value
// becomes &nbsp; so the cell keeps its line. labelCell turns each ideographic space into two
// &nbsp;. With no extra attributes, a space still stands before the closing >.
void TstFormHtml::cells_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("expected");
    QTest::newRow("value") << cadre::formCell("张三", 1, "align=\"center\"")
                           << "<td colspan=\"1\" valign=\"middle\" align=\"center\">张三</td>";
    QTest::newRow("empty value") << cadre::formCell("", 5, "align=\"center\"")
                                 << "<td colspan=\"5\" valign=\"middle\" align=\"center\">&nbsp;</td>";
    QTest::newRow("own valign") << cadre::formCell("x", 7, "valign=\"top\"")
                                << "<td colspan=\"7\" valign=\"top\">x</td>";
    QTest::newRow("no attributes") << cadre::formCell("x")
                                   << "<td colspan=\"1\" valign=\"middle\" >x</td>";
    QTest::newRow("label")
        << cadre::labelCell("姓　名", 2)
        << "<td colspan=\"2\" align=\"center\" valign=\"middle\" >姓&nbsp;&nbsp;名</td>";
    QTest::newRow("label with extra")
        << cadre::labelCell("学　历<br>学　位", 2, "rowspan=\"2\"")
        << "<td colspan=\"2\" align=\"center\" valign=\"middle\" rowspan=\"2\">"
           "学&nbsp;&nbsp;历<br>学&nbsp;&nbsp;位</td>";
}

void TstFormHtml::cells()
{
    QFETCH(QString, html);
    QFETCH(QString, expected);
    QCOMPARE(html, expected);
}

// At 794 the body font is 18.6667 px, the h1 32, the margin 12, the school 16, the note 12 and the
// page gap 90. 1200 keeps these sizes because scale stops at 1, and 397 halves them all. The third
// argument serves both the h1 bottom margin and the note's top margin.
void TstFormHtml::headScalesEverySize()
{
    const QString head =
        "<html><head><style>body { font-family: 'Songti SC', 'SimSun', 'Noto Serif CJK SC', "
        "serif; font-size:%1px; color:#000000; } h1 { font-size:%2px; font-weight:400; "
        "margin-top:0; margin-bottom:%3px; } td { border:1px solid #000000; } p { margin-top:0; "
        "margin-bottom:0; } .school { font-size:%4px; } .note { color:#6d7788; font-size:%5px; "
        "margin-top:%3px; } .page-gap { font-size:1px; margin-top:%6px; margin-bottom:0; }"
        "</style></head><body>";
    QVERIFY(page(plain(false)).startsWith(head.arg("18.6667", "32", "12", "16", "12", "90")));
    QVERIFY(page(plain(false), {}, 1200).startsWith(
        head.arg("18.6667", "32", "12", "16", "12", "90")));
    QVERIFY(page(plain(false), {}, 397).startsWith(
        head.arg("9.33333", "16", "6", "8", "6", "45")));
    QVERIFY(page(plain(false)).endsWith("</body></html>"));
}

void TstFormHtml::pageOneRows_data()
{
    QTest::addColumn<bool>("extended");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("expected");
    // Label cells put align before valign, while value cells put valign before align, which is how
    // the label regex below tells them apart.
    const QString l = "<td colspan=\"%1\" align=\"center\" valign=\"middle\" >%2</td>";
    const QString v = "<td colspan=\"%1\" valign=\"middle\" align=\"center\">%2</td>";
    // The birth value shows the year and month with a dot, and the age on a second line. The empty
    // photo cell spans four rows.
    const QString first =
        l.arg(2).arg("姓&nbsp;&nbsp;名") + v.arg(1).arg("张三") + l.arg(1).arg("性&nbsp;&nbsp;别") +
        v.arg(1).arg("男") + l.arg(1).arg("出生年月<br>（岁）") + v.arg(1).arg("1975.03<br>（49岁）") +
        "<td colspan=\"1\" rowspan=\"4\" align=\"center\" valign=\"middle\">&nbsp;</td>";
    QTest::newRow("3.0 name") << false << 0 << first;
    QTest::newRow("4.0 name") << true << 0 << first;
    const QString dates = l.arg(2).arg("入&nbsp;&nbsp;党<br>时&nbsp;&nbsp;间") + v.arg(1).arg("1998.07") +
                          l.arg(1).arg("参加工<br>作时间") + v.arg(1).arg("1997.07");
    QTest::newRow("3.0 health beside dates")
        << false << 2 << dates + l.arg(1).arg("健康状况") + v.arg(1).arg("健康");
    // The 4.0 form puts the retirement month and its age where the 3.0 form shows health. Health
    // then moves to row 3, where the two post values narrow to one column each.
    QTest::newRow("4.0 retirement beside dates")
        << true << 2 << dates + l.arg(1).arg("到龄时间") + v.arg(1).arg("2035.03<br>（60岁）");
    QTest::newRow("3.0 posts")
        << false << 3
        << l.arg(2).arg("专业技<br>术职务") + v.arg(2).arg("高级工程师") +
               l.arg(1).arg("熟悉专业<br>有何专长") + v.arg(2).arg("城市规划");
    QTest::newRow("4.0 health and posts")
        << true << 3
        << l.arg(2).arg("健&nbsp;&nbsp;康<br>状&nbsp;&nbsp;况") + v.arg(1).arg("健康") +
               l.arg(1).arg("专业技<br>术职务") + v.arg(1).arg("高级工程师") +
               l.arg(1).arg("熟悉专业<br>有何专长") + v.arg(1).arg("城市规划");
    QTest::newRow("full-time education")
        << false << 4
        << "<td colspan=\"2\" align=\"center\" valign=\"middle\" rowspan=\"2\">学&nbsp;&nbsp;历<br>"
           "学&nbsp;&nbsp;位</td>" +
               l.arg(1).arg("全日制<br>教&nbsp;&nbsp;育") + v.arg(2).arg("大学<br>工学学士") +
               l.arg(1).arg("毕业院校<br>系及专业") +
               v.arg(2).arg("<span class=\"school\">某大学土木工程专业</span>");
    QTest::newRow("in-service education")
        << true << 5
        << l.arg(1).arg("在&nbsp;&nbsp;职<br>教&nbsp;&nbsp;育") + v.arg(2).arg("研究生<br>管理学硕士") +
               l.arg(1).arg("毕业院校<br>系及专业") +
               v.arg(2).arg("<span class=\"school\">某大学管理科学与工程专业</span>");
    QTest::newRow("post to leave")
        << false << 8
        << l.arg(3).arg("拟&nbsp;&nbsp;免&nbsp;&nbsp;职&nbsp;&nbsp;务") + v.arg(5).arg("某市规划局副局长");
}

void TstFormHtml::pageOneRows()
{
    QFETCH(bool, extended);
    QFETCH(int, row);
    QFETCH(QString, expected);
    const QStringList rows = tableRows(page(plain(extended)), 0);
    // Both versions give ten rows on page one.
    QCOMPARE(rows.size(), 10);
    QCOMPARE(rows.at(row), expected);
}

// A non-empty field that cannot be read shows a message instead of a picture. A known size is
// scaled to fit a box of 124 x 168 at 794. So 496 x 672 gives 124 x 168, and 300 x 700 is bound by
// height, giving a width of 300 * 168 / 700 = 72. At 397 the box is 62 x 84, so 512 x 256 is bound
// by width, giving 62 x 31. Here "x" only makes the field non-empty, because the size comes from
// the photo argument.
void TstFormHtml::photoCell_data()
{
    QTest::addColumn<QString>("photoField");
    QTest::addColumn<QSize>("photo");
    QTest::addColumn<double>("width");
    QTest::addColumn<QString>("content");
    QTest::newRow("no photo") << "" << QSize() << 794.0 << "&nbsp;";
    QTest::newRow("unreadable") << "bm90IGEgcGhvdG8=" << QSize() << 794.0 << "照片无法读取";
    QTest::newRow("filled") << "x" << QSize(496, 672) << 794.0
                            << "<img src=\"cadre-preview:photo\" width=\"124\" height=\"168\">";
    QTest::newRow("wide, half scale")
        << "x" << QSize(512, 256) << 397.0
        << "<img src=\"cadre-preview:photo\" width=\"62\" height=\"31\">";
    QTest::newRow("tall") << "x" << QSize(300, 700) << 794.0
                          << "<img src=\"cadre-preview:photo\" width=\"72\" height=\"168\">";
}

void TstFormHtml::photoCell()
{
    QFETCH(QString, photoField);
    QFETCH(QSize, photo);
    QFETCH(double, width);
    QFETCH(QString, content);
    CadreRecord record = plain(false);
    record.fields.insert("ZhaoPian", photoField);
    QVERIFY(tableRows(page(record, photo, width), 0)
                .at(0)
                .endsWith("<td colspan=\"1\" rowspan=\"4\" align=\"center\" valign=\"middle\">" +
                          content + "</td>"));
}

// Member rows are padded to at least seven. Twelve members give twelve rows.
void TstFormHtml::familyRows_data()
{
    QTest::addColumn<int>("members");
    QTest::addColumn<int>("memberRows");
    QTest::newRow("none") << 0 << 7;
    QTest::newRow("three") << 3 << 7;
    QTest::newRow("seven") << 7 << 7;
    QTest::newRow("twelve") << 12 << 12;
}

void TstFormHtml::familyRows()
{
    QFETCH(int, members);
    QFETCH(int, memberRows);
    CadreRecord record = plain(false);
    const cadre::FamilyMember wife = record.family.first();
    record.family.clear();
    for (int i = 0; i < members; ++i)
        record.family << wife;
    const QStringList rows = tableRows(page(record), 1);
    // The rows are the three above the family block, the header row, one row per member row, and
    // the submitting-unit row. The family label spans the header and every member row.
    QCOMPARE(rows.size(), 3 + 1 + memberRows + 1);
    QVERIFY(rows.at(3).startsWith(
        QString("<td colspan=\"1\" align=\"center\" valign=\"middle\" rowspan=\"%1\">家<br>庭<br>")
            .arg(memberRows + 1)));
    const QString v = "<td colspan=\"1\" valign=\"middle\" align=\"center\">%1</td>";
    // A padding row is five value cells holding &nbsp;.
    const QString empty = v.arg("&nbsp;").repeated(5);
    for (int i = 0; i < memberRows; ++i)
        QCOMPARE(rows.at(4 + i), i < members ? v.arg("妻子") + v.arg("李四") + v.arg("1977.05") +
                                                    v.arg("中共党员") + v.arg("某中学教师")
                                              : empty);
}

void TstFormHtml::pageTwoAndOpinions()
{
    const QString l = "<td colspan=\"1\" align=\"center\" valign=\"middle\" %1>%2</td>";
    const QString v = "<td colspan=\"%1\" valign=\"middle\" align=\"center\">%2</td>";
    for (bool extended : {false, true}) {
        const QString html = page(plain(extended));
        const QStringList rows = tableRows(html, 1);
        QCOMPARE(rows.at(0), l.arg("width=\"8%\"", "奖<br>惩<br>情<br>况") + v.arg(5).arg("2019年度嘉奖"));
        QCOMPARE(rows.at(1), l.arg("width=\"8%\"", "年度<br>考核<br>结果") +
                                 v.arg(5).arg("2021年、2022年、2023年年度考核均为称职"));
        // section drops the first cell, the spanning family label, leaving only the header cells.
        QCOMPARE(rows.at(3).section("</td>", 1),
                 l.arg("width=\"12%\"", "称&nbsp;&nbsp;谓") + l.arg("width=\"14%\"", "姓&nbsp;&nbsp;名") +
                     l.arg("width=\"13%\"", extended ? "年龄" : "出生日期") +
                     l.arg("width=\"10%\"", "政治<br>面貌") +
                     l.arg("width=\"43%\"", "工 作 单 位 及 职 务"));
        QVERIFY(rows.at(4).contains(v.arg(1).arg(extended ? "47" : "1977.05")));
        QCOMPARE(rows.last(), l.arg("", "呈<br>报<br>单<br>位") +
                                  v.arg(5).arg("中共某市委组织部<br><br><br><p align=\"right\">"
                                               "2024.03</p>"));
        const QString opinion = "<td colspan=\"1\" valign=\"middle\" width=\"42%\"><br><br><br><p "
                                "align=\"right\">（盖章）<br>年　月　日</p></td>";
        QVERIFY(html.contains("<tr>" + l.arg("width=\"8%\"", "审批<br>机关<br>意见") + opinion +
                              l.arg("width=\"8%\"", "行政<br>任免<br>机关<br>意见") + opinion +
                              "</tr></table><p>填表人：王五</p>"));
    }
}

void TstFormHtml::resume_data()
{
    QTest::addColumn<QString>("resume");
    QTest::addColumn<QString>("rows");
    // A period row splits the dates from the text. A wide row spans both columns and holds text
    // that belongs to no period.
    const QString period = "<tr><td colspan=\"1\" valign=\"top\">%1</td>"
                           "<td colspan=\"1\" valign=\"top\">%2</td></tr>";
    const QString wide = "<tr><td colspan=\"2\" valign=\"top\">%1</td></tr>";
    QTest::newRow("periods")
        << "1993.09--1997.07  某大学学习\r\n2005.03--  某局副局长"
        << period.arg("1993.09--1997.07", "某大学学习") + period.arg("2005.03--", "某局副局长");
    QTest::newRow("text before the first period")
        << "（简历按时间顺序）\n另附说明\n1993.09--1997.07 某大学学习"
        << wide.arg("（简历按时间顺序）<br>另附说明") + period.arg("1993.09--1997.07", "某大学学习");
    // Periods written with characters, with a "至今" end, or with a full-width dash are all
    // recognised. The full-width dash is written back as "--", and a full-width space works as the
    // separator.
    QTest::newRow("written periods")
        << "1993年9月-1997年7月　某大学学习\n2018.09至今 某局\n2019.01－现在　某处"
        << period.arg("1993年9月-1997年7月", "某大学学习") + period.arg("2018.09至今", "某局") +
               period.arg("2019.01--现在", "某处");
    // An indented line joins the previous period's text with no space between.
    QTest::newRow("indented lines continue the period")
        << "1997.07--2005.03  某局科员（其间：2001.09--\n                  2004.07 在职学习）\n"
           "2005.03--  某局副局长"
        << period.arg("1997.07--2005.03", "某局科员（其间：2001.09--2004.07 在职学习）") +
               period.arg("2005.03--", "某局副局长");
    // An unindented line after a period becomes a wide row, and the blank line after it becomes a
    // trailing <br> in that row.
    QTest::newRow("unindented text after a period stands alone")
        << "1993.09--1997.07 某大学学习\n（其间获奖）\n\n2005.03-- 某局"
        << period.arg("1993.09--1997.07", "某大学学习") + wide.arg("（其间获奖）<br>") +
               period.arg("2005.03--", "某局");
    QTest::newRow("markup and spaces")
        << "2005.03--2012.06 科长<副>  兼  主任"
        << period.arg("2005.03--2012.06", "科长&lt;副&gt;&nbsp; 兼&nbsp; 主任");
    // An empty resume still gives one wide row holding &nbsp;.
    QTest::newRow("empty") << "" << wide.arg("&nbsp;");
}

void TstFormHtml::resume()
{
    QFETCH(QString, resume);
    QFETCH(QString, rows);
    QCOMPARE(resumeRows(resume), rows);
}

// For 4.0, the field set to 55 is printed as its own paragraph after the filler. An empty
// age-calculation month shows as not filled in. The warnings are escaped and listed in a second
// note.
void TstFormHtml::notesBelowTheForm()
{
    CadreRecord record = plain(true);
    record.fields.insert("GaiGeQianRenZhiNianLingJieXian", "55");
    record.fields.insert("JiSuanNianLingShiJian", "");
    record.fields.insert("TianBiaoRen", "王  五\t<填>");
    record.warnings = QStringList{"出生年月无法识别", "照片<过大>"};
    QVERIFY(page(record).endsWith(
        "</tr></table><p>填表人：王&nbsp; 五&nbsp; &nbsp; &lt;填&gt;</p><p>55</p>"
        "<p class=\"note\">文件格式：4.0　补充核对信息：身份证号 210502197503011234<br>"
        "原始年龄计算时间：未填写<br>当前年龄按 2024.05 计算　来源版本：3.2.1.6</p>"
        "<p class=\"note\">需核对：出生年月无法识别<br>照片&lt;过大&gt;</p></body></html>"));

    // For 3.0 the same record prints neither the 55 nor a warnings note once the warnings are
    // cleared, and the age-calculation month shows with a dot.
    record.extended = 0;
    record.warnings.clear();
    record.fields.insert("JiSuanNianLingShiJian", "202403");
    QVERIFY(page(record).endsWith(
        "</tr></table><p>填表人：王&nbsp; 五&nbsp; &nbsp; &lt;填&gt;</p>"
        "<p class=\"note\">文件格式：3.0　补充核对信息：身份证号 210502197503011234<br>"
        "原始年龄计算时间：2024.03<br>当前年龄按 2024.05 计算　来源版本：3.2.1.6</p>"
        "</body></html>"));
}

// The message is escaped and its newline becomes <br>. An empty message leaves out the note
// paragraph entirely.
void TstFormHtml::failurePage_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("note");
    QTest::newRow("with note") << "无法读取文件：<损坏>\n第二行"
                               << "<p class=\"note\">处理说明：无法读取文件：&lt;损坏&gt;<br>第二行</p>";
    QTest::newRow("without note") << "" << "";
}

void TstFormHtml::failurePage()
{
    QFETCH(QString, message);
    QFETCH(QString, note);
    BatchEntry entry;
    entry.relativePath = "坏.docx";
    entry.status = cadre::Failed;
    entry.message = message;
    const QString html = cadre::approvalFormHtml(entry, 794, {}, today);
    QVERIFY(html.endsWith("</style></head><body><h2>暂无法预览任免审批表</h2><p>该文件未成功读取人员"
                          "信息，请检查处理说明和源文件。</p>" +
                          note + "</body></html>"));
}

// The 3.0 page has 32 label cells and the 4.0 page has 33.
void TstFormHtml::everyLabelIsKnown_data()
{
    QTest::addColumn<bool>("extended");
    QTest::addColumn<int>("count");
    QTest::newRow("3.0") << false << 32;
    QTest::newRow("4.0") << true << 33;
}

// The preview fits labels to their columns by their text; a label missing from the list
// would wrap instead.
void TstFormHtml::everyLabelIsKnown()
{
    QFETCH(bool, extended);
    QFETCH(int, count);
    // Only label cells put align straight after colspan, so value cells never match this pattern.
    static const QRegularExpression label(
        "<td colspan=\"\\d+\" align=\"center\" valign=\"middle\" [^>]*>(.*?)</td>");
    int labels = 0;
    QRegularExpressionMatchIterator it = label.globalMatch(page(plain(extended)));
    while (it.hasNext()) {
        QString text = it.next().captured(1);
        // &nbsp; and <br> are turned back into the characters the text document holds, so the text
        // can be compared with formLabelTexts.
        text.replace("&nbsp;", QString(QChar(0x00a0)));
        text.replace("<br>", QString(QChar::LineSeparator));
        QVERIFY2(cadre::formLabelTexts().contains(text), qPrintable(text));
        ++labels;
    }
    QCOMPARE(labels, count);
}

// Empty, non-base64 and corrupt fields give a null image. Fill gives 496 x 672, and keeping the
// size bounds the photo to 512 x 768: 1000 x 1000 becomes 512 x 512, and 300 x 1200 is bound by
// height, giving 192 x 768. BMP is read while PPM and SVG are refused. Headers announcing 100,000
// x 100,000 or 5,000 x 5,001 pixels are refused, as is a header-only PNG that has no data to
// decode.
void TstFormHtml::photo_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("fill");
    QTest::addColumn<QSize>("size");
    const QString jpeg = previewsamples::base64(
        previewsamples::encoded(previewsamples::portrait(358, 441), "JPEG"));
    QTest::newRow("empty") << "" << true << QSize();
    QTest::newRow("not base64") << "这不是照片" << true << QSize();
    QTest::newRow("broken base64") << "iVBORw0KGgo=AAAA" << true << QSize();
    QString spaced = jpeg;
    // Inserts a line break and a space every 76 characters, counted back from the end, as wrapped
    // base64 is often stored.
    for (int i = spaced.size() - 76; i > 0; i -= 76)
        spaced.insert(i, "\r\n ");
    QTest::newRow("jpeg, lines and spaces") << spaced << true << QSize(496, 672);
    QTest::newRow("jpeg kept") << jpeg << false << QSize(358, 441);
    QTest::newRow("large png kept within 512 x 768")
        << previewsamples::base64(previewsamples::encoded(previewsamples::portrait(1000, 1000), "PNG"))
        << false << QSize(512, 512);
    QTest::newRow("tall jpeg kept within 512 x 768")
        << previewsamples::base64(previewsamples::encoded(previewsamples::portrait(300, 1200), "JPEG"))
        << false << QSize(192, 768);
    QTest::newRow("bmp filled")
        << previewsamples::base64(previewsamples::encoded(previewsamples::portrait(40, 30), "BMP"))
        << true << QSize(496, 672);
    QTest::newRow("ppm is no photo format")
        << previewsamples::base64(previewsamples::encoded(previewsamples::portrait(40, 30), "PPM"))
        << true << QSize();
    QTest::newRow("svg is no photo format")
        << previewsamples::base64("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" "
                                  "height=\"10\"><image href=\"/etc/hostname\"/></svg>")
        << true << QSize();
    QTest::newRow("100,000 x 100,000 announced") << previewsamples::base64(pngHeader(100000, 100000))
                                                 << false << QSize();
    QTest::newRow("5,000 x 5,001 announced")
        << previewsamples::base64(pngHeader(5000, 5001)) << false << QSize();
    QTest::newRow("png header only") << previewsamples::base64(pngHeader(100, 100)) << false
                                     << QSize();
    // 10485760 zero bytes after a small BMP push the decoded bytes past 10 MiB, although the
    // picture itself is tiny.
    QTest::newRow("decodes to more than 10 MiB")
        << previewsamples::base64(previewsamples::encoded(previewsamples::portrait(40, 30), "BMP") +
                                  QByteArray(10485760, '\0'))
        << false << QSize();
    // 16777217 characters is one past 16 MiB of text and is refused. The next row pads the same
    // JPEG to exactly 16777216 characters and still decodes.
    QTest::newRow("more than 16 MiB of text")
        << jpeg + QString(16777217 - jpeg.size(), QLatin1Char(' ')) << false << QSize();
    QTest::newRow("16 MiB of text with spaces")
        << jpeg + QString(16777216 - jpeg.size(), QLatin1Char(' ')) << false << QSize(358, 441);
}

void TstFormHtml::photo()
{
    QFETCH(QString, field);
    QFETCH(bool, fill);
    QFETCH(QSize, size);
    const QImage photo = cadre::preparePreviewPhoto(field, fill);
    // An invalid expected size means the photo must be null.
    QCOMPARE(photo.isNull(), !size.isValid());
    if (size.isValid())
        QCOMPARE(photo.size(), size);
}

// Filling to 496 x 672 keeps the middle and cuts the excess. At a height of 672, the 1488-wide
// image loses its two outer 496-wide bands. The 496-wide tall image loses 672 from the top and 672
// from the bottom. Either way only the green band is left.
void TstFormHtml::photoFillCutsTheMiddle_data()
{
    QTest::addColumn<QImage>("image");
    QTest::newRow("wide photo loses its sides") << bands(1488, 672, true);
    QTest::newRow("tall photo loses top and bottom") << bands(496, 2016, false);
}

void TstFormHtml::photoFillCutsTheMiddle()
{
    QFETCH(QImage, image);
    const QImage photo =
        cadre::preparePreviewPhoto(previewsamples::base64(previewsamples::encoded(image, "PNG")), true);
    QCOMPARE(photo.size(), QSize(496, 672));
    // The corners are checked two pixels in, where any leftover red or blue band would show.
    for (const QPoint &point : {QPoint(2, 2), QPoint(493, 2), QPoint(2, 669), QPoint(493, 669)})
        QVERIFY(isGreen(photo.pixel(point)));
}

// A camera's orientation tag turns the picture upright before it is sized.
void TstFormHtml::photoOrientation()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    // The rotation is written as a tag while the stored pixels stay 600 x 300. The photo coming
    // back 300 x 600 shows the tag was applied, and that size already fits within 512 x 768.
    writer.setTransformation(QImageIOHandler::TransformationRotate90);
    QVERIFY(writer.write(previewsamples::portrait(600, 300)));
    const QImage photo = cadre::preparePreviewPhoto(previewsamples::base64(bytes), false);
    QCOMPARE(photo.size(), QSize(300, 600));
}

QTEST_GUILESS_MAIN(TstFormHtml)
#include "tst_formhtml.moc"
