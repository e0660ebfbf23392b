/*
 * Tests the form-label helpers against documents built in memory with FormBuilder. The areas
 * covered are label normalisation, the label-to-key table, cell text, table walking, spotting the
 * form table and the extended form, finding the photo cell and its relationship ids, and resolving
 * an id to a package part. Each data-driven pair has a _data slot that adds named columns and
 * rows, and a test slot that fetches them and compares one call's result. The anonymous-namespace
 * helpers turn a builder into a parsed document and pick out its first table or cell. Errors
 * thrown by resolvePhotoPart become their message text, so they compare like ordinary results.
 */
#include "word/formlabels.h"

#include "base/error.h"
#include "package/xmlguard.h"
#include "tests/word/formbuilder.h"

#include <QtTest>

using formtest::Cell;
using formtest::continued;
using formtest::FormBuilder;
using formtest::photoCell;
using formtest::Table;

// Registering both types as metatypes lets them serve as QTest data columns and be read back with
// QFETCH.
Q_DECLARE_METATYPE(formtest::Cell)
Q_DECLARE_METATYPE(formtest::FormBuilder)

namespace {

using Rows = QVector<QVector<Cell>>;

// All rows go into one builder in order, with no paragraph or endTable() between them, so they
// form a single table. The builder is returned so a data row can chain endTable() and a further
// table.
FormBuilder withRows(const Rows &rows)
{
    FormBuilder form;
    for (const QVector<Cell> &cells : rows)
        form.row(cells);
    return form;
}

// Parses the built document.xml with the guarded loader, the same call path the tests use for
// every form.
QDomDocument documentOf(const FormBuilder &form)
{
    return cadre::loadXmlGuarded(form.documentXml());
}

// Returns a null element when no table is found, rather than calling first() on an empty list.
QDomElement firstTable(const QDomDocument &document)
{
    const QList<QDomElement> tables = cadre::documentTables(document);
    return tables.isEmpty() ? QDomElement() : tables.first();
}

// The first cell of the first table.
QDomElement firstCell(const QDomDocument &document)
{
    // Needs a first table with at least one row holding a cell. Every caller builds a one-cell row
    // for this reason.
    return cadre::rowCells(cadre::tableRows(firstTable(document)).first()).first();
}

// Maps both outcomes to one string: the resolved part name on success, or the cadre::Error message
// on failure. One expected column can then cover both paths, e.g. "word/media/image1.png" or
// "文档照片关系缺失".
QString resolveOrMessage(const cadre::PackageParts &parts, const QString &id)
{
    try {
        return cadre::resolvePhotoPart(parts, id);
    } catch (const cadre::Error &error) {
        return error.message();
    }
}

// The ids of the photo cell found in the document, or "none".
QString photoCellIds(const FormBuilder &form)
{
    const QDomElement cell = cadre::findPhotoCell(documentOf(form));
    // Ids are joined with single spaces. Each findPhotoCell case expects one id or the literal
    // "none" when no cell is found.
    return cell.isNull() ? QStringLiteral("none")
                         : cadre::photoRelationshipIds(cell).join(QLatin1Char(' '));
}

// QTest::newRow takes the row name as const char*, so the row name is passed through unchanged.
void addLabel(const char *row, const QString &text, const QString &label)
{
    QTest::newRow(row) << text << label;
}

} // namespace

class TstFormLabels : public QObject
{
    Q_OBJECT

private slots:
    void normaliseFormLabel_data();
    void normaliseFormLabel();
    void labelTableHoldsExactlyTheFormLabels();
    void cellText_data();
    void cellText();
    void walksRowsAndCellsAsWritten();
    void nestedTableIsATableOfItsOwn();
    void textBoxFallbackTableIsNotCountedTwice();
    void isFormTable_data();
    void isFormTable();
    void isExtendedForm_data();
    void isExtendedForm();
    void findPhotoCell_data();
    void findPhotoCell();
    void photoRelationshipIds_data();
    void photoRelationshipIds();
    void resolvePhotoPart_data();
    void resolvePhotoPart();
    void resolvePhotoPartNeedsReadableRelationships_data();
    void resolvePhotoPartNeedsReadableRelationships();
};

