// The built-in form templates and layout rules as the program ships them: the resources must
// open, hold what the generator fills and the reader recognises, and keep the form's printed
// geometry, which the layout rules are derived from.

#include "base/error.h"
#include "package/ooxml.h"
#include "package/xmlguard.h"
#include "package/zipreader.h"
#include "word/formlabels.h"

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

namespace {

// The two form templates and the font rules are read as Qt resource paths; every data row below
// names one of these constants.
const QString v3Resource = QStringLiteral(":/assets/cadre-template.docx");
const QString v4Resource = QStringLiteral(":/assets/cadre-template-v4.docx");
const QString rulesResource = QStringLiteral(":/assets/font-rules.json");

// Returns an empty array when the resource cannot be opened, so a missing resource does not raise
// an error here; it only turns up as a mismatch or parse failure in the test that uses the bytes.
QByteArray resourceBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Keeps the package parts next to the parsed main document, because the photo test resolves a
// relationship id from the document against those parts.
struct Template
{
    cadre::PackageParts parts;
    QDomDocument document;
};

Template openTemplate(const QString &resource)
{
    Template form;
    // The whole package is read from the resource bytes first; word/document.xml is then taken
    // from the parts and parsed through loadXmlGuarded.
    form.parts = cadre::readPackage(resourceBytes(resource));
    form.document =
        cadre::loadXmlGuarded(cadre::requirePart(form.parts, QStringLiteral("word/document.xml")));
    return form;
}

QString strippedText(const QDomElement &element)
{
    // White space is stripped from the paragraph text, so spacing and line breaks inside a cell do
    // not change how a label or placeholder compares.
    return cadre::stripAllWhitespace(cadre::paragraphText(element));
}

// The placeholder name of a cell, the way the generator recognises it, or empty.
QString placeholderOf(const QDomElement &cell)
{
    // The whole stripped cell text must be one bracketed name. For example, a cell reading "《 姓名
    // 》" strips to "《姓名》" and yields "姓名", while a cell with any text before or after the brackets
    // gives no match; captured(1) of a failed match is empty.
    static const QRegularExpression placeholder(QStringLiteral("^《([^》]+)》$"));
    return placeholder.match(strippedText(cell)).captured(1);
}

// The placeholders of a row in cell order, separated by spaces.
QString rowPlaceholders(const QDomElement &row)
{
    QStringList names;
    // A cell without a placeholder is skipped rather than kept as an empty entry, so a row with no
    // placeholders gives an empty string; the expected row lists rely on this.
    for (const QDomElement &cell : cadre::rowCells(row)) {
        const QString name = placeholderOf(cell);
        if (!name.isEmpty())
            names << name;
    }
    return names.join(QLatin1Char(' '));
}

// The tables of the form by what they hold: the page-one form table, the page-two table with
// the family, the approval opinions.
enum class Role { pageOne, pageTwo, opinions };

// Returns the first table in document order that matches the role, or a null element when none
// does.
QDomElement tableOf(const QDomDocument &document, Role role)
{
    for (const QDomElement &table : cadre::documentTables(document)) {
        const QString text = strippedText(table);
        // The page-one table is found through cadre::isFormTable; the other two roles are found by
        // a heading text anywhere in the table's stripped text.
        if ((role == Role::pageOne && cadre::isFormTable(table)) ||
            (role == Role::pageTwo && text.contains(QStringLiteral("家庭主要成员"))) ||
            (role == Role::opinions && text.contains(QStringLiteral("审批机关意见"))))
            return table;
    }
    return {};
}

// QString::toInt gives 0 for a missing or non-numeric attribute, so such an element shows up as a
// 0 in the list rather than being left out.
QList<int> attributeValues(const QList<QDomElement> &elements, const QString &attribute)
{
    QList<int> values;
    for (const QDomElement &element : elements)
        values << cadre::attributeValue(element, attribute).toInt();
    return values;
}

QList<int> gridWidths(const QDomElement &table)
{
    // The widths come from the gridCol elements under the table's tblGrid, in order; the geometry
    // test compares them with fixed lists.
    return attributeValues(
        cadre::descendantElements(cadre::firstChildElement(table, QStringLiteral("tblGrid")),
                                  QStringLiteral("gridCol")),
        QStringLiteral("w"));
}

// Row heights in twentieths of a point; a row whose height is not exact counts as 0.
QList<int> exactRowHeights(const QDomElement &table)
{
    QList<int> heights;
    for (const QDomElement &row : cadre::tableRows(table)) {
        // The height is read from trHeight inside the row's trPr.
        const QDomElement height = cadre::firstChildElement(
            cadre::firstChildElement(row, QStringLiteral("trPr")), QStringLiteral("trHeight"));
        const bool exact =
            cadre::attributeValue(height, QStringLiteral("hRule")) == QLatin1String("exact");
        // Only a height whose hRule is "exact" is recorded; any other rule gives 0 for that row,
        // which keeps the list the same length as the row list.
        heights << (exact ? cadre::attributeValue(height, QStringLiteral("val")).toInt() : 0);
    }
    return heights;
}

QString vMergeOf(const QDomElement &cell)
{
    const QDomElement merge = cadre::firstChildElement(
        cadre::firstChildElement(cell, QStringLiteral("tcPr")), QStringLiteral("vMerge"));
    // A cell without vMerge is reported as "none", so the photo test can tell an unmerged cell
    // from a continued one.
    if (merge.isNull())
        return QStringLiteral("none");
    const QString value = cadre::attributeValue(merge, QStringLiteral("val"));
    // In OOXML a vMerge without a val attribute continues the merge above, so the empty value is
    // reported as "continue"; "restart" is passed through as written.
    return value.isEmpty() ? QStringLiteral("continue") : value;
}

QList<int> repeated(int value, int count)
{
    // Builds count copies of value; for example repeated(720, 4) gives {720, 720, 720, 720}.
    return QVector<int>(count, value).toList();
}

// What the generator fills a placeholder with: a field key, "education" or "family"; empty
// for a name it does not know.
QString fieldOf(const QString &placeholder)
{
    static const QStringList education{
        QStringLiteral("全日制学历"), QStringLiteral("全日制学历院校系及专业"),
        QStringLiteral("在职学历"), QStringLiteral("在职学历院校系及专业")};
    static const QRegularExpression family(
        QStringLiteral("^(称谓|姓名|出生日期|政治面貌|工作单位及职务)(\\d+)$"));
    // The normalised name is looked up among the form label keys first; only when that gives
    // nothing are the education names and then the family pattern tried.
    const QString key = cadre::formLabelKeys().value(cadre::normaliseFormLabel(placeholder));
    if (!key.isEmpty())
        return key;
    if (education.contains(placeholder))
        return QStringLiteral("education");
    // The family pattern needs one of five names followed by digits, so "称谓7" gives "family" while
    // "称谓" alone gives an empty result.
    return family.match(placeholder).hasMatch() ? QStringLiteral("family") : QString();
}

QJsonObject fontRules()
{
    // The rules resource is read and parsed again on every call; text that is not a JSON object
    // gives an empty object, and every lookup in it then finds no steps.
    return QJsonDocument::fromJson(resourceBytes(rulesResource)).object();
}

QJsonObject ruleStep(const QString &heading, double font)
{
    // Comparing the fonts with == works here because every step's font is a multiple of 0.5, which
    // a double holds exactly.
    for (const QJsonValue &step : fontRules().value(heading).toArray()) {
        if (step.toObject().value(QStringLiteral("font")).toDouble() == font)
            return step.toObject();
    }
    // An empty object means no step has that font; its values then read as 0.
    return {};
}

// The step a single-line text of length characters gets: the first step of 7 pt or more
// whose lines hold it, else the last such step, overflowing.
struct Fit
{
    double font = 0;
    double spacing = 0;
    bool overflow = false;
};

Fit fitLength(const QString &heading, int length)
{
    Fit fit;
    // Steps are tried in array order, from the largest font down; the rules test checks that step
    // i has font 14 − 0.5·i.
    for (const QJsonValue &value : fontRules().value(heading).toArray()) {
        const QJsonObject step = value.toObject();
        const int chars = step.value(QStringLiteral("chars")).toInt();
        const int lines = step.value(QStringLiteral("lines")).toInt();
        fit.font = step.value(QStringLiteral("font")).toDouble();
        fit.spacing = step.value(QStringLiteral("spacing")).toDouble();
        // ceil(length / chars) is the number of lines the text needs at this step. For example, a
        // name of 9 characters at 4 characters a line needs ceil(9 / 4) = 3 lines, so it does not
        // fit a step of 2 lines; at 5 characters a line it needs 2 lines and fits.
        if (std::ceil(double(length) / chars) <= lines)
            return fit;
        // The loop stops after the first step at or below 7 pt, so the smaller steps down to 4 pt
        // are never chosen.
        if (fit.font <= 7.0)
            break;
    }
    // Reached only when no step down to 7 pt held the text; fit then keeps the font and spacing of
    // the last step tried.
    fit.overflow = true;
    return fit;
}

// The text of each page LibreOffice prints the document on, white space removed; empty with
// the reason in failure when soffice or pdftotext is missing or fails.
QStringList printedPages(const QByteArray &docx, QString &failure)
{
    // Both tools are looked up on PATH; when either is missing the test that calls this is skipped
    // rather than failed.
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (soffice.isEmpty() || pdftotext.isEmpty()) {
        failure = QStringLiteral("soffice or pdftotext is not installed");
        return {};
    }
    // QTemporaryDir deletes itself when this function returns, together with the copied document,
    // the PDF and the LibreOffice profile.
    QTemporaryDir dir;
    QFile source(dir.filePath(QStringLiteral("form.docx")));
    // A short write counts as a failure as well as a failed open, so a partly written document is
    // never converted.
    if (!source.open(QIODevice::WriteOnly) || source.write(docx) != docx.size()) {
        failure = QStringLiteral("cannot write ") + source.fileName();
        return {};
    }
    source.close();
    QProcess convert;
    // The -env:UserInstallation option points LibreOffice at a profile inside the temporary
    // directory rather than the user's own, and --outdir puts form.pdf next to the source.
    convert.start(soffice, {QStringLiteral("--headless"), QStringLiteral("--norestore"),
                            QStringLiteral("--convert-to"), QStringLiteral("pdf"),
                            QStringLiteral("--outdir"), dir.path(),
                            QStringLiteral("-env:UserInstallation=file://") +
                                dir.filePath(QStringLiteral("profile")),
                            source.fileName()});
    QProcess text;
    // pdftotext is started only when the conversion finishes within 120 seconds; otherwise text is
    // never started and its waitForFinished returns false.
    if (convert.waitForFinished(120000))
        text.start(pdftotext, {dir.filePath(QStringLiteral("form.pdf")), QStringLiteral("-")});
    // Any failure of either step gives this one message, which carries soffice's standard error,
    // not pdftotext's.
    if (!text.waitForFinished(60000) || text.exitCode() != 0) {
        failure = QStringLiteral("no PDF text: ") +
                  QString::fromLocal8Bit(convert.readAllStandardError());
        return {};
    }
    // With "-" as the output, pdftotext writes the text to standard output, and each page's text
    // is followed by a form feed.
    QStringList pages = QString::fromUtf8(text.readAllStandardOutput()).split(QLatin1Char('\f'));
    pages.removeLast(); // pdftotext ends every page with a form feed
    // White space is stripped so that the page checks below compare placeholders however the PDF
    // text wraps them.
    for (QString &page : pages)
        page = cadre::stripAllWhitespace(page);
    return pages;
}

} // namespace

