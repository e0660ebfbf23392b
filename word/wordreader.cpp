/*
 * Reads a filled approval form back from a .docx package into a CadreRecord. readWordForm builds a
 * WordFormReader, which finds the package parts and metadata parts, parses word/document.xml
 * without looking inside formatting elements, and starts from the embedded record when the package
 * has one. It blanks every field the form shows, walks each table for label/value pairs, education
 * blocks and family rows, then lets tagged content controls override the table. After that it
 * consults the state part to restore the resume, family birth dates, age hints and photo where
 * what is shown still matches what was generated. normaliseFormValue is applied to each value
 * read, so unfilled placeholders become empty and some spellings and dates are unified.
 */
#include "word/wordreader.h"

#include "base/error.h"
#include "model/dates.h"
#include "model/lrmxreader.h"
#include "model/normalise.h"
#include "package/ooxml.h"
#include "package/xmlguard.h"
#include "package/zipreader.h"
#include "word/contentcontrols.h"
#include "word/formlabels.h"
#include "word/metadataformat.h"
#include "word/metadataparts.h"

#include <QRegularExpression>
#include <QSet>

namespace cadre {

namespace {

namespace st = metadata::state;

const QString resumeKey = QStringLiteral("JianLi");
const QString photoKey = QStringLiteral("ZhaoPian");
const QString birthKey = QStringLiteral("ChuShengRiQi");
const QString defaultBirthHeading = QStringLiteral("出生日期");
// Content-control family member numbers above this make readContentControls throw an Error.
constexpr int maxFamilyControlNumber = 99;

// Text made of nothing but white space counts as blank, so cells holding only spaces or line
// breaks are treated as empty.
bool isBlank(const QString &text)
{
    return stripAllWhitespace(text).isEmpty();
}

// A table row with the texts of its cells, each read once.
struct Row
{
    QList<QDomElement> cells;
    QStringList texts;
    QString compactText; // the whole row without white space
};

// compactText comes from the whole row's paragraph text, so header words split across cells or
// runs can still be matched in one string.
Row readRow(const QDomElement &row)
{
    Row result;
    result.cells = rowCells(row);
    for (const QDomElement &cell : qAsConst(result.cells))
        result.texts << cellText(cell);
    result.compactText = stripAllWhitespace(paragraphText(row));
    return result;
}

// The family table starts at a header row naming its columns.
bool isFamilyHeader(const Row &row)
{
    // A header row matches on "家庭主要" alone, or on all three column words together; a row naming
    // only 称谓 and 工作单位 is not a header.
    const QString &text = row.compactText;
    return text.contains(QStringLiteral("家庭主要")) ||
           (text.contains(QStringLiteral("称谓")) && text.contains(QStringLiteral("工作单位")) &&
            text.contains(QStringLiteral("政治")));
}

// Used by readContinuation so that a cell on the next row which is itself a label is not taken as
// a continued value.
bool isFormLabel(const QString &text)
{
    return formLabelKeys().contains(normaliseFormLabel(text));
}

class WordFormReader
{
public:
    // m_metadata is built from m_parts, which works because m_parts is declared first and is
    // therefore initialised first.
    WordFormReader(const QByteArray &package, const QDate &reference)
        : m_parts(readPackage(package)), m_metadata(findMetadataParts(m_parts)),
          m_reference(reference)
    {
    }