// These rows fix what normalisation drops and what it keeps. Every kind of whitespace is dropped:
// spaces, ideographic space, tab, no-break space and the line feeds between paragraphs. An age
// note after 出生年月 or 到龄时间 is dropped in full- or half-width parentheses. Stacked cell layouts are
// rearranged into one label, and variant wordings map to a single label.
void TstFormLabels::normaliseFormLabel_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("label");
    addLabel("plain", "姓名", "姓名");
    addLabel("spaces", " 姓  名 ", "姓名");
    addLabel("ideographic space", "姓　名", "姓名");
    addLabel("tab and no-break space", "姓\t\u00a0名", "姓名");
    addLabel("split over paragraphs", "姓\n名", "姓名");
    addLabel("birth month with age note", "出生年月（45岁）", "出生年月");
    addLabel("birth month, spaced, empty note", "出 生 年 月\n（　　岁）", "出生年月");
    addLabel("birth month, half-width note", "出生年月(岁)", "出生年月");
    addLabel("retirement month", "到龄年月", "到龄时间");
    addLabel("retirement age, full-width", "到龄时间（岁）", "到龄时间");
    addLabel("retirement age, half-width", "到龄时间(岁)", "到龄时间");
    addLabel("retirement age, spaced", "到 龄 时 间\n(岁)", "到龄时间");
    // Only an age note is stripped; a note with other text keeps its parentheses and stays in the
    // label.
    addLabel("retirement with other note", "到龄时间（年）", "到龄时间（年）");
    addLabel("assessment read across", "年核\n度结\n考果", "年度考核结果");
    addLabel("assessment, second reading", "年考\n结度\n核果", "年度考核结果");
    addLabel("assessment, third reading", "年考\n度核\n结果", "年度考核结果");
    addLabel("assessment as written", "年度考核结果", "年度考核结果");
    addLabel("rewards read across", "奖情\n惩况", "奖惩情况");
    addLabel("reason read across", "任理\n免由", "任免理由");
    addLabel("identity card", "身份证", "身份证号");
    addLabel("identity card number", "身份证号码", "身份证号");
    addLabel("speciality, other wording", "熟悉专业\n有何特长", "熟悉专业有何专长");
    // Text that is no label also loses its spaces, so normalisation applies to any cell text.
    addLabel("not a label", "张 三", "张三");
    addLabel("colon is kept", "姓名：", "姓名：");
    // Full-width letters are not folded to half-width, and a trailing colon survives.
    addLabel("full-width letters are kept", "ＡＢ", "ＡＢ");
    addLabel("empty", "", "");
}

void TstFormLabels::normaliseFormLabel()
{
    QFETCH(QString, text);
    QFETCH(QString, label);
    QCOMPARE(cadre::normaliseFormLabel(text), label);
}

void TstFormLabels::labelTableHoldsExactlyTheFormLabels()
{
    // The whole hash is compared, so adding, dropping or renaming any label or key fails the test.
    // Note that 到龄时间 maps to DaoLingNianYue and 身份证号 to ShenFenZheng.
    const QHash<QString, QString> expected{
        {"姓名", "XingMing"},
        {"性别", "XingBie"},
        {"出生年月", "ChuShengNianYue"},
        {"民族", "MinZu"},
        {"籍贯", "JiGuan"},
        {"出生地", "ChuShengDi"},
        {"入党时间", "RuDangShiJian"},
        {"参加工作时间", "CanJiaGongZuoShiJian"},
        {"健康状况", "JianKangZhuangKuang"},
        {"到龄时间", "DaoLingNianYue"},
        {"改革前任职年龄界限", "GaiGeQianRenZhiNianLingJieXian"},
        {"专业技术职务", "ZhuanYeJiShuZhiWu"},
        {"熟悉专业有何专长", "ShuXiZhuanYeYouHeZhuanChang"},
        {"现任职务", "XianRenZhiWu"},
        {"拟任职务", "NiRenZhiWu"},
        {"拟免职务", "NiMianZhiWu"},
        {"简历", "JianLi"},
        {"奖惩情况", "JiangChengQingKuang"},
        {"年度考核结果", "NianDuKaoHeJieGuo"},
        {"任免理由", "RenMianLiYou"},
        {"呈报单位", "ChengBaoDanWei"},
        {"身份证号", "ShenFenZheng"},
    };
    QCOMPARE(cadre::formLabelKeys(), expected);
}

