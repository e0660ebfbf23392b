/*
 * Checks the Excel list builder against its column catalogue, text escaping, school-text merging,
 * per-cell output, sheet layout, package parts, refusals, size limits, cancellation and unwritable
 * text. Most tests build a workbook with buildExcelList at a fixed reference day, unpack its
 * sheet1 part with readPackage and parse it namespace-aware with QDomDocument. The parsed sheet is
 * reduced to type, style and text triples keyed by cell reference, so each check compares small
 * strings. cleanup clears the testing hook after every test, so a hook installed by the
 * cancellation test never reaches a later one.
 */
#include "excel/excellist.h"

#include "base/error.h"
#include "package/zipreader.h"

#include "tests/support.h"

#include <QDomDocument>
#include <QtTest>

using cadre::CadreRecord;

using testsupport::errorOf;

namespace {

using Fields = QMap<QString, QString>;

const QDate referenceDay(2024, 5, 1);

CadreRecord recordWith(const Fields &fields)
{
    CadreRecord record;
    record.fields = fields;
    return record;
}

// Every copy holds the same fields; by default a name is filled in, so each data row carries a
// value.
QVector<CadreRecord> records(int count, const Fields &fields = {{"XingMing", "张三"}})
{
    return QVector<CadreRecord>(count, recordWith(fields));
}

QByteArray sheetOf(const QByteArray &workbook)
{
    return cadre::readPackage(workbook).value("xl/worksheets/sheet1.xml");
}

QByteArray buildSheet(const QVector<CadreRecord> &list, const QStringList &keys)
{
    // A null cancel flag means the build is never cancelled.
    return sheetOf(cadre::buildExcelList(list, keys, referenceDay, nullptr));
}

// Where the rows end: what the size limit is checked against.
int bytesAfterRows(const QByteArray &sheet)
{
    // The offset of the closing tag is the number of bytes that come before it, or -1 when the tag
    // is absent.
    return sheet.indexOf("</sheetData>");
}

QDomElement rootOf(const QByteArray &xml)
{
    // Parsing with namespace processing on lets the tests read namespaceURI and attributeNS; on
    // malformed XML a warning is logged and a null element comes back.
    QDomDocument document;
    QString error;
    if (!document.setContent(xml, true, &error))
        qWarning("not well-formed: %s", qPrintable(error));
    return document.documentElement();
}

QDomElement child(const QDomElement &parent, const QString &path)
{
    // Each slash-separated name steps to the first child element of that name; once a step finds
    // nothing, the element stays null for the rest of the path.
    QDomElement element = parent;
    for (const QString &name : path.split('/'))
        element = element.firstChildElement(name);
    return element;
}

QString attributes(const QDomElement &element)
{
    QStringList pairs;
    const QDomNamedNodeMap map = element.attributes();
    for (int i = 0; i < map.count(); ++i)
        pairs << map.item(i).nodeName() + "=" + map.item(i).nodeValue();
    // Sorting the "name=value" pairs makes the comparison independent of the order in which the
    // XML writes its attributes.
    pairs.sort();
    return pairs.join(' ');
}

// One cell as stored: "t s text", the text being the inline string as the XML holds it (with
// its "_xHHHH_" escapes) or the number.
struct Cell
{
    QString type;
    QString style;
    QString text;
    // QCOMPARE on cells needs equality over all three strings.
    bool operator==(const Cell &o) const
    {
        return type == o.type && style == o.style && text == o.text;
    }
};

QMap<QString, Cell> cellsOf(const QByteArray &sheet)
{
    QMap<QString, Cell> cells;
    // Every "c" element in the sheet is collected, header row included.
    const QDomNodeList list = rootOf(sheet).elementsByTagName("c");
    for (int i = 0; i < list.count(); ++i) {
        const QDomElement c = list.at(i).toElement();
        const QString text =
            c.attribute("t") == "n" ? child(c, "v").text() : child(c, "is/t").text();
        // QMap keys sort as strings, so "A10" would come before "A2".
        cells.insert(c.attribute("r"), {c.attribute("t"), c.attribute("s"), text});
    }
    return cells;
}

char *toString(const Cell &cell)
{
    // QTest prints Cell values in failure messages through this overload and frees the qstrdup'd
    // buffer itself.
    return qstrdup(qPrintable(QString("t=%1 s=%2 \"%3\"").arg(cell.type, cell.style, cell.text)));
}

} // namespace

// Registering Cell lets it be a data-table column and a QFETCH target.
Q_DECLARE_METATYPE(Cell)