    // The steps run in a fixed order. The embedded record must be taken before visible fields are
    // reset, and its resume must be saved before the reset. Tables are read before content
    // controls so that the controls win. The state part must be loaded before the resume, family
    // births and photo are settled.
    CadreRecord read()
    {
        // The reader never looks inside formatting: properties of runs, paragraphs, cells,
        // rows, tables and sections hold no text, cell or picture of the form.
        static const QStringList formatting{QStringLiteral("rPr"),   QStringLiteral("pPr"),
                                            QStringLiteral("tcPr"),  QStringLiteral("trPr"),
                                            QStringLiteral("tblPr"), QStringLiteral("tblGrid"),
                                            QStringLiteral("sectPr")};
        m_document = loadXmlGuarded(requirePart(m_parts, QStringLiteral("word/document.xml")),
                                    formatting);
        // Any state that could change the record (tables, controls, resets) depends on this base
        // being in place first, since later steps only overwrite or clear its fields.
        takeEmbeddedRecord();
        m_record.extended = isExtendedForm(m_document) ? 1 : 0;
        // Saved now because resetVisibleFields blanks the form's fields; settleResume later
        // restores this exact text when the visible resume is unchanged.
        m_embeddedResume = m_record.field(resumeKey);
        // Warnings carried in the embedded record are dropped so that the result holds only notes
        // from this reading.
        m_record.warnings.clear();
        resetVisibleFields();
        for (const QDomElement &table : documentTables(m_document))
            walkTable(table);
        // m_formFound is set by walkTable; a package with no table recognised as a form is
        // rejected here, before any control, state or photo is read.
        if (!m_formFound)
            throw Error(QStringLiteral("没有识别到干部任免表的姓名和出生年月栏"));
        readFillerLine();
        readContentControls();
        loadState();
        settleResume();
        settleFamilyBirths();
        takePhoto();
        normaliseRecord(m_record);
        return m_record;
    }

private:
    // Documents the program generated carry their record; it is the base for what the form
    // has no place for.
    void takeEmbeddedRecord()
    {
        if (!m_metadata.lrmx.isEmpty())
            m_record = readLrmx(m_parts.value(m_metadata.lrmx));
    }

    // What the form shows is read from the form, never from the embedded record.
    void resetVisibleFields()
    {
        // ShenFenZheng and GaiGeQianRenZhiNianLingJieXian are left as the embedded record had
        // them; every other form label field, both education groups and the whole family list
        // start empty.
        for (const QString &key : formLabelKeys()) {
            if (key != QLatin1String("ShenFenZheng") &&
                key != QLatin1String("GaiGeQianRenZhiNianLingJieXian"))
                m_record.fields.insert(key, QString());
        }
        for (const QString &key : lrmxFieldKeys()) {
            if (key.startsWith(QLatin1String("QuanRiZhiJiaoYu_")) ||
                key.startsWith(QLatin1String("ZaiZhiJiaoYu_")))
                m_record.fields.insert(key, QString());
        }
        m_record.family.clear();
    }

    void walkTable(const QDomElement &table)
    {
        QVector<Row> rows;
        for (const QDomElement &row : tableRows(table))
            rows << readRow(row);

        // Once any table is recognised as the form, the flag stays true for the rest of the
        // document.
        m_formFound = m_formFound || isFormTable(table);
        bool inFamily = false;
        QString birthHeading = defaultBirthHeading;
        // Trailing blank cells of the family header row; member rows with at least this many
        // trailing blanks have them skipped.
        int padding = 0;
        for (int r = 0; r < rows.size(); ++r) {
            const Row &row = rows.at(r);
            if (isFamilyHeader(row)) {
                padding = trailingBlankCells(row);
                const int columns = row.cells.size() - padding;
                // With six or more real columns, the heading of the third-from-last column is kept
                // as the birth column's wording. For example, a header of 7 cells with 1 trailing
                // blank gives columns = 6, so the heading at index 3 is used.
                birthHeading = columns >= 6 ? stripAllWhitespace(row.texts.at(columns - 3))
                                            : defaultBirthHeading;
                inFamily = true;
                continue;
            }
            if (inFamily) {
                // A member row has more than 5 cells and a blank first cell. Its padding is
                // dropped only if it has at least the header's trailing blanks; otherwise all its
                // cells are taken as they stand.
                if (row.cells.size() > 5 && isBlank(row.texts.first())) {
                    readMemberRow(row, trailingBlankCells(row) >= padding ? padding : 0,
                                  birthHeading);
                    continue;
                }
                if (row.cells.isEmpty())
                    continue;
                // A row whose first cell has text ends the family section and is then read for
                // label pairs like any other row; shorter rows with a blank first cell keep the
                // section open.
                inFamily = isBlank(row.texts.first());
            }
            readPairs(rows, r);
        }
    }

