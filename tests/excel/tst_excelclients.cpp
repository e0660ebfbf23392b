// The workbook as the programs people open it with see it: LibreOffice Calc (headless, with a
// private profile) and openpyxl. Each test function starts its reader once.

#include "excel/excellist.h"

#include <QDomDocument>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

namespace {

using Fields = QMap<QString, QString>;

// Ages are computed against this day: born 1975.03 gives 49, and born 1980.12 gives 43 because
// December of 2024 has not yet come. The footer states the same month.
const QDate referenceDay(2024, 5, 1);
// A fixed interpreter path; the openpyxl test skips when it is not executable.
const QString python = QStringLiteral("/usr/bin/python3");

// A record and its 21 cells as the user means them, in catalogue order.
struct Person
{
    // Input record fields by key; only some keys are set for the second and third people.
    Fields fields;
    // The 21 expected cells, column 0 being the row number; they show the list's conversions
    // rather than the raw fields.
    QStringList cells;
};

// Three people whose cells exercise every column rule and the characters that need care in
// SpreadsheetML: escape look-alikes, control characters, markup, line ends, leading zeros,
// formula-like text and surrounding spaces.
QVector<Person> people()
{
    // Derived cells to note: 1975年3月 becomes 1975.03, 199707 becomes 1997.07, and the age 49 is
    // computed. The two different in-service schools merge into one cell with labelled lines,
    // while two identical full-time schools yield a single cell.
    const Person first{{{"XingMing", "张三"},
                        {"XingBie", "男"},
                        {"ChuShengNianYue", "1975年3月"},
                        {"MinZu", "汉族"},
                        {"JiGuan", "山东济南"},
                        {"ChuShengDi", "山东济南"},
                        {"RuDangShiJian", "1998.07"},
                        {"CanJiaGongZuoShiJian", "199707"},
                        {"JianKangZhuangKuang", "健康"},
                        {"ZhuanYeJiShuZhiWu", "高级工程师"},
                        {"ShuXiZhuanYeYouHeZhuanChang", "信息化建设"},
                        {"QuanRiZhiJiaoYu_XueLi", "大学"},
                        {"QuanRiZhiJiaoYu_XueWei", "工学学士"},
                        {"QuanRiZhiJiaoYu_XueLi_BiYeYuanXiaoXi", "山东大学计算机系"},
                        {"QuanRiZhiJiaoYu_XueWei_BiYeYuanXiaoXi", "山东大学计算机系"},
                        {"ZaiZhiJiaoYu_XueLi", "研究生"},
                        {"ZaiZhiJiaoYu_XueWei", "管理学硕士"},
                        {"ZaiZhiJiaoYu_XueLi_BiYeYuanXiaoXi", "中央党校"},
                        {"ZaiZhiJiaoYu_XueWei_BiYeYuanXiaoXi", "清华大学经济管理学院"},
                        {"XianRenZhiWu", "_x0041_ <科长> & \"主任\"\t兼\f职"},
                        {"NianDuKaoHeJieGuo", "2022年度称职\r2023年度优秀"}},
                       {"1",
                        "张三",
                        "男",
                        "1975.03",
                        "49",
                        "汉族",
                        "山东济南",
                        "山东济南",
                        "1998.07",
                        "1997.07",
                        "健康",
                        "高级工程师",
                        "信息化建设",
                        "大学",
                        "工学学士",
                        "山东大学计算机系",
                        "研究生",
                        "管理学硕士",
                        "学历：中央党校\n学位：清华大学经济管理学院",
                        "_x0041_ <科长> & \"主任\"\t兼\f职",
                        "2022年度称职\r2023年度优秀"}};
    // An unparseable birth month passes through with an empty age. =1+1 must stay text, not a
    // formula, and 007 must keep its zeros. Lone escape look-alikes and a control character
    // survive as typed.
    const Person second{{{"XingMing", "李四"},
                         {"ChuShengNianYue", "不详"},
                         {"RuDangShiJian", "民盟"},
                         {"JianKangZhuangKuang", "=1+1"},
                         {"ZhuanYeJiShuZhiWu", "007"},
                         {"ShuXiZhuanYeYouHeZhuanChang", "_x005F\r_x0041\x01_x005F_"},
                         {"XianRenZhiWu", "第一行\n第二行\t_x000D_"},
                         {"NianDuKaoHeJieGuo", "2022年度称职\r\n2023年度优秀"}},
                        {"2",
                         "李四",
                         "",
                         "不详",
                         "",
                         "",
                         "",
                         "",
                         "民盟",
                         "",
                         "=1+1",
                         "007",
                         "_x005F\r_x0041\x01_x005F_",
                         "",
                         "",
                         "",
                         "",
                         "",
                         "",
                         "第一行\n第二行\t_x000D_",
                         "2022年度称职\r\n2023年度优秀"}};
    // Spaces around the name are kept. The two full-time schools differ only by surrounding spaces
    // and collapse into the first as typed. The three health, title and specialty values test CR
    // alone, LF alone and both.
    const Person third{{{"XingMing", " 王五 "},
                        {"ChuShengNianYue", "1980.12"},
                        {"QuanRiZhiJiaoYu_XueLi_BiYeYuanXiaoXi", "北京大学 "},
                        {"QuanRiZhiJiaoYu_XueWei_BiYeYuanXiaoXi", " 北京大学"},
                        {"ZaiZhiJiaoYu_XueWei_BiYeYuanXiaoXi", "中国人民大学"},
                        {"XianRenZhiWu", "\"引号\",逗号"},
                        // All the characters that need care, without the line feed, without the
                        // carriage return, and with both.
                        {"JianKangZhuangKuang", "_x0041_\r\f\t<&"},
                        {"ZhuanYeJiShuZhiWu", "_x0041_\f\t\n<&"},
                        {"ShuXiZhuanYeYouHeZhuanChang", "_x0041_\r\f\t\n<&"}},
                       {"3",
                        " 王五 ",
                        "",
                        "1980.12",
                        "43",
                        "",
                        "",
                        "",
                        "",
                        "",
                        "_x0041_\r\f\t<&",
                        "_x0041_\f\t\n<&",
                        "_x0041_\r\f\t\n<&",
                        "",
                        "",
                        "北京大学 ",
                        "",
                        "",
                        "中国人民大学",
                        "\"引号\",逗号",
                        ""}};
    return {first, second, third};
}

// Number and Age hold numbers; every other column text.
bool isNumberColumn(int column)
{
    // Column 0 is the row number and column 4 the age.
    return column == 0 || column == 4;
}

QStringList allKeys()
{
    // All catalogue keys in catalogue order, so the workbook gets all 21 columns that the cell
    // lists assume.
    QStringList keys;
    for (const cadre::ExcelColumn &column : cadre::excelColumnCatalogue())
        keys << column.key;
    return keys;
}

QStringList headers()
{
    QStringList texts;
    for (const cadre::ExcelColumn &column : cadre::excelColumnCatalogue())
        texts << column.header;
    return texts;
}

QString writeWorkbook(const QTemporaryDir &dir)
{
    QVector<cadre::CadreRecord> records;
    for (const Person &person : people()) {
        cadre::CadreRecord record;
        record.fields = person.fields;
        records << record;
    }
    const QString path = dir.filePath("清单.xlsx");
    QFile file(path);
    // A write failure only warns; the path is still returned, so the following conversion or dump
    // fails with its own message.
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(cadre::buildExcelList(records, allKeys(), referenceDay, nullptr)) < 0)
        qWarning("cannot write %s", qPrintable(path));
    return path;
}