class TstExcelList : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void catalogueAgreesWithTheFieldCatalogue();
    void columnLetters_data();
    void columnLetters();
    void escape_data();
    void escape();
    void schoolText_data();
    void schoolText();
    void cells_data();
    void cells();
    void eachRowHasItsOwnDatesAndAge();
    void sheetLayout();
    void widestSheetEndsAtU();
    void packageHoldsSixConsistentParts();
    void refusals_data();
    void refusals();
    void acceptsTenThousandRecords();
    void cellTextLimit_data();
    void cellTextLimit();
    void sheetSizeLimitIsInclusive();
    void cancellation_data();
    void cancellation();
    void unwritableText_data();
    void unwritableText();
};

void TstExcelList::cleanup()
{
    // QTest runs cleanup after each test function, so the hook, whose lambda refers to locals of
    // the cancellation test, is reset before those locals go out of scope.
    cadre::setExcelListHookForTesting({});
}

void TstExcelList::catalogueAgreesWithTheFieldCatalogue()
{
    // The columns that show a record field carry its key and the Excel header the record
    // catalogue gives it; dates are the fields of the date kind.
    const QVector<cadre::ExcelColumn> &columns = cadre::excelColumnCatalogue();
    // 21 columns, four of them computed, with no field entry behind them: the row number, the age
    // and the two school columns.
    QCOMPARE(columns.size(), 21);
    QStringList computed;
    for (const cadre::ExcelColumn &column : columns) {
        QVERIFY(column.width > 0);
        const cadre::FieldInfo *info = cadre::fieldInfo(column.key);
        // A key with no field entry marks a computed column; its header is collected and checked
        // against the list below.
        if (!info) {
            computed << column.key + "=" + column.header;
            continue;
        }
        QCOMPARE(column.header, info->excelHeader);
    }
    QCOMPARE(computed, QStringList({"Number=序号", "Age=岁", "FullTimeSchool=全日制毕业院校及专业",
                                    "InServiceSchool=在职毕业院校及专业"}));
    // The schooling fields carry the same Excel header as the computed school columns at index 15
    // (column P) and index 18 (column S).
    QCOMPARE(cadre::fieldInfo("QuanRiZhiJiaoYu_XueLi_BiYeYuanXiaoXi")->excelHeader,
             columns.at(15).header);
    QCOMPARE(cadre::fieldInfo("ZaiZhiJiaoYu_XueWei_BiYeYuanXiaoXi")->excelHeader,
             columns.at(18).header);
}

void TstExcelList::columnLetters_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("letters");
    // Letters count in base 26 without a zero digit: 27 = 1×26 + 1 gives AA, 703 = 26×26 + 26 + 1
    // gives AAA, and 16384 = 24×676 + 6×26 + 4 gives XFD.
    QTest::newRow("first") << 1 << "A";
    QTest::newRow("Z") << 26 << "Z";
    QTest::newRow("after Z") << 27 << "AA";
    QTest::newRow("AZ") << 52 << "AZ";
    QTest::newRow("after AZ") << 53 << "BA";
    QTest::newRow("ZZ") << 702 << "ZZ";
    QTest::newRow("after ZZ") << 703 << "AAA";
    QTest::newRow("last Excel column") << 16384 << "XFD";
}

void TstExcelList::columnLetters()
{
    QFETCH(int, number);
    QFETCH(QString, letters);
    QCOMPARE(cadre::excelColumnLetters(number), letters);
}