    // Blank cells behind the family table's last column. They appear where a word processor
    // joined the family table to a wider table above it (LibreOffice does so with adjacent
    // tables of a .doc file) and pads its rows to the wider grid; the columns are those before.
    static int trailingBlankCells(const Row &row)
    {
        // Counts blank cells from the end. A row with no text at all returns its full cell count.
        int count = 0;
        while (count < row.texts.size() && isBlank(row.texts.at(row.texts.size() - 1 - count)))
            ++count;
        return count;
    }

    void readMemberRow(const Row &row, int padding, const QString &birthHeading)
    {
        FamilyMember member;
        bool anyValue = false;
        const QStringList keys = familyFieldKeys();
        // Values are the last familyFieldKeys().size() cells before the padding, with the start
        // clamped at 0. Cells in front of them, such as a leading label cell, are ignored.
        const int first = qMax(0, row.texts.size() - padding - keys.size());
        for (int k = 0; k < keys.size(); ++k) {
            const QString value = normaliseFormValue(keys.at(k), row.texts.at(first + k));
            anyValue = anyValue || !value.isEmpty();
            member.insert(keys.at(k), value);
        }
        // Rows whose values are all empty are dropped and give no family member.
        if (!anyValue)
            return;
        if (m_record.family.size() >= maxFamilyMembers)
            throw Error(QStringLiteral("家庭成员超过 100 位，请核对文档"));
        // The birth heading is recorded under the member's position, for ageToMonth to put into
        // the age hint.
        m_familyHeadings.insert(m_record.family.size(), birthHeading);
        m_record.family << member;
    }

    void readPairs(const QVector<Row> &rows, int r)
    {
        const Row &row = rows.at(r);
        // Each cell is tried as a label with the next cell as its value; the last cell is never a
        // label because it has no cell after it.
        for (int c = 0; c + 1 < row.texts.size(); ++c) {
            const QString label = normaliseFormLabel(row.texts.at(c));
            if (label.isEmpty())
                continue;
            if (label == QStringLiteral("全日制教育")) {
                readEducation(rows, r, c, QStringLiteral("QuanRiZhiJiaoYu"));
                continue;
            }
            if (label == QStringLiteral("在职教育")) {
                readEducation(rows, r, c, QStringLiteral("ZaiZhiJiaoYu"));
                continue;
            }
            const QString key = formLabelKeys().value(label);
            // 姓名 is accepted only in the first two rows and 出生年月 only in the first three, so the
            // same words further down a table do not overwrite the person's own values.
            if (key.isEmpty() || (key == QLatin1String("XingMing") && r > 1) ||
                (key == QLatin1String("ChuShengNianYue") && r > 2))
                continue;
            m_record.fields.insert(key, normaliseFormValue(key, row.texts.at(c + 1)));
            // The row right after 呈报单位 is checked for the filling date.
            if (key == QLatin1String("ChengBaoDanWei") && r + 1 < rows.size())
                readFillingDate(rows.at(r + 1));
        }
    }

    // The row under 呈报单位 holds the date the form was filled in.
    void readFillingDate(const Row &next)
    {
        // Only a two-cell row with a blank first cell is read. The bare "年月日" template, with its
        // spaces removed, means no date was entered.
        if (next.texts.size() != 2 || !isBlank(next.texts.first()))
            return;
        const QString text = next.texts.at(1);
        const QString key = QStringLiteral("TianBiaoShiJian");
        if (stripAllWhitespace(text) == QStringLiteral("年月日"))
            m_record.fields.insert(key, QString());
        else
            m_record.fields.insert(key, normaliseFormValue(key, text));
    }

