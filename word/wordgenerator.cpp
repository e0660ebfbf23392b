#include "word/wordgenerator.h"

#include "base/error.h"
#include "base/files.h"
#include "model/dates.h"
#include "model/lrmxwriter.h"
#include "model/normalise.h"
#include "model/photofield.h"
#include "package/domwriter.h"
#include "package/ooxml.h"
#include "package/xmlguard.h"
#include "package/zipreader.h"
#include "package/zipwriter.h"
#include "word/contentcontrols.h"
#include "word/formlabels.h"
#include "word/layoutrules.h"
#include "word/metadataformat.h"
#include "word/metadataparts.h"
#include "word/pngencoder.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace cadre {

namespace {

namespace st = metadata::state;

const QString documentPart = QStringLiteral("word/document.xml");
const QString relationshipsPart = QStringLiteral("word/_rels/document.xml.rels");
const QString contentTypesPart = QStringLiteral("[Content_Types].xml");
const QString relationshipsNamespace =
    QStringLiteral("http://schemas.openxmlformats.org/package/2006/relationships");

const QString resumeKey = QStringLiteral("JianLi");
const QString photoKey = QStringLiteral("ZhaoPian");
const QString birthKey = QStringLiteral("ChuShengRiQi");

// The template has room for seven family members; more get copies of the seventh row.
constexpr int templateFamilyRows = 7;
// Fewer filled cells than this is not an approval form template.
constexpr int minimumPlaceholderCells = 20;

// Photo data of an LRMX file is a passport-size picture; anything beyond these is not one and
// would only cost memory (a 25-megapixel image takes 100 MB decoded).
constexpr int maxPhotoBytes = 10 * 1024 * 1024;
constexpr qint64 maxPhotoPixels = 25000000;
constexpr int canvasWidth = 600;
constexpr int defaultCanvasHeight = 800;
constexpr int minCanvasHeight = 300;
constexpr int maxCanvasHeight = 1200;

const QString duplicateFamilyWarning =
    QStringLiteral("家庭成员超过七位，已扩展表格，请检查新增分页");
const QString missingFamilyRowsWarning =
    QStringLiteral("模板的家庭成员行不足，第 %1 位起的家庭成员未写入表格，读回时将缺失，请核对");
const QString photoWarning =
    QStringLiteral("照片数据无法识别，未插入图片；原始照片字段保留在文档元数据中");

// ---------------------------------------------------------------------------------------------
// Reading the template

QByteArray builtInTemplate(int extended)
{
    return readFileLimited(extended == 1 ? QStringLiteral(":/assets/cadre-template-v4.docx")
                                         : QStringLiteral(":/assets/cadre-template.docx"),
                           maxFileBytes);
}

// A template read and parsed, never changed afterwards: every form starts from a copy.
struct ParsedTemplate
{
    QByteArray bytes;
    PackageParts parts;
    QDomDocument document;
};

// A batch fills the same template for every form. Parsing its document is most of the cost
// of a form after the photo, while a deep copy of the parsed document costs a fifth of that,
// so each thread keeps the template it used last.
const ParsedTemplate &parsedTemplate(const QByteArray &bytes)
{
    thread_local ParsedTemplate last;
    if (last.bytes.isEmpty() || last.bytes != bytes) {
        ParsedTemplate parsed;
        parsed.parts = readPackage(bytes);
        parsed.document = loadXmlGuarded(requirePart(parsed.parts, documentPart));
        // A copy of its own: the caller's array may borrow memory it frees afterwards.
        parsed.bytes = QByteArray(bytes.constData(), bytes.size());
        last = std::move(parsed);
    }
    return last;
}

// ---------------------------------------------------------------------------------------------
// Writing XML back

// Writes the document with the namespace declarations its root element had in xml. The DOM
// keeps only the namespaces of names, but attribute values name prefixes too
// (mc:Ignorable="w14 wp14"), and Word refuses a document whose ignorable prefixes are not
// declared; set on the root by hand, the writer keeps them.
QByteArray serialiseKeepingRootNamespaces(QDomDocument &document, const QByteArray &xml, int indent,
                                         XmlShape *shape = nullptr)
{
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        QDomElement root = document.documentElement();
        for (const QXmlStreamNamespaceDeclaration &declaration : reader.namespaceDeclarations()) {
            const QString prefix = declaration.prefix().toString();
            root.setAttribute(prefix.isEmpty() ? QStringLiteral("xmlns")
                                               : QStringLiteral("xmlns:") + prefix,
                              declaration.namespaceUri().toString());
        }
        break;
    }
    return serialiseDom(document, indent, shape);
}