void TstExcelList::escape_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("escaped");
    // Text that would read as an escape ("_x" plus four hex digits of either case plus "_") has
    // its leading underscore written as "_x005F_"; control characters other than tab and line
    // feed, and U+FFFE and U+FFFF, become "_xHHHH_" in upper-case hex.
    QTest::newRow("plain") << "张三 a_b" << "张三 a_b";
    QTest::newRow("escape form") << "_x0041_" << "_x005F_x0041_";
    QTest::newRow("inside a word") << "ab_x00e9_cd" << "ab_x005F_x00e9_cd";
    QTest::newRow("lower-case hex") << "_xabcd_" << "_x005F_xabcd_";
    QTest::newRow("escaped underscore itself") << "_x005F_" << "_x005F_x005F_";
    QTest::newRow("two in a row") << "_x0041__x0042_" << "_x005F_x0041__x005F_x0042_";
    // The underscore that ends the first escape also begins the second, so both get their leading
    // underscore escaped.
    QTest::newRow("shared underscore") << "_x0041_x0042_" << "_x005F_x0041_x005F_x0042_";
    QTest::newRow("upper-case X is no escape") << "_X0041_" << "_X0041_";
    QTest::newRow("three digits") << "_x041_" << "_x041_";
    QTest::newRow("five digits") << "_x00411_" << "_x00411_";
    QTest::newRow("not hex") << "_x00G1_" << "_x00G1_";
    QTest::newRow("cut short") << "_x0041" << "_x0041";
    QTest::newRow("carriage return") << "a\rb" << "a_x000D_b";
    // Only the carriage return is escaped; the line feed stays as it is.
    QTest::newRow("CR LF") << "a\r\nb" << "a_x000D_\nb";
    QTest::newRow("form feed") << "a\fb" << "a_x000C_b";
    QTest::newRow("NUL") << QString("a") + QChar(0) + "b" << "a_x0000_b";
    QTest::newRow("unit separator") << "\x1f" << "_x001F_";
    QTest::newRow("tab and line feed stay") << "a\tb\nc" << "a\tb\nc";
    QTest::newRow("U+FFFE") << QString(QChar(0xFFFE)) << "_xFFFE_";
    QTest::newRow("U+FFFF") << QString(QChar(0xFFFF)) << "_xFFFF_";
    QTest::newRow("U+FFFD stays") << QString(QChar(0xFFFD)) << QString(QChar(0xFFFD));
    // XML markup is not touched here; the XML writer is left to encode it.
    QTest::newRow("markup stays for the XML writer") << "<a & b>" << "<a & b>";
    QTest::newRow("emoji stays") << "😀" << "😀";
    // A reader decodes escapes left to right: "_x005F" followed by the escape of a carriage
    // return would read "_x005F_" first and lose the carriage return.
    QTest::newRow("escape form ending in a CR")
        << "_x005F\r" << "_x005F_x005F_x000D_";
    // The form feed's escape "_x000C_" would close "_x0041" into the escape "_x0041_", so its
    // leading underscore is escaped as well.
    QTest::newRow("escape form ending in a form feed")
        << "a_x0041\fb" << "a_x005F_x0041_x000C_b";
    QTest::newRow("escape form ending in U+FFFF")
        << QString("_x0041") + QChar(0xFFFF) << "_x005F_x0041_xFFFF_";
    // A tab is written raw, so no underscore follows the digits and nothing reads as an escape.
    QTest::newRow("tab after the digits is no escape") << "_x0041\t" << "_x0041\t";
}

void TstExcelList::escape()
{
    QFETCH(QString, text);
    QFETCH(QString, escaped);
    QCOMPARE(cadre::escapeExcelText(text), escaped);
}

void TstExcelList::schoolText_data()
{
    QTest::addColumn<QString>("schooling");
    QTest::addColumn<QString>("degree");
    QTest::addColumn<QString>("text");
    // Both texts are trimmed to test for blankness and equality, including the ideographic space;
    // when they match, the untrimmed schooling text is kept, as "北京大学 " shows.
    QTest::newRow("both empty") << "" << "" << "";
    QTest::newRow("schooling only") << "北京大学经济系" << "" << "北京大学经济系";
    QTest::newRow("degree only") << "" << "北京大学经济系" << "北京大学经济系";
    QTest::newRow("blank schooling") << " \n" << "清华大学" << "清华大学";
    QTest::newRow("blank degree") << "清华大学" << "　" << "清华大学";
    QTest::newRow("equal") << "北京大学经济系" << "北京大学经济系" << "北京大学经济系";
    QTest::newRow("equal once trimmed") << "北京大学 " << " 北京大学" << "北京大学 ";
    // Differing texts give two labelled lines joined by a line feed.
    QTest::newRow("different")
        << "北京大学经济系" << "中国人民大学" << "学历：北京大学经济系\n学位：中国人民大学";
}

void TstExcelList::schoolText()
{
    QFETCH(QString, schooling);
    QFETCH(QString, degree);
    QFETCH(QString, text);
    // Both prefixes run through the same data; the unrelated education field in the record leaves
    // the result unchanged.
    for (const QString prefix : {"QuanRiZhiJiaoYu", "ZaiZhiJiaoYu"}) {
        const CadreRecord record = recordWith({{prefix + "_XueLi_BiYeYuanXiaoXi", schooling},
                                               {prefix + "_XueWei_BiYeYuanXiaoXi", degree},
                                               {"QuanRiZhiJiaoYu_XueLi", "大学"}});
        QCOMPARE(cadre::excelSchoolText(record, prefix), text);
    }
}

