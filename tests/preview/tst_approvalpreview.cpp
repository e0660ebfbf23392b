/*
 * Checks ApprovalPreview, the read-only view that lays out the approval form for one BatchEntry.
 * The tests cover its widget settings, the table widths, margins and row heights that renderForm
 * sets for a given width, and that labels never wrap. They also check which image URLs
 * loadResource answers, that resizing renders again while keeping the scroll position, and the
 * notice shown for an entry without a record. Most checks render the sample record at some width
 * and then read the QTextDocument's frames, tables and layout. Every size is expected as its value
 * at 794 times scale, where scale is width / 794, so 397 halves everything.
 */
#include "preview/approvalpreview.h"
#include "preview/formdocument.h"
#include "preview/formhtml.h"

#include "samplerecords.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QScrollBar>
#include <QTextBlock>
#include <QStyle>
#include <QTextFrame>
#include <QTextTable>
#include <QtTest>

#include <memory>

using cadre::ApprovalPreview;

namespace {

// fill is handed to the preview. With fill false the photo keeps its own size instead of being
// cropped to 496 x 672, as onlyThePhotoResolves shows.
std::unique_ptr<ApprovalPreview> preview(bool extended, bool fill = true)
{
    return std::make_unique<ApprovalPreview>(
        previewsamples::entry(previewsamples::record(extended), "张三.lrmx"), nullptr, fill);
}

// Only direct children of the root frame are listed. A table nested inside a cell belongs to that
// table's frame, so the tests see exactly the three form tables.
QList<QTextTable *> tables(QTextDocument *document)
{
    QList<QTextTable *> result;
    for (QTextFrame *frame : document->rootFrame()->childFrames()) {
        if (auto *table = qobject_cast<QTextTable *>(frame))
            result << table;
    }
    return result;
}

// Visits every pixel through pixel(), which is fast enough for the small documents drawn here.
int countPixels(const QImage &image, const std::function<bool(QRgb)> &wanted)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            count += wanted(image.pixel(x, y)) ? 1 : 0;
    }
    return count;
}

