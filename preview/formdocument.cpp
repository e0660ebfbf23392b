#include "preview/formdocument.h"

#include "preview/formhtml.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextObjectInterface>
#include <QTextTable>
#include <QUrl>

#include <cmath>
#include <limits>

namespace cadre {

namespace detail {

// Replaces Qt's image handler, which reads any file an image names straight from the disk
// (and falls back to a placeholder icon) without asking the document's resource loader.
class PhotoObject : public QObject, public QTextObjectInterface
{
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    using QObject::QObject;

    QSizeF intrinsicSize(QTextDocument *, int, const QTextFormat &format) override
    {
        const QTextImageFormat image = format.toImageFormat();
        if (image.name() != previewPhotoUrl())
            return {};
        return {image.width(), image.height()};
    }

    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *document, int,
                    const QTextFormat &format) override
    {
        if (format.toImageFormat().name() != previewPhotoUrl())
            return;
        const QImage photo =
            document->resource(QTextDocument::ImageResource, QUrl(previewPhotoUrl())).value<QImage>();
        if (photo.isNull())
            return;
        painter->save();
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->drawImage(rect, photo);
        painter->restore();
    }
};

} // namespace detail

namespace {

constexpr double tableWidth = 626;
constexpr double cellPadding = 3;
// The photo's line keeps the height of a text line; margins above it make room for the
// picture, so that the photo does not stretch the four rows it stands beside.
constexpr double photoLineHeight = 21;
// Qt puts a fixed-height line's baseline at four fifths of its height.
constexpr double fixedBaseline = 0.8;
constexpr double periodGap = 10;
// Qt's table layout keeps fixed column widths only to a few pixels (borders and the minimum
// widths of spanning cells move them); a text fitted to a column leaves this much over.
constexpr double columnSlack = 6;
// A label is never made smaller than this share of the body text, to stay readable.
constexpr double smallestLabel = 0.6;
// A value is made at most this much smaller to keep it on one line; beyond, it wraps.
constexpr double smallestValue = 0.75;

// 3780 dots per metre are 96 dots per inch.
QPaintDevice *pageDevice()
{
    static QImage device = [] {
        QImage image(1, 1, QImage::Format_RGB32);
        image.setDotsPerMeterX(3780);
        image.setDotsPerMeterY(3780);
        return image;
    }();
    return &device;
}

QList<QTextTable *> formTables(QTextDocument *document)
{
    QList<QTextTable *> tables;
    const QList<QTextFrame *> frames = document->rootFrame()->childFrames();
    for (QTextFrame *frame : frames) {
        if (auto *table = qobject_cast<QTextTable *>(frame))
            tables << table;
    }
    return tables.mid(0, 3);
}

QVector<double> columnWidths(int table, int extended, double scale)
{
    const QVector<int> weights = formColumnWeights(table, extended);
    int sum = 0;
    for (int weight : weights)
        sum += weight;
    QVector<double> widths;
    for (int weight : weights)
        widths << tableWidth * scale * weight / sum;
    return widths;
}

// The opinions continue page two's table, as on the printed form: the table's top border lies
// on the bottom border of the one above instead of doubling it.
constexpr double joinedBorders = -2;

void setTableFormat(QTextTable *table, const QVector<double> &widths, double scale)
{
    QTextTableFormat format = table->format();
    format.setWidth(QTextLength(QTextLength::FixedLength, tableWidth * scale));
    format.setAlignment(Qt::AlignLeft);
    format.setCellPadding(cellPadding * scale);
    format.setCellSpacing(0);
    format.setBorder(1);
    format.setBorderCollapse(true);
    QVector<QTextLength> constraints;
    for (double width : widths)
        constraints << QTextLength(QTextLength::FixedLength, width);
    format.setColumnWidthConstraints(constraints);
    table->setFormat(format);
}

template <typename Visit> void forEachCell(QTextTable *table, Visit visit)
{
    for (int row = 0; row < table->rows(); ++row) {
        for (int column = 0; column < table->columns(); ++column) {
            const QTextTableCell cell = table->cellAt(row, column);
            if (cell.row() == row && cell.column() == column)
                visit(cell);
        }
    }
}

void setCellBox(QTextTableCell cell, double padding, double border)
{
    QTextTableCellFormat format = cell.format().toTableCellFormat();
    format.setPadding(padding);
    format.setBorder(border);
    cell.setFormat(format);
}

QString cellText(const QTextTableCell &cell)
{
    QTextCursor cursor = cell.firstCursorPosition();
    cursor.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
    return cursor.selectedText();
}

// The font a cell's text is drawn in: its own settings over the document's default font.
QFont cellFont(QTextDocument *document, const QTextTableCell &cell)
{
    return cell.firstCursorPosition().charFormat().font().resolve(document->defaultFont());
}

double spannedWidth(const QTextTableCell &cell, const QVector<double> &widths)
{
    double width = 0;
    for (int column = cell.column(); column < cell.column() + cell.columnSpan(); ++column)
        width += widths.value(column);
    return width;
}

double widestLine(const QString &text, const QFont &font)
{
    const QFontMetricsF metrics(font, pageDevice());
    double widest = 0;
    for (const QString &line : text.split(QChar::LineSeparator))
        widest = qMax(widest, metrics.horizontalAdvance(line));
    return widest;
}

// A label that would wrap inside its column gets a smaller font instead, as on the printed
// form, where every label keeps its lines; so does a short value that a slightly smaller font
// keeps on one line ("辽宁本溪", "（60岁）"). Longer values wrap at full size.
void fitToColumn(QTextDocument *document, const QTextTableCell &cell,
                 const QVector<double> &widths, double scale)
{
    const QString text = cellText(cell);
    const bool label = formLabelTexts().contains(text);
    const QTextCharFormat current = cell.firstCursorPosition().charFormat();
    const double room = spannedWidth(cell, widths) - (2 * cellPadding + columnSlack) * scale - 1;
    const QFont font = cellFont(document, cell);
    const double widest = widestLine(text, font);
    if (widest <= room || widest <= 0)
        return;
    const double share = room / widest;
    if (!label && share < smallestValue)
        return;
    const double pixels = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * 96 / 72;
    const double fitted = pixels * qMax(share, smallestLabel);
    QTextCharFormat smaller;
    smaller.setFontPointSize(fitted * 72 / 96);
    if (current.hasProperty(QTextFormat::FontPixelSize))
        smaller.setProperty(QTextFormat::FontPixelSize, int(fitted));
    QTextCursor cursor = cell.firstCursorPosition();
    cursor.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
    cursor.mergeCharFormat(smaller);
}

// The short values: the personal rows of page one (not the photo) and the family members.
bool isShortValue(int table, int rows, const QTextTableCell &cell)
{
    if (table == 0)
        return cell.row() <= 5 && cell.rowSpan() == 1;
    return table == 1 && cell.row() >= 4 && cell.row() < rows - 1;
}

QTextTable *nestedTable(const QTextTableCell &cell)
{
    for (QTextFrame::iterator it = cell.begin(); !it.atEnd(); ++it) {
        if (auto *table = qobject_cast<QTextTable *>(it.currentFrame()))
            return table;
    }
    return nullptr;
}

// The resume's dates stand in a column as wide as its longest period, its texts beside them.
void formatResume(QTextDocument *document, QTextTable *resume, double scale)
{
    double periodWidth = 0;
    forEachCell(resume, [&](QTextTableCell cell) {
        setCellBox(cell, 0, 0);
        if (cell.column() == 0 && cell.columnSpan() == 1)
            periodWidth = qMax(periodWidth,
                               widestLine(cellText(cell), cellFont(document, cell)));
    });
    QTextTableFormat format = resume->format();
    format.setBorder(0);
    format.setCellPadding(0);
    format.setCellSpacing(0);
    if (periodWidth > 0)
        format.setColumnWidthConstraints(
            {QTextLength(QTextLength::FixedLength, std::ceil(periodWidth) + periodGap * scale + 1),
             QTextLength(QTextLength::VariableLength, 0)});
    resume->setFormat(format);
}

void formatPhoto(QTextDocument *document, double scale)
{
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (!format.isImageFormat() || format.toImageFormat().name() != previewPhotoUrl())
                continue;
            const double line = photoLineHeight * scale;
            QTextBlockFormat photoBlock = block.blockFormat();
            photoBlock.setLineHeight(line, QTextBlockFormat::FixedHeight);
            photoBlock.setTopMargin(qMax(0.0, format.toImageFormat().height() - fixedBaseline * line));
            photoBlock.setBottomMargin(0);
            QTextCursor(block).setBlockFormat(photoBlock);
            return;
        }
    }
}

