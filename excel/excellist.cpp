/*
 * Builds an .xlsx workbook of cadre records in memory. buildExcelList checks the record count, the
 * reference date and the selected keys, then picks the matching ColumnRule entries from the fixed
 * catalogue and hands them to buildSheet. SheetWriter streams the worksheet XML row by row, and
 * CellValues turns each record and rule into a cell, caching date and age results for the whole
 * list. The workbook part, the fixed parts and the sheet are gathered into one PackageParts map
 * and zipped by writePackage. The test hook and the shared cancel flag are consulted at the same
 * checkpoints, before each row and before packaging, so a cancel stops the work between rows.
 */
#include "excel/excellist.h"

#include "base/error.h"
#include "excel/utf8xmlwriter.h"
#include "model/dates.h"
#include "package/zipwriter.h"

#include <QHash>

#include <cstdio>
#include <cstring>

namespace cadre {

namespace {

// Upper bound on records per list; buildExcelList checks it, together with the lower bound of one,
// before anything is built.
constexpr int maxRecords = 10000;
// Excel keeps at most this many characters in a cell and cuts the rest off when it opens the
// file; refusing is the only way not to lose text silently.
constexpr int maxCellText = 32767;
// Keeps the sheet inside the package writer's 32 MiB per part with room for the last row, and
// the memory of the job small.
constexpr int maxSheetBytes = 30 * 1024 * 1024;
// Room to reserve per cell before writing, so that most sheets grow their buffer once or not at
// all: an empty text cell takes about 70 bytes of markup, a small number about 40.
constexpr int reservedCellBytes = 64;

// What a column shows for a record.
enum class Content { RowNumber, Age, Date, School, Field };

// Pairs a catalogue column with the way its cell is derived. CellValues reads source from the
// record for Field, Date and School content; source is empty for RowNumber and Age.
struct ColumnRule
{
    ExcelColumn column;
    Content content;
    QString source; // the field key, or the education prefix of a school column
};

// A column shown straight from a record field: the key is also the field read for each row, so the
// column key and source are the same string.
ColumnRule field(const char *key, const char *header, int width, Content content = Content::Field)
{
    const QString k = QString::fromLatin1(key);
    return {{k, QString::fromUtf8(header), width}, content, k};
}

// A column whose key is not a record field; its value comes from content, and source only names
// the education prefix for School columns.
ColumnRule computed(const char *key, const char *header, int width, Content content,
                    const char *source = "")
{
    return {{QString::fromLatin1(key), QString::fromUtf8(header), width},
            content,
            QString::fromLatin1(source)};
}

// The single catalogue of columns in sheet order. Its order decides both the column order in the
// sheet and the box order in the field dialog. selectedColumns keeps pointers into it, which stay
// valid because the static vector is never changed.
const QVector<ColumnRule> &columnRules()
{
    static const QVector<ColumnRule> rules = {
        computed("Number", "序号", 8, Content::RowNumber),
        field("XingMing", "姓名", 14),
        field("XingBie", "性别", 8),
        field("ChuShengNianYue", "出生年月", 14, Content::Date),
        computed("Age", "岁", 8, Content::Age),
        field("MinZu", "民族", 12),
        field("JiGuan", "籍贯", 18),
        field("ChuShengDi", "出生地", 18),
        field("RuDangShiJian", "入党时间", 14, Content::Date),
        field("CanJiaGongZuoShiJian", "参加工作时间", 18, Content::Date),
        field("JianKangZhuangKuang", "健康状况", 14),
        field("ZhuanYeJiShuZhiWu", "专业技术职务", 24),
        field("ShuXiZhuanYeYouHeZhuanChang", "熟悉专业有何特长", 28),
        field("QuanRiZhiJiaoYu_XueLi", "全日制学历", 18),
        field("QuanRiZhiJiaoYu_XueWei", "全日制学位", 18),
        computed("FullTimeSchool", "全日制毕业院校及专业", 38, Content::School, "QuanRiZhiJiaoYu"),
        field("ZaiZhiJiaoYu_XueLi", "在职学历", 18),
        field("ZaiZhiJiaoYu_XueWei", "在职学位", 18),
        computed("InServiceSchool", "在职毕业院校及专业", 38, Content::School, "ZaiZhiJiaoYu"),
        field("XianRenZhiWu", "现任职务", 42),
        field("NianDuKaoHeJieGuo", "年度考核", 42),
    };
    return rules;
}

// Function-local static, so the hook exists before its first use; an empty function means no hook,
// and checkpoint tests for that before calling it.
std::function<void(int)> &testHook()
{
    static std::function<void(int)> hook;
    return hook;
}

// A null cancel pointer means the export cannot be cancelled; otherwise a set flag ends the job
// with an Error carrying the user's message.
void throwIfCancelled(const std::shared_ptr<std::atomic<bool>> &cancel)
{
    if (cancel && cancel->load())
        throw Error(QStringLiteral("已取消 Excel 导出"));
}

// Runs the test hook before reading the flag, so a test can set cancel from inside the hook and
// see the export stop at exactly that index.
void checkpoint(int index, const std::shared_ptr<std::atomic<bool>> &cancel)
{
    if (testHook())
        testHook()(index);
    throwIfCancelled(cancel);
}

// The selected columns in catalogue order, whatever the order of the keys.
QVector<const ColumnRule *> selectedColumns(const QStringList &keys)
{
    QVector<const ColumnRule *> columns;
    for (const ColumnRule &rule : columnRules()) {
        // Only membership is tested, so the result follows catalogue order: keys {"Age",
        // "XingMing"} give XingMing first, then Age.
        if (keys.contains(rule.column.key))
            columns.append(&rule);
    }
    // Fewer columns than keys means a key outside the catalogue or one selected twice.
    if (columns.isEmpty() || columns.size() != keys.size())
        throw Error(QStringLiteral("请勾选有效且不重复的 Excel 字段"));
    return columns;
}

// Characters that XML 1.0 cannot carry, or that a parser would turn into something else (a
// carriage return becomes a line feed), travel as "_xHHHH_".
bool writtenAsEscape(QChar c)
{
    // Example: a carriage return (0x0D) or a form feed is escaped, while a tab (0x09) and a line
    // feed (0x0A) are kept as they are.
    const ushort u = c.unicode();
    return (u < 0x20 && u != '\t' && u != '\n') || u == 0xFFFE || u == 0xFFFF;
}

bool isHexDigit(QChar c)
{
    const ushort u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}

// Whether the underscore at i would be read as the start of an escape: "x" and four hexadecimal
// digits follow it, and then an underscore, either the text's own or the first character of
// the escape written for the character there ("_x0041" followed by a carriage return).
bool startsEscapeForm(const QString &text, int i)
{
    // Seven characters are needed from i: the underscore, x, four digits and the closing character
    // at i + 6, so a shorter tail cannot form an escape. Only a lower-case x counts.
    if (i + 6 >= text.size() || text.at(i + 1) != QLatin1Char('x'))
        return false;
    for (int k = i + 2; k < i + 6; ++k) {
        if (!isHexDigit(text.at(k)))
            return false;
    }
    // In "_x0041_" the closing underscore is found directly. In "_x0041" followed by a carriage
    // return, that return is itself written as "_x000D_", whose underscore would close the form,
    // so both cases count.
    const QChar last = text.at(i + 6);
    return last == QLatin1Char('_') || writtenAsEscape(last);
}

QString escapeOf(ushort code)
{
    // Four upper-case hex digits, zero padded: 0x1 gives "1", then "0001", so "_x0001_"; 0xFFFE
    // gives "_xFFFE_".
    return QStringLiteral("_x") + QString::number(code, 16).toUpper().rightJustified(4, '0') +
           QLatin1Char('_');
}

// One cell's value: number selects a numeric cell in style 3; otherwise the value goes in an
// inline string cell in style 2.
struct Cell
{
    bool number = false;
    QString text;
};

// The cells of the rows. Recognising a date takes Unicode normalisation and a regular
// expression, and the same dates come back row after row, so each distinct date text is
// formatted, and each distinct birth month turned into an age, once per list.
class CellValues
{
public:
    explicit CellValues(const QDate &reference) : m_reference(reference) {}
    Cell cell(const ColumnRule &rule, const CadreRecord &record, int rowNumber);

private:
    QString formatted(const QString &date);
    QString age(const CadreRecord &record);