    // The block is label, degree cells, school label, school cells on one row; a block whose
    // value cells were split carries its degree line on the next row.
    void readEducation(const QVector<Row> &rows, int r, int c, const QString &prefix)
    {
        const Row &row = rows.at(r);
        // The first 毕业院校 label marks where the school cells start. A second school label, any
        // other form label or another education label ends the block.
        int school = -1;
        int end = row.texts.size();
        for (int j = c + 1; j < row.texts.size(); ++j) {
            const QString label = normaliseFormLabel(row.texts.at(j));
            const bool schoolLabel = label.startsWith(QStringLiteral("毕业院校"));
            if (schoolLabel && school < 0) {
                school = j;
            } else if (schoolLabel || formLabelKeys().contains(label) ||
                       label == QStringLiteral("全日制教育") || label == QStringLiteral("在职教育")) {
                end = j;
                break;
            }
        }
        // Example: cells [全日制教育, 本科, 毕业院校系及专业, 某大学, 性别] give c = 0, school = 2 and end = 4. The
        // degree range is cells 1..1 and the school range is cells 3..3.
        readEducationRange(row, c + 1, school < 0 ? end : qMin(school, end), prefix, QString());
        if (school >= 0 && school < end)
            readEducationRange(row, school + 1, end, prefix, QStringLiteral("_BiYeYuanXiaoXi"));

        if (r + 1 >= rows.size())
            return;
        const Row &next = rows.at(r + 1);
        // A continuation row needs at least three cells with the first two blank. Its third cell
        // continues the degree, and its fifth cell continues the school degree when the fourth
        // cell is blank.
        if (next.texts.size() <= 2 || !isBlank(next.texts.at(0)) || !isBlank(next.texts.at(1)))
            return;
        readContinuation(prefix + QStringLiteral("_XueWei"), next.texts.at(2));
        if (next.texts.size() >= 5 && isBlank(next.texts.at(3)))
            readContinuation(prefix + QStringLiteral("_XueWei_BiYeYuanXiaoXi"), next.texts.at(4));
    }

    void readEducationRange(const Row &row, int from, int to, const QString &prefix,
                            const QString &suffix)
    {
        // Matches a backslash standing right before a line break; it is removed before the text is
        // split into lines.
        static const QRegularExpression escapedBreak(QStringLiteral("\\\\(?=\\n)"));
        bool valueTaken = false;
        for (int j = from; j < to; ++j) {
            const QString text = row.texts.at(j);
            if (isBlank(text))
                continue;
            // Only the first non-blank cell of a range is used; any further non-blank cell is
            // reported as a warning rather than appended.
            if (valueTaken) {
                m_record.warnings << QStringLiteral("教育栏存在未归入字段的额外单元格，请核对：") + text;
                continue;
            }
            valueTaken = true;
            // The first line becomes the schooling (XueLi) and the remaining lines the degree
            // (XueWei). For example, "大学\n工学学士" gives "大学" and "工学学士"; a single line leaves the
            // degree empty.
            QStringList lines = QString(text).remove(escapedBreak).split(QLatin1Char('\n'));
            const QString schooling = prefix + QStringLiteral("_XueLi") + suffix;
            const QString degree = prefix + QStringLiteral("_XueWei") + suffix;
            m_record.fields.insert(schooling, normaliseFormValue(schooling, lines.takeFirst()));
            m_record.fields.insert(degree, normaliseFormValue(degree, lines.join(QLatin1Char('\n'))));
        }
    }

    void readContinuation(const QString &key, const QString &text)
    {
        if (isFormLabel(text))
            return;
        const QString value = normaliseFormValue(key, text);
        const QString current = m_record.field(key);
        // A value already found in the same cell wins. A different non-empty continuation only
        // adds a warning.
        if (current.isEmpty())
            m_record.fields.insert(key, value);
        else if (!value.isEmpty() && value != current)
            m_record.warnings << QStringLiteral("教育栏同格与续行内容不一致，已保留同格值，请核对续行：") + text;
    }

    void readFillerLine()
    {
        static const QRegularExpression filler(QStringLiteral("^填表人[：:]\\s*(.*)$"));
        const QDomElement body = firstChildElement(m_document.documentElement(), QStringLiteral("body"));
        // Only top-level body paragraphs are searched, not table cells. If several lines match,
        // the last one wins.
        for (const QDomElement &paragraph : childElements(body, QStringLiteral("p"))) {
            const QRegularExpressionMatch match = filler.match(paragraphText(paragraph));
            if (match.hasMatch())
                m_record.fields.insert(QStringLiteral("TianBiaoRen"), match.captured(1).trimmed());
        }
    }

