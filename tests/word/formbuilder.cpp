/*
 * Builds Word document packages in memory so reader tests can feed known forms to the code under
 * test. Cell and Table turn text and properties into table XML. FormBuilder collects body XML,
 * relationships, content-type overrides, extra parts and names to remove. Rows pass through a
 * pending Table that closes as soon as other body content arrives. parts() adds the generated
 * content-types, relationships and document parts to the extra ones, then drops removed names, and
 * package() zips the result. Free helpers make picture, control and nested-table cell content,
 * noise-filled picture bytes, a fully filled sample form and readable lists of differences between
 * records.
 */
#include "tests/word/formbuilder.h"

#include "package/zipwriter.h"

#include <QRandomGenerator>

namespace formtest {

namespace {

// Both names are set in parts() after the extra parts are copied, so any part() call under these
// names is overwritten.
const QString documentPart = QStringLiteral("word/document.xml");
const QString relationshipsPart = QStringLiteral("word/_rels/document.xml.rels");

// relationship() also uses this type for targets that may be missing or external.
const QString imageType =
    QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships/image");
const QString customXmlType =
    QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships/customXml");

// The namespaces a word processor declares on the document root; pictures and controls below
// use the usual prefixes.
const char documentStart[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<w:document"
    " xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\""
    " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\""
    " xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\""
    " xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\""
    " xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\""
    " xmlns:v=\"urn:schemas-microsoft-com:vml\""
    " xmlns:o=\"urn:schemas-microsoft-com:office:office\""
    " xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\""
    " mc:Ignorable=\"\"><w:body>";
// 11906 by 16838 twentieths of a point is an A4 page.
const char documentEnd[] =
    "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/></w:sectPr></w:body></w:document>";

QString escaped(const QString &text)
{
    // Escapes &, <, > and double quotes, so text and attribute values cannot break the markup.
    return text.toHtmlEscaped();
}

// Runs for one line of text: a tab character becomes a tab element, as Word stores it.
QString runsXml(const QString &line)
{
    // For example "A\tB" gives a run for A, a tab run and a run for B; empty pieces add no run, so
    // an empty line gives an empty string.
    QString xml;
    const QStringList pieces = line.split(QLatin1Char('\t'));
    for (int i = 0; i < pieces.size(); ++i) {
        if (i > 0)
            xml += QStringLiteral("<w:r><w:tab/></w:r>");
        // Size 24 is in half-points, so 12 pt; xml:space="preserve" keeps leading and trailing
        // spaces in the text.
        if (!pieces.at(i).isEmpty())
            xml += QStringLiteral("<w:r><w:rPr><w:sz w:val=\"24\"/></w:rPr>"
                                  "<w:t xml:space=\"preserve\">%1</w:t></w:r>")
                       .arg(escaped(pieces.at(i)));
    }
    return xml;
}

QString relationshipXml(const QString &id, const QString &type, const QString &target,
                        bool external)
{
    // The id and target are escaped, but the type is passed as given since only the fixed type
    // constants reach it.
    return QStringLiteral("<Relationship Id=\"%1\" Type=\"%2\" Target=\"%3\"%4/>")
        .arg(escaped(id), type, escaped(target),
             external ? QStringLiteral(" TargetMode=\"External\"") : QString());
}

QByteArray relationshipsXml(const QStringList &relationships)
{
    return ("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
            "relationships\">" +
            relationships.join(QString()) + "</Relationships>")
        .toUtf8();
}

QByteArray contentTypesXml(const QStringList &overrides)
{
    // Defaults cover rels, xml, png and jpeg parts, so pictures added by image() need no override;
    // the main document override is always present and the given overrides follow it.
    return ("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
            "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
            "<Default Extension=\"rels\" ContentType=\"application/"
            "vnd.openxmlformats-package.relationships+xml\"/>"
            "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
            "<Default Extension=\"png\" ContentType=\"image/png\"/>"
            "<Default Extension=\"jpeg\" ContentType=\"image/jpeg\"/>"
            "<Override PartName=\"/word/document.xml\" ContentType=\"application/"
            "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>" +
            overrides.join(QString()) + "</Types>")
        .toUtf8();
}

// rId1 points the package at word/document.xml; the constructor stores this under _rels/.rels.
const QByteArray packageRelationships =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
    "relationships/officeDocument\" Target=\"word/document.xml\"/></Relationships>";

} // namespace

// Each newline in text starts a new centred paragraph.
Cell::Cell(const QString &text) : m_content(paragraphsXml(text)) {}

// Takes the content as ready XML and leaves the cell with no extra properties.
Cell Cell::fromXml(const QString &contentXml)
{
    Cell cell;
    cell.m_content = contentXml;
    return cell;
}

Cell &Cell::span(int columns)
{
    // Properties pile up in call order, so calling span twice writes two gridSpan elements.
    m_properties += QStringLiteral("<w:gridSpan w:val=\"%1\"/>").arg(columns);
    return *this;
}

Cell &Cell::mergeDown()
{
    // Starts a vertical merge; the cells below carry continueMerge to join it.
    m_properties += QStringLiteral("<w:vMerge w:val=\"restart\"/>");
    return *this;
}

Cell &Cell::continueMerge()
{
    m_properties += QStringLiteral("<w:vMerge/>");
    return *this;
}

Cell &Cell::append(const QString &contentXml)
{
    m_content += contentXml;
    return *this;
}

// Every cell has a fixed width of 1200 twentieths of a point; the added properties sit between the
// width and the centred vertical alignment.
QString Cell::xml() const
{
    return QStringLiteral("<w:tc><w:tcPr><w:tcW w:w=\"1200\" w:type=\"dxa\"/>%1"
                          "<w:vAlign w:val=\"center\"/></w:tcPr>%2</w:tc>")
        .arg(m_properties, m_content);
}

// Placeholder for a cell covered by a vertical merge started above it.
Cell continued()
{
    return Cell().continueMerge();
}

Cell photoCell(const QString &relationshipId)
{
    // The picture cell starts a vertical merge so the rows below can join it with continued().
    return Cell::fromXml(drawingXml(relationshipId)).mergeDown();
}

Cell vmlPhotoCell(const QString &relationshipId)
{
    return Cell::fromXml(vmlPictureXml(relationshipId)).mergeDown();
}

Cell controlCell(const QString &tag, const QString &text)
{
    return Cell::fromXml(blockControlXml(tag, text));
}

// Keeps all lines in one paragraph, joined by line-break runs instead of separate paragraphs.
Cell brokenLines(const QStringList &lines)
{
    QStringList runs;
    for (const QString &line : lines)
        runs << runsXml(line);
    return Cell::fromXml(
        QStringLiteral("<w:p>%1</w:p>").arg(runs.join(QStringLiteral("<w:r><w:br/></w:r>"))));
}

Table &Table::row(const QVector<Cell> &cells)
{
    // Each row has a fixed height of 567 twentieths of a point, which is one centimetre.
    QString xml = QStringLiteral("<w:tr><w:trPr><w:trHeight w:val=\"567\"/></w:trPr>");
    for (const Cell &cell : cells)
        xml += cell.xml();
    m_rows << xml + QStringLiteral("</w:tr>");
    return *this;
}

QString Table::xml() const
{
    // The grid declares one 1200-wide column however many cells the rows hold, and the layout is
    // fixed.
    return QStringLiteral("<w:tbl><w:tblPr><w:tblW w:w=\"0\" w:type=\"auto\"/>"
                          "<w:tblLayout w:type=\"fixed\"/></w:tblPr><w:tblGrid>"
                          "<w:gridCol w:w=\"1200\"/></w:tblGrid>%1</w:tbl>")
        .arg(m_rows.join(QString()));
}

Cell nestedTableCell(const Table &table)
{
    // The empty paragraph after the table is there because a table cell must end with a paragraph.
    return Cell::fromXml(table.xml() + QStringLiteral("<w:p/>"));
}

QString paragraphsXml(const QString &text)
{
    QString xml;
    // An empty text still gives one empty centred paragraph, since splitting it yields one empty
    // line.
    for (const QString &line : text.split(QLatin1Char('\n')))
        xml += QStringLiteral("<w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr>%1</w:p>")
                   .arg(runsXml(line));
    return xml;
}

QString drawingXml(const QString &relationshipId)
{
    // The extent of 1080000 by 1440000 EMU is 3 by 4 cm; the docPr id is always 1.
    return QStringLiteral(
               "<w:p><w:r><w:drawing><wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\">"
               "<wp:extent cx=\"1080000\" cy=\"1440000\"/><wp:docPr id=\"1\" name=\"照片\"/>"
               "<a:graphic><a:graphicData "
               "uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">"
               "<pic:pic><pic:nvPicPr><pic:cNvPr id=\"0\" name=\"photo.png\"/><pic:cNvPicPr/>"
               "</pic:nvPicPr><pic:blipFill><a:blip r:embed=\"%1\"/><a:stretch><a:fillRect/>"
               "</a:stretch></pic:blipFill><pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/>"
               "<a:ext cx=\"1080000\" cy=\"1440000\"/></a:xfrm><a:prstGeom prst=\"rect\"/>"
               "</pic:spPr></pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing>"
               "</w:r></w:p>")
        .arg(escaped(relationshipId));
}

QString vmlPictureXml(const QString &relationshipId)
{
    // The legacy VML form of the same picture, 85 by 113 pt, referring to the image through r:id.
    return QStringLiteral("<w:p><w:r><w:pict><v:shape id=\"_x0000_i1025\" type=\"#_x0000_t75\" "
                          "style=\"width:85pt;height:113pt\"><v:imagedata r:id=\"%1\" "
                          "o:title=\"\"/></v:shape></w:pict></w:r></w:p>")
        .arg(escaped(relationshipId));
}

QString alternatePictureXml(const QString &relationshipId)
{
    // Both forms come wrapped in a paragraph and run; taking from <w:drawing> or <w:pict> and
    // chopping the closing run and paragraph leaves the bare elements, which then share one run
    // inside AlternateContent.
    QString drawing = drawingXml(relationshipId);
    QString vml = vmlPictureXml(relationshipId);
    drawing = drawing.mid(drawing.indexOf(QLatin1String("<w:drawing>")));
    drawing.chop(int(qstrlen("</w:r></w:p>")));
    vml = vml.mid(vml.indexOf(QLatin1String("<w:pict>")));
    vml.chop(int(qstrlen("</w:r></w:p>")));
    return QStringLiteral("<w:p><w:r><mc:AlternateContent><mc:Choice Requires=\"wps\">%1"
                          "</mc:Choice><mc:Fallback>%2</mc:Fallback></mc:AlternateContent>"
                          "</w:r></w:p>")
        .arg(drawing, vml);
}

QString blockControlXml(const QString &tag, const QString &text)
{
    // The tag is written as both alias and tag, the id is always 1, and the content is centred
    // paragraphs, one per line.
    return QStringLiteral("<w:sdt><w:sdtPr><w:alias w:val=\"%1\"/><w:tag w:val=\"%1\"/>"
                          "<w:id w:val=\"1\"/></w:sdtPr><w:sdtContent>%2</w:sdtContent></w:sdt>")
        .arg(escaped(tag), paragraphsXml(text));
}

QString inlineControlXml(const QString &tag, const QString &text)
{
    // A run-level control with no alias, holding the runs of one line.
    return QStringLiteral("<w:sdt><w:sdtPr><w:tag w:val=\"%1\"/></w:sdtPr>"
                          "<w:sdtContent>%2</w:sdtContent></w:sdt>")
        .arg(escaped(tag), runsXml(text));
}

QString lineControlsXml(const QString &tag, const QString &text)
{
    QString xml;
    // Each line becomes its own centred paragraph holding its own control with the same tag.
    for (const QString &line : text.split(QLatin1Char('\n')))
        xml += QStringLiteral("<w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr>%1</w:p>")
                   .arg(inlineControlXml(tag, line));
    return xml;
}

FormBuilder::FormBuilder()
{
    // Inserted first so a later part() call under the same name replaces it.
    m_parts.insert(QStringLiteral("_rels/.rels"), packageRelationships);
}

FormBuilder &FormBuilder::row(const QVector<Cell> &cells)
{
    // Rows gather in the pending table until endTable, table, paragraph or bodyXml closes it.
    m_table.row(cells);
    return *this;
}

FormBuilder &FormBuilder::endTable()
{
    // Lets the rows after this call start a second table instead of growing the first.
    closeTable();
    return *this;
}

FormBuilder &FormBuilder::table(const Table &table)
{
    closeTable();
    m_body += table.xml();
    return *this;
}

FormBuilder &FormBuilder::paragraph(const QString &text)
{
    return bodyXml(paragraphsXml(text));
}

FormBuilder &FormBuilder::bodyXml(const QString &xml)
{
    // Closes the pending table first, so the XML lands after it in the body.
    closeTable();
    m_body += xml;
    return *this;
}

FormBuilder &FormBuilder::image(const QString &id, const QByteArray &bytes, const QString &target)
{
    // Without a target the picture goes to media/<id>.png; the part is stored under word/ plus the
    // target as given, so id rIdPhoto gives word/media/rIdPhoto.png.
    const QString path = target.isEmpty() ? QStringLiteral("media/%1.png").arg(id) : target;
    m_relationships << relationshipXml(id, imageType, path, false);
    m_parts.insert(QStringLiteral("word/") + path, bytes);
    return *this;
}

FormBuilder &FormBuilder::relationship(const QString &id, const QString &target, bool external)
{
    // Adds only the relationship and no part, so the target can be left missing or marked
    // external.
    m_relationships << relationshipXml(id, imageType, target, external);
    return *this;
}

FormBuilder &FormBuilder::part(const QString &name, const QByteArray &bytes)
{
    m_parts.insert(name, bytes);
    return *this;
}

FormBuilder &FormBuilder::withoutPart(const QString &name)
{
    // Removal runs last in parts(), so even generated parts such as the content types can be
    // dropped.
    m_removed << name;
    return *this;
}

FormBuilder &FormBuilder::documentBytes(const QByteArray &bytes)
{
    // Any non-null array, even an empty one, replaces the generated document XML entirely.
    m_document = bytes;
    return *this;
}

FormBuilder &FormBuilder::embeddedLrmx(const QByteArray &lrmx)
{
    // Adds the relationship, a content-type override and the part itself, all for
    // customXml/corvela.xml.
    m_relationships << relationshipXml(QStringLiteral("corvelaMetadata"), customXmlType,
                                       QStringLiteral("../customXml/corvela.xml"), false);
    m_overrides << QStringLiteral("<Override PartName=\"/customXml/corvela.xml\" "
                                  "ContentType=\"application/xml\"/>");
    return part(QStringLiteral("customXml/corvela.xml"), lrmx);
}

FormBuilder &FormBuilder::state(const QString &xml)
{
    // No override is added here; the part gets its content type from the xml default.
    m_relationships << relationshipXml(QStringLiteral("corvelaConversionState"), customXmlType,
                                       QStringLiteral("../customXml/corvela-state.xml"), false);
    return part(QStringLiteral("customXml/corvela-state.xml"), xml.toUtf8());
}

void FormBuilder::closeTable()
{
    if (m_table.isEmpty())
        return;
    m_body += m_table.xml();
    // Resets the pending table so the next row starts a new one.
    m_table = Table();
}

QByteArray FormBuilder::documentXml() const
{
    if (!m_document.isNull())
        return m_document;
    // The function is const and cannot close the table, so a still-pending table is appended here
    // as well.
    const QString tail = m_table.isEmpty() ? QString() : m_table.xml();
    return documentStart + (m_body + tail).toUtf8() + documentEnd;
}

cadre::PackageParts FormBuilder::parts() const
{
    cadre::PackageParts parts = m_parts;
    // Generated parts are inserted after the copy of m_parts, so they win over parts of the same
    // name added through part().
    parts.insert(QStringLiteral("[Content_Types].xml"), contentTypesXml(m_overrides));
    parts.insert(relationshipsPart, relationshipsXml(m_relationships));
    parts.insert(documentPart, documentXml());
    for (const QString &name : m_removed)
        parts.remove(name);
    return parts;
}

QByteArray FormBuilder::package() const
{
    return cadre::writePackage(parts());
}

QByteArray pictureBytes(int size, int seed)
{
    QRandomGenerator random{quint32(seed)};
    // The eight-byte PNG signature followed by noise from the seed, so equal seeds give equal
    // bytes; left() cuts it short when size is under eight.
    QByteArray bytes("\x89PNG\r\n\x1a\n", 8);
    while (bytes.size() < size)
        bytes.append(char(random.bounded(256)));
    return bytes.left(size);
}

FormBuilder filledForm(const QByteArray &photo)
{
    FormBuilder form;
    // An empty photo leaves a merge-starting cell with no picture and adds no image part or
    // relationship.
    const Cell photoArea = photo.isEmpty() ? Cell().mergeDown() : photoCell();
    if (!photo.isEmpty())
        form.image(QStringLiteral("rIdPhoto"), photo);
    // Most rows have seven cells; the photo cell in column seven is merged down through the next
    // three rows, and span widths make up the rest of each row.
    return form
        .row({"姓　名", "张三", "性　别", "男", "出生年月\n（　岁）", "1975.03\n（49岁）",
              photoArea})
        .row({"民　族", "汉", "籍　贯", "辽宁省本溪市", "出 生 地", "辽宁本溪", continued()})
        .row({"入　党\n时　间", "1998.07", "参加工\n作时间", "1997.07", "健康状况", "健康",
              continued()})
        .row({"专业技\n术职务", "高级工程师", "熟悉专业\n有何专长", Cell("城市规划").span(2),
              continued()})
        .row({Cell("学　历\n学　位").mergeDown(), "全日制\n教　育", "大学\n工学学士",
              "毕业院校\n系及专业", Cell("某大学土木工程专业").span(2)})
        .row({continued(), "在　职\n教　育", "研究生\n管理学硕士", "毕业院校\n系及专业",
              Cell("某大学管理科学与工程专业").span(2)})
        .row({"现　任\n职　务", Cell("某市规划局副局长").span(5)})
        .row({"拟　任\n职　务", Cell("某市规划局局长").span(5)})
        .row({"拟　免\n职　务", Cell("某市规划局副局长").span(5)})
        .row({"简\n\n\n历", Cell("1993.09--1997.07  某大学土木工程专业学习\n"
                                 "1997.07--2005.03  某市规划局科员\n"
                                 "2005.03--         某市规划局副局长")
                                .span(5)})
        .row({"奖\n惩\n情\n况", Cell("2019年度嘉奖").span(5)})
        .row({"年核\n度结\n考果", Cell("2021年、2022年、2023年年度考核均为称职").span(5)})
        .row({"任\n免\n理\n由", Cell("工作需要").span(5)})
        .row({Cell("家庭主要\n成员及重\n要社会关\n系").mergeDown(), "称　谓", "姓　名", "出生日期",
              "政治面貌", "工作单位及职务"})
        .row({continued(), "妻子", "李四", "1977.05", "党员", "某中学教师"})
        .row({continued(), "儿子", "张小明", "2003.09", "群众", "某大学学生"})
        .row({continued(), "", "", "", "", ""})
        .row({"呈报\n单位", Cell("某市委组织部").span(5)})
        .row({"", Cell("2024年3月1日").span(5)})
        .paragraph(QStringLiteral("填表人：王五"));
}

QStringList membersOf(const cadre::CadreRecord &record)
{
    QStringList members;
    // Each member becomes its values in familyFieldKeys order joined by '|', so a whole family can
    // be compared as a list of strings.
    for (const cadre::FamilyMember &m : record.family) {
        QStringList values;
        for (const QString &key : cadre::familyFieldKeys())
            values << m.value(key);
        members << values.join(QLatin1Char('|'));
    }
    return members;
}

QStringList differences(const cadre::CadreRecord &record, const QMap<QString, QString> &expected)
{
    QStringList out;
    // Only keys listed in expected are checked; any other field of the record may hold anything.
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        if (record.field(it.key()) != it.value())
            out << QStringLiteral("%1: \"%2\" != \"%3\"")
                       .arg(it.key(), record.field(it.key()), it.value());
    }
    return out;
}

QStringList differences(const cadre::CadreRecord &expected, const cadre::CadreRecord &read)
{
    QStringList out;
    // Values are cut to 80 characters in the message so long fields stay readable; the family and
    // form version are compared whole after the fields.
    for (const QString &key : cadre::lrmxFieldKeys()) {
        if (expected.field(key) != read.field(key))
            out << QStringLiteral("%1: \"%2\" read as \"%3\"")
                       .arg(key, expected.field(key).left(80), read.field(key).left(80));
    }
    if (expected.family != read.family)
        out << QStringLiteral("family of %1 read as %2 members (or values differ)")
                   .arg(expected.family.size())
                   .arg(read.family.size());
    if (expected.extended != read.extended)
        out << QStringLiteral("form version %1 read as %2").arg(expected.extended).arg(read.extended);
    return out;
}

} // namespace formtest