    QDate m_reference;
    QHash<QString, QString> m_formatted;
    QHash<QString, QString> m_ages; // birth month text -> age at the reference
};

// RowNumber and non-empty ages become numeric cells; an empty age is written as an empty text cell
// rather than as a number.
Cell CellValues::cell(const ColumnRule &rule, const CadreRecord &record, int rowNumber)
{
    switch (rule.content) {
    case Content::RowNumber:
        return {true, QString::number(rowNumber)};
    case Content::Age: {
        const QString years = age(record);
        return {!years.isEmpty(), years};
    }
    // Date columns go through the per-list cache, keyed on the raw field text.
    case Content::Date:
        return {false, formatted(record.field(rule.source))};
    case Content::School:
        return {false, excelSchoolText(record, rule.source)};
    case Content::Field:
        break;
    }
    return {false, record.field(rule.source)};
}

QString CellValues::formatted(const QString &date)
{
    // find followed by insert does one lookup on a hit and reuses the inserted iterator on a miss;
    // an empty date text is cached like any other.
    auto it = m_formatted.find(date);
    if (it == m_formatted.end())
        it = m_formatted.insert(date, formatYearMonth(date));
    return it.value();
}

// ageFromBirth depends on nothing of the record but its birth month.
QString CellValues::age(const CadreRecord &record)
{
    // Keyed on the raw birth text alone, so records with the same text share one result, even
    // though the whole record is passed to ageFromBirth.
    const QString birth = record.field(QStringLiteral("ChuShengNianYue"));
    auto it = m_ages.find(birth);
    if (it == m_ages.end())
        it = m_ages.insert(birth, ageFromBirth(record, m_reference));
    return it.value();
}

// Writes the worksheet part (ECMA-376 Part 1, 18.3.1.99 worksheet) one row at a time, in the
// element order the schema requires.
class SheetWriter
{
public:
    SheetWriter(const QVector<const ColumnRule *> &columns, int recordCount,
                const QDate &reference);
    void writeRow(const CadreRecord &record, int index);
    QByteArray finish();
    // Bytes written so far; buildSheet compares this with maxSheetBytes after each row.
    int size() const { return m_xml.size(); }

private:
    void writeHead();
    void writeHeaderRow();
    void startRow(int rowNumber);
    void startCell(int column, const char *style, const char *type);
    void writeTextCell(int column, const QString &text, const char *style);
    void writeNumberCell(int column, const QString &value);