// Role must be registered as a metatype before QTest::addColumn<Role> and QFETCH can carry it
// through the data tables.
Q_DECLARE_METATYPE(Role)

class TstTemplates : public QObject
{
    Q_OBJECT

private slots:
    void packageHoldsTheFormParts_data();
    void packageHoldsTheFormParts();
    void packingTheSourcesAgainGivesTheSameBytes_data();
    void packingTheSourcesAgainGivesTheSameBytes();
    void templateTellsItsFormat_data();
    void templateTellsItsFormat();
    void placeholdersSitInTheirRows_data();
    void placeholdersSitInTheirRows();
    void everyPlaceholderIsKnownAndInTheFormTables_data();
    void everyPlaceholderIsKnownAndInTheFormTables();
    void everyFieldFollowsItsLabel_data();
    void everyFieldFollowsItsLabel();
    void tablesKeepTheFormGeometry_data();
    void tablesKeepTheFormGeometry();
    void photoFrameHoldsOnePngPicture_data();
    void photoFrameHoldsOnePngPicture();
    void templateHasWhatTheGeneratorFills_data();
    void templateHasWhatTheGeneratorFills();
    void printsOnTwoPagesBrokenAfterTheResume_data();
    void printsOnTwoPagesBrokenAfterTheResume();
    void rulesHaveFifteenHeadingsOfTwentyOneSteps();
    void rulesReproduceTheTestedSteps_data();
    void rulesReproduceTheTestedSteps();
    void rulesFitTexts_data();
    void rulesFitTexts();
};