// Expected behaviour of cellText. Surrounding spaces are trimmed. Paragraphs are joined by "\n"
// with empty ones kept, giving "\n\n" for one blank paragraph. A w:br becomes "\n" and a tab
// element "\t". A block control around the paragraphs is looked through, and a picture-only cell
// yields an empty string.
void TstFormLabels::cellText_data()
{
    QTest::addColumn<Cell>("cell");
    QTest::addColumn<QString>("text");
    QTest::newRow("one paragraph") << Cell(" 张三 ") << "张三";
    QTest::newRow("paragraphs joined by line feeds")
        << Cell("大学\n\n工学学士") << "大学\n\n工学学士";
    QTest::newRow("line breaks inside a paragraph")
        << formtest::brokenLines({"1975.03", "（49岁）"}) << "1975.03\n（49岁）";
    QTest::newRow("tab") << Cell("2005.03--\t某局") << "2005.03--\t某局";
    QTest::newRow("control around the paragraphs")
        << formtest::controlCell("cv:field:XingMing", "张三") << "张三";
    QTest::newRow("picture only") << photoCell() << "";
}

void TstFormLabels::cellText()
{
    QFETCH(Cell, cell);
    QFETCH(QString, text);
    // A one-row, one-cell table makes firstCell the very cell under test.
    QCOMPARE(cadre::cellText(firstCell(documentOf(FormBuilder().row({cell})))), text);
}

// A merged cell stays one cell of its row and a continuation is a cell of its own; a nested
// table's rows are not rows of the outer table.
void TstFormLabels::walksRowsAndCellsAsWritten()
{
    // Two rows of three cells, used to show the inner table's text flattened into the outer cell.
    const Table inner = Table().row({"a", "b", "c"}).row({"d", "e", "f"});
    const QDomDocument document = documentOf(withRows({
        {Cell("姓名").span(2), "张三", Cell().mergeDown()},
        {"籍贯", formtest::nestedTableCell(inner), continued()},
    }));
    const QList<QDomElement> rows = cadre::tableRows(firstTable(document));
    QCOMPARE(rows.size(), 2);
    // A cell with span(2) still counts as one cell, so row 0 has three cells, not four.
    QCOMPARE(cadre::rowCells(rows.at(0)).size(), 3);
    const QList<QDomElement> cells = cadre::rowCells(rows.at(1));
    QCOMPARE(cells.size(), 3);
    // The vertical-merge continuation is a cell of its own and reads as empty text.
    QCOMPARE(cadre::cellText(cells.at(2)), QString());
    // Each inner cell contributes its paragraph as one line, in row order, giving six lines for
    // the 2×3 inner table.
    QCOMPARE(cadre::cellText(cells.at(1)), QString("a\nb\nc\nd\ne\nf"));
}

void TstFormLabels::nestedTableIsATableOfItsOwn()
{
    const Table form = Table().row({"姓名", "张三", "出生年月", "1975.03"});
    const QDomDocument document = documentOf(FormBuilder()
                                                 .row({"干部任免审批表"})
                                                 .row({formtest::nestedTableCell(form)})
                                                 .endTable()
                                                 .row({"附表"}));
    // Tables are listed outer first, then the nested one, then the table after endTable(). That
    // gives three in all.
    const QList<QDomElement> tables = cadre::documentTables(document);
    QCOMPARE(tables.size(), 3);
    QCOMPARE(cadre::cellText(cadre::rowCells(cadre::tableRows(tables.at(1)).first()).first()),
             QString("姓名"));
    QCOMPARE(cadre::cellText(cadre::rowCells(cadre::tableRows(tables.at(2)).first()).first()),
             QString("附表"));
    // The outer table only holds the form inside a cell, so it is not itself a form table. The
    // later single-cell table is not one either.
    QVERIFY(!cadre::isFormTable(tables.at(0)));
    QVERIFY(cadre::isFormTable(tables.at(1)));
    QVERIFY(!cadre::isFormTable(tables.at(2)));
}