// The height a cell's content takes: a fixed-height block counts its lines at that height,
// whatever the pictures in them.
double contentHeight(QTextDocument *document, const QTextTableCell &cell)
{
    QAbstractTextDocumentLayout *layout = document->documentLayout();
    double top = std::numeric_limits<double>::max();
    double bottom = std::numeric_limits<double>::lowest();
    for (QTextFrame::iterator it = cell.begin(); !it.atEnd(); ++it) {
        if (QTextFrame *frame = it.currentFrame()) {
            const QRectF rect = layout->frameBoundingRect(frame);
            top = qMin(top, rect.top());
            bottom = qMax(bottom, rect.bottom());
            continue;
        }
        const QTextBlock block = it.currentBlock();
        const QTextBlockFormat format = block.blockFormat();
        const QRectF rect = layout->blockBoundingRect(block);
        const double height = format.lineHeightType() == QTextBlockFormat::FixedHeight
                                  ? block.layout()->lineCount() * format.lineHeight()
                                  : rect.height();
        top = qMin(top, rect.top() - format.topMargin());
        bottom = qMax(bottom, rect.top() + height + format.bottomMargin());
    }
    return bottom > top ? bottom - top : 0;
}

// The printed form's smallest row heights at scale 1, by table and row.
double minimumRowHeight(int table, int row, int rows)
{
    if (table == 0)
        return row == 9 ? 475 : 48;
    if (table == 1) {
        if (row == rows - 1)
            return 138;
        static const double first[] = {94, 68, 91};
        return row < 3 ? first[row] : 48;
    }
    return 135;
}