// This data function gives one row per template and is reused by the other tests that need only
// the resource.
void TstTemplates::packageHoldsTheFormParts_data()
{
    QTest::addColumn<QString>("resource");
    QTest::newRow("3.0") << v3Resource;
    QTest::newRow("4.0") << v4Resource;
}

void TstTemplates::packageHoldsTheFormParts()
{
    QFETCH(QString, resource);
    const cadre::PackageParts parts = cadre::readPackage(resourceBytes(resource));
    const QStringList expected{QStringLiteral("[Content_Types].xml"),
                               QStringLiteral("_rels/.rels"),
                               QStringLiteral("docProps/app.xml"),
                               QStringLiteral("docProps/core.xml"),
                               QStringLiteral("word/_rels/document.xml.rels"),
                               QStringLiteral("word/document.xml"),
                               QStringLiteral("word/fontTable.xml"),
                               QStringLiteral("word/media/image1.png"),
                               QStringLiteral("word/settings.xml"),
                               QStringLiteral("word/styles.xml")};
    // The list must match exactly, order included, so an extra or missing part fails the test.
    QCOMPARE(parts.keys(), expected);
    for (const QString &name : expected) {
        // Each XML and relationship part must parse through loadXmlGuarded; the parsed result is
        // dropped.
        if (name.endsWith(QLatin1String(".xml")) || name.endsWith(QLatin1String(".rels")))
            cadre::loadXmlGuarded(parts.value(name));
    }
}