    // Generated documents keep every value in a tagged control; they win over the table.
    void readContentControls()
    {
        static const QRegularExpression educationGroup(
            QStringLiteral("^(QuanRiZhiJiaoYu|ZaiZhiJiaoYu)_Xue(?:Li|Wei)(_BiYeYuanXiaoXi)?$"));
        static const QRegularExpression familyTag(metadata::familyTagPattern);
        // Holds each education group (prefix plus optional school suffix) whose table values have
        // already been cleared.
        QSet<QString> clearedGroups;
        QMap<int, FamilyMember> members;
        for (const TaggedValue &value : taggedValues(m_document.documentElement())) {
            const QString &tag = value.tag;
            const QString &text = value.text;
            if (tag.startsWith(metadata::fieldTagPrefix)) {
                const QString key = tag.mid(metadata::fieldTagPrefix.size());
                // Tags whose key is not a known record field are skipped.
                if (!lrmxFieldKeys().contains(key))
                    continue;
                const QRegularExpressionMatch group = educationGroup.match(key);
                if (group.hasMatch()) {
                    const QString name = group.captured(1) + group.captured(2);
                    // The first tag seen for a group empties both its schooling and degree fields.
                    // This way a table value is never mixed with control values of the same group,
                    // while later tags of the group do not erase earlier ones.
                    if (!clearedGroups.contains(name)) {
                        clearedGroups.insert(name);
                        m_record.fields.insert(group.captured(1) + QStringLiteral("_XueLi") + group.captured(2), QString());
                        m_record.fields.insert(group.captured(1) + QStringLiteral("_XueWei") + group.captured(2), QString());
                    }
                }
                m_record.fields.insert(key, normaliseFormValue(key, text));
                continue;
            }
            const QRegularExpressionMatch family = familyTag.match(tag);
            // Family tags with a field key that is not a family column are ignored.
            if (!family.hasMatch() || !familyFieldKeys().contains(family.captured(2)))
                continue;
            bool ok = false;
            const int number = family.captured(1).toInt(&ok);
            if (!ok || number > maxFamilyControlNumber)
                throw Error(QStringLiteral("家庭成员编号超限"));
            const QString key = family.captured(2);
            // Values are grouped by member number; QMap keeps the numbers in ascending order,
            // which sets the order of the rebuilt family.
            members[number].insert(key, normaliseFormValue(key, text));
        }
        // Any family control replaces the family read from the table as a whole; with no family
        // controls, the table's family stays.
        if (!members.isEmpty())
            replaceFamily(members);
    }

    void replaceFamily(const QMap<int, FamilyMember> &members)
    {
        m_record.family.clear();
        m_memberNumbers.clear();
        for (auto it = members.cbegin(); it != members.cend(); ++it) {
            FamilyMember member;
            bool anyValue = false;
            for (const QString &key : familyFieldKeys()) {
                member.insert(key, it->value(key));
                anyValue = anyValue || !it->value(key).isEmpty();
            }
            // Members whose controls are all empty are dropped. Because of this, positions can
            // differ from control numbers, and m_memberNumbers keeps the link.
            if (!anyValue)
                continue;
            m_memberNumbers.insert(m_record.family.size(), it.key());
            m_record.family << member;
        }
    }

    // Falls back to the position itself when the family came from the table and no control numbers
    // were recorded.
    int memberNumber(int index) const { return m_memberNumbers.value(index, index); }

    void loadState()
    {
        // Without a state part m_state stays null, and stateValue and stateChildren then yield
        // empty results, so nothing is restored from state.
        if (!m_metadata.state.isEmpty())
            m_state = loadXmlGuarded(m_parts.value(m_metadata.state)).documentElement();
    }

    QString stateValue(const QString &name) const
    {
        return m_state.isNull() ? QString() : attributeValue(m_state, name);
    }