struct CellPadding
{
    QTextTableCell cell;
    double top;
    double bottom;
};

// Each row is as high as its tallest single-row cell needs, and at least the form's height;
// the cells' paddings centre their contents in it (a top-aligned cell keeps its text on top).
QVector<CellPadding> rowPaddings(QTextDocument *document, QTextTable *table, int index, double scale)
{
    QVector<CellPadding> paddings;
    const double padding = cellPadding * scale;
    for (int row = 0; row < table->rows(); ++row) {
        QVector<std::pair<QTextTableCell, double>> cells;
        double height = minimumRowHeight(index, row, table->rows()) * scale;
        for (int column = 0; column < table->columns(); ++column) {
            const QTextTableCell cell = table->cellAt(row, column);
            if (cell.row() != row || cell.column() != column || cell.rowSpan() != 1)
                continue;
            const double content = contentHeight(document, cell);
            cells.append({cell, content});
            height = qMax(height, content + 2 * padding);
        }
        for (const auto &[cell, content] : qAsConst(cells)) {
            const double space = height - content;
            if (cell.format().toCharFormat().verticalAlignment() == QTextCharFormat::AlignTop)
                paddings.append({cell, padding, space - padding});
            else
                paddings.append({cell, space / 2, space / 2});
        }
    }
    return paddings;
}

void setPageMargins(QTextDocument *document, double width, double scale)
{
    const double side = qMax(0.0, (width - previewPageWidth) / 2);
    QTextFrameFormat root = document->rootFrame()->frameFormat();
    root.setLeftMargin(83 * scale + side);
    root.setRightMargin(77 * scale + side);
    root.setTopMargin(42 * scale);
    root.setBottomMargin(42 * scale);
    document->rootFrame()->setFrameFormat(root);
}

bool inCell(const QTextTableCell &cell, int position)
{
    return cell.isValid() && position >= cell.firstPosition() && position <= cell.lastPosition();
}