// The white fill ensures that areas the document leaves unpainted match neither the red test nor
// the photo-blue test.
QImage painted(QTextDocument *document)
{
    QImage image(document->size().toSize(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    document->drawContents(&painter);
    return image;
}

} // namespace

class TstApprovalPreview : public QObject
{
    Q_OBJECT

private slots:
    void widgetSettings();
    void columnWidths_data();
    void columnWidths();
    void pageGeometry_data();
    void pageGeometry();
    void rowsAreAtLeastTheFormsHeights();
    void labelsKeepTheirLines();
    void onlyThePhotoResolves();
    void imagesNamingOtherSourcesStayEmpty();
    void resizingRendersAgainAndKeepsTheScrollShare();
    void entryWithoutRecord();
};

// The maximum width allows the 794 page, the always-on vertical scrollbar and the frame on both
// sides, so the viewport can never grow wider than the page. A logical DPI of 96 keeps the
// document's pixel sizes equal to the widget's.
void TstApprovalPreview::widgetSettings()
{
    const auto view = preview(false);
    QCOMPARE(view->objectName(), QString("approvalPreview"));
    QCOMPARE(view->accessibleName(), QString("干部任免审批表预览"));
    QVERIFY(view->isReadOnly());
    QVERIFY(!view->openLinks());
    QVERIFY(!view->openExternalLinks());
    QCOMPARE(view->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(view->maximumWidth(),
             794 + view->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 2 * view->frameWidth());
    QCOMPARE(view->renderedWidth(), 794.0);
    QCOMPARE(view->document()->documentLayout()->paintDevice()->logicalDpiX(), 96);
}

void TstApprovalPreview::columnWidths_data()
{
    QTest::addColumn<bool>("extended");
    QTest::addColumn<int>("table");
    QTest::addColumn<QVector<int>>("weights");
    // Page one has the same eight weights in both versions. The other tables differ because the
    // 4.0 family and opinion tables have other column shares.
    const QVector<int> pageOne{784, 236, 1305, 1063, 1302, 1315, 1330, 2058};
    QTest::newRow("3.0 page one") << false << 0 << pageOne;
    QTest::newRow("4.0 page one") << true << 0 << pageOne;
    QTest::newRow("3.0 page two") << false << 1 << QVector<int>{742, 1092, 1274, 1207, 877, 4229};
    QTest::newRow("4.0 page two") << true << 1 << QVector<int>{739, 1089, 1300, 572, 1005, 4716};
    QTest::newRow("3.0 opinions") << false << 2 << QVector<int>{742, 4046, 784, 3849};
    QTest::newRow("4.0 opinions") << true << 2 << QVector<int>{739, 3966, 782, 3934};
}

// At each width the table is 626 * scale wide with a cell padding of 3 * scale. Each column gets
// its weight's share of the table width. For page one at 794 the weights sum to 9393, so the first
// column is 626 * 784 / 9393, about 52.25.
void TstApprovalPreview::columnWidths()
{
    QFETCH(bool, extended);
    QFETCH(int, table);
    QFETCH(QVector<int>, weights);
    const auto view = preview(extended);
    // 397 is exactly half of 794, so scale is 0.5 and every expected length halves.
    for (double width : {794.0, 397.0}) {
        view->renderForm(width);
        const double scale = width / 794;
        const QTextTableFormat format = tables(view->document()).at(table)->format();
        QCOMPARE(format.width(), QTextLength(QTextLength::FixedLength, 626 * scale));
        QVERIFY(format.borderCollapse());
        QCOMPARE(format.cellPadding(), 3 * scale);
        int sum = 0;
        for (int weight : weights)
            sum += weight;
        QVector<QTextLength> expected;
        for (int weight : weights)
            expected << QTextLength(QTextLength::FixedLength, 626 * scale * weight / sum);
        QCOMPARE(format.columnWidthConstraints(), expected);
    }
}

// At 794 the margins are 83 left, 77 right and 42 top and bottom. At 1194 the scale stays 1 and
// the 400 extra pixels are split evenly, 200 to each side, giving 283 and 277. At 397 the margins
// halve to 41.5, 38.5 and 21.
void TstApprovalPreview::pageGeometry_data()
{
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("left");
    QTest::addColumn<double>("right");
    QTest::addColumn<double>("top");
    QTest::newRow("a4") << 794.0 << 83.0 << 77.0 << 42.0;
    QTest::newRow("wider keeps scale 1 with equal side space") << 1194.0 << 283.0 << 277.0 << 42.0;
    QTest::newRow("narrower scales down") << 397.0 << 41.5 << 38.5 << 21.0;
}

void TstApprovalPreview::pageGeometry()
{
    QFETCH(double, width);
    QFETCH(double, left);
    QFETCH(double, right);
    QFETCH(double, top);
    const auto view = preview(true);
    view->renderForm(width);
    const QTextFrameFormat root = view->document()->rootFrame()->frameFormat();
    QCOMPARE(root.leftMargin(), left);
    QCOMPARE(root.rightMargin(), right);
    QCOMPARE(root.topMargin(), top);
    QCOMPARE(root.bottomMargin(), top);
    // The document takes the full given width even when it is wider than the page. The side
    // margins absorb the difference.
    QCOMPARE(view->document()->textWidth(), width);
    const QRectF firstTable =
        view->document()->documentLayout()->frameBoundingRect(tables(view->document()).first());
    // the table's own border and padding stand inside the page margin
    const double scale = qMin(1.0, width / 794);
    // The first table's left edge must lie within 1 + 8 * scale past the margin, room for its own
    // border and padding. That is 1 to 9 at 794.
    QVERIFY2(firstTable.left() >= left && firstTable.left() < left + 1 + 8 * scale,
             qPrintable(QString::number(firstTable.left())));
}

void TstApprovalPreview::rowsAreAtLeastTheFormsHeights()
{
    // 500 is not an exact fraction of 794, which checks that the minimum heights scale smoothly.
    for (double width : {794.0, 500.0}) {
        const double scale = width / 794;
        for (bool extended : {false, true}) {
            const auto view = preview(extended);
            view->renderForm(width);
            QTextDocument *document = view->document();
            const QList<QTextTable *> found = tables(document);
            QCOMPARE(found.size(), 3);
            QAbstractTextDocumentLayout *layout = document->documentLayout();
            // page one: nine rows of 48 and the resume's 475; page two: 94, 68, 91, the header
            // and seven members at 48 and the last 138; the opinions 135
            QVERIFY(layout->frameBoundingRect(found[0]).height() >= (9 * 48 + 475) * scale);
            QVERIFY(layout->frameBoundingRect(found[1]).height() >= (94 + 68 + 91 + 8 * 48 + 138) * scale);
            QVERIFY(layout->frameBoundingRect(found[2]).height() >= 135 * scale);
            // a one-line value is centred in its row
            const QTextTableCellFormat name = found[0]->cellAt(0, 2).format().toTableCellFormat();
            QVERIFY(name.topPadding() > 3 * scale);
            QCOMPARE(name.topPadding(), name.bottomPadding());
            // the resume stays at the top of its cell
            const QTextTableCellFormat resume = found[0]->cellAt(9, 1).format().toTableCellFormat();
            QCOMPARE(resume.topPadding(), 3 * scale);
            QVERIFY(resume.bottomPadding() > 100 * scale);
        }
    }
}

// Each cell whose first block is a known label must lay out in as many lines as its line
// separators plus one, at 794 and at 600. A label with one separator must take exactly two lines.
// Cells whose text is not in formLabelTexts are skipped.
void TstApprovalPreview::labelsKeepTheirLines()
{
    for (bool extended : {false, true}) {
        const auto view = preview(extended);
        for (double width : {794.0, 600.0}) {
            view->renderForm(width);
            for (QTextTable *table : tables(view->document())) {
                for (int row = 0; row < table->rows(); ++row) {
                    for (int column = 0; column < table->columns(); ++column) {
                        const QTextTableCell cell = table->cellAt(row, column);
                        const QTextBlock block = view->document()->findBlock(cell.firstPosition());
                        if (!cadre::formLabelTexts().contains(block.text()))
                            continue;
                        // A <br> in the HTML becomes QChar::LineSeparator inside one block, so
                        // counting separators gives the intended line count.
                        const int lines = block.text().count(QChar::LineSeparator) + 1;
                        QVERIFY2(block.layout()->lineCount() == lines, qPrintable(block.text()));
                    }
                }
            }
        }
    }
}

// loadResource answers only an image request for exactly "cadre-preview:photo". That is the photo
// filled to 496 x 672, or left at its 358 x 441 source size when fill is false. A local file, a
// web, qrc or data URL, a similar name, another resource type, or an empty photo field all give an
// invalid QVariant.
void TstApprovalPreview::onlyThePhotoResolves()
{
    const auto view = preview(false);
    const QImage photo = view->loadResource(QTextDocument::ImageResource, QUrl("cadre-preview:photo"))
                             .value<QImage>();
    QCOMPARE(photo.size(), QSize(496, 672));
    QCOMPARE(preview(false, false)
                 ->loadResource(QTextDocument::ImageResource, QUrl("cadre-preview:photo"))
                 .value<QImage>()
                 .size(),
             QSize(358, 441));
    QTemporaryDir dir;
    const QString red = dir.filePath("red.png");
    // The file's pixels do not matter here, only whether loadResource would return it.
    QImage(4, 4, QImage::Format_RGB32).save(red);
    for (const QUrl &url : {QUrl::fromLocalFile(red), QUrl("https://example.com/a.png"),
                            QUrl("cadre-preview:photo2"), QUrl("qrc:/assets/brand.png"),
                            QUrl("data:image/png;base64,iVBORw0KGgo=")})
        QVERIFY(!view->loadResource(QTextDocument::ImageResource, url).isValid());
    QVERIFY(!view->loadResource(QTextDocument::StyleSheetResource, QUrl("cadre-preview:photo"))
                 .isValid());

    cadre::CadreRecord record = previewsamples::record(false);
    record.fields.insert("ZhaoPian", QString());
    ApprovalPreview none(previewsamples::entry(record, "x.lrmx"));
    QVERIFY(!none.loadResource(QTextDocument::ImageResource, QUrl("cadre-preview:photo")).isValid());
}

// Qt's own image handler would read the file an <img> names from the disk.
void TstApprovalPreview::imagesNamingOtherSourcesStayEmpty()
{
    QTemporaryDir dir;
    const QString red = dir.filePath("red.png");
    QImage redImage(60, 60, QImage::Format_RGB32);
    redImage.fill(Qt::red);
    QVERIFY(redImage.save(red));
    const auto view = preview(false);
    // The test sets its own markup in place of the form. The markup names a red file by plain path
    // and by file URL, plus a web image and the preview photo.
    cadre::usePreviewLayout(view->document(), 794);
    view->setHtml("<p><img src=\"" + red + "\" width=\"60\" height=\"60\"><img src=\"" +
                  QUrl::fromLocalFile(red).toString() +
                  "\"><img src=\"https://example.com/a.png\" width=\"60\" height=\"60\">"
                  "<img src=\"cadre-preview:photo\" width=\"62\" height=\"84\"></p>");
    view->document()->setTextWidth(400);
    const QImage image = painted(view->document());
    // The red test catches any drawn file image. The photo-blue test matches the portrait
    // backdrop, 70, 130, 200, which the red test cannot.
    const auto isRed = [](QRgb p) { return qRed(p) > 200 && qGreen(p) < 50 && qBlue(p) < 50; };
    const auto isPhotoBlue = [](QRgb p) { return qBlue(p) > 170 && qRed(p) < 110; };
    // No red pixel means neither file reference was drawn. Over 500 photo-blue pixels, out of the
    // photo's 62 x 84 = 5208, means the preview photo was.
    QCOMPARE(countPixels(image, isRed), 0);
    QVERIFY(countPixels(image, isPhotoBlue) > 500);
}

// While the view is narrower than the page, renderForm follows the viewport width. The scroll bar
// set to half its range stays within 1 % of half the new range after a resize. At 1400 the widget
// stops at its maximum width, so the rendered width stays 794.
void TstApprovalPreview::resizingRendersAgainAndKeepsTheScrollShare()
{
    const auto view = preview(true);
    view->resize(600, 500);
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    QCOMPARE(view->renderedWidth(), double(view->viewport()->width()));
    QScrollBar *bar = view->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    bar->setValue(bar->maximum() / 2);
    view->resize(800, 500);
    QApplication::processEvents();
    QCOMPARE(view->renderedWidth(), double(view->viewport()->width()));
    // The tolerance is maximum / 100. A range of 3000, for example, allows the value to move by
    // 30.
    QVERIFY2(qAbs(bar->value() - bar->maximum() / 2) <= bar->maximum() / 100, qPrintable(QString("%1 of %2").arg(bar->value()).arg(bar->maximum())));
    view->resize(1400, 500);
    QApplication::processEvents();
    QCOMPARE(view->width(), view->maximumWidth());
    QCOMPARE(view->renderedWidth(), 794.0);
}

// An entry with no record and a Failed status shows only the notice and its message as plain text,
// with no tables.
void TstApprovalPreview::entryWithoutRecord()
{
    cadre::BatchEntry entry;
    entry.relativePath = "坏.docx";
    entry.status = cadre::Failed;
    entry.message = "文件已损坏";
    ApprovalPreview view(entry);
    QCOMPARE(view.toPlainText(),
             QString("暂无法预览任免审批表\n该文件未成功读取人员信息，请检查处理说明和源文件。\n"
                     "处理说明：文件已损坏"));
    QVERIFY(tables(view.document()).isEmpty());
}

QTEST_MAIN(TstApprovalPreview)
#include "tst_approvalpreview.moc"