void TstTemplates::packingTheSourcesAgainGivesTheSameBytes_data()
{
    QTest::addColumn<QString>("resource");
    QTest::addColumn<QString>("sources");
    QTest::newRow("3.0") << v3Resource << QStringLiteral("v3");
    QTest::newRow("4.0") << v4Resource << QStringLiteral("v4");
}

void TstTemplates::packingTheSourcesAgainGivesTheSameBytes()
{
    QFETCH(QString, resource);
    QFETCH(QString, sources);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString output = dir.filePath(QStringLiteral("packed.docx"));
    // FORM_TEMPLATE_SOURCES, FORM_TEMPLATE_PARTS and FORMBRIDGE_PACKDOCX are compile-time macros.
    // The packer gets the output file, the template's source folder, then each part name split
    // from the '|'-separated list.
    const QStringList arguments =
        QStringList{output, QStringLiteral(FORM_TEMPLATE_SOURCES "/") + sources} +
        QString::fromUtf8(FORM_TEMPLATE_PARTS).split(QLatin1Char('|'));
    QProcess pack;
    pack.start(QStringLiteral(FORMBRIDGE_PACKDOCX), arguments);
    QVERIFY(pack.waitForFinished(60000));
    // The packer must also stay silent on standard error, not just exit with 0.
    QCOMPARE(pack.readAllStandardError(), QByteArray());
    QCOMPARE(pack.exitCode(), 0);
    QFile packed(output);
    QVERIFY(packed.open(QIODevice::ReadOnly));
    // The packed file must be byte for byte the same as the shipped resource, so any change in the
    // sources or the packer's output shows up here.
    QVERIFY(packed.readAll() == resourceBytes(resource));
}

void TstTemplates::templateTellsItsFormat_data()
{
    QTest::addColumn<QString>("resource");
    QTest::addColumn<bool>("extended");
    QTest::newRow("3.0") << v3Resource << false;
    QTest::newRow("4.0") << v4Resource << true;
}

void TstTemplates::templateTellsItsFormat()
{
    QFETCH(QString, resource);
    QFETCH(bool, extended);
    // Only the 4.0 template must be recognised as the extended form.
    QCOMPARE(cadre::isExtendedForm(openTemplate(resource).document), extended);
}

void TstTemplates::placeholdersSitInTheirRows_data()
{
    QTest::addColumn<QString>("resource");
    QTest::addColumn<Role>("role");
    QTest::addColumn<QStringList>("rows");

    // Each education line takes two rows: the first holds the two placeholders, the second none,
    // which gives the empty strings.
    const QStringList education{QStringLiteral("全日制学历 全日制学历院校系及专业"), QString(),
                                QStringLiteral("在职学历 在职学历院校系及专业"), QString()};
    // The empty string after the three post rows is the resume row, which has no placeholder.
    const QStringList posts{QStringLiteral("现任职务"), QStringLiteral("拟任职务"),
                            QStringLiteral("拟免职务"), QString()};
    const QStringList personal{QStringLiteral("姓名 性别 出生年月"),
                               QStringLiteral("民族 籍贯 出生地")};
    // The two versions differ only in the third and fourth rows: 4.0 adds 到龄时间 and moves 健康状况 down
    // to the fourth row.
    QTest::newRow("3.0 page one") << v3Resource << Role::pageOne
                                  << personal +
                                         QStringList{
                                             QStringLiteral("入党时间 参加工作时间 健康状况"),
                                             QStringLiteral("专业技术职务 熟悉专业有何专长")} +
                                         education + posts;
    QTest::newRow("4.0 page one")
        << v4Resource << Role::pageOne
        << personal +
               QStringList{QStringLiteral("入党时间 参加工作时间 到龄时间"),
                           QStringLiteral("健康状况 专业技术职务 熟悉专业有何专长")} +
               education + posts;

    // The empty string after the three text rows is the family header row.
    QStringList pageTwo{QStringLiteral("奖惩情况"), QStringLiteral("年度考核结果"),
                        QStringLiteral("任免理由"), QString()};
    for (int member = 1; member <= 7; ++member)
        pageTwo
            << QStringLiteral("称谓%1 姓名%1 出生日期%1 政治面貌%1 工作单位及职务%1").arg(member);
    // The two closing rows of page two hold no placeholders.
    pageTwo << QString() << QString();
    QTest::newRow("3.0 page two") << v3Resource << Role::pageTwo << pageTwo;
    QTest::newRow("4.0 page two") << v4Resource << Role::pageTwo << pageTwo;
}

