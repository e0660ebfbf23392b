/*
 * Builds the HTML of the two-page cadre approval form from one record, scaled to the render width.
 * approvalFormHtml writes the scaled style sheet from head, then either a FormPage or the failure
 * page. FormPage writes page one's table, a spacer, page two's table, the opinions table and the
 * footer notes, in that order. Cells go through formCell or labelCell, and field values pass
 * through htmlText before they are placed in a cell. formLabelTexts keeps the same label strings
 * in their laid-out form, so it has to change together with the labels passed to labelCell here.
 */
#include "preview/formhtml.h"

#include "model/cadrerecord.h"
#include "model/dates.h"
#include "model/normalise.h"

#include <QRegularExpression>
#include <QStringList>

namespace cadre {

namespace {

// Passed as the attributes of value cells; formCell puts valign="middle" in front of it, since it
// names no valign.
const QString center = QStringLiteral("align=\"center\"");

QString number(double value)
{
    return QString::number(value, 'g');
}

// Every size in the style sheet is multiplied by s, so the whole form shrinks with the page: at s
// = 0.5 the body font is 9.33333px, the title 16px and the gap between the two pages 45px. Borders
// stay 1px at every scale. The body tag is left open; approvalFormHtml closes it.
QString head(double s)
{
    return QStringLiteral("<html><head><style>body { font-family: 'Songti SC', 'SimSun', "
                          "'Noto Serif CJK SC', serif; font-size:") +
           number(18.666667 * s) +
           QStringLiteral("px; color:#000000; } h1 { font-size:") + number(32 * s) +
           QStringLiteral("px; font-weight:400; margin-top:0; margin-bottom:") + number(12 * s) +
           QStringLiteral("px; } td { border:1px solid #000000; } p { margin-top:0; "
                          "margin-bottom:0; } .school { font-size:") +
           number(16 * s) + QStringLiteral("px; } .note { color:#6d7788; font-size:") +
           number(12 * s) + QStringLiteral("px; margin-top:") + number(12 * s) +
           QStringLiteral("px; } .page-gap { font-size:1px; margin-top:") + number(90 * s) +
           QStringLiteral("px; margin-bottom:0; }</style></head><body>");
}

// Shown for an entry with no record; the processing note is added only when there is one, and it
// is escaped like any field.
QString failurePage(const BatchEntry &entry)
{
    QString html = QStringLiteral("<h2>暂无法预览任免审批表</h2><p>该文件未成功读取人员信息，"
                                  "请检查处理说明和源文件。</p>");
    if (!entry.message.isEmpty())
        html += QStringLiteral("<p class=\"note\">处理说明：") + htmlText(entry.message) +
                QStringLiteral("</p>");
    return html;
}

// Collapsed 1px black borders and 3px padding, shared by all three tables of the form.
QString tableStart()
{
    return QStringLiteral("<table align=\"center\" border=\"1\" cellspacing=\"0\" "
                          "cellpadding=\"3\" style=\"border-collapse:collapse; "
                          "border-color:#000000;\">");
}

QString row(const QString &cells)
{
    return QStringLiteral("<tr>") + cells + QStringLiteral("</tr>");
}

// Stacks two values in one cell; with either empty, the other is returned alone, so no stray line
// break is left: ("A", "") gives "A".
QString twoLines(const QString &a, const QString &b)
{
    if (b.isEmpty())
        return a;
    if (a.isEmpty())
        return b;
    return a + QStringLiteral("<br>") + b;
}

// Everything one record's page needs, so that the table builders read like the form.
class FormPage
{
public:
    // Keeps a reference to record, so the record has to outlive the page; approvalFormHtml builds
    // and uses a page within one expression.
    FormPage(const CadreRecord &record, double scale, const QSize &photoSize, const QDate &today)
        : m_record(record), m_scale(scale), m_photoSize(photoSize), m_today(today)
    {
    }