    // An untouched resume is restored exactly; an edited one keeps the edit, with lines that
    // Word aligned by tabs brought back to the column the resume layout uses.
    void settleResume()
    {
        const QString visible = m_record.field(resumeKey);
        // The embedded resume is restored only when a record is embedded and the SHA-256 of the
        // visible text equals the stored one. Any edit, even to white space, changes the hash and
        // keeps the visible text instead.
        if (!m_metadata.lrmx.isEmpty() &&
            stateValue(st::resumeVisibleSha256) == sha256Hex(visible)) {
            m_record.fields.insert(resumeKey, m_embeddedResume);
            return;
        }
        m_record.fields.insert(resumeKey, respacedResume(visible));
    }

    static QString respacedResume(QString text)
    {
        // Matches a line that begins with an optional indent, then a period "YYYY.MM-" or
        // "YYYY.MM--YYYY.MM", then a gap containing a tab, before the next non-space text.
        static const QRegularExpression tabbed(
            QStringLiteral("^([ \\x{3000}]*)([0-9]{4}\\.[0-9]{2}-{1,2}(?:[0-9]{4}\\.[0-9]{2})?)"
                           "([ \\x{3000}]*\\t[ \\t\\x{3000}]*)(?=\\S)"),
            QRegularExpression::MultilineOption);
        QVector<QRegularExpressionMatch> matches;
        QRegularExpressionMatchIterator it = tabbed.globalMatch(text);
        while (it.hasNext())
            matches << it.next();
        // Replacements change the text's length, so matches are applied from last to first to keep
        // the earlier captured offsets valid.
        for (int m = matches.size() - 1; m >= 0; --m) {
            const QRegularExpressionMatch &match = matches.at(m);
            const QString period = match.captured(2);
            // Both ends of the period must parse as year-month; an open period ending in '-'
            // checks only its start.
            if (parseYearMonth(period.left(7)).isEmpty() ||
                (!period.endsWith(QLatin1Char('-')) && parseYearMonth(period.right(7)).isEmpty()))
                continue;
            // The gap becomes spaces so that period plus gap spans 18 characters, with at least 2
            // spaces. For example, a 16-character closed period gets 2 spaces and an 8-character
            // open one gets 10.
            text.replace(match.capturedStart(3), match.capturedLength(3),
                         QString(qMax(2, 18 - period.size()), QLatin1Char(' ')));
        }
        return text;
    }

    QList<QDomElement> stateChildren(const QString &name) const
    {
        return m_state.isNull() ? QList<QDomElement>() : childElements(m_state, name);
    }

    bool stateNamesMember(const QDomElement &element, int index) const
    {
        const FamilyMember &member = m_record.family.at(index);
        bool ok = false;
        const int number = attributeValue(element, st::index).toInt(&ok);
        // A state entry applies to a member only when its index, name and relation all match that
        // member, so entries for reordered or edited members are ignored.
        return ok && number == memberNumber(index) &&
               attributeValue(element, st::name) == member.value(QStringLiteral("XingMing")) &&
               attributeValue(element, st::relation) == member.value(QStringLiteral("ChengWei"));
    }

    void settleFamilyBirths()
    {
        for (int i = 0; i < m_record.family.size(); ++i) {
            // Only the 4.0 form shows ages, so the stored birth value is restored first there. A
            // restored date then no longer looks like an age, and ageToMonth skips it.
            if (m_record.extended == 1)
                restoreVisibleBirth(i);
            if (!ageToMonth(i))
                restoreBirthSource(i);
        }
    }

    // The 4.0 form shows ages; where the age is still what was generated, the stored date
    // stands.
    void restoreVisibleBirth(int i)
    {
        for (const QDomElement &element : stateChildren(st::familyVisibleBirth)) {
            FamilyMember &member = m_record.family[i];
            // The shown text is replaced only while its hash equals the hash stored at generation.
            if (stateNamesMember(element, i) &&
                attributeValue(element, st::visibleSha256) == sha256Hex(member.value(birthKey)))
                member.insert(birthKey, attributeValue(element, st::birthValue));
        }
    }

