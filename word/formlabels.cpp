/*
 * Recognises the form table in a Word document by its label cells, folds label spellings into
 * canonical labels and maps those to keys, and finds the form's photo and the media part it refers
 * to. documentTables drops the copies held in markup-compatibility fallbacks. formLabelsSeen scans
 * the first four rows of a table for the identifying labels, which isFormTable and isExtendedForm
 * then test. findPhotoCell picks the picture cell of the first form table, photoRelationshipIds
 * reads that cell's relationship ids, and resolvePhotoPart turns one id into a package path,
 * throwing Error when it cannot.
 */
#include "word/formlabels.h"

#include "base/error.h"
#include "package/ooxml.h"
#include "package/xmlguard.h"

#include <QDir>

#include <algorithm>

namespace cadre {

namespace {

// Rows in which each of the identifying labels is looked for. The name window ends before the
// family table's 姓名 column header could be taken for the person's name.
constexpr int nameRows = 2;
constexpr int birthRows = 3;
constexpr int retirementRows = 4;

const QString nameLabel = QStringLiteral("姓名");
const QString birthLabel = QStringLiteral("出生年月");
const QString retirementLabel = QStringLiteral("到龄时间");

// Which of the identifying labels a table holds inside their row windows.
struct FormLabelsSeen
{
    bool name = false;
    bool birth = false;
    bool retirement = false;
};

FormLabelsSeen formLabelsSeen(const QDomElement &table)
{
    FormLabelsSeen seen;
    const QList<QDomElement> rows = tableRows(table);
    // Only rows 0 to 3 are read, the widest window. The name counts only in rows 0 and 1 and the
    // birth label in rows 0 to 2, while the retirement label counts in all four.
    for (int r = 0; r < rows.size() && r < retirementRows; ++r) {
        for (const QDomElement &cell : rowCells(rows.at(r))) {
            const QString label = normaliseFormLabel(cellText(cell));
            seen.name = seen.name || (r < nameRows && label == nameLabel);
            seen.birth = seen.birth || (r < birthRows && label == birthLabel);
            seen.retirement = seen.retirement || label == retirementLabel;
        }
    }
    return seen;
}

// The last cell of one of the table's first four rows that holds a picture: DrawingML is
// preferred, VML is the fallback of older documents.
QDomElement photoCellIn(const QDomElement &table)
{
    const QList<QDomElement> rows = tableRows(table);
    QDomElement vmlCell;
    // Only each row's last cell is checked. The topmost row whose last cell has a DrawingML blip
    // wins at once; the topmost VML cell is kept and returned only when none of the four rows has
    // a blip.
    for (int r = 0; r < rows.size() && r < retirementRows; ++r) {
        const QList<QDomElement> cells = rowCells(rows.at(r));
        if (cells.isEmpty())
            continue;
        const QDomElement last = cells.last();
        if (!descendantElements(last, QStringLiteral("blip")).isEmpty())
            return last;
        if (vmlCell.isNull() && !descendantElements(last, QStringLiteral("imagedata")).isEmpty())
            vmlCell = last;
    }
    return vmlCell;
}

} // namespace

QString normaliseFormLabel(const QString &cellText)
{
    // Keys hold no whitespace because the lookup runs after stripping. A label not listed comes
    // back stripped but otherwise unchanged.
    static const QHash<QString, QString> variants{
        {QStringLiteral("到龄年月"), QStringLiteral("到龄时间")},
        {QStringLiteral("到龄时间（岁）"), QStringLiteral("到龄时间")},
        {QStringLiteral("到龄时间(岁)"), QStringLiteral("到龄时间")},
        // Vertical labels of two characters per line, read line by line.
        {QStringLiteral("年核度结考果"), QStringLiteral("年度考核结果")},
        {QStringLiteral("年考结度核果"), QStringLiteral("年度考核结果")},
        {QStringLiteral("年考度核结果"), QStringLiteral("年度考核结果")},
        {QStringLiteral("奖情惩况"), QStringLiteral("奖惩情况")},
        {QStringLiteral("任理免由"), QStringLiteral("任免理由")},
        {QStringLiteral("身份证"), QStringLiteral("身份证号")},
        {QStringLiteral("身份证号码"), QStringLiteral("身份证号")},
        {QStringLiteral("熟悉专业有何特长"), QStringLiteral("熟悉专业有何专长")},
    };
    const QString label = stripAllWhitespace(cellText);
    // Checked before the table, so any text that begins with the birth label, such as the label
    // followed by a note, maps to it.
    if (label.startsWith(birthLabel))
        return birthLabel;
    return variants.value(label, label);
}

const QHash<QString, QString> &formLabelKeys()
{
    // Every target of the variants table, and the birth label, is a key here, so each label
    // normaliseFormLabel folds can be looked up. The function-local static is built on the first
    // call and returned by reference.
    static const QHash<QString, QString> keys{
        {QStringLiteral("姓名"), QStringLiteral("XingMing")},
        {QStringLiteral("性别"), QStringLiteral("XingBie")},
        {QStringLiteral("出生年月"), QStringLiteral("ChuShengNianYue")},
        {QStringLiteral("民族"), QStringLiteral("MinZu")},
        {QStringLiteral("籍贯"), QStringLiteral("JiGuan")},
        {QStringLiteral("出生地"), QStringLiteral("ChuShengDi")},
        {QStringLiteral("入党时间"), QStringLiteral("RuDangShiJian")},
        {QStringLiteral("参加工作时间"), QStringLiteral("CanJiaGongZuoShiJian")},
        {QStringLiteral("健康状况"), QStringLiteral("JianKangZhuangKuang")},
        {QStringLiteral("到龄时间"), QStringLiteral("DaoLingNianYue")},
        {QStringLiteral("改革前任职年龄界限"), QStringLiteral("GaiGeQianRenZhiNianLingJieXian")},
        {QStringLiteral("专业技术职务"), QStringLiteral("ZhuanYeJiShuZhiWu")},
        {QStringLiteral("熟悉专业有何专长"), QStringLiteral("ShuXiZhuanYeYouHeZhuanChang")},
        {QStringLiteral("现任职务"), QStringLiteral("XianRenZhiWu")},
        {QStringLiteral("拟任职务"), QStringLiteral("NiRenZhiWu")},
        {QStringLiteral("拟免职务"), QStringLiteral("NiMianZhiWu")},
        {QStringLiteral("简历"), QStringLiteral("JianLi")},
        {QStringLiteral("奖惩情况"), QStringLiteral("JiangChengQingKuang")},
        {QStringLiteral("年度考核结果"), QStringLiteral("NianDuKaoHeJieGuo")},
        {QStringLiteral("任免理由"), QStringLiteral("RenMianLiYou")},
        {QStringLiteral("呈报单位"), QStringLiteral("ChengBaoDanWei")},
        {QStringLiteral("身份证号"), QStringLiteral("ShenFenZheng")},
    };
    return keys;
}

QString cellText(const QDomElement &cell)
{
    // Reads the text of the whole cell, so a vertical label split over lines reaches
    // normaliseFormLabel as one text to strip.
    return paragraphText(cell);
}

QList<QDomElement> tableRows(const QDomElement &table)
{
    // Direct children only, so rows of a table nested in a cell are not counted as this table's
    // rows.
    return childElements(table, QStringLiteral("tr"));
}

QList<QDomElement> rowCells(const QDomElement &row)
{
    return childElements(row, QStringLiteral("tc"));
}

namespace {

// Word writes a text box twice: as DrawingML and, for older readers, as a VML fallback
// (markup compatibility, ECMA-376 Part 3). A table in the fallback copy is the same table.
bool insideFallback(const QDomElement &element)
{
    // Walks every ancestor up to the document node, so a table at any depth under a Fallback is
    // caught.
    for (QDomNode node = element.parentNode(); !node.isNull(); node = node.parentNode()) {
        if (localNameOf(node) == QLatin1String("Fallback"))
            return true;
    }
    return false;
}

} // namespace

QList<QDomElement> documentTables(const QDomDocument &document)
{
    QList<QDomElement> tables = descendantElements(document.documentElement(), QStringLiteral("tbl"));
    // Without this erase-remove step, each table in a text box would be reported twice, once per
    // copy.
    tables.erase(std::remove_if(tables.begin(), tables.end(), insideFallback), tables.end());
    return tables;
}

bool isFormTable(const QDomElement &table)
{
    const FormLabelsSeen seen = formLabelsSeen(table);
    // The retirement label is not needed here; isExtendedForm adds it.
    return seen.name && seen.birth;
}

bool isExtendedForm(const QDomDocument &document)
{
    for (const QDomElement &table : documentTables(document)) {
        const FormLabelsSeen seen = formLabelsSeen(table);
        // All three labels must be in the same table; labels spread over separate tables do not
        // make the form extended.
        if (seen.name && seen.birth && seen.retirement)
            return true;
    }
    return false;
}

QDomElement findPhotoCell(const QDomDocument &document)
{
    for (const QDomElement &table : documentTables(document)) {
        // Tables are taken in document order, and the first form table with a picture cell wins.
        if (!isFormTable(table))
            continue;
        const QDomElement cell = photoCellIn(table);
        if (!cell.isNull())
            return cell;
    }
    return {};
}

QStringList photoRelationshipIds(const QDomElement &cell)
{
    QStringList ids;
    auto collect = [&](const QString &element, const QString &attribute) {
        for (const QDomElement &picture : descendantElements(cell, element)) {
            const QString id = attributeValue(picture, attribute);
            // Ids are de-duplicated in first-seen order; DrawingML ids come before VML ids because
            // the blip pass runs first.
            if (!id.isEmpty() && !ids.contains(id))
                ids << id;
        }
    };
    collect(QStringLiteral("blip"), QStringLiteral("embed"));
    collect(QStringLiteral("imagedata"), QStringLiteral("id"));
    return ids;
}

QString resolvePhotoPart(const PackageParts &parts, const QString &relationshipId)
{
    // The relationships part is loaded again on each call.
    const QDomDocument rels =
        loadXmlGuarded(requirePart(parts, QStringLiteral("word/_rels/document.xml.rels")));
    for (const QDomElement &relationship : childElements(rels.documentElement(), QString())) {
        // The first relationship whose Id matches is used.
        if (attributeValue(relationship, QStringLiteral("Id")) != relationshipId)
            continue;
        if (attributeValue(relationship, QStringLiteral("TargetMode")) == QLatin1String("External"))
            throw Error(QStringLiteral("照片使用外部链接，离线时无法读取"));
        // Targets are relative to word/ and cleanPath folds "..". For example, "media/image1.png"
        // gives "word/media/image1.png", while "../x.png" gives "x.png" and fails the check below.
        const QString path = QDir::cleanPath(QStringLiteral("word/") +
                                             attributeValue(relationship, QStringLiteral("Target")));
        if (!path.startsWith(QLatin1String("word/media/")))
            throw Error(QStringLiteral("照片关系指向不支持的位置"));
        return path;
    }
    // Reached when no relationship carries the id.
    throw Error(QStringLiteral("文档照片关系缺失"));
}

} // namespace cadre