void TstTemplates::placeholdersSitInTheirRows()
{
    QFETCH(QString, resource);
    QFETCH(Role, role);
    QFETCH(QStringList, rows);
    QStringList actual;
    // One entry is collected per row, empty rows included, so the comparison also checks the row
    // count of the table.
    for (const QDomElement &row : cadre::tableRows(tableOf(openTemplate(resource).document, role)))
        actual << rowPlaceholders(row);
    QCOMPARE(actual, rows);
}

void TstTemplates::everyPlaceholderIsKnownAndInTheFormTables_data()
{
    // Same two rows, 3.0 and 4.0, as the package test.
    packageHoldsTheFormParts_data();
}

void TstTemplates::everyPlaceholderIsKnownAndInTheFormTables()
{
    QFETCH(QString, resource);
    const QDomDocument document = openTemplate(resource).document;
    const QList<QDomElement> formTables{tableOf(document, Role::pageOne),
                                        tableOf(document, Role::pageTwo)};
    // Every table cell in the document is scanned, whichever table it belongs to; text outside
    // cells is not checked.
    for (const QDomElement &cell :
         cadre::descendantElements(document.documentElement(), QStringLiteral("tc"))) {
        const QString name = placeholderOf(cell);
        if (name.isEmpty())
            continue;
        // QVERIFY2 reports the placeholder's name, so a failure shows which name the generator
        // does not know.
        QVERIFY2(!fieldOf(name).isEmpty(), qPrintable(name));
        // A cell's parent is its row and the row's parent is its table, so the placeholder must
        // sit directly in the page-one or page-two table, not in the opinions table or a nested
        // one.
        QVERIFY2(formTables.contains(cell.parentNode().parentNode().toElement()), qPrintable(name));
    }
}

void TstTemplates::everyFieldFollowsItsLabel_data()
{
    QTest::addColumn<QString>("resource");
    QTest::addColumn<int>("fields");
    // The counts are the main-field placeholders the loop below finds; 4.0 has one more, 到龄时间.
    QTest::newRow("3.0") << v3Resource << 17;
    QTest::newRow("4.0, with 到龄时间") << v4Resource << 18;
}

// The reader takes a value from the cell after its label; so does every main-field placeholder
// stand behind the label of its own field.
void TstTemplates::everyFieldFollowsItsLabel()
{
    QFETCH(QString, resource);
    QFETCH(int, fields);
    const QDomDocument document = openTemplate(resource).document;
    int labelled = 0;
    for (const QDomElement &table :
         {tableOf(document, Role::pageOne), tableOf(document, Role::pageTwo)}) {
        for (const QDomElement &row : cadre::tableRows(table)) {
            const QList<QDomElement> cells = cadre::rowCells(row);
            // Counting starts at the second cell because the label is looked for in the cell
            // before the placeholder.
            for (int c = 1; c < cells.size(); ++c) {
                const QString key = cadre::formLabelKeys().value(
                    cadre::normaliseFormLabel(placeholderOf(cells.at(c))));
                // Only placeholders that name a main field are checked; education and family
                // placeholders are skipped and not counted.
                if (key.isEmpty())
                    continue;
                const QString label = cadre::normaliseFormLabel(cadre::cellText(cells.at(c - 1)));
                // The label in the cell before must normalise to the same field key as the
                // placeholder, which is how the reader finds the value.
                QCOMPARE(cadre::formLabelKeys().value(label), key);
                ++labelled;
            }
        }
    }
    // The count makes the test fail when a main-field placeholder is removed, which the per-cell
    // checks alone would not notice.
    QCOMPARE(labelled, fields);
}

void TstTemplates::tablesKeepTheFormGeometry_data()
{
    QTest::addColumn<QString>("resource");
    QTest::addColumn<Role>("role");
    QTest::addColumn<QList<int>>("grid");
    QTest::addColumn<QList<int>>("heights");

    // The page-one grid is the same in both versions; the page-two and opinions grids differ.
    const QList<int> pageOneGrid{784, 236, 1305, 1063, 1302, 1315, 1330, 2058};
    // Personal data, the education block of two merged rows per line, posts, the resume.
    const QList<int> pageOneHeights =
        repeated(720, 4) + repeated(360, 4) + repeated(720, 3) + QList<int>{7125};
    // Rewards, assessment, reasons, the family header and seven members, the reporting unit over
    // its date line.
    const QList<int> pageTwoHeights =
        QList<int>{1410, 1020, 1365} + repeated(720, 8) + QList<int>{1530, 540};
    // Each table is checked for both its column widths and its exact row heights.
    QTest::newRow("3.0 page one") << v3Resource << Role::pageOne << pageOneGrid << pageOneHeights;
    QTest::newRow("4.0 page one") << v4Resource << Role::pageOne << pageOneGrid << pageOneHeights;
    QTest::newRow("3.0 page two") << v3Resource << Role::pageTwo
                                  << QList<int>{742, 1092, 1274, 1207, 877, 4229} << pageTwoHeights;
    QTest::newRow("4.0 page two") << v4Resource << Role::pageTwo
                                  << QList<int>{739, 1089, 1300, 572, 1005, 4716} << pageTwoHeights;
    QTest::newRow("3.0 opinions") << v3Resource << Role::opinions
                                  << QList<int>{742, 4046, 784, 3849} << QList<int>{2025};
    QTest::newRow("4.0 opinions") << v4Resource << Role::opinions
                                  << QList<int>{739, 3966, 782, 3934} << QList<int>{2025};
}