    bool ageToMonth(int i)
    {
        // One to three digits, optionally followed by 岁; NFKC normalisation first turns full-width
        // digits into ASCII ones.
        static const QRegularExpression age(QStringLiteral("^([0-9]{1,3})岁?$"));
        FamilyMember &member = m_record.family[i];
        const QString raw = member.value(birthKey);
        const QRegularExpressionMatch match =
            age.match(stripAllWhitespace(raw.normalized(QString::NormalizationForm_KC)));
        // Ages over 150, non-age text and an invalid reference date leave the value unchanged, and
        // the caller then tries restoreBirthSource.
        if (!match.hasMatch() || match.captured(1).toInt() > 150 || !m_reference.isValid())
            return false;
        // The birth month is the reference date minus the age in years, in yyyyMM form. For
        // example, an age of 45 at reference year Y, month M gives year Y−45, month M.
        const QString month = m_reference.addYears(-match.captured(1).toInt()).toString(QStringLiteral("yyyyMM"));
        member.insert(birthKey, month);
        // The hint keeps the raw text, the column heading, the reference month and the computed
        // month for the user's review.
        m_record.familyAgeHints.insert(i, {raw, m_familyHeadings.value(i, defaultBirthHeading),
                                           m_reference.toString(QStringLiteral("yyyyMM")), month});
        return true;
    }

    // Carries the age note of a record through a Word export and a second reading.
    void restoreBirthSource(int i)
    {
        // Only a value that parses as a year-month can carry a stored age hint.
        const QString birth = parseYearMonth(m_record.family.at(i).value(birthKey));
        if (birth.isEmpty())
            return;
        for (const QDomElement &element : stateChildren(st::familyBirthSource)) {
            // The hint is brought back only when the member still has the same birth month and the
            // stored reference month parses.
            if (stateNamesMember(element, i) && attributeValue(element, st::birthMonth) == birth &&
                !parseYearMonth(attributeValue(element, st::referenceMonth)).isEmpty())
                m_record.familyAgeHints.insert(
                    i, {attributeValue(element, st::rawAge), attributeValue(element, st::heading),
                        attributeValue(element, st::referenceMonth), attributeValue(element, st::birthMonth)});
        }
    }

    // The picture in the photo cell, unless it is still the rendering of the embedded photo.
    void takePhoto()
    {
        const QDomElement cell = findPhotoCell(m_document);
        const QStringList ids = cell.isNull() ? QStringList() : photoRelationshipIds(cell);
        // With several pictures in the photo cell none can be chosen, so the photo is cleared and
        // a warning is added.
        if (ids.size() > 1) {
            m_record.fields.insert(photoKey, QString());
            m_record.warnings << QStringLiteral("照片区有多张图片，无法确定人像，请核对");
        } else if (ids.size() == 1) {
            const QByteArray picture = requirePart(m_parts, resolvePhotoPart(m_parts, ids.first()));
            // A record that already holds a photo keeps it while the picture's hash equals the
            // stored hash. Any other picture is stored as Base64.
            if (m_record.field(photoKey).isEmpty() ||
                stateValue(st::photoSha256) != sha256HexOfBytes(picture))
                m_record.fields.insert(photoKey, QString::fromLatin1(picture.toBase64()));
        } else if (stateValue(st::photoOmitted) != QLatin1String("1")) {
            m_record.fields.insert(photoKey, QString());
        }
    }