    QVector<const ColumnRule *> m_columns;
    QDate m_reference;
    CellValues m_values;
    // Letters of each selected column, computed once (index 0 is "A"); startCell copies them
    // straight into each cell reference.
    QVector<QByteArray> m_letters;
    // The used range, from A1 to the last column of the last data row; it is written both as the
    // dimension and as the auto filter range.
    QString m_dimension;
    Utf8XmlWriter m_xml;
    // Digits of the row being written. startRow sets them and every startCell of that row reuses
    // them, so a cell must only be started after its row.
    char m_rowDigits[16] = {};
    int m_rowDigitCount = 0;
};

// Reserves (records + header) × columns × reservedCellBytes, capped at maxSheetBytes: 100 records
// and 21 columns reserve 101 × 21 × 64 = 135744 bytes, computed in 64 bits before the cap. The
// head, including the header row, is written here, so writeRow can follow at once.
SheetWriter::SheetWriter(const QVector<const ColumnRule *> &columns, int recordCount,
                         const QDate &reference)
    : m_columns(columns), m_reference(reference), m_values(reference),
      m_xml(int(qMin<qint64>(qint64(recordCount + 1) * columns.size() * reservedCellBytes,
                             maxSheetBytes)))
{
    for (int i = 1; i <= columns.size(); ++i)
        m_letters.append(excelColumnLetters(i).toLatin1());
    // Example: 3 columns and 100 records give "A1:C101", because the header counts as row 1.
    m_dimension =
        QStringLiteral("A1:") + QLatin1String(m_letters.last()) + QString::number(recordCount + 1);
    writeHead();
}

void SheetWriter::writeHead()
{
    m_xml.writeStartDocument();
    m_xml.writeStartElement("worksheet");
    m_xml.writeAttribute(
        "xmlns", QLatin1String("http://schemas.openxmlformats.org/spreadsheetml/2006/main"));
    m_xml.writeStartElement("dimension");
    m_xml.writeAttribute("ref", m_dimension);
    m_xml.writeEndElement();
    m_xml.writeStartElement("sheetViews");
    m_xml.writeStartElement("sheetView");
    m_xml.writeAttribute("workbookViewId", QLatin1String("0"));
    // The pane freezes row 1: ySplit 1 with topLeftCell A2 keeps the header in view while the data
    // scrolls in the bottom-left pane.
    m_xml.writeStartElement("pane");
    m_xml.writeAttribute("ySplit", QLatin1String("1"));
    m_xml.writeAttribute("topLeftCell", QLatin1String("A2"));
    m_xml.writeAttribute("activePane", QLatin1String("bottomLeft"));
    m_xml.writeAttribute("state", QLatin1String("frozen"));
    m_xml.writeEndElement();
    m_xml.writeEndElement();
    m_xml.writeEndElement();
    m_xml.writeStartElement("sheetFormatPr");
    m_xml.writeAttribute("defaultRowHeight", QLatin1String("30"));
    m_xml.writeEndElement();
    m_xml.writeStartElement("cols");
    // One col element per selected column, numbered from 1, so the widths follow the selected
    // columns and not their catalogue positions.
    for (int i = 0; i < m_columns.size(); ++i) {
        const QString number = QString::number(i + 1);
        m_xml.writeStartElement("col");
        m_xml.writeAttribute("min", number);
        m_xml.writeAttribute("max", number);
        m_xml.writeAttribute("width", QString::number(m_columns.at(i)->column.width));
        m_xml.writeAttribute("customWidth", QLatin1String("1"));
        m_xml.writeEndElement();
    }
    m_xml.writeEndElement();
    // sheetData is left open here; writeRow appends rows into it and finish closes it.
    m_xml.writeStartElement("sheetData");
    writeHeaderRow();
}

void SheetWriter::writeHeaderRow()
{
    startRow(1);
    // Only the header row gets a custom height, 34 points, above the sheet's default of 30.
    m_xml.writeAttribute("ht", QLatin1String("34"));
    m_xml.writeAttribute("customHeight", QLatin1String("1"));
    for (int i = 0; i < m_columns.size(); ++i)
        writeTextCell(i, m_columns.at(i)->column.header, "1");
    m_xml.writeEndElement();
}

void SheetWriter::writeRow(const CadreRecord &record, int index)
{
    // Row 1 is the header, so record index 0 goes to sheet row 2 and shows 1 in the number column.
    const int rowNumber = index + 2;
    startRow(rowNumber);
    for (int i = 0; i < m_columns.size(); ++i) {
        const Cell cell = m_values.cell(*m_columns.at(i), record, index + 1);
        if (cell.number)
            writeNumberCell(i, cell.text);
        else
            writeTextCell(i, cell.text, "2");
    }
    m_xml.writeEndElement();
}

QByteArray SheetWriter::finish()
{
    m_xml.writeEndElement(); // sheetData
    // The auto filter covers the same range as the dimension, header included; workbookXml names
    // that same range for Calc.
    m_xml.writeStartElement("autoFilter");
    m_xml.writeAttribute("ref", m_dimension);
    m_xml.writeEndElement();
    m_xml.writeStartElement("headerFooter");
    m_xml.writeStartElement("oddFooter");
    // In footer codes, &L and &R open the left and right sections and &P is the page number. The
    // left side shows the reference month as yyyy-MM, and the right side shows the page.
    const QString footer = QStringLiteral("&L年龄按 ") +
                           m_reference.toString(QStringLiteral("yyyy-MM")) +
                           QStringLiteral(" 计算&R第 &P 页");
    m_xml.writeCharacters(footer);
    m_xml.writeEndDocument();
    // The error is checked once at the end, so a failed write is only reported after the whole
    // sheet has been attempted.
    if (m_xml.hasError())
        throw Error(QStringLiteral("Excel 字段含无法写入的文字，请检查原文"));
    return m_xml.takeBytes();
}

void SheetWriter::startRow(int rowNumber)
{
    // snprintf returns the number of digits written; row numbers up to 10001 fit easily in the
    // 16-byte buffer.
    m_rowDigitCount = std::snprintf(m_rowDigits, sizeof m_rowDigits, "%d", rowNumber);
    m_xml.writeStartElement("row");
    m_xml.writeAttribute("r", QLatin1String(m_rowDigits, m_rowDigitCount));
}

void SheetWriter::startCell(int column, const char *style, const char *type)
{
    // Built by hand rather than by string concatenation because this runs for every cell: letters,
    // then row digits, so "C" and "12" make "C12".
    char reference[32];
    const QByteArray &letters = m_letters.at(column);
    std::memcpy(reference, letters.constData(), size_t(letters.size()));
    std::memcpy(reference + letters.size(), m_rowDigits, size_t(m_rowDigitCount));
    m_xml.writeStartElement("c");
    m_xml.writeAttribute("r", QLatin1String(reference, letters.size() + m_rowDigitCount));
    m_xml.writeAttribute("s", QLatin1String(style));
    m_xml.writeAttribute("t", QLatin1String(type));
}

void SheetWriter::writeTextCell(int column, const QString &text, const char *style)
{
    // Checked before any part of the cell is written, on the length in UTF-16 units before
    // escaping.
    if (text.size() > maxCellText) {
        throw Error(
            QStringLiteral("有字段超过 Excel 单元格 32767 字符上限，请缩小字段范围或核对原文；"
                           "未截断数据"));
    }
    startCell(column, style, "inlineStr");
    m_xml.writeStartElement("is");
    m_xml.writeStartElement("t");
    // preserve keeps leading and trailing spaces and line breaks of the value as they are.
    m_xml.writeAttribute("xml:space", QLatin1String("preserve"));
    // Escaping happens before the writer sees the text, so control characters reach the file as
    // _xHHHH_ forms and never as raw characters.
    m_xml.writeCharacters(escapeExcelText(text));
    m_xml.writeEndElement();
    m_xml.writeEndElement();
    m_xml.writeEndElement();
}

void SheetWriter::writeNumberCell(int column, const QString &value)
{
    // Numbers use style 3 (bordered, centred, general format) and carry their value in v instead
    // of an inline string.
    startCell(column, "3", "n");
    m_xml.writeStartElement("v");
    m_xml.writeCharacters(value);
    m_xml.writeEndElement();
    m_xml.writeEndElement();
}

QByteArray buildSheet(const QVector<CadreRecord> &records,
                      const QVector<const ColumnRule *> &columns, const QDate &reference,
                      const std::shared_ptr<std::atomic<bool>> &cancel)
{
    SheetWriter sheet(columns, records.size(), reference);
    for (int i = 0; i < records.size(); ++i) {
        checkpoint(i, cancel);
        sheet.writeRow(records.at(i), i);
        // Checked after each row, so the sheet can pass the limit by at most one row before the
        // job stops; the limit applies to the unzipped sheet.
        if (sheet.size() > maxSheetBytes)
            throw Error(QStringLiteral("Excel 清单内容超过 30 MB，请分批导出"));
    }
    return sheet.finish();
}

// The workbook with its one sheet (ECMA-376 Part 1, 18.2.27). It also names the filtered range
// with the hidden built-in name _xlnm._FilterDatabase, as Excel does (18.2.5): LibreOffice Calc
// shows the sheet's auto filter only when that name is there.
QByteArray workbookXml(int columnCount, int recordCount)
{
    const QString sheetName = QStringLiteral("干部清单");
    // Example: 3 columns and 100 records give '干部清单'!$A$1:$C$101, the same range as the sheet's
    // dimension.
    const QString filterRange = QStringLiteral("'") + sheetName + QStringLiteral("'!$A$1:$") +
                                excelColumnLetters(columnCount) + QLatin1Char('$') +
                                QString::number(recordCount + 1);
    // r:id rId1 must match the worksheet relationship in xl/_rels/workbook.xml.rels, and
    // localSheetId 0 ties the filter name to this first and only sheet.
    return QByteArrayLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
               "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
               "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
               "<sheets><sheet name=\"") +
           sheetName.toUtf8() +
           QByteArrayLiteral("\" sheetId=\"1\" r:id=\"rId1\"/></sheets><definedNames>"
                             "<definedName name=\"_xlnm._FilterDatabase\" localSheetId=\"0\" "
                             "hidden=\"1\">") +
           filterRange.toUtf8() + QByteArrayLiteral("</definedName></definedNames></workbook>");
}

// The parts that are the same in every workbook (ECMA-376 Part 2 for the content types and
// relationships, Part 1, 18.8 for the styles), each one line.
PackageParts fixedParts()
{
    // Built once. buildExcelList copies it before adding the workbook and sheet parts, so the
    // static value is never modified. The part names here must agree with the content types and
    // relationships, and cellXfs indices 1, 2 and 3 are the s values SheetWriter writes.
    static const PackageParts parts = {
        {QStringLiteral("[Content_Types].xml"),
         QByteArrayLiteral(
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
             "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
             "<Default Extension=\"rels\" "
             "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
             "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
             "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/"
             "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
             "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"application/"
             "vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
             "<Override PartName=\"/xl/styles.xml\" ContentType=\"application/"
             "vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
             "</Types>")},
        {QStringLiteral("_rels/.rels"),
         QByteArrayLiteral(
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
             "<Relationships "
             "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
             "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
             "2006/relationships/officeDocument\" Target=\"xl/workbook.xml\"/>"
             "</Relationships>")},
        {QStringLiteral("xl/_rels/workbook.xml.rels"),
         QByteArrayLiteral(
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
             "<Relationships "
             "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
             "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
             "2006/relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
             "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
             "2006/relationships/styles\" Target=\"styles.xml\"/>"
             "</Relationships>")},
        {QStringLiteral("xl/styles.xml"),
         QByteArrayLiteral(
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
             "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
             "<fonts count=\"2\">"
             "<font><sz val=\"11\"/><name val=\"宋体\"/></font>"
             "<font><b/><sz val=\"11\"/><color rgb=\"FF18325B\"/><name val=\"宋体\"/></font>"
             "</fonts>"
             "<fills count=\"3\">"
             "<fill><patternFill patternType=\"none\"/></fill>"
             "<fill><patternFill patternType=\"gray125\"/></fill>"
             "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"FFE7F1FF\"/>"
             "<bgColor indexed=\"64\"/></patternFill></fill>"
             "</fills>"
             "<borders count=\"2\">"
             "<border><left/><right/><top/><bottom/><diagonal/></border>"
             "<border><left style=\"thin\"><color rgb=\"FFD9E2EE\"/></left>"
             "<right style=\"thin\"><color rgb=\"FFD9E2EE\"/></right>"
             "<top style=\"thin\"><color rgb=\"FFD9E2EE\"/></top>"
             "<bottom style=\"thin\"><color rgb=\"FFD9E2EE\"/></bottom><diagonal/></border>"
             "</borders>"
             "<cellStyleXfs count=\"1\">"
             "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/>"
             "</cellStyleXfs>"
             "<cellXfs count=\"4\">"
             "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
             "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"2\" borderId=\"1\" xfId=\"0\" "
             "applyFont=\"1\" applyFill=\"1\" applyBorder=\"1\" applyAlignment=\"1\">"
             "<alignment horizontal=\"center\" vertical=\"center\" wrapText=\"1\"/></xf>"
             "<xf numFmtId=\"49\" fontId=\"0\" fillId=\"0\" borderId=\"1\" xfId=\"0\" "
             "applyNumberFormat=\"1\" applyBorder=\"1\" applyAlignment=\"1\">"
             "<alignment vertical=\"center\" wrapText=\"1\"/></xf>"
             "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"1\" xfId=\"0\" "
             "applyBorder=\"1\" applyAlignment=\"1\">"
             "<alignment horizontal=\"center\" vertical=\"center\"/></xf>"
             "</cellXfs>"
             "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/>"
             "</cellStyles>"
             "</styleSheet>")},
    };
    return parts;
}

} // namespace