    QString html() const;

private:
    // Only extended == 1 selects the newer layout; any other value gives the older one.
    bool newer() const { return m_record.extended == 1; }
    QString text(const QString &key) const { return htmlText(m_record.field(key)); }
    // Date fields are shown in year-month form through formatYearMonth, then escaped.
    QString date(const QString &key) const
    {
        return htmlText(formatYearMonth(m_record.field(key)));
    }
    QString value(const QString &html, int colspan = 1) const
    {
        return formCell(html, colspan, center);
    }
    QString birthCell() const;
    QString photoCell() const;
    QString educationCells(const QString &prefix) const;
    QString pageOne() const;
    QString resumeTable() const;
    QString pageTwo() const;
    QString opinions() const;
    QString checkNote() const;

    const CadreRecord &m_record;
    double m_scale;
    QSize m_photoSize;
    QDate m_today;
};

// Output follows the printed order. The spacer paragraph's top margin (90 * scale px) separates
// the two pages. The age-limit line appears only in the newer form and only when its field is
// filled. Record warnings are joined by newlines, which htmlText turns into line breaks.
QString FormPage::html() const
{
    QString html = QStringLiteral("<h1 align=\"center\">干&nbsp;&nbsp;部&nbsp;&nbsp;任&nbsp;&nbsp;"
                                  "免&nbsp;&nbsp;审&nbsp;&nbsp;批&nbsp;&nbsp;表</h1>");
    html += pageOne();
    html += QStringLiteral("<p class=\"page-gap\">&nbsp;</p>");
    html += pageTwo();
    html += opinions();
    html += QStringLiteral("<p>填表人：") + text(QStringLiteral("TianBiaoRen")) +
            QStringLiteral("</p>");
    const QString ageLimit = QStringLiteral("GaiGeQianRenZhiNianLingJieXian");
    if (newer() && !m_record.field(ageLimit).isEmpty())
        html += QStringLiteral("<p>") + text(ageLimit) + QStringLiteral("</p>");
    html += checkNote();
    if (!m_record.warnings.isEmpty())
        html += QStringLiteral("<p class=\"note\">需核对：") +
                htmlText(m_record.warnings.join(QLatin1Char('\n'))) + QStringLiteral("</p>");
    return html;
}

// The age goes on a second line in full-width parentheses; when ageFromBirth returns an empty
// string the cell holds the date alone.
QString FormPage::birthCell() const
{
    QString html = date(QStringLiteral("ChuShengNianYue"));
    const QString age = ageFromBirth(m_record, m_today);
    if (!age.isEmpty())
        html += QStringLiteral("<br>（") + age + QStringLiteral("岁）");
    return value(html);
}

// The photo is fitted into a 124 x 168 box times the scale, keeping its aspect: a 300 x 400 photo
// at scale 1 is drawn 124 x 165.333. An empty photoSize with a filled ZhaoPian field gives a short
// notice instead; with neither, formCell fills the cell with &nbsp;. rowspan 4 keeps the photo
// beside the first four rows of page one.
QString FormPage::photoCell() const
{
    QString html;
    if (!m_photoSize.isEmpty()) {
        const QSizeF shown =
            QSizeF(m_photoSize).scaled(124 * m_scale, 168 * m_scale, Qt::KeepAspectRatio);
        html = QStringLiteral("<img src=\"") + previewPhotoUrl() + QStringLiteral("\" width=\"") +
               number(shown.width()) + QStringLiteral("\" height=\"") + number(shown.height()) +
               QStringLiteral("\">");
    } else if (!m_record.field(QStringLiteral("ZhaoPian")).isEmpty()) {
        html = QStringLiteral("照片无法读取");
    }
    return formCell(html, 1,
                    QStringLiteral("rowspan=\"4\" align=\"center\" valign=\"middle\""));
}

// Five columns: the _XueLi and _XueWei values stacked over two columns, the school label, then the
// two school values stacked over two columns in the smaller school font.
QString FormPage::educationCells(const QString &prefix) const
{
    return value(twoLines(text(prefix + QStringLiteral("_XueLi")),
                          text(prefix + QStringLiteral("_XueWei"))),
                 2) +
           labelCell(QStringLiteral("毕业院校<br>系及专业")) +
           value(QStringLiteral("<span class=\"school\">") +
                     twoLines(text(prefix + QStringLiteral("_XueLi_BiYeYuanXiaoXi")),
                              text(prefix + QStringLiteral("_XueWei_BiYeYuanXiaoXi"))) +
                     QStringLiteral("</span>"),
                 2);
}

// Every row totals eight columns. The first row's cells span 2+1+1+1+1+1+1 = 8, and rows two to
// four leave the eighth to the photo's rowspan. The two education rows share a label spanning two
// rows and two columns (2 + 1 + 5). The three post rows are 3 + 5 and the resume row is 1 + 7. A
// change to one row's spans has to keep that total.
QString FormPage::pageOne() const
{
    QString html = tableStart();
    html += row(labelCell(QStringLiteral("姓　名"), 2) + value(text(QStringLiteral("XingMing"))) +
                labelCell(QStringLiteral("性　别")) + value(text(QStringLiteral("XingBie"))) +
                labelCell(QStringLiteral("出生年月<br>（岁）")) + birthCell() + photoCell());
    html += row(labelCell(QStringLiteral("民　族"), 2) + value(text(QStringLiteral("MinZu"))) +
                labelCell(QStringLiteral("籍　贯")) + value(text(QStringLiteral("JiGuan"))) +
                labelCell(QStringLiteral("出生地")) + value(text(QStringLiteral("ChuShengDi"))));
    QString third = labelCell(QStringLiteral("入　党<br>时　间"), 2) +
                    value(date(QStringLiteral("RuDangShiJian"))) +
                    labelCell(QStringLiteral("参加工<br>作时间")) +
                    value(date(QStringLiteral("CanJiaGongZuoShiJian")));
    // The newer form puts the retirement month in the third row and moves the health field to a
    // row of its own below. The older form keeps health here and gives the title and speciality
    // values two columns each.
    if (newer())
        third += labelCell(QStringLiteral("到龄时间")) +
                 value(htmlText(retirementMonthDisplay(m_record)));
    else
        third += labelCell(QStringLiteral("健康状况")) +
                 value(text(QStringLiteral("JianKangZhuangKuang")));
    html += row(third);
    const QString post = text(QStringLiteral("ZhuanYeJiShuZhiWu"));
    const QString speciality = text(QStringLiteral("ShuXiZhuanYeYouHeZhuanChang"));
    if (newer())
        html += row(labelCell(QStringLiteral("健　康<br>状　况"), 2) +
                    value(text(QStringLiteral("JianKangZhuangKuang"))) +
                    labelCell(QStringLiteral("专业技<br>术职务")) + value(post) +
                    labelCell(QStringLiteral("熟悉专业<br>有何专长")) + value(speciality));
    else
        html += row(labelCell(QStringLiteral("专业技<br>术职务"), 2) + value(post, 2) +
                    labelCell(QStringLiteral("熟悉专业<br>有何专长")) + value(speciality, 2));
    // rowspan 2 on this label makes the next row start two columns in, so that row has only six
    // columns of its own.
    html += row(labelCell(QStringLiteral("学　历<br>学　位"), 2, QStringLiteral("rowspan=\"2\"")) +
                labelCell(QStringLiteral("全日制<br>教　育")) +
                educationCells(QStringLiteral("QuanRiZhiJiaoYu")));
    html += row(labelCell(QStringLiteral("在　职<br>教　育")) +
                educationCells(QStringLiteral("ZaiZhiJiaoYu")));
    html += row(labelCell(QStringLiteral("现　任　职　务"), 3) +
                value(text(QStringLiteral("XianRenZhiWu")), 5));
    html += row(labelCell(QStringLiteral("拟　任　职　务"), 3) +
                value(text(QStringLiteral("NiRenZhiWu")), 5));
    html += row(labelCell(QStringLiteral("拟　免　职　务"), 3) +
                value(text(QStringLiteral("NiMianZhiWu")), 5));
    html += row(labelCell(QStringLiteral("简<br><br><br><br>历")) +
                formCell(resumeTable(), 7, QStringLiteral("valign=\"top\"")));
    return html + QStringLiteral("</table>");
}

// Example: "2001.09-2005.07  study" gives period "2001.09-2005.07" and text "study"; "2019.03至今"
// followed by text gives that period and the rest as text. The expression is built once and shared
// by every call.
const QRegularExpression &periodLine()
{
    // "至今" may follow the start month directly; the separators alone would take its "至".
    static const QRegularExpression expression(QStringLiteral(
        "^\\s*(\\d{4}[.．/年-]\\d{1,2}月?\\s*(?:至今|现在|[-—–－~～至]+(?:\\s*(?:\\d{4}[.．/年-]"
        "\\d{1,2}月?|至今|现在))?))[\\s\\x{3000}]*(.*)$"));
    return expression;
}

// Blank lines never count as indented, so a blank line ends the period before it.
bool isIndented(const QString &line)
{
    return !line.trimmed().isEmpty() &&
           (line.startsWith(QLatin1Char(' ')) || line.startsWith(QChar(0x3000)));
}

// Dated lines become two cells, period and text; undated lines before a period span both.
// A resume continues a period's text on indented lines (as the resume is written back); they
// belong in that period's text column, not under its dates, and flow on as one text there.
QString FormPage::resumeTable() const
{
    // Line endings are unified first so that a CRLF resume leaves no trailing \r on any line.
    QString resume = m_record.field(QStringLiteral("JianLi"));
    resume.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    resume.replace(QLatin1Char('\r'), QLatin1Char('\n'));

    QString rows;
    QStringList pending;
    QString period;
    QStringList periodText;
    // Writes the open period as a dated row and closes it. Continuation parts are joined with no
    // separator, so they read as one text. A null period means none is open.
    const auto flushPeriod = [&] {
        if (period.isNull())
            return;
        rows += row(formCell(htmlText(period), 1, QStringLiteral("valign=\"top\"")) +
                    formCell(htmlText(periodText.join(QString())), 1,
                             QStringLiteral("valign=\"top\"")));
        period = QString();
        periodText.clear();
    };
    // Writes the collected undated lines as one row spanning both columns, one line each.
    const auto flushPending = [&] {
        if (pending.isEmpty())
            return;
        rows += row(formCell(htmlText(pending.join(QLatin1Char('\n'))), 2,
                             QStringLiteral("valign=\"top\"")));
        pending.clear();
    };
    // Each line either starts a new period, closing the open one and any undated lines, or
    // continues the open period when it is indented and no undated line has come since. Otherwise
    // it is collected as undated, which closes the open period. An empty resume splits into one
    // empty line, so it still yields one row spanning both columns.
    for (const QString &line : resume.split(QLatin1Char('\n'))) {
        const QString cleaned = normaliseResumeLine(line);
        const QRegularExpressionMatch m = periodLine().match(cleaned);
        if (m.hasMatch()) {
            flushPeriod();
            flushPending();
            period = m.captured(1).trimmed();
            periodText = QStringList{m.captured(2)};
        } else if (!period.isNull() && pending.isEmpty() && isIndented(cleaned)) {
            periodText << cleaned.trimmed();
        } else {
            flushPeriod();
            pending << cleaned;
        }
    }
    // At most one of the two is still open here, since opening either one closes the other.
    flushPeriod();
    flushPending();
    // Nested inside the resume cell at full width, with no spacing or padding of its own.
    return QStringLiteral("<table border=\"0\" cellspacing=\"0\" cellpadding=\"0\" "
                          "width=\"100%\">") +
           rows + QStringLiteral("</table>");
}

// Six columns: each label is 8% wide and its value spans the other five. The family block gets at
// least seven member rows, and value(i) gives an empty member past the record's last one, so those
// rows are blank. Its label spans members + 1 rows to include the heading row. The heading widths
// 12 + 14 + 13 + 10 + 43 add up to the remaining 92%. Example: 9 members give rowspan 10.
QString FormPage::pageTwo() const
{
    const QString eighth = QStringLiteral("width=\"8%\"");
    QString html = tableStart();
    html += row(labelCell(QStringLiteral("奖<br>惩<br>情<br>况"), 1, eighth) +
                value(text(QStringLiteral("JiangChengQingKuang")), 5));
    html += row(labelCell(QStringLiteral("年度<br>考核<br>结果"), 1, eighth) +
                value(text(QStringLiteral("NianDuKaoHeJieGuo")), 5));
    html += row(labelCell(QStringLiteral("任<br>免<br>理<br>由"), 1, eighth) +
                value(text(QStringLiteral("RenMianLiYou")), 5));
    const int members = qMax(m_record.family.size(), 7);
    html += row(labelCell(QStringLiteral("家<br>庭<br>主<br>要<br>成<br>员<br>及<br>重<br>要<br>社<br>"
                                         "会<br>关<br>系"),
                          1, QStringLiteral("rowspan=\"%1\"").arg(members + 1)) +
                labelCell(QStringLiteral("称　谓"), 1, QStringLiteral("width=\"12%\"")) +
                labelCell(QStringLiteral("姓　名"), 1, QStringLiteral("width=\"14%\"")) +
                labelCell(newer() ? QStringLiteral("年龄") : QStringLiteral("出生日期"), 1,
                          QStringLiteral("width=\"13%\"")) +
                labelCell(QStringLiteral("政治<br>面貌"), 1, QStringLiteral("width=\"10%\"")) +
                labelCell(QStringLiteral("工 作 单 位 及 职 务"), 1,
                          QStringLiteral("width=\"43%\"")));
    for (int i = 0; i < members; ++i) {
        const FamilyMember member = m_record.family.value(i);
        html += row(value(htmlText(member.value(QStringLiteral("ChengWei")))) +
                    value(htmlText(member.value(QStringLiteral("XingMing")))) +
                    value(htmlText(familyBirthCell(m_record, i, m_today))) +
                    value(htmlText(member.value(QStringLiteral("ZhengZhiMianMao")))) +
                    value(htmlText(member.value(QStringLiteral("GongZuoDanWeiJiZhiWu")))));
    }
    // The filing date sits right-aligned three lines below the reporting unit.
    html += row(labelCell(QStringLiteral("呈<br>报<br>单<br>位")) +
                value(text(QStringLiteral("ChengBaoDanWei")) +
                          QStringLiteral("<br><br><br><p align=\"right\">") +
                          date(QStringLiteral("TianBiaoShiJian")) + QStringLiteral("</p>"),
                      5));
    return html + QStringLiteral("</table>");
}

// Both opinion boxes use the same cell markup; 8 + 42 + 8 + 42 makes the row 100% wide.
QString FormPage::opinions() const
{
    const QString opinion =
        formCell(QStringLiteral("<br><br><br><p align=\"right\">（盖章）<br>年　月　日</p>"), 1,
                 QStringLiteral("width=\"42%\""));
    return tableStart() +
           row(labelCell(QStringLiteral("审批<br>机关<br>意见"), 1, QStringLiteral("width=\"8%\"")) +
               opinion +
               labelCell(QStringLiteral("行政<br>任免<br>机关<br>意见"), 1,
                         QStringLiteral("width=\"8%\"")) +
               opinion) +
           QStringLiteral("</table>");
}

// An empty JiSuanNianLingShiJian field shows a placeholder instead of an empty date. The current
// age basis is today in yyyy.MM form.
QString FormPage::checkNote() const
{
    const QString ageDate = m_record.field(QStringLiteral("JiSuanNianLingShiJian")).isEmpty()
                                ? QStringLiteral("未填写")
                                : date(QStringLiteral("JiSuanNianLingShiJian"));
    return QStringLiteral("<p class=\"note\">文件格式：") + lrmxVersionFor(m_record.extended) +
           QStringLiteral("　补充核对信息：身份证号 ") + text(QStringLiteral("ShenFenZheng")) +
           QStringLiteral("<br>原始年龄计算时间：") + ageDate + QStringLiteral("<br>当前年龄按 ") +
           m_today.toString(QStringLiteral("yyyy.MM")) + QStringLiteral(" 计算　来源版本：") +
           text(QStringLiteral("Version")) + QStringLiteral("</p>");
}

} // namespace

QString previewPhotoUrl()
{
    return QStringLiteral("cadre-preview:photo");
}

// The order of steps matters. CRs are unified first, so that "\r\n" becomes one <br>. Escaping
// comes before the entity and tag replacements, so those are not escaped themselves. Four spaces
// become "&nbsp; &nbsp; " and stay four wide.
QString htmlText(const QString &text)
{
    QString html = text;
    html.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    html.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    html = html.toHtmlEscaped();
    html.replace(QStringLiteral("  "), QStringLiteral("&nbsp; "));
    html.replace(QLatin1Char('\t'), QStringLiteral("&nbsp; &nbsp; "));
    html.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    return html;
}

// valign="middle" is added only when attrs has no valign of its own, so the resume rows can ask
// for top alignment.
QString formCell(const QString &html, int colspan, const QString &attrs)
{
    const QString attributes =
        attrs.contains(QLatin1String("valign=")) ? attrs : QStringLiteral("valign=\"middle\" ") + attrs;
    return QStringLiteral("<td colspan=\"") + QString::number(colspan) + QStringLiteral("\" ") +
           attributes + QLatin1Char('>') + (html.isEmpty() ? QStringLiteral("&nbsp;") : html) +
           QStringLiteral("</td>");
}

// The label's own align and valign come first, so extra only adds widths or spans.
QString labelCell(const QString &label, int colspan, const QString &extra)
{
    QString html = label;
    html.replace(QChar(0x3000), QStringLiteral("&nbsp;&nbsp;"));
    return formCell(html, colspan, QStringLiteral("align=\"center\" valign=\"middle\" ") + extra);
}

// Kept in step by hand with the labels passed to labelCell in this file; a label changed only
// there drops out of this set. Built once, on the first call.
const QSet<QString> &formLabelTexts()
{
    static const QSet<QString> texts = [] {
        const QStringList labels{
            "姓　名", "性　别", "出生年月<br>（岁）", "民　族", "籍　贯", "出生地",
            "入　党<br>时　间", "参加工<br>作时间", "到龄时间", "健康状况", "健　康<br>状　况",
            "专业技<br>术职务", "熟悉专业<br>有何专长", "学　历<br>学　位", "全日制<br>教　育",
            "在　职<br>教　育", "毕业院校<br>系及专业", "现　任　职　务", "拟　任　职　务",
            "拟　免　职　务", "简<br><br><br><br>历", "奖<br>惩<br>情<br>况", "年度<br>考核<br>结果",
            "任<br>免<br>理<br>由",
            "家<br>庭<br>主<br>要<br>成<br>员<br>及<br>重<br>要<br>社<br>会<br>关<br>系",
            "称　谓", "年龄", "出生日期", "政治<br>面貌", "工 作 单 位 及 职 务",
            "呈<br>报<br>单<br>位", "审批<br>机关<br>意见", "行政<br>任免<br>机关<br>意见"};
        QSet<QString> result;
        for (QString label : labels) {
            label.replace(QChar(0x3000), QString(2, QChar(0x00a0)));
            label.replace(QStringLiteral("<br>"), QString(QChar::LineSeparator));
            result.insert(label);
        }
        return result;
    }();
    return texts;
}

// Example: width 397 gives 0.5; width 1000 gives 1, so wider pages keep full size.
double previewScale(double width)
{
    return qMin(1.0, width / previewPageWidth);
}

// head is written for every entry; the record's page or the failure page follows, then the body
// and the document are closed.
QString approvalFormHtml(const BatchEntry &entry, double width, const QSize &photoSize,
                         const QDate &today)
{
    const double s = previewScale(width);
    QString html = head(s);
    if (entry.record)
        html += FormPage(*entry.record, s, photoSize, today).html();
    else
        html += failurePage(entry);
    return html + QStringLiteral("</body></html>");
}

} // namespace cadre