// Converts the workbook with Calc into dir; returns the converted file, or empty.
QString convertWithCalc(const QString &book, const QString &filter, const QTemporaryDir &dir)
{
    QProcess soffice;
    soffice.setProcessChannelMode(QProcess::MergedChannels);
    // The private profile inside the test's directory lets tests run without touching the user's
    // LibreOffice profile or lock.
    soffice.start(
        QStandardPaths::findExecutable("soffice"),
        {"-env:UserInstallation=" + QUrl::fromLocalFile(dir.filePath("profile")).toString(),
         "--headless", "--norestore", "--convert-to", filter, "--outdir", dir.filePath("out"),
         book});
    // Failure here is only logged; the result is decided by the output folder holding exactly one
    // file.
    if (!soffice.waitForFinished(120000) || soffice.exitCode() != 0)
        qWarning("soffice: %s", soffice.readAll().constData());
    const QStringList converted = QDir(dir.filePath("out")).entryList(QDir::Files);
    return converted.size() == 1 ? dir.filePath("out/" + converted.first()) : QString();
}

// RFC 4180 records; a quoted field may hold separators, quotes and line ends.
QVector<QStringList> parseCsv(const QString &text)
{
    // A doubled quote inside quotes is a literal quote, and only a line feed outside quotes ends a
    // record. Example: a,"b""c" followed by a newline gives the record a and b"c. A final record
    // without a newline is still kept, and a trailing newline adds no empty record.
    QVector<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text.at(i + 1) == '"')
                field += text.at(++i);
            else if (c == '"')
                quoted = false;
            else
                field += c;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            row << field;
            field.clear();
        } else if (c == '\n') {
            rows << (row << field);
            row.clear();
            field.clear();
        } else {
            field += c;
        }
    }
    // A carriage return outside quotes stays in the field, since only the line feed is handled as
    // a separator.
    if (!row.isEmpty() || !field.isEmpty())
        rows << (row << field);
    return rows;
}