// ---------------------------------------------------------------------------------------------
// Small document helpers

// Filling a cell removes what it held, nested tables included; their cells are gone too.
bool isAttached(const QDomNode &node)
{
    QDomNode up = node;
    while (!up.parentNode().isNull())
        up = up.parentNode();
    return up.isDocument();
}

QString compactText(const QDomElement &element)
{
    return stripAllWhitespace(paragraphText(element));
}

// "20240301" -> "2024年03月01日", "2024.3" -> "2024年03月"; an unrecognised date as it is.
QString fillingDateText(const QString &raw)
{
    static const QRegularExpression eightDigits(QStringLiteral("^[0-9]{8}$"));
    const QString month = parseYearMonth(raw);
    if (month.isEmpty())
        return raw;
    QString text = month.left(4) + QStringLiteral("年") + month.mid(4, 2) + QStringLiteral("月");
    if (eightDigits.match(raw).hasMatch() &&
        QDate::fromString(raw, QStringLiteral("yyyyMMdd")).isValid())
        text += raw.right(2) + QStringLiteral("日");
    return text;
}

// The frame's proportions from the picture's extent (wp:extent, EMU), the width fixed.
QSize canvasSize(const QDomElement &photoCell)
{
    const QDomElement extent = descendantElements(photoCell, QStringLiteral("extent")).value(0);
    bool widthOk = false;
    bool heightOk = false;
    const double cx = attributeValue(extent, QStringLiteral("cx")).toDouble(&widthOk);
    const double cy = attributeValue(extent, QStringLiteral("cy")).toDouble(&heightOk);
    const double ratio = widthOk && heightOk && cx > 0 && cy > 0 ? cy / cx : 0;
    if (!std::isfinite(ratio) || !(ratio > 0))
        return {canvasWidth, defaultCanvasHeight};
    const double height =
        std::clamp(canvasWidth * ratio, double(minCanvasHeight), double(maxCanvasHeight));
    return {canvasWidth, int(std::lround(height))};
}

// The photo field's image; null when it is not a readable picture within the limits.
QImage decodePhoto(const QString &base64)
{
    static const PhotoFieldLimits limits{
        std::numeric_limits<int>::max(), maxPhotoBytes, maxPhotoPixels,
        {"jpeg", "png", "bmp", "gif"}, false};
    return decodePhotoField(base64, limits);
}

QByteArray encodePng(const QImage &image)
{
    const QByteArray png = encodeRgbPng(image);
    if (png.isEmpty())
        throw Error(QStringLiteral("无法编码照片"));
    return png;
}