// Derived once from columnRules in the same order; the field dialog relies on this order matching
// its boxes index by index.
const QVector<ExcelColumn> &excelColumnCatalogue()
{
    static const QVector<ExcelColumn> catalogue = [] {
        QVector<ExcelColumn> columns;
        for (const ColumnRule &rule : columnRules())
            columns.append(rule.column);
        return columns;
    }();
    return catalogue;
}

QString excelSchoolText(const CadreRecord &record, const QString &prefix)
{
    const QString schooling = record.field(prefix + QStringLiteral("_XueLi_BiYeYuanXiaoXi"));
    const QString degree = record.field(prefix + QStringLiteral("_XueWei_BiYeYuanXiaoXi"));
    // Trimming is used only for the comparisons; the returned text keeps its own whitespace.
    // Example: schooling "A" and degree "A " compare equal and give "A". An empty schooling
    // returns the degree, which may itself be empty.
    if (schooling.trimmed().isEmpty())
        return degree;
    if (degree.trimmed().isEmpty() || schooling.trimmed() == degree.trimmed())
        return schooling;
    return QStringLiteral("学历：") + schooling + QStringLiteral("\n学位：") + degree;
}

QString excelColumnLetters(int number)
{
    // Precondition: number is at least 1. Bijective base 26: for 28, (28 - 1) % 26 = 1 gives "B",
    // then (28 - 1) / 26 = 1 gives "A", so "AB"; 702 gives "ZZ".
    Q_ASSERT(number > 0);
    QString letters;
    for (; number > 0; number = (number - 1) / 26)
        letters.prepend(QChar('A' + (number - 1) % 26));
    return letters;
}