void TstFormLabels::textBoxFallbackTableIsNotCountedTwice()
{
    // A table in a text box, written once as DrawingML and once as the VML fallback.
    const QString table = Table().row({"姓名", "张三", "出生年月", "1975.03"}).xml();
    const QString textBox =
        "<mc:AlternateContent><mc:Choice Requires=\"wps\"><w:r><w:t>x</w:t></w:r>" + table +
        "</mc:Choice><mc:Fallback><w:r><w:t>x</w:t></w:r>" + table + "</mc:Fallback></mc:AlternateContent>";
    const QDomDocument document = documentOf(FormBuilder().row({Cell::fromXml(textBox)}));
    // The count of two is the outer table plus one copy of the text-box table. The Choice and
    // Fallback copies count once, not twice.
    QCOMPARE(cadre::documentTables(document).size(), 2);
}

void TstFormLabels::isFormTable_data()
{
    QTest::addColumn<FormBuilder>("form");
    QTest::addColumn<bool>("expected");
    // These rows fix where the two labels may sit. 姓名 in row 0 or row 1 with 出生年月 by row 2 passes,
    // whatever their position within the row. 姓名 found only in row 2, or 出生年月 only in row 3,
    // fails.
    QTest::newRow("both in row 0") << withRows({{"姓名", "张三", "出生年月", "1975.03"}}) << true;
    QTest::newRow("name in row 1, birth month in row 2")
        << withRows({{"干部任免审批表"}, {"姓名", "张三"}, {"出生年月", "1975.03"}}) << true;
    QTest::newRow("spaced labels with an age note")
        << withRows({{"姓　名", "张三", "出 生 年 月\n（45岁）", "1975.03"}}) << true;
    QTest::newRow("labels in the last cells") << withRows({{"张三", "姓名"}, {"出生年月"}}) << true;
    QTest::newRow("name only in row 2, a family header")
        << withRows({{"出生年月", "1975.03"}, {"称谓"}, {"称谓", "姓名", "出生日期"}}) << false;
    QTest::newRow("birth month only in row 3")
        << withRows({{"姓名", "张三"}, {"性别"}, {"民族"}, {"出生年月", "1975.03"}}) << false;
    QTest::newRow("name with a colon is no label")
        << withRows({{"姓名：张三", "出生年月：1975.03"}}) << false;
    QTest::newRow("name only") << withRows({{"姓名", "张三"}}) << false;
}

void TstFormLabels::isFormTable()
{
    QFETCH(FormBuilder, form);
    QFETCH(bool, expected);
    QCOMPARE(cadre::isFormTable(firstTable(documentOf(form))), expected);
}

void TstFormLabels::isExtendedForm_data()
{
    QTest::addColumn<FormBuilder>("form");
    QTest::addColumn<bool>("expected");
    const QVector<Cell> person{"姓名", "张三", "出生年月", "1975.03"};
    // Extended-form detection needs the retirement label within rows 0 to 3 of a form table,
    // written either way or with an age note. Row 4 is too late. The label in a following table
    // that is no form table does not count, but a second table that is itself a form table does.
    QTest::newRow("retirement month in row 3")
        << withRows({person, {"民族"}, {"籍贯"}, {"到龄时间", "2035.03"}}) << true;
    QTest::newRow("retirement month written 到龄年月 in row 3")
        << withRows({person, {"民族"}, {"籍贯"}, {"到龄年月", "2035.03"}}) << true;
    QTest::newRow("retirement age beside the name")
        << withRows({{"姓名", "张三", "出生年月", "1975.03", "到龄时间（岁）", "2035.03"}}) << true;
    QTest::newRow("retirement month in row 4")
        << withRows({person, {"民族"}, {"籍贯"}, {"出生地"}, {"到龄时间", "2035.03"}}) << false;
    QTest::newRow("no retirement month") << withRows({person, {"民族"}}) << false;
    QTest::newRow("retirement month in another table")
        << withRows({person}).endTable().row({"到龄时间", "2035.03"}) << false;
    QTest::newRow("second table is the 4.0 form")
        << withRows({person}).endTable().row(person).row({"到龄时间", "2035.03"}) << true;
}

void TstFormLabels::isExtendedForm()
{
    QFETCH(FormBuilder, form);
    QFETCH(bool, expected);
    QCOMPARE(cadre::isExtendedForm(documentOf(form)), expected);
}