void TstExcelList::cells_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<Fields>("fields");
    QTest::addColumn<Cell>("cell");
    // Style 2 marks text cells and style 3 numbers; a missing or unusable value still writes an
    // empty inline-string cell.
    const Cell empty{"inlineStr", "2", ""};
    QTest::newRow("row number") << "Number" << Fields{} << Cell{"n", "3", "1"};
    // 2024 − 1975 = 49; the March birth month has passed by May.
    QTest::newRow("age") << "Age" << Fields{{"ChuShengNianYue", "1975.03"}} << Cell{"n", "3", "49"};
    QTest::newRow("age in the birth month")
        << "Age" << Fields{{"ChuShengNianYue", "1975年5月"}} << Cell{"n", "3", "49"};
    QTest::newRow("age before the birth month")
        << "Age" << Fields{{"ChuShengNianYue", "197506"}} << Cell{"n", "3", "48"};
    QTest::newRow("age of an unrecognised birth month")
        << "Age" << Fields{{"ChuShengNianYue", "七十年代"}} << empty;
    QTest::newRow("age without birth month") << "Age" << Fields{} << empty;
    // A birth month after the reference day leaves the age empty rather than negative.
    QTest::newRow("born after the reference")
        << "Age" << Fields{{"ChuShengNianYue", "2025.01"}} << empty;
    // Date-kind fields are rewritten as year.two-digit-month; text that cannot be read as a date
    // is kept unchanged.
    QTest::newRow("birth month formatted")
        << "ChuShengNianYue" << Fields{{"ChuShengNianYue", "1975年3月"}}
        << Cell{"inlineStr", "2", "1975.03"};
    QTest::newRow("unrecognised date kept")
        << "ChuShengNianYue" << Fields{{"ChuShengNianYue", "七十年代"}}
        << Cell{"inlineStr", "2", "七十年代"};
    QTest::newRow("party instead of a date")
        << "RuDangShiJian" << Fields{{"RuDangShiJian", "民盟"}} << Cell{"inlineStr", "2", "民盟"};
    QTest::newRow("work start formatted")
        << "CanJiaGongZuoShiJian" << Fields{{"CanJiaGongZuoShiJian", "1998-7"}}
        << Cell{"inlineStr", "2", "1998.07"};
    // A field of another kind keeps "1975.3" as given, with no padding of the month.
    QTest::newRow("other fields are not dates")
        << "ZhuanYeJiShuZhiWu" << Fields{{"ZhuanYeJiShuZhiWu", "1975.3"}}
        << Cell{"inlineStr", "2", "1975.3"};
    QTest::newRow("missing field") << "MinZu" << Fields{} << empty;
    QTest::newRow("value unchanged")
        << "XingMing" << Fields{{"XingMing", " 张 三 "}} << Cell{"inlineStr", "2", " 张 三 "};
    QTest::newRow("markup") << "XianRenZhiWu" << Fields{{"XianRenZhiWu", "A&B <C> \"D\""}}
                            << Cell{"inlineStr", "2", "A&B <C> \"D\""};
    // Only the carriage return is escaped in storage; the line feed inside the cell stays.
    QTest::newRow("line ends")
        << "NianDuKaoHeJieGuo" << Fields{{"NianDuKaoHeJieGuo", "2022年度称职\r\n2023年度优秀"}}
        << Cell{"inlineStr", "2", "2022年度称职_x000D_\n2023年度优秀"};
    QTest::newRow("school once")
        << "FullTimeSchool"
        << Fields{{"QuanRiZhiJiaoYu_XueLi_BiYeYuanXiaoXi", "北京大学"},
                  {"QuanRiZhiJiaoYu_XueWei_BiYeYuanXiaoXi", "北京大学"}}
        << Cell{"inlineStr", "2", "北京大学"};
    QTest::newRow("in-service schools")
        << "InServiceSchool"
        << Fields{{"ZaiZhiJiaoYu_XueLi_BiYeYuanXiaoXi", "中央党校"},
                  {"ZaiZhiJiaoYu_XueWei_BiYeYuanXiaoXi", "北京大学"},
                  {"QuanRiZhiJiaoYu_XueLi_BiYeYuanXiaoXi", "清华大学"}}
        << Cell{"inlineStr", "2", "学历：中央党校\n学位：北京大学"};
}

void TstExcelList::cells()
{
    QFETCH(QString, key);
    QFETCH(Fields, fields);
    QFETCH(Cell, cell);
    // One record and one key give just a header at A1 and the value at A2, so any extra cell makes
    // the size check fail.
    const QMap<QString, Cell> cells = cellsOf(buildSheet({recordWith(fields)}, {key}));
    QCOMPARE(cells.value("A2"), cell);
    QCOMPARE(cells.size(), 2);
}