void TstTemplates::tablesKeepTheFormGeometry()
{
    QFETCH(QString, resource);
    QFETCH(Role, role);
    QFETCH(QList<int>, grid);
    QFETCH(QList<int>, heights);
    // tableOf gives the first matching table; the expected lists are checked against that table
    // only.
    const QDomElement table = tableOf(openTemplate(resource).document, role);
    QCOMPARE(gridWidths(table), grid);
    QCOMPARE(exactRowHeights(table), heights);
}

void TstTemplates::photoFrameHoldsOnePngPicture_data()
{
    packageHoldsTheFormParts_data();
}

void TstTemplates::photoFrameHoldsOnePngPicture()
{
    QFETCH(QString, resource);
    const Template form = openTemplate(resource);
    // findPhotoCell must find the frame before its position and contents are checked.
    const QDomElement cell = cadre::findPhotoCell(form.document);
    QVERIFY(!cell.isNull());

    // The last cell of the first row, merged down over the four rows of personal data.
    const QList<QDomElement> rows = cadre::tableRows(tableOf(form.document, Role::pageOne));
    QVERIFY(cadre::rowCells(rows.at(0)).last() == cell);
    QStringList merges;
    // Five rows are read: the four merged personal-data rows plus the next row, whose last cell
    // must start a new merge, so the photo frame ends after exactly four rows.
    for (int r = 0; r < 5; ++r)
        merges << vMergeOf(cadre::rowCells(rows.at(r)).last());
    QCOMPARE(merges, (QStringList{QStringLiteral("restart"), QStringLiteral("continue"),
                                  QStringLiteral("continue"), QStringLiteral("continue"),
                                  QStringLiteral("restart")}));

    // value(0) takes the first extent in the cell, or a null element when there is none; its size
    // attributes are compared as strings.
    const QDomElement extent = cadre::descendantElements(cell, QStringLiteral("extent")).value(0);
    QCOMPARE(cadre::attributeValue(extent, QStringLiteral("cx")), QStringLiteral("1303020"));
    QCOMPARE(cadre::attributeValue(extent, QStringLiteral("cy")), QStringLiteral("1760220"));

    // The cell must reference exactly one picture, and that relationship id must resolve to the
    // package's PNG part.
    const QStringList ids = cadre::photoRelationshipIds(cell);
    QCOMPARE(ids.size(), 1);
    const QString part = cadre::resolvePhotoPart(form.parts, ids.first());
    QCOMPARE(part, QStringLiteral("word/media/image1.png"));
    // The part must also decode as a PNG image, not just be present.
    QVERIFY(!QImage::fromData(form.parts.value(part), "PNG").isNull());
}

void TstTemplates::templateHasWhatTheGeneratorFills_data()
{
    packageHoldsTheFormParts_data();
}