    const PackageParts m_parts;
    const MetadataParts m_metadata;
    const QDate m_reference;
    QDomDocument m_document;
    CadreRecord m_record;
    QString m_embeddedResume;
    bool m_formFound = false;
    // Birth column heading for each family position read from a table, used for age hints.
    QMap<int, QString> m_familyHeadings;
    QMap<int, int> m_memberNumbers; // family position -> content-control member number
    QDomElement m_state;
};

} // namespace

// Each call uses a fresh reader, so no state is shared between calls. reference is the day ages
// are counted back from.
CadreRecord readWordForm(const QByteArray &package, const QDate &reference)
{
    return WordFormReader(package, reference).read();
}

// Values are trimmed first. Every branch except the placeholder case returns the trimmed text when
// no rule applies.
QString normaliseFormValue(const QString &key, const QString &text)
{
    static const QRegularExpression placeholder(QStringLiteral("^《([^》]+)》$"));
    static const QRegularExpression familyPlaceholder(
        QStringLiteral("^(称谓|姓名|出生日期|政治面貌|工作单位及职务)[0-9]+$"));
    static const QRegularExpression fullDate(
        QStringLiteral("^(\\d{4})[年./-]?(\\d{1,2})[月./-]?(\\d{1,2})日?$"));
    static const QHash<QString, QString> educationPlaceholders{
        {QStringLiteral("全日制学历"), QStringLiteral("QuanRiZhiJiaoYu_XueLi")},
        {QStringLiteral("在职学历"), QStringLiteral("ZaiZhiJiaoYu_XueLi")},
        {QStringLiteral("全日制学历院校系及专业"), QStringLiteral("QuanRiZhiJiaoYu_XueLi_BiYeYuanXiaoXi")},
        {QStringLiteral("在职学历院校系及专业"), QStringLiteral("ZaiZhiJiaoYu_XueLi_BiYeYuanXiaoXi")},
    };
    static const QStringList familyWords{QStringLiteral("称谓"), QStringLiteral("姓名"),
                                         QStringLiteral("出生日期"), QStringLiteral("政治面貌"),
                                         QStringLiteral("工作单位及职务")};
    static const QSet<QString> benxi{QStringLiteral("辽宁省本溪市"), QStringLiteral("辽宁省本溪"),
                                     QStringLiteral("辽宁本溪市")};
    static const QSet<QString> dateKeys{QStringLiteral("ChuShengNianYue"), QStringLiteral("RuDangShiJian"),
                                        QStringLiteral("CanJiaGongZuoShiJian"), QStringLiteral("ChuShengRiQi"),
                                        QStringLiteral("DaoLingNianYue")};

    const QString v = text.trimmed();
    // A placeholder is cleared only when it names the same field as key. 《姓名》 in the XingMing cell
    // returns empty, while a placeholder naming some other field is kept as text.
    const QRegularExpressionMatch unfilled = placeholder.match(stripAllWhitespace(v));
    if (unfilled.hasMatch()) {
        const QString name = unfilled.captured(1);
        const QRegularExpressionMatch column = familyPlaceholder.match(name);
        // A family placeholder such as 姓名2 is mapped by the position of its word in familyWords to
        // the family key at that same position.
        if (formLabelKeys().value(normaliseFormLabel(name)) == key ||
            educationPlaceholders.value(name) == key ||
            (column.hasMatch() &&
             familyFieldKeys().at(familyWords.indexOf(column.captured(1))) == key))
            return {};
    }
    if (key == QLatin1String("MinZu"))
        return v == QStringLiteral("汉") || v == QStringLiteral("回") ? v + QStringLiteral("族") : v;
    // The spellings in benxi all collapse to one form; any other place name is kept as written.
    if (key == QLatin1String("JiGuan") || key == QLatin1String("ChuShengDi"))
        return benxi.contains(v) ? QStringLiteral("辽宁本溪") : v;
    if (key == QLatin1String("ZhengZhiMianMao"))
        return v == QStringLiteral("党员") ? QStringLiteral("中共党员") : v;
    if (key == QLatin1String("TianBiaoShiJian")) {
        const QRegularExpressionMatch date =
            fullDate.match(stripAllWhitespace(v.normalized(QString::NormalizationForm_KC)));
        // A four-digit year, then month and day of one or two digits, joined by 年/月/日, dots,
        // slashes, hyphens or nothing, becomes yyyyMMdd when it is a real day. An impossible day
        // falls through to the year-month parse below.
        const QDate day = date.hasMatch() ? QDate(date.captured(1).toInt(), date.captured(2).toInt(),
                                                  date.captured(3).toInt())
                                          : QDate();
        if (day.isValid())
            return day.toString(QStringLiteral("yyyyMMdd"));
    }
    if (key == QLatin1String("TianBiaoShiJian") || dateKeys.contains(key)) {
        const QString month = parseYearMonth(v);
        // Text that does not parse as a year-month is kept unchanged rather than cleared, so the
        // user can still see and correct it.
        return month.isEmpty() ? v : month;
    }
    return v;
}

} // namespace cadre