void TstExcelList::eachRowHasItsOwnDatesAndAge()
{
    // Repeated and differing birth months and dates, including one given in another hand.
    const QStringList births{"1975.03", "1980.12", "1975.03", "不详", "197503", "1975.03"};
    const QStringList works{"1998.7", "1998.7", "", "2001年9月", "1998.7", "1998-07"};
    QVector<CadreRecord> list;
    for (int i = 0; i < births.size(); ++i)
        list << recordWith(
            {{"ChuShengNianYue", births.at(i)}, {"CanJiaGongZuoShiJian", works.at(i)}});
    const QMap<QString, Cell> cells =
        cellsOf(buildSheet(list, {"ChuShengNianYue", "Age", "CanJiaGongZuoShiJian"}));
    QStringList rows;
    for (int row = 2; row <= births.size() + 1; ++row) {
        // Type and text are joined with no space, so a numeric age shows as "n49" and an empty
        // text age as a bare "inlineStr".
        rows << QString("%1 %2%3 %4")
                    .arg(cells.value(QString("A%1").arg(row)).text,
                         cells.value(QString("B%1").arg(row)).type,
                         cells.value(QString("B%1").arg(row)).text,
                         cells.value(QString("C%1").arg(row)).text);
    }
    // 1980.12 gives 43 because December is after May; "197503" is read as 1975.03; the unknown
    // birth month "不详" leaves the age as empty text; an empty work start stays empty.
    QCOMPARE(rows,
             QStringList({"1975.03 n49 1998.07", "1980.12 n43 1998.07", "1975.03 n49 ",
                          "不详 inlineStr 2001.09", "1975.03 n49 1998.07", "1975.03 n49 1998.07"}));
}