void TstTemplates::templateHasWhatTheGeneratorFills()
{
    QFETCH(QString, resource);
    const Template form = openTemplate(resource);

    // The conversion-state part relies on the default content type of "xml".
    const QDomDocument types =
        cadre::loadXmlGuarded(form.parts.value(QStringLiteral("[Content_Types].xml")));
    QStringList xmlDefaults;
    for (const QDomElement &entry :
         cadre::childElements(types.documentElement(), QStringLiteral("Default"))) {
        if (cadre::attributeValue(entry, QStringLiteral("Extension")) == QLatin1String("xml"))
            xmlDefaults << cadre::attributeValue(entry, QStringLiteral("ContentType"));
    }
    QCOMPARE(xmlDefaults, QStringList{QStringLiteral("application/xml")});

    QStringList firstLabels;
    QString dateCell;
    QStringList seventhMember;
    for (const QDomElement &table : cadre::documentTables(form.document)) {
        const QList<QDomElement> rows = cadre::tableRows(table);
        for (int r = 0; r < rows.size(); ++r) {
            const QList<QDomElement> cells = cadre::rowCells(rows.at(r));
            // cells.value(0) gives a null element for a row without cells, so such a row simply
            // matches no label.
            const QString label = cadre::normaliseFormLabel(cadre::cellText(cells.value(0)));
            if (label == QStringLiteral("简历") || label == QStringLiteral("呈报单位"))
                firstLabels << label + QString::number(cells.size());
            // The row after the reporting-unit row must have two cells, the last reading 年月日 once
            // white space is removed; the r + 1 check keeps the lookup inside the table.
            if (label == QStringLiteral("呈报单位") && r + 1 < rows.size()) {
                const QList<QDomElement> next = cadre::rowCells(rows.at(r + 1));
                dateCell = QString::number(next.size()) + strippedText(next.last());
            }
            // Exactly one row may hold 《称谓7》, and it must carry all five seventh-member
            // placeholders in cell order.
            if (strippedText(rows.at(r)).contains(QStringLiteral("《称谓7》")))
                seventhMember << rowPlaceholders(rows.at(r));
        }
    }
    QCOMPARE(firstLabels, (QStringList{QStringLiteral("简历2"), QStringLiteral("呈报单位2")}));
    QCOMPARE(dateCell, QStringLiteral("2年月日"));
    QCOMPARE(seventhMember,
             QStringList{QStringLiteral("称谓7 姓名7 出生日期7 政治面貌7 工作单位及职务7")});

    QStringList fillerLines;
    const QDomElement body =
        cadre::firstChildElement(form.document.documentElement(), QStringLiteral("body"));
    // Only paragraphs directly under the body are checked, so text inside table cells does not
    // count as a filler line.
    for (const QDomElement &paragraph : cadre::childElements(body, QStringLiteral("p"))) {
        if (strippedText(paragraph).startsWith(QStringLiteral("填表人：")))
            fillerLines << strippedText(paragraph);
    }
    // Exactly one such paragraph is allowed, with nothing after the colon.
    QCOMPARE(fillerLines, QStringList{QStringLiteral("填表人：")});
}

void TstTemplates::printsOnTwoPagesBrokenAfterTheResume_data()
{
    packageHoldsTheFormParts_data();
}

void TstTemplates::printsOnTwoPagesBrokenAfterTheResume()
{
    QFETCH(QString, resource);
    QString failure;
    const QStringList pages = printedPages(resourceBytes(resource), failure);
    // An empty result means the tools were missing or failed, and the test is skipped with the
    // reason from printedPages.
    if (pages.isEmpty())
        QSKIP(qPrintable(failure));
    QCOMPARE(pages.size(), 2);
    // Page one must end with the posts, 拟免职务 being the last placeholder there, and page two must
    // start with 奖惩情况, so the page break falls after the resume.
    QVERIFY(pages.at(0).contains(QStringLiteral("《拟免职务》")));
    QVERIFY(!pages.at(0).contains(QStringLiteral("《奖惩情况》")));
    QVERIFY(pages.at(1).contains(QStringLiteral("《奖惩情况》")));
    // Page two must still hold the seventh family member and the filler line, so the form does not
    // run onto a third page.
    QVERIFY(pages.at(1).contains(QStringLiteral("《工作单位及职务7》")));
    QVERIFY(pages.at(1).contains(QStringLiteral("填表人：")));
}

void TstTemplates::rulesHaveFifteenHeadingsOfTwentyOneSteps()
{
    const QJsonObject rules = fontRules();
    QStringList headings{QStringLiteral("姓名"),
                         QStringLiteral("籍贯"),
                         QStringLiteral("出生地"),
                         QStringLiteral("专业技术职务"),
                         QStringLiteral("熟悉专业有何专长"),
                         QStringLiteral("全日制教育"),
                         QStringLiteral("毕业院校系及专业"),
                         QStringLiteral("现任职务"),
                         QStringLiteral("简历"),
                         QStringLiteral("奖惩情况"),
                         QStringLiteral("年度考核结果"),
                         QStringLiteral("任免理由"),
                         QStringLiteral("家庭成员姓名"),
                         QStringLiteral("工作单位及职务"),
                         QStringLiteral("家庭成员称谓")};
    // Both lists are sorted before comparing, so the order of the JSON keys does not matter.
    QStringList keys = rules.keys();
    keys.sort();
    headings.sort();
    QCOMPARE(keys, headings);
    for (const QString &heading : headings) {
        const QJsonArray steps = rules.value(heading).toArray();
        QCOMPARE(steps.size(), 21);
        for (int i = 0; i < steps.size(); ++i) {
            const QJsonObject step = steps.at(i).toObject();
            // Step i must have font 14 − 0.5·i, so the 21 steps run from 14 pt down to 4 pt; for
            // example, step 14 is 7 pt and step 20 is 4 pt.
            QCOMPARE(step.value(QStringLiteral("font")).toDouble(), 14.0 - 0.5 * i);
            // A chars value of at least 1 also keeps the division in fitLength from dividing by
            // zero.
            QVERIFY2(step.value(QStringLiteral("chars")).toInt() >= 1, qPrintable(heading));
            QVERIFY2(step.value(QStringLiteral("lines")).toInt() >= 1, qPrintable(heading));
            QVERIFY2(step.value(QStringLiteral("spacing")).toDouble() > 0, qPrintable(heading));
        }
    }
}