// Qt's style sheet reader takes pixel sizes in whole pixels only and drops the others, while the
// page's sizes are scaled: 14 pt body text is 18.666667 px. The body size is the document's
// default font; the title's, the school names' and the notes' are set here in points, which
// the 96-dpi page turns into the same pixels.
void setDroppedFontSizes(QTextDocument *document, const QList<QTextTable *> &tables, double scale)
{
    QTextTableCell schools[2];
    if (!tables.isEmpty()) {
        schools[0] = tables.first()->cellAt(4, 6);
        schools[1] = tables.first()->cellAt(5, 6);
    }
    static const QColor noteColour(0x6d, 0x77, 0x88);
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (format.hasProperty(QTextFormat::FontPixelSize) || format.isImageFormat())
                continue;
            double points = 0;
            if (block.blockFormat().headingLevel() == 1)
                points = 24;
            else if (format.foreground().color() == noteColour)
                points = 9;
            else if (inCell(schools[0], fragment.position()) || inCell(schools[1], fragment.position()))
                points = 12;
            if (points == 0)
                continue;
            QTextCharFormat sized;
            sized.setFontPointSize(points * scale);
            QTextCursor cursor(document);
            cursor.setPosition(fragment.position());
            cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            cursor.mergeCharFormat(sized);
        }
    }
}

void refineTables(QTextDocument *document, const QList<QTextTable *> &tables, double width,
                  int extended, double scale)
{
    QTextCursor edit(document);
    edit.beginEditBlock();
    setPageMargins(document, width, scale);
    setDroppedFontSizes(document, tables, scale);
    formatPhoto(document, scale);
    for (int i = 0; i < tables.size(); ++i) {
        const QVector<double> widths = columnWidths(i, extended, scale);
        setTableFormat(tables.at(i), widths, scale);
        if (i == 2) {
            QTextTableFormat opinions = tables.at(i)->format();
            opinions.setTopMargin(joinedBorders);
            tables.at(i)->setFormat(opinions);
        }
        forEachCell(tables.at(i), [&](QTextTableCell cell) {
            setCellBox(cell, cellPadding * scale, 1);
            if (formLabelTexts().contains(cellText(cell)) ||
                isShortValue(i, tables.at(i)->rows(), cell))
                fitToColumn(document, cell, widths, scale);
            if (QTextTable *resume = nestedTable(cell))
                formatResume(document, resume, scale);
        });
    }
    edit.endEditBlock();
    document->setTextWidth(width);
}

void setRowHeights(QTextDocument *document, const QList<QTextTable *> &tables, double scale)
{
    document->size(); // lays the whole document out, so that every cell can be measured
    QVector<CellPadding> paddings;
    for (int i = 0; i < tables.size(); ++i)
        paddings += rowPaddings(document, tables.at(i), i, scale);
    QTextCursor edit(document);
    edit.beginEditBlock();
    for (const CellPadding &padding : qAsConst(paddings)) {
        QTextTableCellFormat format = padding.cell.format().toTableCellFormat();
        format.setTopPadding(padding.top);
        format.setBottomPadding(padding.bottom);
        QTextTableCell(padding.cell).setFormat(format);
    }
    edit.endEditBlock();
}

} // namespace

void usePreviewLayout(QTextDocument *document, double width)
{
    // Without a page size nothing is laid out: the HTML about to be set is laid out only once
    // its formats are complete.
    document->setPageSize(QSizeF(0, 0));
    document->setDocumentMargin(0);
    QFont body = document->defaultFont();
    body.setFamilies({QStringLiteral("Songti SC"), QStringLiteral("SimSun"),
                      QStringLiteral("Noto Serif CJK SC"), QStringLiteral("serif")});
    body.setPointSizeF(14 * previewScale(width));
    document->setDefaultFont(body);
    QAbstractTextDocumentLayout *layout = document->documentLayout();
    layout->setPaintDevice(pageDevice());
    auto *photo = document->findChild<detail::PhotoObject *>();
    if (!photo)
        photo = new detail::PhotoObject(document);
    layout->registerHandler(QTextFormat::ImageObject, photo);
}

QVector<int> formColumnWeights(int table, int extended)
{
    if (table == 0)
        return {784, 236, 1305, 1063, 1302, 1315, 1330, 2058};
    if (table == 1)
        return extended == 1 ? QVector<int>{739, 1089, 1300, 572, 1005, 4716}
                             : QVector<int>{742, 1092, 1274, 1207, 877, 4229};
    return extended == 1 ? QVector<int>{739, 3966, 782, 3934} : QVector<int>{742, 4046, 784, 3849};
}

void formatApprovalDocument(QTextDocument *document, double width, int extended)
{
    const double scale = previewScale(width);
    const QList<QTextTable *> tables = formTables(document);
    refineTables(document, tables, width, extended, scale);
    setRowHeights(document, tables, scale);
}

} // namespace cadre

#include "formdocument.moc"
