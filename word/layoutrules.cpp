#include "word/layoutrules.h"

#include "base/error.h"
#include "base/files.h"
#include "package/ooxml.h"
#include "word/contentcontrols.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <optional>

namespace cadre {

namespace {

const QString rulesResource = QStringLiteral(":/assets/font-rules.json");
const QString resumeTag = QStringLiteral("cv:field:JianLi");
const QString latinFont = QStringLiteral("Times New Roman");

// Below 7 pt a printed form is no longer legible; such steps are in the file for completeness
// but never chosen.
constexpr double smallestFont = 7.0;

// The hanging indent of the resume: the width of a period "1998.09--2002.07" plus a gap, in
// twentieths of a point per point of font size (2287 at 14 pt).
constexpr double hangingPerPoint = 20.0 * 49.0 / 6.0;
constexpr int defaultHanging = 2287;
constexpr double defaultPeriodFont = 14.0;

// A period column of this many characters is set apart by the tab stop and does not take
// text width.
constexpr int periodColumn = 18;
const QString continuationIndent(periodColumn, QLatin1Char(' '));

struct FontStep
{
    int chars = 0;
    int lines = 0;
    double font = 0;
    double spacing = 0;
};

using FontRules = QHash<QString, QVector<FontStep>>;

FontStep stepFrom(const QJsonObject &object)
{
    return {object.value(QStringLiteral("chars")).toInt(),
            object.value(QStringLiteral("lines")).toInt(),
            object.value(QStringLiteral("font")).toDouble(),
            object.value(QStringLiteral("spacing")).toDouble()};
}

FontRules parseFontRules(const QByteArray &json)
{
    FontRules rules;
    const QJsonObject root = QJsonDocument::fromJson(json).object();
    for (auto it = root.begin(); it != root.end(); ++it) {
        QVector<FontStep> steps;
        for (const QJsonValue &step : it.value().toArray())
            steps << stepFrom(step.toObject());
        rules.insert(it.key(), steps);
    }
    return rules;
}

const FontRules &fontRules()
{
    static const FontRules rules = parseFontRules(readFileLimited(rulesResource, maxFileBytes));
    return rules;
}

// Characters as the reader of the printed form counts them: a character outside the Basic
// Multilingual Plane (rare name characters) is one, not two UTF-16 units.
int characterCount(const QString &text)
{
    int count = 0;
    for (int i = 0; i < text.size(); ++i) {
        if (!(text.at(i).isLowSurrogate() && i > 0 && text.at(i - 1).isHighSurrogate()))
            ++count;
    }
    return count;
}

// Values read from LRMX keep the file's CR LF; a CR left inside a run would be drawn as an
// unknown glyph, so every line end separates lines.
QStringList splitLines(const QString &text)
{
    if (!text.contains(QLatin1Char('\r')))
        return text.split(QLatin1Char('\n'));
    QString unified = text;
    unified.replace(QLatin1String("\r\n"), QLatin1String("\n"))
        .replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return unified.split(QLatin1Char('\n'));
}

struct FixedStep
{
    int limit;
    double font;
};

// Short single-line cells whose sizes were set by hand: the first row whose limit holds the
// text's length gives the size; the template's line spacing stays.
std::optional<FontFit> fixedTableFit(const QVector<FixedStep> &table, const QString &text)
{
    const int length = characterCount(text);
    for (const FixedStep &step : table) {
        if (length <= step.limit)
            return FontFit{step.font, 0, false};
    }
    return FontFit{smallestFont, 0, true};
}

std::optional<FontFit> fixedFit(const QString &heading, const QString &text)
{
    static const QVector<FixedStep> nation{{4, 14.0}, {8, 13.5}, {10, 12.0}, {12, 10.0},
                                           {18, 9.0}, {21, 8.5}, {24, 7.5}};
    static const QVector<FixedStep> health{{8, 14.0}, {10, 12.5}, {12, 10.0},
                                           {18, 9.0}, {21, 8.5},  {24, 7.5}};
    if (text.trimmed().isEmpty())
        return std::nullopt;
    if (heading == QStringLiteral("政治面貌"))
        return FontFit{12.0, 14.0, characterCount(text) > 6};
    if (heading == QStringLiteral("民族"))
        return fixedTableFit(nation, text);
    if (heading == QStringLiteral("健康状况"))
        return fixedTableFit(health, text);
    return std::nullopt;
}

const QVector<FontStep> *stepsFor(const QString &heading)
{
    const bool post =
        heading == QStringLiteral("拟任职务") || heading == QStringLiteral("拟免职务");
    const FontRules &rules = fontRules();
    const auto it = rules.constFind(post ? QStringLiteral("现任职务") : heading);
    return it == rules.constEnd() ? nullptr : &it.value();
}

QVector<int> lineLengths(const QString &heading, const QString &text)
{
    static const QRegularExpression period(QStringLiteral("^[0-9]{4}\\.[0-9]{2}--"));
    const bool resume = heading == QStringLiteral("简历");
    QVector<int> lengths;
    for (const QString &line : splitLines(text)) {
        int length = characterCount(line);
        if (resume && length > periodColumn && period.match(line).hasMatch())
            length -= periodColumn;
        lengths << length;
    }
    return lengths;
}

qint64 neededLines(const QVector<int> &lengths, int chars)
{
    qint64 needed = 0;
    for (const int length : lengths)
        needed += std::max<qint64>(1, (qint64(length) + chars - 1) / chars);
    return needed;
}

bool isUsable(const FontStep &step)
{
    return step.chars >= 1 && step.lines >= 1 && step.font >= smallestFont;
}

// Element order inside paragraph and run properties (ECMA-376 Part 1, 17.3.1.26 CT_PPr and
// 17.3.2.28 CT_RPr): Word refuses a document whose properties are out of order.
const QStringList &paragraphPropertyOrder()
{
    static const QStringList order =
        QStringLiteral(
            "pStyle keepNext keepLines pageBreakBefore framePr widowControl numPr "
            "suppressLineNumbers pBdr shd tabs suppressAutoHyphens kinsoku wordWrap overflowPunct "
            "topLinePunct autoSpaceDE autoSpaceDN bidi adjustRightInd snapToGrid spacing ind "
            "contextualSpacing mirrorIndents suppressOverlap jc textDirection textAlignment "
            "textboxTightWrap outlineLvl divId cnfStyle rPr sectPr pPrChange")
            .split(QLatin1Char(' '));
    return order;
}

const QStringList &runPropertyOrder()
{
    static const QStringList order =
        QStringLiteral(
            "rStyle rFonts b bCs i iCs caps smallCaps strike dstrike outline shadow emboss imprint "
            "noProof snapToGrid vanish webHidden color spacing w kern position sz szCs highlight u "
            "effect bdr shd fitText vertAlign rtl cs em lang eastAsianLayout specVanish oMath "
            "rPrChange")
            .split(QLatin1Char(' '));
    return order;
}

// Inserts child into parent before the first child that may not precede it in order; the
// names before it in order may, anything else (later names, unknown extensions) may not.
void insertInOrder(QDomElement parent, const QDomElement &child, const QStringList &order)
{
    const int position = order.indexOf(localNameOf(child));
    for (QDomElement sibling = parent.firstChildElement(); !sibling.isNull();
         sibling = sibling.nextSiblingElement()) {
        const int at = order.indexOf(localNameOf(sibling));
        if (at < 0 || at >= position) {
            parent.insertBefore(child, sibling);
            return;
        }
    }
    parent.appendChild(child);
}

// The child named name, created in its schema place when missing.
QDomElement ensureChild(QDomDocument &document, QDomElement parent, const QString &name,
                        const QStringList &order)
{
    QDomElement child = firstChildElement(parent, name);
    if (child.isNull()) {
        child = createWordElement(document, name);
        insertInOrder(parent, child, order);
    }
    return child;
}

// The properties element (pPr, rPr) of a paragraph or run, which must come first.
QDomElement ensureProperties(QDomDocument &document, QDomElement parent, const QString &name)
{
    return ensureChild(document, parent, name, {});
}

void removeAttributes(QDomElement element, const QStringList &names)
{
    const QDomNamedNodeMap attributes = element.attributes();
    QList<QDomAttr> doomed;
    for (int i = 0; i < attributes.count(); ++i) {
        const QDomAttr attribute = attributes.item(i).toAttr();
        if (names.contains(localNameOf(attribute)))
            doomed << attribute;
    }
    for (const QDomAttr &attribute : doomed)
        element.removeAttributeNode(attribute);
}

void removeChildren(QDomElement parent, const QString &name)
{
    for (const QDomElement &child : childElements(parent, name))
        parent.removeChild(child);
}

QString twips(double points)
{
    return QString::number(qRound(points * 20));
}

QString halfPoints(double points)
{
    return QString::number(qRound(points * 2));
}

void setFontSize(QDomDocument &document, QDomElement runProperties, double font)
{
    for (const QString &name : {QStringLiteral("sz"), QStringLiteral("szCs")})
        setWordAttribute(ensureChild(document, runProperties, name, runPropertyOrder()),
                         QStringLiteral("val"), halfPoints(font));
}

// The formatting a filled cell keeps from its template: the first paragraph's properties
// and the properties of its first formatted run, as detached copies.
struct CellFormat
{
    QDomElement paragraph;
    QDomElement run;
};

CellFormat cellFormat(const QDomElement &cell)
{
    CellFormat format;
    const QDomElement paragraph = descendantElements(cell, QStringLiteral("p")).value(0);
    if (paragraph.isNull())
        return format;
    const QDomElement properties = firstChildElement(paragraph, QStringLiteral("pPr"));
    if (!properties.isNull())
        format.paragraph = properties.cloneNode(true).toElement();
    for (const QDomElement &run : descendantElements(paragraph, QStringLiteral("r"))) {
        const QDomElement runProperties = firstChildElement(run, QStringLiteral("rPr"));
        if (runProperties.isNull())
            continue;
        format.run = runProperties.cloneNode(true).toElement();
        // A placeholder may be hidden in the template; the value never is.
        removeChildren(format.run, QStringLiteral("vanish"));
        break;
    }
    return format;
}

QString joinedValues(const QVector<CellEntry> &entries)
{
    QStringList values;
    for (const CellEntry &entry : entries)
        values << entry.value;
    return values.join(QLatin1Char('\n'));
}

// An exact row height would clip the text; at least that height lets the row grow.
void letRowGrow(const QDomElement &cell)
{
    QDomNode row = cell.parentNode();
    while (!row.isNull() && localNameOf(row) != QLatin1String("tr"))
        row = row.parentNode();
    const QDomElement height = firstChildElement(firstChildElement(row, QStringLiteral("trPr")),
                                                 QStringLiteral("trHeight"));
    if (!height.isNull())
        setWordAttribute(height, QStringLiteral("hRule"), QStringLiteral("atLeast"));
}

void clearCell(QDomElement cell)
{
    QDomNode child = cell.firstChild();
    while (!child.isNull()) {
        const QDomNode next = child.nextSibling();
        if (localNameOf(child) != QLatin1String("tcPr"))
            cell.removeChild(child);
        child = next;
    }
}

QDomElement formattedParagraph(QDomDocument &document, const CellFormat &format, const FontFit &fit)
{
    QDomElement paragraph = createWordElement(document, QStringLiteral("p"));
    if (!format.paragraph.isNull())
        paragraph.appendChild(format.paragraph.cloneNode(true));
    if (fit.spacing > 0) {
        QDomElement properties = ensureProperties(document, paragraph, QStringLiteral("pPr"));
        QDomElement spacing =
            ensureChild(document, properties, QStringLiteral("spacing"), paragraphPropertyOrder());
        setWordAttribute(spacing, QStringLiteral("line"), twips(fit.spacing));
        setWordAttribute(spacing, QStringLiteral("lineRule"), QStringLiteral("exact"));
        setWordAttribute(spacing, QStringLiteral("before"), QStringLiteral("0"));
        setWordAttribute(spacing, QStringLiteral("after"), QStringLiteral("0"));
    }
    return paragraph;
}

QDomElement formattedRun(QDomDocument &document, const CellFormat &format, const FontFit &fit)
{
    QDomElement run = createWordElement(document, QStringLiteral("r"));
    if (!format.run.isNull())
        run.appendChild(format.run.cloneNode(true));
    if (fit.font > 0)
        setFontSize(document, ensureProperties(document, run, QStringLiteral("rPr")), fit.font);
    return run;
}

// The resume paragraph's indents: every line starts at the tab stop; a line that begins with
// a period hangs it out to the left of the stop.
qint64 indentResumeParagraph(QDomDocument &document, QDomElement properties, const FontFit &fit,
                             bool hangsPeriod)
{
    QDomElement indent =
        ensureChild(document, properties, QStringLiteral("ind"), paragraphPropertyOrder());
    const qint64 left = attributeValue(indent, QStringLiteral("left")).toLongLong();
    const qint64 hanging = attributeValue(indent, QStringLiteral("hanging")).toLongLong();
    const qint64 width = fit.font > 0 ? qRound64(fit.font * hangingPerPoint) : defaultHanging;
    const qint64 stop = width + std::max<qint64>(left - hanging, 0);

    removeAttributes(indent, {QStringLiteral("leftChars"), QStringLiteral("rightChars"),
                              QStringLiteral("start"), QStringLiteral("startChars"),
                              QStringLiteral("end"), QStringLiteral("endChars"),
                              QStringLiteral("firstLine"), QStringLiteral("firstLineChars"),
                              QStringLiteral("hanging"), QStringLiteral("hangingChars")});
    setWordAttribute(indent, QStringLiteral("left"), QString::number(stop));
    if (hangsPeriod)
        setWordAttribute(indent, QStringLiteral("hanging"), QString::number(width));
    else
        setWordAttribute(indent, QStringLiteral("firstLine"), QStringLiteral("0"));
    return stop;
}

void setResumeTabStop(QDomDocument &document, QDomElement properties, qint64 stop)
{
    removeChildren(properties, QStringLiteral("tabs"));
    QDomElement tabs = createWordElement(document, QStringLiteral("tabs"));
    QDomElement tab = createWordElement(document, QStringLiteral("tab"));
    setWordAttribute(tab, QStringLiteral("val"), QStringLiteral("left"));
    setWordAttribute(tab, QStringLiteral("pos"), QString::number(stop));
    tabs.appendChild(tab);
    insertInOrder(properties, tabs, paragraphPropertyOrder());
}

// The period in a Latin font, upright and unspaced whatever the template's run says, so the
// digits line up from line to line.
QDomElement periodRun(QDomDocument &document, const QString &period, const FontFit &fit)
{
    QDomElement run = createWordElement(document, QStringLiteral("r"));
    QDomElement properties = createWordElement(document, QStringLiteral("rPr"));
    QDomElement fonts = createWordElement(document, QStringLiteral("rFonts"));
    for (const QString &slot : {QStringLiteral("ascii"), QStringLiteral("hAnsi"),
                                QStringLiteral("eastAsia"), QStringLiteral("cs")})
        setWordAttribute(fonts, slot, latinFont);
    setWordAttribute(fonts, QStringLiteral("hint"), QStringLiteral("default"));
    properties.appendChild(fonts);
    for (const QString &name :
         {QStringLiteral("b"), QStringLiteral("bCs"), QStringLiteral("i"), QStringLiteral("iCs"),
          QStringLiteral("snapToGrid"), QStringLiteral("spacing")}) {
        QDomElement off = createWordElement(document, name);
        setWordAttribute(off, QStringLiteral("val"), QStringLiteral("0"));
        properties.appendChild(off);
    }
    setFontSize(document, properties, fit.font > 0 ? fit.font : defaultPeriodFont);
    run.appendChild(properties);
    appendTextElement(document, run, period);
    return run;
}

// One line of the resume: the paragraph gets the indents and tab stop, runs the period and
// the text.
void layResumeLine(QDomDocument &document, QDomElement paragraph, QDomElement runs,
                   QDomElement run, const QString &line, const FontFit &fit)
{
    static const QRegularExpression period(
        QStringLiteral("^([0-9]{4}\\.[0-9]{2}--(?:[0-9]{4}\\.[0-9]{2})?)[ \\t\\x{3000}]*(.*)$"));
    const QRegularExpressionMatch match = period.match(line);
    QDomElement properties = ensureProperties(document, paragraph, QStringLiteral("pPr"));
    const qint64 stop = indentResumeParagraph(document, properties, fit, match.hasMatch());
    setResumeTabStop(document, properties, stop);
    setWordAttribute(
        ensureChild(document, properties, QStringLiteral("jc"), paragraphPropertyOrder()),
        QStringLiteral("val"), QStringLiteral("left"));

    if (match.hasMatch()) {
        runs.appendChild(periodRun(document, match.captured(1), fit));
        run.appendChild(createWordElement(document, QStringLiteral("tab")));
        appendTextElement(document, run, match.captured(2));
    } else {
        // The hanging indent takes the place of the spaces that align a continuation line.
        appendTextElement(document, run,
                          line.startsWith(continuationIndent) ? line.mid(periodColumn) : line);
    }
    runs.appendChild(run);
}

// One line of an entry: a paragraph of the cell whose runs stand in a control with the
// entry's tag.
QDomElement valueParagraph(QDomDocument &document, const QString &tag, const QString &line,
                           const CellFormat &format, const FontFit &fit)
{
    QDomElement paragraph = formattedParagraph(document, format, fit);
    QDomElement control = createTaggedControl(document, tag);
    QDomElement runs = controlContent(control);
    QDomElement run = formattedRun(document, format, fit);
    if (tag == resumeTag) {
        layResumeLine(document, paragraph, runs, run, line, fit);
    } else {
        appendTextElement(document, run, line);
        runs.appendChild(run);
    }
    paragraph.appendChild(control);
    return paragraph;
}

// The part of an image of the given size that has the canvas's proportions, around its
// centre: the full height of a relatively wider image, the full width of a taller one.
QRectF centredCrop(const QSize &image, const QSize &canvas)
{
    const double ratio = double(canvas.width()) / canvas.height();
    if (double(image.width()) / image.height() > ratio) {
        const double width = ratio * image.height();
        return {(image.width() - width) / 2, 0, width, double(image.height())};
    }
    const double height = image.width() / ratio;
    return {0, (image.height() - height) / 2, double(image.width()), height};
}

// Draws the source part of image over target, smoothly. The painter's bilinear filter does it
// in one pass and keeps a photo sharp down to half its size; a larger reduction would alias,
// so it is averaged by QImage::scaled first.
void drawScaled(QPainter &painter, const QImage &image, const QRectF &source, const QRect &target)
{
    if (target.width() * 2 >= source.width() && target.height() * 2 >= source.height()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(target), image, source);
        return;
    }
    painter.drawImage(target.topLeft(),
                      image.copy(source.toAlignedRect())
                          .scaled(target.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

} // namespace

FontFit fitFont(const QString &heading, const QString &text)
{
    if (const std::optional<FontFit> fixed = fixedFit(heading, text))
        return *fixed;
    if (text.trimmed().isEmpty())
        return {};
    const QVector<FontStep> *steps = stepsFor(heading);
    if (!steps)
        return {};
    const QVector<int> lengths = lineLengths(heading, text);
    const FontStep *lastUsable = nullptr;
    for (const FontStep &step : *steps) {
        if (!isUsable(step))
            continue;
        lastUsable = &step;
        if (neededLines(lengths, step.chars) <= step.lines)
            return {step.font, step.spacing, false};
    }
    if (!lastUsable)
        return {};
    return {lastUsable->font, lastUsable->spacing, true};
}

void fillCell(QDomDocument &document, QDomElement cell, const QVector<CellEntry> &entries,
              const QString &heading, QStringList &warnings)
{
    const CellFormat format = cellFormat(cell);
    const FontFit fit = fitFont(heading, joinedValues(entries));
    if (fit.overflow) {
        warnings << heading + QStringLiteral("内容较长，已允许表格自动增高，请检查分页");
        letRowGrow(cell);
    }
    clearCell(cell);
    for (const CellEntry &entry : entries) {
        for (const QString &line : splitLines(entry.value))
            cell.appendChild(valueParagraph(document, entry.tag, line, format, fit));
    }
    // A cell must hold at least one paragraph.
    if (entries.isEmpty())
        cell.appendChild(formattedParagraph(document, format, {}));
}

QImage renderPhoto(const QImage &image, const QSize &size, bool fill)
{
    if (image.isNull() || size.width() <= 0 || size.height() <= 0)
        return {};
    QImage canvas(size, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    if (fill) {
        drawScaled(painter, image, centredCrop(image.size(), size), canvas.rect());
    } else {
        const QSize scaled = image.size().scaled(size, Qt::KeepAspectRatio);
        const QPoint offset((size.width() - scaled.width()) / 2,
                            (size.height() - scaled.height()) / 2);
        drawScaled(painter, image, image.rect(), QRect(offset, scaled));
    }
    return canvas;
}

} // namespace cadre