void TstTemplates::rulesReproduceTheTestedSteps_data()
{
    QTest::addColumn<QString>("heading");
    QTest::addColumn<double>("font");
    QTest::addColumn<int>("chars");
    QTest::addColumn<int>("lines");
    QTest::addColumn<double>("spacing");
    struct Row
    {
        const char *heading;
        double font;
        int chars;
        int lines;
        double spacing;
    };
    // For five of the headings the steps at 14, 7 and 4 pt are pinned to exact values.
    const Row rows[] = {
        {"姓名", 14.0, 4, 2, 16.0},       {"姓名", 7.0, 8, 5, 6.5},
        {"姓名", 4.0, 15, 7, 4.5},        {"现任职务", 14.0, 24, 2, 16.0},
        {"现任职务", 7.0, 49, 4, 8.0},    {"现任职务", 4.0, 86, 7, 4.5},
        {"简历", 14.0, 20, 22, 16.0},     {"简历", 7.0, 50, 50, 7.0},
        {"简历", 4.0, 95, 78, 4.5},       {"家庭成员称谓", 14.0, 3, 2, 16.0},
        {"家庭成员称谓", 7.0, 7, 3, 8.0}, {"家庭成员称谓", 4.0, 12, 7, 4.5},
        {"全日制教育", 14.0, 8, 2, 16.0}, {"全日制教育", 7.0, 16, 3, 10.0},
        {"全日制教育", 4.0, 28, 8, 4.0},
    };
    for (const Row &row : rows) {
        const QString heading = QString::fromUtf8(row.heading);
        // The row name joins the UTF-8 heading and the font, for example "姓名 14.0".
        QTest::addRow("%s %.1f", row.heading, row.font)
            << heading << row.font << row.chars << row.lines << row.spacing;
    }
}

void TstTemplates::rulesReproduceTheTestedSteps()
{
    QFETCH(QString, heading);
    QFETCH(double, font);
    QFETCH(int, chars);
    QFETCH(int, lines);
    QFETCH(double, spacing);
    // A font with no step gives an empty object, whose values read as 0, so the comparisons fail.
    const QJsonObject step = ruleStep(heading, font);
    QCOMPARE(step.value(QStringLiteral("chars")).toInt(), chars);
    QCOMPARE(step.value(QStringLiteral("lines")).toInt(), lines);
    QCOMPARE(step.value(QStringLiteral("spacing")).toDouble(), spacing);
}

void TstTemplates::rulesFitTexts_data()
{
    QTest::addColumn<QString>("heading");
    QTest::addColumn<int>("length");
    QTest::addColumn<double>("font");
    QTest::addColumn<double>("spacing");
    QTest::addColumn<bool>("overflow");
    // 4 characters at the 14 pt step, 4 a line and 2 lines, need ceil(4 / 4) = 1 line, so the
    // first step is taken.
    QTest::newRow("name of 4") << QStringLiteral("姓名") << 4 << 14.0 << 16.0 << false;
    QTest::newRow("name of 9: 5 a line, 2 lines")
        << QStringLiteral("姓名") << 9 << 12.0 << 14.0 << false;
    QTest::newRow("name of 11: 3 lines") << QStringLiteral("姓名") << 11 << 11.5 << 11.0 << false;
    // 2501 characters at the 7 pt resume step, 50 a line and 50 lines, need ceil(2501 / 50) = 51
    // lines. The loop stops there and reports overflow with that step's font and spacing.
    QTest::newRow("resume beyond 7 pt")
        << QStringLiteral("简历") << 50 * 50 + 1 << 7.0 << 7.0 << true;
}

void TstTemplates::rulesFitTexts()
{
    QFETCH(QString, heading);
    QFETCH(int, length);
    QFETCH(double, font);
    QFETCH(double, spacing);
    QFETCH(bool, overflow);
    // fitLength reads the shipped rules, so these rows check the fitting walk and the rule values
    // together.
    const Fit fit = fitLength(heading, length);
    QCOMPARE(fit.font, font);
    QCOMPARE(fit.spacing, spacing);
    QCOMPARE(fit.overflow, overflow);
}

QTEST_GUILESS_MAIN(TstTemplates)
#include "tst_templates.moc"