QString visible(QString text)
{
    // Control characters become escapes so a failed comparison prints readably.
    return text.replace("\r", "\\r").replace("\n", "\\n").replace("\t", "\\t").replace("\f", "\\f");
}

// The cells of a flat ODF table row, with repeated cells spelled out, up to count.
QVector<QDomElement> rowCells(const QDomElement &row, int count)
{
    QVector<QDomElement> cells;
    for (QDomElement cell = row.firstChildElement("table:table-cell");
         !cell.isNull() && cells.size() < count;
         cell = cell.nextSiblingElement("table:table-cell")) {
        // A cell repeated n times contributes the same element n times. The limit stops the
        // trailing empty cell that often spans the sheet's width from being copied endlessly.
        const int repeat = cell.attribute("table:number-columns-repeated", "1").toInt();
        for (int i = 0; i < repeat && cells.size() < count; ++i)
            cells << cell;
    }
    return cells;
}

// A row's height in points from its automatic style.
double rowHeight(const QDomDocument &document, const QDomElement &row)
{
    const QDomNodeList styles = document.elementsByTagName("style:style");
    for (int i = 0; i < styles.count(); ++i) {
        const QDomElement style = styles.at(i).toElement();
        if (style.attribute("style:name") != row.attribute("table:style-name"))
            continue;
        const QString height =
            style.firstChildElement("style:table-row-properties").attribute("style:row-height");
        // Drops the two-letter unit and converts to points: 0.4722in gives 34.0, inches times 72
        // and centimetres times 72/2.54. Any other unit is taken as points, and a row without a
        // matching style gives 0.
        const double value = height.left(height.size() - 2).toDouble();
        if (height.endsWith("in"))
            return value * 72;
        if (height.endsWith("cm"))
            return value * 72 / 2.54;
        return value;
    }
    return 0;
}

QJsonObject runDump(const QString &book, int *exitCode)
{
    QProcess dump;
    // The script prints the workbook as JSON on stdout; an exit code of 77 is treated by the
    // caller as openpyxl missing.
    dump.start(python, {QFINDTESTDATA("dump_workbook.py"), book});
    // A timeout only warns; the exit code and whatever output exists are still used.
    if (!dump.waitForFinished(60000))
        qWarning("dump_workbook.py did not finish");
    *exitCode = dump.exitCode();
    if (*exitCode != 0)
        qWarning("dump_workbook.py: %s", dump.readAllStandardError().constData());
    return QJsonDocument::fromJson(dump.readAllStandardOutput()).object();
}

QJsonObject cellStyle(const QString &font, const QJsonValue &fill, const QString &alignment,
                      const QString &format)
{
    // Builds an expected style in the dump script's string form, with all four borders thin in the
    // same colour.
    const QString thin = "thin FFD9E2EE";
    return {{"font", font},
            {"fill", fill},
            {"border", QJsonArray({thin, thin, thin, thin})},
            {"alignment", alignment},
            {"format", format}};
}

} // namespace