// Example: "a\rb_x0041_" becomes "a_x000D_b_x005F_x0041_". The carriage return is replaced, and
// the underscore becomes "_x005F_" while the rest of the form stays as it was.
QString escapeExcelText(const QString &text)
{
    QString escaped;
    // copied marks where the text not yet moved into escaped begins; each unchanged run is
    // appended in one piece when the next escape is reached, or at the end.
    int copied = 0;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (writtenAsEscape(c)) {
            escaped += text.midRef(copied, i - copied) + escapeOf(c.unicode());
        } else if (c == QLatin1Char('_') && startsEscapeForm(text, i)) {
            escaped += text.midRef(copied, i - copied) + QStringLiteral("_x005F_");
        } else {
            continue;
        }
        copied = i + 1;
    }
    // Nothing needed escaping, so the input is returned as it came.
    if (copied == 0)
        return text;
    return escaped + text.midRef(copied);
}

QByteArray buildExcelList(const QVector<CadreRecord> &records, const QStringList &selectedKeys,
                          const QDate &reference, const std::shared_ptr<std::atomic<bool>> &cancel)
{
    // Allows 1 to maxRecords records; an empty list is refused rather than producing a sheet with
    // only a header.
    if (records.isEmpty() || records.size() > maxRecords)
        throw Error(QStringLiteral("Excel 清单需要 1～10000 条有效记录"));
    if (!reference.isValid())
        throw Error(QStringLiteral("年龄计算日期无效"));
    // Throws for no keys, unknown keys or duplicate keys before any XML is built.
    const QVector<const ColumnRule *> columns = selectedColumns(selectedKeys);
    // First cancel poll, after validation and before any XML is written.
    throwIfCancelled(cancel);
    PackageParts parts = fixedParts();
    // workbookXml needs only the counts, so it is built before the sheet; both use recordCount + 1
    // as the last row.
    parts.insert(QStringLiteral("xl/workbook.xml"), workbookXml(columns.size(), records.size()));
    parts.insert(QStringLiteral("xl/worksheets/sheet1.xml"),
                 buildSheet(records, columns, reference, cancel));
    // Final checkpoint, with the record count, so a cancel after the last row still prevents
    // packaging.
    checkpoint(records.size(), cancel);
    return writePackage(parts);
}

void setExcelListHookForTesting(std::function<void(int)> hook)
{
    // Replaces any earlier hook; an empty function turns the hook off.
    testHook() = std::move(hook);
}

} // namespace cadre