void TstExcelList::sheetLayout()
{
    // Keys in any order give the catalogue order: Number before XingMing.
    const QByteArray sheet = buildSheet(records(2), {"XingMing", "Number"});
    // The XML declaration comes first, with the worksheet element right after it and no line break
    // between them.
    QVERIFY(sheet.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet"));
    const QDomElement root = rootOf(sheet);
    QCOMPARE(root.namespaceURI(), "http://schemas.openxmlformats.org/spreadsheetml/2006/main");
    QStringList order;
    for (QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        order << e.tagName();
    QCOMPARE(order, QStringList({"dimension", "sheetViews", "sheetFormatPr", "cols", "sheetData",
                                 "autoFilter", "headerFooter"}));
    // Two keys and two records give columns A to B and rows 1 to 3, the header row included.
    QCOMPARE(attributes(child(root, "dimension")), "ref=A1:B3");
    QCOMPARE(attributes(child(root, "sheetViews/sheetView")), "workbookViewId=0");
    // The pane freezes the header row, so scrolling starts at A2.
    QCOMPARE(attributes(child(root, "sheetViews/sheetView/pane")),
             "activePane=bottomLeft state=frozen topLeftCell=A2 ySplit=1");
    QCOMPARE(attributes(child(root, "sheetFormatPr")), "defaultRowHeight=30");
    QCOMPARE(attributes(child(root, "cols/col")), "customWidth=1 max=1 min=1 width=8");
    QCOMPARE(attributes(child(root, "cols/col").nextSiblingElement()),
             "customWidth=1 max=2 min=2 width=14");
    // Only the header row carries a custom height; data rows name just their number.
    QCOMPARE(attributes(child(root, "sheetData/row")), "customHeight=1 ht=34 r=1");
    QCOMPARE(attributes(child(root, "sheetData/row").nextSiblingElement()), "r=2");
    QCOMPARE(attributes(child(root, "autoFilter")), "ref=A1:B3");
    // "&L" and "&R" are the left and right footer sections, and "&P" is the page number; the
    // footer states the month used for ages.
    QCOMPARE(child(root, "headerFooter/oddFooter").text(), "&L年龄按 2024-05 计算&R第 &P 页");

    const QMap<QString, Cell> cells = cellsOf(sheet);
    QCOMPARE(cells.keys(), QStringList({"A1", "A2", "A3", "B1", "B2", "B3"}));
    QCOMPARE(cells.value("A1"), (Cell{"inlineStr", "1", "序号"}));
    QCOMPARE(cells.value("B1"), (Cell{"inlineStr", "1", "姓名"}));
    QCOMPARE(cells.value("A3"), (Cell{"n", "3", "2"}));
    QCOMPARE(cells.value("B3"), (Cell{"inlineStr", "2", "张三"}));
    // xml:space="preserve" keeps leading and trailing spaces in text.
    QVERIFY(sheet.contains("<t xml:space=\"preserve\">张三</t>"));
}

void TstExcelList::widestSheetEndsAtU()
{
    QStringList keys;
    for (const cadre::ExcelColumn &column : cadre::excelColumnCatalogue())
        keys.prepend(column.key);
    const QByteArray sheet = buildSheet(records(1), keys);
    QCOMPARE(attributes(child(rootOf(sheet), "dimension")), "ref=A1:U2");
    const QMap<QString, Cell> cells = cellsOf(sheet);
    QCOMPARE(cells.value("U1").text, "年度考核");
    QCOMPARE(cells.value("P1").text, "全日制毕业院校及专业");
    QCOMPARE(cells.value("E1").text, "岁");
    // 21 header cells plus 21 cells of the one data row.
    QCOMPARE(cells.size(), 42);
}

void TstExcelList::packageHoldsSixConsistentParts()
{
    const cadre::PackageParts parts = cadre::readPackage(
        cadre::buildExcelList(records(3), {"XingMing", "Age"}, referenceDay, nullptr));
    QCOMPARE(parts.keys(),
             QStringList({"[Content_Types].xml", "_rels/.rels", "xl/_rels/workbook.xml.rels",
                          "xl/styles.xml", "xl/workbook.xml", "xl/worksheets/sheet1.xml"}));
    for (auto it = parts.begin(); it != parts.end(); ++it) {
        QVERIFY2(it->startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?><"),
                 qPrintable(it.key()));
        // Each part is written on one line, with no line feeds.
        QVERIFY2(!it->contains('\n'), qPrintable(it.key()));
        QVERIFY2(!rootOf(*it).isNull(), qPrintable(it.key()));
    }
    // Every relationship and content-type override names a part that is there.
    const QDomElement types = rootOf(parts.value("[Content_Types].xml"));
    for (QDomElement o = types.firstChildElement("Override"); !o.isNull();
         o = o.nextSiblingElement("Override"))
        QVERIFY2(parts.contains(o.attribute("PartName").mid(1)),
                 qPrintable(o.attribute("PartName")));
    QCOMPARE(types.elementsByTagName("Override").count(), 3);
    const QDomElement rootRels = rootOf(parts.value("_rels/.rels"));
    QVERIFY(parts.contains(rootRels.firstChildElement().attribute("Target")));
    const QDomElement bookRels = rootOf(parts.value("xl/_rels/workbook.xml.rels"));
    QStringList targets;
    for (QDomElement r = bookRels.firstChildElement(); !r.isNull(); r = r.nextSiblingElement()) {
        // Targets in the workbook relationships are relative to "xl/".
        QVERIFY(parts.contains("xl/" + r.attribute("Target")));
        targets << r.attribute("Id") + "=" + r.attribute("Type").section('/', -1);
    }
    QCOMPARE(targets, QStringList({"rId1=worksheet", "rId2=styles"}));
    const QDomElement workbook = rootOf(parts.value("xl/workbook.xml"));
    const QDomElement sheet = child(workbook, "sheets/sheet");
    QCOMPARE(sheet.attribute("name"), "干部清单");
    // The filter's range under the name Excel gives it, without which Calc drops the filter.
    const QDomElement filter = child(workbook, "definedNames/definedName");
    QCOMPARE(attributes(filter), "hidden=1 localSheetId=0 name=_xlnm._FilterDatabase");
    // Three records plus the header give rows 1 to 4; the sheet name is quoted and the range
    // absolute.
    QCOMPARE(filter.text(), "'干部清单'!$A$1:$B$4");
    QCOMPARE(sheet.attributeNS(
                 "http://schemas.openxmlformats.org/officeDocument/2006/relationships", "id"),
             "rId1");
    const QDomElement styles = rootOf(parts.value("xl/styles.xml"));
    for (const QString list :
         {"fonts=2", "fills=3", "borders=2", "cellStyleXfs=1", "cellXfs=4", "cellStyles=1"}) {
        const QDomElement e = styles.firstChildElement(list.section('=', 0, 0));
        // For each style list, both the child count and the count attribute must equal the number
        // given after "=".
        QCOMPARE(QString::number(e.childNodes().count()), list.section('=', 1));
        QCOMPARE(e.attribute("count"), list.section('=', 1));
    }
}

void TstExcelList::refusals_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QDate>("reference");
    QTest::addColumn<QString>("error");
    const QStringList name{"XingMing"};
    const QString countError = "Excel 清单需要 1～10000 条有效记录";
    const QString dateError = "年龄计算日期无效";
    const QString keyError = "请勾选有效且不重复的 Excel 字段";
    // The bounds are 1 and 10,000 records.
    QTest::newRow("no records") << 0 << name << referenceDay << countError;
    QTest::newRow("10,001 records") << 10001 << name << referenceDay << countError;
    // With every argument wrong, the count error wins, so the count is checked first.
    QTest::newRow("count before date") << 0 << QStringList() << QDate() << countError;
    QTest::newRow("invalid date") << 1 << name << QDate() << dateError;
    // February 30 makes an invalid QDate; the date error comes before the missing keys, so the
    // date is checked second.
    QTest::newRow("date before keys") << 1 << QStringList() << QDate(2024, 2, 30) << dateError;
    QTest::newRow("no keys") << 1 << QStringList() << referenceDay << keyError;
    // A field the record catalogue knows is still refused when it is not a column of the list.
    QTest::newRow("record field outside the list")
        << 1 << QStringList({"XingMing", "ZhaoPian"}) << referenceDay << keyError;
    QTest::newRow("unknown key") << 1 << QStringList({"Nobody"}) << referenceDay << keyError;
    QTest::newRow("empty key") << 1 << QStringList({""}) << referenceDay << keyError;
    QTest::newRow("key twice")
        << 1 << QStringList({"XingMing", "Age", "XingMing"}) << referenceDay << keyError;
    // A duplicate and an unknown key give one and the same message.
    QTest::newRow("key twice and one unknown")
        << 1 << QStringList({"XingMing", "XingMing", "Nobody"}) << referenceDay << keyError;
}

void TstExcelList::refusals()
{
    QFETCH(int, count);
    QFETCH(QStringList, keys);
    QFETCH(QDate, reference);
    QFETCH(QString, error);
    QCOMPARE(errorOf([&] { cadre::buildExcelList(records(count), keys, reference, nullptr); }),
             error);
}

void TstExcelList::acceptsTenThousandRecords()
{
    const QByteArray sheet = buildSheet(records(10000), {"Number"});
    QCOMPARE(attributes(child(rootOf(sheet), "dimension")), "ref=A1:A10001");
    // The last of 10,000 rows is row 10001 with the number 10000, and sheetData closes right after
    // it.
    QVERIFY(sheet.contains("<c r=\"A10001\" s=\"3\" t=\"n\"><v>10000</v></c></row></sheetData>"));
}

void TstExcelList::cellTextLimit_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<Fields>("fields");
    QTest::addColumn<bool>("accepted");
    // 32,767 is the largest length accepted; the character repeated is one UTF-16 unit.
    const QString longest(32767, QChar(0x6C49));
    QTest::newRow("32,767 characters")
        << "XianRenZhiWu" << Fields{{"XianRenZhiWu", longest}} << true;
    QTest::newRow("32,768 characters")
        << "XianRenZhiWu" << Fields{{"XianRenZhiWu", longest + "x"}} << false;
    // Each carriage return grows to seven stored characters, and it is still accepted, so the
    // limit applies to the text before escaping.
    QTest::newRow("32,767 escaped characters")
        << "XianRenZhiWu" << Fields{{"XianRenZhiWu", QString(32767, '\r')}} << true;
    // 16,384 emoji are 32,768 UTF-16 units, one over the limit.
    QTest::newRow("surrogate pairs count twice")
        << "XianRenZhiWu" << Fields{{"XianRenZhiWu", QString("😀").repeated(16384)}} << false;
    // 16,381 + 16,381 characters plus the two three-character labels and the line feed make
    // 32,769, over the limit once joined.
    QTest::newRow("a school text made too long")
        << "FullTimeSchool"
        << Fields{{"QuanRiZhiJiaoYu_XueLi_BiYeYuanXiaoXi", QString(16381, 'a')},
                  {"QuanRiZhiJiaoYu_XueWei_BiYeYuanXiaoXi", QString(16381, 'b')}}
        << false;
}