class TstExcelClients : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void calcReadsEveryCellAsTyped();
    void calcSeesNumbersFilterAndRowHeights();
    void openpyxlReadsValuesTypesAndStyles();

private:
    // Recreated in init before every test function, so each gets a fresh workbook, profile and
    // output folder; reassigning removes the previous directory.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TstExcelClients::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TstExcelClients::calcReadsEveryCellAsTyped()
{
    if (QStandardPaths::findExecutable("soffice").isEmpty())
        QSKIP("LibreOffice (soffice) is not installed");
    const QString csv =
        convertWithCalc(writeWorkbook(*m_dir), "csv:Text - txt - csv (StarCalc):44,34,76", *m_dir);
    QVERIFY2(!csv.isEmpty(), "Calc did not convert the workbook");
    QFile file(csv);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Parsing assumes comma separators, double quotes and UTF-8, matching the filter options.
    const QVector<QStringList> rows = parseCsv(QString::fromUtf8(file.readAll()));

    const QVector<Person> expected = people();
    // One header row plus one row per person; an extra or missing row shows that line ends inside
    // cells were misread.
    QCOMPARE(rows.size(), 1 + expected.size());
    QCOMPARE(rows.first(), headers());
    for (int r = 0; r < expected.size(); ++r) {
        QCOMPARE(rows.at(r + 1).size(), 21);
        for (int c = 0; c < 21; ++c) {
            const QString cell = expected.at(r).cells.at(c);
            const QString shown = visible(rows.at(r + 1).at(c));
            // Cells without both line ends must round-trip exactly, including the one holding only
            // a carriage return.
            if (!(cell.contains('\r') && cell.contains('\n'))) {
                QCOMPARE(shown, visible(cell));
                continue;
            }
            // The file holds the carriage return (openpyxl below reads it), but Calc keeps a
            // cell with a line feed as paragraphs and makes every line end a line feed.
            QEXPECT_FAIL("", "Calc turns carriage returns into line feeds in multi-line cells",
                         Continue);
            QCOMPARE(shown, visible(cell));
            // Calc's actual result: the cell with every line end normalised to a line feed.
            QCOMPARE(shown, visible(QString(cell).replace("\r\n", "\n").replace('\r', '\n')));
        }
    }
}

void TstExcelClients::calcSeesNumbersFilterAndRowHeights()
{
    if (QStandardPaths::findExecutable("soffice").isEmpty())
        QSKIP("LibreOffice (soffice) is not installed");
    const QString flat = convertWithCalc(writeWorkbook(*m_dir), "fods", *m_dir);
    QVERIFY2(!flat.isEmpty(), "Calc did not convert the workbook");
    QFile file(flat);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QDomDocument document;
    QVERIFY(document.setContent(&file));

    const QDomElement range = document.elementsByTagName("table:database-range").at(0).toElement();
    // U is the 21st column and row 4 the last person, so the autofilter covers the header and all
    // three data rows.
    QCOMPARE(range.attribute("table:target-range-address"), "干部清单.A1:干部清单.U4");
    QCOMPARE(range.attribute("table:display-filter-buttons"), "true");

    const QDomNodeList rows = document.elementsByTagName("table:table-row");
    QVERIFY(rows.count() >= 4);
    // The header row is 34 pt and data rows 30 pt; 0.1 pt of tolerance absorbs unit rounding.
    QVERIFY2(qAbs(rowHeight(document, rows.at(0).toElement()) - 34) < 0.1, "header row height");
    const QVector<Person> expected = people();
    for (int r = 0; r < expected.size(); ++r) {
        // Assumes the document's first table rows are this sheet's header and data rows.
        const QDomElement row = rows.at(r + 1).toElement();
        QVERIFY2(qAbs(rowHeight(document, row) - 30) < 0.1, "data row height");
        const QVector<QDomElement> cells = rowCells(row, 21);
        QCOMPARE(cells.size(), 21);
        for (int c = 0; c < 21; ++c) {
            const QString text = expected.at(r).cells.at(c);
            // An empty cell carries no value type, so it has nothing to check.
            if (text.isEmpty())
                continue;
            const bool number = isNumberColumn(c);
            // Number columns must be floats whose value attribute equals the expected text, such
            // as 49; everything else, including =1+1 and 007, must be a string.
            QCOMPARE(cells.at(c).attribute("office:value-type"), number ? "float" : "string");
            if (number)
                QCOMPARE(cells.at(c).attribute("office:value"), text);
        }
    }
}