void TstFormLabels::findPhotoCell_data()
{
    QTest::addColumn<FormBuilder>("form");
    QTest::addColumn<QString>("ids");
    const QVector<Cell> person{"姓名", "张三", "出生年月", "1975.03"};
    // The photo cell must be the last cell of one of rows 0 to 3 of a form table and must hold a
    // picture. Row 4, a middle cell, or a table that is no form table yields "none". When the
    // first form table has no picture, the next form table is searched.
    QTest::newRow("last cell of row 0")
        << withRows({{"姓名", "张三", "出生年月", "1975.03", photoCell("rId0")}}) << "rId0";
    QTest::newRow("last cell of row 3")
        << withRows({person, {"民族"}, {"籍贯"}, {"出生地", photoCell("rId3")}}) << "rId3";
    QTest::newRow("VML picture") << withRows({person, {"民族", formtest::vmlPhotoCell("rIdVml")}})
                                 << "rIdVml";
    QTest::newRow("last cell of row 4")
        << withRows({person, {"民族"}, {"籍贯"}, {"出生地"}, {"学历", photoCell("rId4")}})
        << "none";
    QTest::newRow("picture not in the last cell")
        << withRows({{"姓名", "张三", "出生年月", photoCell("rIdMid"), "1975.03"}}) << "none";
    QTest::newRow("picture in a table that is no form")
        << withRows({{"附件", photoCell("rIdOther")}}) << "none";
    QTest::newRow("name only in row 2")
        << withRows({{"出生年月", "1975.03", photoCell("rId0")}, {"民族"}, {"姓名", "张三"}})
        << "none";
    QTest::newRow("first form table has no picture")
        << withRows({person, {"民族", "汉"}})
               .endTable()
               .row({"姓名", "张三", "出生年月", "1975.03", photoCell("rIdForm")})
        << "rIdForm";
    // The empty mergeDown and continuation cells ending rows 0 and 1 carry no picture. The search
    // passes them and takes row 2's cell, rId2.
    QTest::newRow("empty cells before the picture")
        << withRows({{"姓名", "张三", "出生年月", "1975.03", Cell().mergeDown()},
                     {"民族", "汉", continued()},
                     {"籍贯", "辽宁", photoCell("rId2")}})
        << "rId2";
}

void TstFormLabels::findPhotoCell()
{
    QFETCH(FormBuilder, form);
    QFETCH(QString, ids);
    QCOMPARE(photoCellIds(form), ids);
}

void TstFormLabels::photoRelationshipIds_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<QStringList>("ids");
    using formtest::drawingXml;
    using formtest::vmlPictureXml;
    // Ids come back DrawingML first, then VML, whatever the document order. Repeats collapse to
    // one id and an empty embed is skipped. The DrawingML-plus-VML fallback pair for rId7 yields a
    // single id.
    QTest::newRow("DrawingML") << drawingXml("rId5") << QStringList{"rId5"};
    QTest::newRow("VML") << vmlPictureXml("rId6") << QStringList{"rId6"};
    QTest::newRow("picture with its VML fallback")
        << formtest::alternatePictureXml("rId7") << QStringList{"rId7"};
    QTest::newRow("DrawingML before VML whatever the order")
        << vmlPictureXml("rIdV") + drawingXml("rIdD") << QStringList{"rIdD", "rIdV"};
    QTest::newRow("two pictures") << drawingXml("rId1") + drawingXml("rId2")
                                  << QStringList{"rId1", "rId2"};
    QTest::newRow("same picture twice")
        << drawingXml("rId1") + drawingXml("rId1") << QStringList{"rId1"};
    QTest::newRow("empty embed dropped")
        << drawingXml("") + vmlPictureXml("rId8") << QStringList{"rId8"};
    // Cell text that merely reads as a photo label has no picture element, so no ids come back.
    QTest::newRow("no picture") << formtest::paragraphsXml("照片") << QStringList{};
}

void TstFormLabels::photoRelationshipIds()
{
    QFETCH(QString, content);
    QFETCH(QStringList, ids);
    const QDomDocument document = documentOf(FormBuilder().row({Cell::fromXml(content)}));
    QCOMPARE(cadre::photoRelationshipIds(firstCell(document)), ids);
}