void TstExcelList::cellTextLimit()
{
    QFETCH(QString, key);
    QFETCH(Fields, fields);
    QFETCH(bool, accepted);
    QByteArray workbook;
    const QString error = errorOf([&] {
        workbook = cadre::buildExcelList({recordWith(fields)}, {key}, referenceDay, nullptr);
    });
    if (!accepted) {
        QCOMPARE(error,
                 "有字段超过 Excel 单元格 32767 字符上限，请缩小字段范围或核对原文；未截断数据");
        return;
    }
    QCOMPARE(error, QString());
    const QString stored = cellsOf(sheetOf(workbook)).value("A2").text;
    // An accepted text is stored whole, equal to its escaped form, without truncation.
    QCOMPARE(stored, cadre::escapeExcelText(fields.first()));
}

void TstExcelList::sheetSizeLimitIsInclusive()
{
    // 1,001 records of one column: the first 1,000 get equal texts that bring the rows to just
    // under 30 MiB, the last one the exact remainder; one character more is too much.
    const int limit = 30 * 1024 * 1024;
    QVector<CadreRecord> list = records(1001, {{"XianRenZhiWu", ""}});
    // Every row is built with empty values first to measure the fixed part of the sheet; each 'a'
    // added later grows it by one byte.
    const int emptyRows = bytesAfterRows(buildSheet(list, {"XianRenZhiWu"}));
    // Integer division spreads the room over 1,000 rows; the 1,001st row takes what the division
    // leaves over, so the total lands exactly on the limit.
    const int each = (limit - emptyRows) / 1000;
    for (int i = 0; i < 1000; ++i)
        list[i].fields["XianRenZhiWu"] = QString(each, 'a');
    list[1000].fields["XianRenZhiWu"] = QString(limit - emptyRows - 1000 * each, 'a');

    QByteArray sheet;
    QCOMPARE(errorOf([&] { sheet = buildSheet(list, {"XianRenZhiWu"}); }), QString());
    // A sheet of exactly 30 MiB before "</sheetData>" is accepted.
    QCOMPARE(bytesAfterRows(sheet), limit);
    list[1000].fields["XianRenZhiWu"] += 'a';
    QCOMPARE(errorOf([&] { buildSheet(list, {"XianRenZhiWu"}); }),
             "Excel 清单内容超过 30 MB，请分批导出");
}