void TstExcelClients::openpyxlReadsValuesTypesAndStyles()
{
    if (!QFileInfo(python).isExecutable())
        QSKIP("/usr/bin/python3 is not installed");
    int exitCode = -1;
    const QJsonObject book = runDump(writeWorkbook(*m_dir), &exitCode);
    if (exitCode == 77)
        QSKIP("python3-openpyxl is not installed");
    QCOMPARE(exitCode, 0);

    QCOMPARE(book["sheets"].toArray(), QJsonArray({"干部清单"}));
    QCOMPARE(book["freeze"].toString(), "A2");
    // The autofilter range A1:U4 spans 21 columns and four rows.
    QCOMPARE(book["filter"].toString(), "A1:U4");
    QCOMPARE(book["defaultRowHeight"].toDouble(), 30.0);
    QCOMPARE(book["headerHeight"].toDouble(), 34.0);
    // Footer left, centre and right parts; the missing centre comes back as null, and &P is the
    // page-number field.
    QCOMPARE(book["footer"].toArray(),
             QJsonArray({"年龄按 2024-05 计算", QJsonValue(), "第 &P 页"}));
    const QJsonObject widths = book["widths"].toObject();
    QCOMPARE(widths.size(), 21);
    for (int c = 0; c < 21; ++c) {
        // Widths are keyed by column letter, and each entry pairs the catalogue width with true.
        const QJsonArray width = widths[cadre::excelColumnLetters(c + 1)].toArray();
        QCOMPARE(width, QJsonArray({cadre::excelColumnCatalogue().at(c).width, true}));
    }

    const QJsonObject header =
        cellStyle("宋体 11.0 bold=True colour=FF18325B", "solid FFE7F1FF indexed:64",
                  "center center wrap=True", "General");
    const QJsonObject text =
        cellStyle("宋体 11.0 bold=False colour=None", QJsonValue(), "None center wrap=True", "@");
    const QJsonObject number = cellStyle("宋体 11.0 bold=False colour=None", QJsonValue(),
                                         "center center wrap=False", "General");
    const QJsonArray rows = book["rows"].toArray();
    const QVector<Person> expected = people();
    QCOMPARE(rows.size(), 1 + expected.size());
    for (int c = 0; c < 21; ++c) {
        const QJsonObject cell = rows.at(0).toArray().at(c).toObject();
        QCOMPARE(cell["value"].toString(), headers().at(c));
        QCOMPARE(cell["type"].toString(), "s");
        QCOMPARE(cell["style"].toObject(), header);
    }
    for (int r = 0; r < expected.size(); ++r) {
        const QJsonArray row = rows.at(r + 1).toArray();
        QCOMPARE(row.size(), 21);
        for (int c = 0; c < 21; ++c) {
            const QJsonObject cell = row.at(c).toObject();
            const QString value = expected.at(r).cells.at(c);
            // An empty number cell, such as the second person's age, is expected as text with
            // style rather than as a number.
            const bool isNumber = isNumberColumn(c) && !value.isEmpty();
            // openpyxl hands inline strings over as stored, escapes and all.
            const QJsonValue stored =
                isNumber ? QJsonValue(value.toInt()) : QJsonValue(cadre::escapeExcelText(value));
            QCOMPARE(cell["value"], stored);
            QCOMPARE(cell["type"].toString(), isNumber ? "n" : "s");
            QCOMPARE(cell["style"].toObject(), isNumber ? number : text);
        }
    }
}

QTEST_GUILESS_MAIN(TstExcelClients)
#include "tst_excelclients.moc"