void TstFormLabels::resolvePhotoPart_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("external");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("expected");
    const QString unsupported = QStringLiteral("照片关系指向不支持的位置");
    // Targets are taken relative to word/. Dot segments, doubled slashes and a ".." that comes
    // back into word are normalised away. The result is accepted only inside word/media/ with
    // exact case. Anything that leaves word, is absolute, lies in another folder or is the media
    // folder itself gets one shared message.
    QTest::newRow("media") << "media/image1.png" << false << "rId9"
                           << "word/media/image1.png";
    QTest::newRow("dot segment") << "./media/image1.png" << false << "rId9"
                                 << "word/media/image1.png";
    QTest::newRow("double slash") << "media//image1.png" << false << "rId9"
                                  << "word/media/image1.png";
    QTest::newRow("out and back in") << "../word/media/image1.png" << false << "rId9"
                                     << "word/media/image1.png";
    QTest::newRow("climbs out of word") << "../media/image1.png" << false << "rId9" << unsupported;
    QTest::newRow("climbs out through media")
        << "media/../../customXml/item1.png" << false << "rId9" << unsupported;
    QTest::newRow("absolute") << "/word/media/image1.png" << false << "rId9" << unsupported;
    QTest::newRow("other folder of word")
        << "embeddings/image1.png" << false << "rId9" << unsupported;
    QTest::newRow("case differs") << "Media/image1.png" << false << "rId9" << unsupported;
    QTest::newRow("the media folder itself") << "media" << false << "rId9" << unsupported;
    // An external target mode is refused even when the target looks like a local media path.
    QTest::newRow("external") << "file:///C:/photos/zhang.png" << true << "rId9"
                              << "照片使用外部链接，离线时无法读取";
    QTest::newRow("external to a local copy") << "media/image1.png" << true << "rId9"
                                              << "照片使用外部链接，离线时无法读取";
    QTest::newRow("missing id") << "media/image1.png" << false << "rId10"
                                << "文档照片关系缺失";
    // Ids match case-sensitively, so rid9 is reported as missing rather than matched to rId9.
    QTest::newRow("id differs in case") << "media/image1.png" << false << "rid9"
                                        << "文档照片关系缺失";
}

void TstFormLabels::resolvePhotoPart()
{
    QFETCH(QString, target);
    QFETCH(bool, external);
    QFETCH(QString, id);
    QFETCH(QString, expected);
    // rId9 is declared twice, and the second entry points out of word. The accepted results
    // therefore show that the first rId9 entry is the one used. rId1 is present to show that
    // another id is not picked up.
    const cadre::PackageParts parts = FormBuilder()
                                          .relationship("rId1", "media/other.png")
                                          .relationship("rId9", target, external)
                                          .relationship("rId9", "../media/later.png")
                                          .part("word/media/image1.png", "png")
                                          .parts();
    QCOMPARE(resolveOrMessage(parts, id), expected);
}

void TstFormLabels::resolvePhotoPartNeedsReadableRelationships_data()
{
    // The relationships part must exist and parse under the guarded rules. A missing part, a DTD
    // and malformed XML each report their own error instead of a missing-id message.
    QTest::addColumn<QByteArray>("relationships");
    QTest::addColumn<QString>("message");
    QTest::newRow("missing part") << QByteArray()
                                  << "DOCX 缺少必要内容：word/_rels/document.xml.rels";
    QTest::newRow("DTD") << QByteArray("<!DOCTYPE r><Relationships/>")
                         << "文档包含不支持的 DTD 或实体引用";
    QTest::newRow("malformed") << QByteArray("<Relationships>")
                               << "XML 格式错误：Premature end of document.";
}

void TstFormLabels::resolvePhotoPartNeedsReadableRelationships()
{
    QFETCH(QByteArray, relationships);
    QFETCH(QString, message);
    // image() gives rId9 the default target media/rId9.png, so any failure here comes from the
    // relationships part itself.
    cadre::PackageParts parts = FormBuilder().image("rId9", "png").parts();
    const QString name = QStringLiteral("word/_rels/document.xml.rels");
    // A null QByteArray marks the row that removes the part; the other rows replace it with the
    // given bytes.
    if (relationships.isNull())
        parts.remove(name);
    else
        parts.insert(name, relationships);
    QCOMPARE(resolveOrMessage(parts, "rId9"), message);
}

// The Q_OBJECT class is declared in this .cpp, so its moc output is included below.
// QTEST_GUILESS_MAIN runs the slots in declaration order under a QCoreApplication.
QTEST_GUILESS_MAIN(TstFormLabels)
#include "tst_formlabels.moc"