void removePictures(QDomElement cell)
{
    for (const QString &name : {QStringLiteral("drawing"), QStringLiteral("pict")}) {
        for (QDomElement picture : descendantElements(cell, name)) {
            if (isAttached(picture))
                picture.parentNode().removeChild(picture);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The generator

// A placeholder cell resolved: what goes in, and the layout rule it is set by.
struct Placeholder
{
    QVector<CellEntry> entries;
    QString heading;
};

class FormGenerator
{
public:
    FormGenerator(const CadreRecord &record, const QByteArray &templateBytes, bool photoFill,
                  const QDate &today)
        : m_record(record), m_templateBytes(templateBytes), m_photoFill(photoFill), m_today(today)
    {}

    GeneratedForm generate()
    {
        startWarnings();
        openTemplate();
        unwrapTemplateControls();
        checkFormat();
        addFamilyRows();
        fillPlaceholders();
        fillResumeAndReportingUnit();
        fillFillerLine();
        placePhoto();
        addMetadata();
        return finish();
    }

private:
    // The record is checked on a copy; its values are never touched, only its notes used.
    void startWarnings()
    {
        CadreRecord copy = m_record;
        normaliseRecord(copy);
        m_warnings = copy.warnings;
    }

    void openTemplate()
    {
        const ParsedTemplate &parsed = parsedTemplate(
            m_templateBytes.isEmpty() ? builtInTemplate(m_record.extended) : m_templateBytes);
        m_parts = parsed.parts;
        m_documentXml = requirePart(m_parts, documentPart);
        m_document = parsed.document.cloneNode(true).toDocument();
        m_root = m_document.documentElement();
    }

    // Controls the template brings with the tags written here would be read back in place of
    // the generated ones (the last control of a tag wins); they keep what they show, not
    // their tags.
    void unwrapTemplateControls()
    {
        for (QDomElement control : descendantElements(m_root, QStringLiteral("sdt"))) {
            if (!controlTag(control).startsWith(QLatin1String("cv:")))
                continue;
            QDomNode parent = control.parentNode();
            const QDomElement content = firstChildElement(control, QStringLiteral("sdtContent"));
            while (content.hasChildNodes())
                parent.insertBefore(content.firstChild(), control);
            parent.removeChild(control);
        }
    }

    void checkFormat()
    {
        if (isExtendedForm(m_document) != (m_record.extended == 1))
            throw Error(QStringLiteral("Word 模板格式与源文件格式不一致：源文件为 ") +
                        lrmxVersionFor(m_record.extended));
    }

    // Members beyond the seventh get copies of the seventh row, renumbered.
    void addFamilyRows()
    {
        const int members = m_record.family.size();
        if (members <= templateFamilyRows)
            return;
        QDomElement seventh;
        for (const QDomElement &row : descendantElements(m_root, QStringLiteral("tr"))) {
            if (compactText(row).contains(QStringLiteral("《称谓7》"))) {
                seventh = row;
                break;
            }
        }
        if (seventh.isNull())
            throw Error(QStringLiteral("模板缺少家庭成员第七行，无法扩展"));
        QDomNode previous = seventh;
        for (int member = templateFamilyRows + 1; member <= members; ++member) {
            QDomElement copy = seventh.cloneNode(true).toElement();
            renumber(copy, member);
            previous = seventh.parentNode().insertAfter(copy, previous);
        }
        m_warnings << duplicateFamilyWarning;
    }

    void renumber(const QDomElement &row, int member)
    {
        const QString number = QString::number(member);
        for (QDomElement text : descendantElements(row, QStringLiteral("t"))) {
            const QString renumbered = text.text().replace(QLatin1Char('7'), number);
            while (text.hasChildNodes())
                text.removeChild(text.firstChild());
            text.appendChild(m_document.createTextNode(renumbered));
        }
    }

    void fillPlaceholders()
    {
        static const QRegularExpression placeholder(QStringLiteral("^《([^》]+)》$"));
        int filled = 0;
        bool nameFilled = false;
        for (const QDomElement &cell : descendantElements(m_root, QStringLiteral("tc"))) {
            // Most cells hold no placeholder; the quick look spares them the white-space strip.
            const QString text = cellText(cell);
            if (!text.contains(QChar(0x300A)) || !isAttached(cell))
                continue;
            const QRegularExpressionMatch match = placeholder.match(stripAllWhitespace(text));
            if (!match.hasMatch())
                continue;
            const Placeholder resolved = resolvePlaceholder(match.captured(1));
            fillCell(m_document, cell, resolved.entries, resolved.heading, m_warnings);
            ++filled;
            nameFilled = nameFilled || resolved.entries.first().tag ==
                                           metadata::fieldTag(QStringLiteral("XingMing"));
        }
        // Without the name the document would not even read back as a form.
        if (filled < minimumPlaceholderCells || !nameFilled)
            throw Error(QStringLiteral("模板缺少必要的字段占位符"));
        warnOfMembersWithoutRow();
    }

    // A user template with fewer member rows than the record has members shows only some of
    // them, and reading the document back keeps only what it shows.
    void warnOfMembersWithoutRow()
    {
        for (int index = 0; index < m_record.family.size(); ++index) {
            if (!m_familyShown.contains(index)) {
                m_warnings << missingFamilyRowsWarning.arg(index + 1);
                return;
            }
        }
    }

    Placeholder resolvePlaceholder(const QString &name) const
    {
        const QString key = formLabelKeys().value(normaliseFormLabel(name));
        if (!key.isEmpty())
            return {{{metadata::fieldTag(key), mainValue(key)}}, name};
        if (const std::optional<Placeholder> education = educationPlaceholder(name))
            return *education;
        if (const std::optional<Placeholder> family = familyPlaceholder(name))
            return *family;
        throw Error(QStringLiteral("模板存在未知占位符：") + name);
    }

    QString mainValue(const QString &key) const
    {
        static const QStringList dateKeys{
            QStringLiteral("ChuShengNianYue"), QStringLiteral("RuDangShiJian"),
            QStringLiteral("CanJiaGongZuoShiJian"), QStringLiteral("ChuShengRiQi")};
        const QString value = m_record.field(key);
        if (key == resumeKey)
            return normaliseResume(value);
        if (key == QLatin1String("DaoLingNianYue"))
            return retirementMonthDisplay(m_record);
        if (!dateKeys.contains(key))
            return value;
        QString text = formatYearMonth(value);
        const QString age =
            key == QLatin1String("ChuShengNianYue") ? ageFromBirth(m_record, m_today) : QString();
        if (!age.isEmpty())
            text += m_record.extended == 1 ? QStringLiteral("\n（") + age + QStringLiteral("岁）")
                                           : QStringLiteral("\n（") + age + QStringLiteral("）岁");
        return text;
    }

    // One control per part of the block that has a value, and one empty control when neither
    // has, so that the cell still carries its field.
    std::optional<Placeholder> educationPlaceholder(const QString &name) const
    {
        static const QHash<QString, QString> prefixes{
            {QStringLiteral("全日制学历"), QStringLiteral("QuanRiZhiJiaoYu")},
            {QStringLiteral("全日制学历院校系及专业"), QStringLiteral("QuanRiZhiJiaoYu")},
            {QStringLiteral("在职学历"), QStringLiteral("ZaiZhiJiaoYu")},
            {QStringLiteral("在职学历院校系及专业"), QStringLiteral("ZaiZhiJiaoYu")},
        };
        const QString prefix = prefixes.value(name);
        if (prefix.isEmpty())
            return std::nullopt;
        const bool school = name.contains(QStringLiteral("院校"));
        const QString suffix = school ? QStringLiteral("_BiYeYuanXiaoXi") : QString();
        Placeholder placeholder;
        placeholder.heading =
            school ? QStringLiteral("毕业院校系及专业") : QStringLiteral("全日制教育");
        for (const QString &part : {QStringLiteral("_XueLi"), QStringLiteral("_XueWei")}) {
            const QString key = prefix + part + suffix;
            const QString value = m_record.field(key);
            if (!value.trimmed().isEmpty())
                placeholder.entries.append({metadata::fieldTag(key), value});
        }
        if (placeholder.entries.isEmpty())
            placeholder.entries.append(
                {metadata::fieldTag(prefix + QStringLiteral("_XueLi") + suffix), QString()});
        return placeholder;
    }

    // Member numbers run from 1 to the most members a record holds; any other number could
    // never be filled and would make the document unreadable.
    std::optional<Placeholder> familyPlaceholder(const QString &name) const
    {
        static const QRegularExpression column(
            QStringLiteral("^(称谓|姓名|出生日期|政治面貌|工作单位及职务)([0-9]+)$"));
        static const QStringList words{QStringLiteral("称谓"), QStringLiteral("姓名"),
                                       QStringLiteral("出生日期"), QStringLiteral("政治面貌"),
                                       QStringLiteral("工作单位及职务")};
        const QRegularExpressionMatch match = column.match(name);
        bool ok = false;
        const int number = match.captured(2).toInt(&ok);
        if (!match.hasMatch() || !ok || number < 1 || number > maxFamilyMembers)
            return std::nullopt;
        const int index = number - 1;
        m_familyShown.insert(index);
        const QString word = match.captured(1);
        const QString key = familyFieldKeys().at(words.indexOf(word));
        const QString value = key == birthKey ? familyBirthCell(m_record, index, m_today)
                                              : m_record.family.value(index).value(key);
        const bool personal = word == QStringLiteral("姓名") || word == QStringLiteral("称谓");
        return Placeholder{{{metadata::familyTag(index, key), value}},
                           personal ? QStringLiteral("家庭成员") + word : word};
    }

    void fillResumeAndReportingUnit()
    {
        bool resume = false;
        bool reportingUnit = false;
        for (const QDomElement &row : descendantElements(m_root, QStringLiteral("tr"))) {
            const QList<QDomElement> cells = rowCells(row);
            if (cells.size() < 2 || !isAttached(row))
                continue;
            const QString text = cellText(cells.first());
            if (!text.contains(QChar(0x7B80)) && !text.contains(QChar(0x5448))) // 简, 呈
                continue;
            const QString label = normaliseFormLabel(text);
            if (label == QStringLiteral("简历")) {
                fillLabelled(cells.at(1), label);
                resume = true;
            } else if (label == QStringLiteral("呈报单位")) {
                fillLabelled(cells.at(1), label);
                fillFillingDate(row.nextSiblingElement());
                reportingUnit = true;
            }
        }
        if (!resume || !reportingUnit)
            throw Error(QStringLiteral("模板缺少简历或呈报单位单元格"));
    }

    void fillLabelled(const QDomElement &cell, const QString &label)
    {
        const QString key = formLabelKeys().value(label);
        const QString value =
            key == resumeKey ? normaliseResume(m_record.field(key)) : m_record.field(key);
        fillCell(m_document, cell, {{metadata::fieldTag(key), value}}, label, m_warnings);
    }

    // The row under 呈报单位 whose second cell reads 年 月 日 takes the filling date.
    void fillFillingDate(const QDomElement &row)
    {
        const QList<QDomElement> cells = rowCells(row);
        if (cells.size() != 2 || compactText(cells.at(1)) != QStringLiteral("年月日"))
            return;
        const QString key = QStringLiteral("TianBiaoShiJian");
        fillCell(m_document, cells.at(1),
                 {{metadata::fieldTag(key), fillingDateText(m_record.field(key))}}, QString(),
                 m_warnings);
    }

    void fillFillerLine()
    {
        const QDomElement body = firstChildElement(m_root, QStringLiteral("body"));
        for (QDomElement paragraph : childElements(body, QStringLiteral("p"))) {
            if (!compactText(paragraph).startsWith(QStringLiteral("填表人：")))
                continue;
            const QDomElement firstRun =
                descendantElements(paragraph, QStringLiteral("r")).value(0);
            const QDomElement properties =
                firstChildElement(firstRun, QStringLiteral("rPr")).cloneNode(true).toElement();
            QDomNode child = paragraph.firstChild();
            while (!child.isNull()) {
                const QDomNode next = child.nextSibling();
                if (localNameOf(child) != QLatin1String("pPr"))
                    paragraph.removeChild(child);
                child = next;
            }
            appendRun(m_document, properties, paragraph, QStringLiteral("填表人："));
            appendFillerControl(paragraph, properties);
        }
    }

    void appendFillerControl(QDomElement paragraph, const QDomElement &runProperties)
    {
        QDomElement control =
            createTaggedControl(m_document, metadata::fieldTag(QStringLiteral("TianBiaoRen")));
        appendRun(m_document, runProperties, controlContent(control),
                  m_record.field(QStringLiteral("TianBiaoRen")));
        paragraph.appendChild(control);
    }

    // The photo is rendered into the template's one picture part; without a usable photo the
    // frame stays empty.
    void placePhoto()
    {
        const QDomElement cell = findPhotoCell(m_document);
        const QStringList ids = cell.isNull() ? QStringList() : photoRelationshipIds(cell);
        if (ids.size() != 1)
            throw Error(QStringLiteral("模板照片位置不唯一或缺失"));
        m_photoIds = ids;
        const QImage photo = recordPhoto();
        if (photo.isNull()) {
            removePictures(cell);
            m_photoIds = photoRelationshipIds(cell);
            return;
        }
        const QByteArray png = encodePng(renderPhoto(photo, canvasSize(cell), m_photoFill));
        const QString part = resolvePhotoPart(m_parts, ids.first());
        if (!part.endsWith(QLatin1String(".png"), Qt::CaseInsensitive))
            throw Error(QStringLiteral("模板照片部件必须为 PNG"));
        // The picture's content type comes with the template's part; a part that is not
        // there has none.
        requirePart(m_parts, part);
        m_parts.insert(part, png);
    }

    QImage recordPhoto()
    {
        const QString data = m_record.field(photoKey);
        if (data.isEmpty())
            return {};
        const QImage image = decodePhoto(data);
        if (image.isNull())
            m_warnings << photoWarning;
        return image;
    }

    void addMetadata()
    {
        XmlShape shape;
        const QByteArray documentXml = serialiseKeepingRootNamespaces(m_document, m_documentXml, 0, &shape);
        // What the reader could not take in, such as a row copied a hundred times, fails here
        // rather than in the user's next reading. Reading the bytes again costs a tenth of a
        // form, so only a document near the limits is read.
        if (!farInsideLimits(shape, documentXml.size()))
            checkXmlGuarded(documentXml);
        m_parts.insert(documentPart, documentXml);
        removeTemplateMetadata();
        const int lrmxItem = addItem(writeLrmx(m_record), metadata::lrmxItemId);
        const int stateItem = addItem(stateXml(), metadata::stateItemId);
        addRelationships({{metadata::lrmxRelationshipId, lrmxItem},
                          {metadata::stateRelationshipId, stateItem}});
        addContentTypes(lrmxItem, stateItem);
    }

    // A generated document used as a template brings the record and state of its own form;
    // they go, relationships and content types included, so that only the new ones are read.
    void removeTemplateMetadata()
    {
        const QStringList old = metadataPartsOf(m_parts);
        for (const QString &name : old)
            m_parts.remove(name);
        m_removedParts = QSet<QString>(old.cbegin(), old.cend());
    }

    // Adds a custom XML item holding xml, with its properties part and their relationship,
    // under the first item number the package does not use; returns the number.
    int addItem(const QByteArray &xml, const QString &itemId)
    {
        int number = 1;
        while (m_parts.contains(metadata::itemPart(number)) ||
               m_parts.contains(metadata::itemPropertiesPart(number)) ||
               m_parts.contains(metadata::itemRelationshipsPart(number)))
            ++number;
        m_parts.insert(metadata::itemPart(number), xml);
        m_parts.insert(metadata::itemPropertiesPart(number), itemPropertiesXml(itemId));
        m_parts.insert(metadata::itemRelationshipsPart(number), itemRelationshipsXml(number));
        return number;
    }

    static QByteArray itemPropertiesXml(const QString &itemId)
    {
        QByteArray xml;
        QXmlStreamWriter writer(&xml);
        writer.writeStartDocument(QStringLiteral("1.0"), false);
        writer.writeNamespace(metadata::customXmlNamespace, QStringLiteral("ds"));
        writer.writeStartElement(metadata::customXmlNamespace, QStringLiteral("datastoreItem"));
        writer.writeAttribute(metadata::customXmlNamespace, QStringLiteral("itemID"), itemId);
        writer.writeEmptyElement(metadata::customXmlNamespace, QStringLiteral("schemaRefs"));
        writer.writeEndElement();
        writer.writeEndDocument();
        return xml;
    }

    static QByteArray itemRelationshipsXml(int number)
    {
        QByteArray xml;
        QXmlStreamWriter writer(&xml);
        writer.writeStartDocument(QStringLiteral("1.0"), true);
        writer.writeDefaultNamespace(relationshipsNamespace);
        writer.writeStartElement(relationshipsNamespace, QStringLiteral("Relationships"));
        writer.writeEmptyElement(relationshipsNamespace, QStringLiteral("Relationship"));
        writer.writeAttribute(QStringLiteral("Id"), QStringLiteral("rId1"));
        writer.writeAttribute(QStringLiteral("Type"),
                              metadata::customXmlPropertiesRelationshipType);
        writer.writeAttribute(QStringLiteral("Target"),
                              QStringLiteral("itemProps%1.xml").arg(number));
        writer.writeEndElement();
        writer.writeEndDocument();
        return xml;
    }

    // The text of the first content control of each of tags; a tag without a control is
    // missing from the result.
    QHash<QString, QString> controlTexts(const QSet<QString> &tags) const
    {
        QHash<QString, QString> texts;
        for (const TaggedValue &value : taggedValues(m_root)) {
            if (tags.contains(value.tag) && !texts.contains(value.tag))
                texts.insert(value.tag, value.text);
        }
        return texts;
    }

    // The controls whose texts the state part fingerprints: the resume, and the family births
    // the 4.0 form shows as ages.
    QSet<QString> fingerprintedTags() const
    {
        QSet<QString> tags{metadata::fieldTag(resumeKey)};
        if (m_record.extended == 1) {
            for (int i = 0; i < m_record.family.size(); ++i)
                tags.insert(metadata::familyTag(i, birthKey));
        }
        return tags;
    }

    // Laid out by hand, one child a line indented by one space: the writer's own formatting
    // starts the document with an empty line.
    QByteArray stateXml() const
    {
        const QHash<QString, QString> controls = controlTexts(fingerprintedTags());
        QByteArray xml;
        QXmlStreamWriter writer(&xml);
        writer.writeStartElement(st::root);
        writer.writeAttribute(st::resumeVisibleSha256,
                              sha256Hex(controls.value(metadata::fieldTag(resumeKey))));
        writer.writeAttribute(st::formatVersion, lrmxVersionFor(m_record.extended));
        writePhotoState(writer);
        int children = 0;
        if (m_record.extended == 1)
            children += writeVisibleBirths(writer, controls);
        children += writeBirthSources(writer);
        if (children > 0)
            writer.writeCharacters(QStringLiteral("\n"));
        writer.writeEndElement();
        xml += '\n';
        return xml;
    }

    void writePhotoState(QXmlStreamWriter &writer) const
    {
        const QStringList &ids = m_photoIds;
        if (ids.size() == 1) {
            const QByteArray picture = requirePart(m_parts, resolvePhotoPart(m_parts, ids.first()));
            writer.writeAttribute(st::photoSha256, sha256HexOfBytes(picture));
        }
        const bool omitted = ids.isEmpty() && !m_record.field(photoKey).isEmpty();
        writer.writeAttribute(st::photoOmitted,
                              omitted ? QStringLiteral("1") : QStringLiteral("0"));
    }

    void writeMember(QXmlStreamWriter &writer, int index) const
    {
        const FamilyMember &member = m_record.family.at(index);
        writer.writeAttribute(st::index, QString::number(index));
        writer.writeAttribute(st::name, member.value(QStringLiteral("XingMing")));
        writer.writeAttribute(st::relation, member.value(QStringLiteral("ChengWei")));
    }

    // The 4.0 form shows ages; the state keeps the dates behind them.
    int writeVisibleBirths(QXmlStreamWriter &writer, const QHash<QString, QString> &controls) const
    {
        for (int i = 0; i < m_record.family.size(); ++i) {
            writer.writeCharacters(QStringLiteral("\n "));
            writer.writeEmptyElement(st::familyVisibleBirth);
            writeMember(writer, i);
            writer.writeAttribute(st::birthValue, m_record.family.at(i).value(birthKey));
            writer.writeAttribute(st::visibleSha256,
                                  sha256Hex(controls.value(metadata::familyTag(i, birthKey))));
        }
        return m_record.family.size();
    }

    int writeBirthSources(QXmlStreamWriter &writer) const
    {
        int written = 0;
        for (auto it = m_record.familyAgeHints.cbegin(); it != m_record.familyAgeHints.cend();
             ++it) {
            const int index = it.key();
            if (index < 0 || index >= m_record.family.size() ||
                it->birthMonth != parseYearMonth(m_record.family.at(index).value(birthKey)))
                continue;
            writer.writeCharacters(QStringLiteral("\n "));
            writer.writeEmptyElement(st::familyBirthSource);
            writeMember(writer, index);
            writer.writeAttribute(st::rawAge, it->rawAge);
            writer.writeAttribute(st::heading, it->heading);
            writer.writeAttribute(st::referenceMonth, it->referenceMonth);
            writer.writeAttribute(st::birthMonth, it->birthMonth);
            ++written;
        }
        return written;
    }

    // The document's relationships to the two items. Relationships of the same ids, or to
    // the template's own metadata parts that were removed, go: duplicate ids make a package
    // invalid, and a relationship to a missing part makes it damaged.
    void addRelationships(const QVector<std::pair<QString, int>> &items)
    {
        const QByteArray xml = requirePart(m_parts, relationshipsPart);
        QDomDocument rels = loadXmlGuarded(xml);
        QDomElement root = rels.documentElement();
        const QString ns = root.namespaceURI();
        QSet<QString> ids;
        for (const auto &item : items)
            ids.insert(item.first);
        for (const QDomElement &old : childElements(root, QString())) {
            const QString target = attributeValue(old, QStringLiteral("Target"));
            if (ids.contains(attributeValue(old, QStringLiteral("Id"))) ||
                (target.startsWith(QLatin1String("../")) && m_removedParts.contains(target.mid(3))))
                root.removeChild(old);
        }
        for (const auto &[id, number] : items) {
            QDomElement relationship = rels.createElementNS(ns, QStringLiteral("Relationship"));
            relationship.setAttribute(QStringLiteral("Id"), id);
            relationship.setAttribute(QStringLiteral("Type"), metadata::customXmlRelationshipType);
            relationship.setAttribute(QStringLiteral("Target"),
                                      QStringLiteral("../") + metadata::itemPart(number));
            root.appendChild(relationship);
        }
        m_parts.insert(relationshipsPart, serialiseKeepingRootNamespaces(rels, xml, 1));
    }

    void addContentTypes(int lrmxItem, int stateItem)
    {
        const QByteArray xml = requirePart(m_parts, contentTypesPart);
        QDomDocument types = loadXmlGuarded(xml);
        QDomElement root = types.documentElement();
        for (const QDomElement &old : childElements(root, QStringLiteral("Override"))) {
            if (m_removedParts.contains(attributeValue(old, QStringLiteral("PartName")).mid(1)))
                root.removeChild(old);
        }
        appendOverride(types, QLatin1Char('/') + metadata::itemPart(lrmxItem),
                       metadata::lrmxContentType);
        // The state item has the content type of every .xml part; a template that declares
        // none would leave it untyped, which Word reports as a damaged document.
        if (!declaresXmlDefault(root))
            appendOverride(types, QLatin1Char('/') + metadata::itemPart(stateItem),
                           metadata::lrmxContentType);
        for (const int item : {lrmxItem, stateItem})
            appendOverride(types, QLatin1Char('/') + metadata::itemPropertiesPart(item),
                           metadata::itemPropertiesContentType);
        m_parts.insert(contentTypesPart, serialiseKeepingRootNamespaces(types, xml, 1));
    }

    static bool declaresXmlDefault(const QDomElement &root)
    {
        for (const QDomElement &entry : childElements(root, QStringLiteral("Default"))) {
            if (attributeValue(entry, QStringLiteral("Extension"))
                    .compare(QLatin1String("xml"), Qt::CaseInsensitive) == 0)
                return true;
        }
        return false;
    }

    static void appendOverride(QDomDocument &types, const QString &partName,
                               const QString &contentType)
    {
        QDomElement root = types.documentElement();
        for (const QDomElement &old : childElements(root, QStringLiteral("Override"))) {
            if (attributeValue(old, QStringLiteral("PartName")) == partName)
                root.removeChild(old);
        }
        QDomElement entry = types.createElementNS(root.namespaceURI(), QStringLiteral("Override"));
        entry.setAttribute(QStringLiteral("PartName"), partName);
        entry.setAttribute(QStringLiteral("ContentType"), contentType);
        root.appendChild(entry);
    }

    GeneratedForm finish()
    {
        QStringList warnings;
        for (const QString &warning : qAsConst(m_warnings)) {
            if (!warnings.contains(warning))
                warnings << warning;
        }
        return {writePackage(m_parts), warnings};
    }

    const CadreRecord &m_record;
    const QByteArray &m_templateBytes;
    const bool m_photoFill;
    const QDate m_today;
    QStringList m_warnings;
    mutable QSet<int> m_familyShown; // members a family placeholder of the template shows
    PackageParts m_parts;
    QDomDocument m_document;
    QDomElement m_root;
    QByteArray m_documentXml; // the template's word/document.xml as read
    QStringList m_photoIds;   // the photo cell's picture relationships once the photo is placed
    QSet<QString> m_removedParts; // the template's own metadata parts, replaced by ours
};

} // namespace

GeneratedForm generateWordForm(const CadreRecord &record, const QByteArray &templateBytes,
                               bool photoFill, const QDate &today)
{
    return FormGenerator(record, templateBytes, photoFill, today).generate();
}

} // namespace cadre