void TstExcelList::cancellation_data()
{
    QTest::addColumn<int>("cancelAt"); // -1: before the call; 3: before packaging
    QTest::addColumn<QList<int>>("reached");
    QTest::newRow("before writing") << -1 << QList<int>();
    QTest::newRow("before the first row") << 0 << QList<int>({0});
    QTest::newRow("before the last row") << 2 << QList<int>({0, 1, 2});
    QTest::newRow("before packaging") << 3 << QList<int>({0, 1, 2, 3});
}

void TstExcelList::cancellation()
{
    QFETCH(int, cancelAt);
    QFETCH(QList<int>, reached);
    // The flag starts set only for the "before the call" case, and then the hook is never reached.
    const auto cancel = std::make_shared<std::atomic<bool>>(cancelAt < 0);
    QList<int> seen;
    // The hook receives each row's index before that row is written, and 3 before packaging;
    // setting the flag at cancelAt stops the build after that call, so seen ends at that index.
    cadre::setExcelListHookForTesting([&](int index) {
        seen << index;
        if (index == cancelAt)
            *cancel = true;
    });
    QCOMPARE(
        errorOf([&] { cadre::buildExcelList(records(3), {"XingMing"}, referenceDay, cancel); }),
        "已取消 Excel 导出");
    QCOMPARE(seen, reached);
}

void TstExcelList::unwritableText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("writable");
    QTest::newRow("surrogate pair") << "😀" << true;
    QTest::newRow("lone high surrogate") << QString("a") + QChar(0xD83D) + "b" << false;
    QTest::newRow("high surrogate at the end") << QString("a") + QChar(0xD83D) << false;
    QTest::newRow("lone low surrogate") << QString(QChar(0xDE00)) + "b" << false;
    // Lone surrogates and a low-before-high pair are refused; a well-formed pair is written.
    QTest::newRow("pair reversed") << QString(QChar(0xDE00)) + QChar(0xD83D) << false;
}

void TstExcelList::unwritableText()
{
    QFETCH(QString, text);
    QFETCH(bool, writable);
    // The doubtful text sits in the second record, so it lands in cell A3.
    const QVector<CadreRecord> list = {recordWith({{"XingMing", "张三"}}),
                                       recordWith({{"XingMing", text}})};
    QByteArray workbook;
    const QString error = errorOf(
        [&] { workbook = cadre::buildExcelList(list, {"XingMing"}, referenceDay, nullptr); });
    if (!writable) {
        QCOMPARE(error, "Excel 字段含无法写入的文字，请检查原文");
        return;
    }
    QCOMPARE(error, QString());
    // A valid surrogate pair is stored as is, with no escape.
    QCOMPARE(cellsOf(sheetOf(workbook)).value("A3").text, text);
}

// No widgets are used, so a GUI-less application is enough.
QTEST_GUILESS_MAIN(TstExcelList)
#include "tst_excellist.moc"
