// The list's painting rules: status badges, tinted icons and their cache, the drawn glyphs, the
// recoloured LRMX editor icon, the spinner and the styled combo box.

#include "app/icons.h"
#include "app/loadingspinner.h"
#include "app/recorddelegate.h"
#include "app/styledcombobox.h"
#include "jobs/batchtypes.h"

#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QScreen>
#include <QPixmapCache>
#include <QStandardItemModel>
#include <QTableView>
#include <QtTest>

namespace {

// A one-row model whose column 11 holds a status and its caption.
struct StatusCell
{
    // One row and twelve columns, so that column 11, the only cell the delegate is asked to paint
    // here, exists.
    QStandardItemModel model{1, 12};
    QTableView view;
    StatusCell(int status, const QString &caption)
    {
        // The caption is the item's display text and the status integer goes under Qt::UserRole.
        // The delegate reads both from the same index.
        auto *item = new QStandardItem(caption);
        item->setData(status, Qt::UserRole);
        model.setItem(0, 11, item);
        // The view gives initFrom and option.widget a real widget to take their palette and style
        // from.
        view.setModel(&model);
    }
    // The badge painted into a white image of the cell's size.
    QImage paint(const QSize &size = QSize(138, 60))
    {
        // Every pixel the delegate leaves alone stays exactly white. The checks above and below
        // the badge in badges, and the check right of it in wideCaptionIsClamped, compare against
        // that white.
        QImage image(size, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        QStyleOptionViewItem option;
        option.initFrom(&view);
        option.rect = QRect(QPoint(0, 0), size);
        option.font = QApplication::font();
        option.widget = &view;
        cadre::RecordDelegate().paint(&painter, option, model.index(0, 11));
        return image;
    }
};

// Scans the rectangle inclusively (QRect::bottom() is top + height − 1) and stops at the first
// exact colour match. Anti-aliased pixels blended with the background never match, so at least one
// fully inked pixel is needed. An empty area gives false.
bool contains(const QImage &image, const QRect &area, const QColor &colour)
{
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (image.pixelColor(x, y) == colour)
                return true;
        }
    }
    return false;
}

} // namespace

class TstRecordPresentation : public QObject
{
    Q_OBJECT

private slots:
    // Clearing the pixmap cache before each test lets iconCacheKeys and lrmxEditorIcon assert that
    // a key is absent before the first call. It also stops a tinted icon cached by an earlier test
    // from hiding missing resources.
    void init() { QPixmapCache::clear(); }

    void badges_data();
    void badges();
    void wideCaptionIsClamped();
    void missingIconsLeaveTheBadge();
    void iconCacheKeys();
    void iconLabel();
    void windowGlyphs_data();
    void windowGlyphs();
    void lrmxEditorIcon();
    void spinner();
    void comboBox();
    void popupGap_data();
    void popupGap();
};

// Each row gives a status, a caption and the two colours the badge must show. The two Pending rows
// differ only in caption: "待核对" yields the blue pair and "待导出" the orange one, so for Pending the
// caption picks the colours. The last row shows that Failed keeps its own colours whatever the
// caption says.
void TstRecordPresentation::badges_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QColor>("text");
    QTest::addColumn<QColor>("background");
    QTest::newRow("failed") << int(cadre::Failed) << "失败" << QColor("#ee4757")
                            << QColor("#fff0f2");
    QTest::newRow("succeeded") << int(cadre::Succeeded) << "成功" << QColor("#20a36e")
                               << QColor("#eaf8f1");
    QTest::newRow("needs review") << int(cadre::NeedsReview) << "已导出·核对" << QColor("#0871f9")
                                  << QColor("#dcecff");
    QTest::newRow("pending with a note")
        << int(cadre::Pending) << "待核对" << QColor("#0871f9") << QColor("#dcecff");
    QTest::newRow("skipped") << int(cadre::Skipped) << "已跳过" << QColor("#74839c")
                             << QColor("#f0f3f8");
    QTest::newRow("cancelled") << int(cadre::Cancelled) << "已取消" << QColor("#74839c")
                               << QColor("#f0f3f8");
    QTest::newRow("pending") << int(cadre::Pending) << "待导出" << QColor("#ec8619")
                             << QColor("#fff2e6");
    // The status decides before the caption does.
    QTest::newRow("failed captioned 待核对")
        << int(cadre::Failed) << "待核对" << QColor("#ee4757") << QColor("#fff0f2");
}

void TstRecordPresentation::badges()
{
    QFETCH(int, status);
    QFETCH(QString, caption);
    QFETCH(QColor, text);
    QFETCH(QColor, background);
    StatusCell cell(status, caption);
    const QImage image = cell.paint();
    // Rect (0,0,138,60): centre y 29; the badge spans x 6.., y 13..44.
    QCOMPARE(image.pixelColor(10, 29), background); // inside the rounded end, left of the icon
    QCOMPARE(image.pixelColor(25, 15), background); // above the icon
    // Rows 11 and 47 fall just outside the badge's vertical span of 13..44, so they must keep the
    // white fill.
    QCOMPARE(image.pixelColor(25, 11), QColor(Qt::white)); // above the badge
    QCOMPARE(image.pixelColor(25, 47), QColor(Qt::white)); // below it
    // The icon box covers x 15..34 and y 19..38. Only one exact text-coloured pixel is required,
    // so the check does not depend on the glyph's shape.
    QVERIFY2(contains(image, QRect(15, 19, 20, 20), text), "the icon is tinted in the text colour");
    QVERIFY2(contains(image, QRect(40, 13, 60, 32), text), "the caption is in the text colour");
}

void TstRecordPresentation::wideCaptionIsClamped()
{
    StatusCell cell(int(cadre::Pending),
                    QStringLiteral("一个远远超过单元格宽度的处理状态说明文字"));
    // A 100-pixel cell is far narrower than the caption, so the delegate has to cut the caption
    // short.
    const QImage image = cell.paint(QSize(100, 60));
    const QColor background("#fff2e6");
    // Badge width = 100 − 8: from x 6 to 97; the caption stops 8 before the badge's right edge.
    QCOMPARE(image.pixelColor(95, 29), background);
    QCOMPARE(image.pixelColor(99, 29), QColor(Qt::white));
    // The badge's right edge is 97 and the caption stops 8 before it, at 89. Columns 90..97 across
    // the badge's height must therefore hold no pixel in the caption colour.
    QVERIFY(!contains(image, QRect(90, 13, 8, 32), QColor("#ec8619")));
}

void TstRecordPresentation::missingIconsLeaveTheBadge()
{
    // An unknown icon name gives a null QIcon instead of a blank pixmap; the badge relies on that
    // to skip its icon.
    QCOMPARE(cadre::tintedIcon(QStringLiteral("no-such-icon"), Qt::red).isNull(), true);
    QVERIFY(!cadre::tintedIcon(QStringLiteral("time-line"), Qt::red).isNull());

    // Without the icon resources the badge keeps its background and caption.
    Q_CLEANUP_RESOURCE(ui);
    QPixmapCache::clear();
    const bool missing = cadre::tintedIcon(QStringLiteral("time-line"), Qt::red).isNull();
    StatusCell cell(int(cadre::Succeeded), QStringLiteral("成功"));
    const QImage image = cell.paint();
    // The resources are registered again before any assertion, so that a failing QVERIFY, which
    // returns at once, cannot leave later tests without icons.
    Q_INIT_RESOURCE(ui);
    QVERIFY(missing);
    // Where the icon would have been drawn, the badge background shows through unchanged.
    QCOMPARE(image.pixelColor(25, 29), QColor("#eaf8f1")); // where the icon would be
    QVERIFY(contains(image, QRect(40, 13, 60, 32), QColor("#20a36e")));
}

// The cache key is the icon name, "#" and the colour's lowercase #rrggbb name. A different colour
// for the same icon therefore gets its own entry.
void TstRecordPresentation::iconCacheKeys()
{
    QPixmap cached;
    QVERIFY(!QPixmapCache::find(QStringLiteral("eye-line#18325b"), &cached));
    const QIcon dark = cadre::tintedIcon(QStringLiteral("eye-line"), QColor("#18325b"));
    QVERIFY(QPixmapCache::find(QStringLiteral("eye-line#18325b"), &cached));
    QVERIFY(!QPixmapCache::find(QStringLiteral("eye-line#0871f9"), &cached));
    cadre::tintedIcon(QStringLiteral("eye-line"), QColor("#0871f9"));
    QVERIFY(QPixmapCache::find(QStringLiteral("eye-line#0871f9"), &cached));
    // Asked again, the pair comes from the cache: the same pixmap data.
    QPixmap first;
    QVERIFY(QPixmapCache::find(QStringLiteral("eye-line#18325b"), &first));
    cadre::tintedIcon(QStringLiteral("eye-line"), QColor("#18325b"));
    QPixmap second;
    QVERIFY(QPixmapCache::find(QStringLiteral("eye-line#18325b"), &second));
    // An equal cacheKey means the second call reused the stored pixmap instead of rendering and
    // inserting a new one.
    QCOMPARE(second.cacheKey(), first.cacheKey());

    // Every opaque pixel carries the colour; the alpha is the drawing's.
    const QImage image = dark.pixmap(96, 96).toImage().convertToFormat(QImage::Format_ARGB32);
    int opaque = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (qAlpha(pixel) == 255) {
                ++opaque;
                QCOMPARE(QColor(pixel).name(), QStringLiteral("#18325b"));
            }
        }
    }
    QVERIFY(opaque > 100);
}

void TstRecordPresentation::iconLabel()
{
    // The arguments are the icon name, the object name, a 42-pixel square label and a 27-pixel
    // icon tinted in the given colour.
    QScopedPointer<QLabel> label(cadre::iconLabel(
        QStringLiteral("file-list-3-line"), QStringLiteral("listIcon"), 42, 27, QColor("#0871f9")));
    QCOMPARE(label->objectName(), QStringLiteral("listIcon"));
    QCOMPARE(label->size(), QSize(42, 42));
    // Equal minimum and maximum sizes mean the label is fixed at 42 × 42 and layouts cannot
    // stretch it.
    QCOMPARE(label->minimumSize(), label->maximumSize());
    QCOMPARE(label->alignment(), Qt::AlignCenter);
    QCOMPARE(label->pixmap(Qt::ReturnByValue).size(), QSize(27, 27));
}

// Points are given on a 20-unit grid. The test renders at 60 × 60 and multiplies each point by 3,
// so "inked" (10, 10) is read at pixel (31, 31) and "blank" (10, 5) at (30, 15).
void TstRecordPresentation::windowGlyphs_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QPoint>("inked");
    QTest::addColumn<QPoint>("blank");
    QTest::newRow("minimize") << 0 << QPoint(10, 10) << QPoint(10, 5);
    QTest::newRow("maximize") << 1 << QPoint(4, 10) << QPoint(10, 10);
    QTest::newRow("restore") << 2 << QPoint(12, 3) << QPoint(15, 15);
    QTest::newRow("close") << 3 << QPoint(10, 10) << QPoint(10, 5);
}

void TstRecordPresentation::windowGlyphs()
{
    QFETCH(int, kind);
    QFETCH(QPoint, inked);
    QFETCH(QPoint, blank);
    const QPixmap pixmap = cadre::windowGlyph(kind).pixmap(QSize(60, 60));
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(image.size(), QSize(60, 60));
    // The one-pixel offset moves the sample inside the scaled unit rather than onto its corner.
    const QColor ink = image.pixelColor(inked * 3 + QPoint(1, 1));
    QCOMPARE(ink.alpha(), 255);
    QCOMPARE(ink.name(), QStringLiteral("#37557d"));
    // A blank point must be fully transparent, not merely light, so the glyph carries no
    // background.
    QCOMPARE(image.pixelColor(blank * 3).alpha(), 0);
}

// Each source pixel is checked against the recoloured icon. Alpha must match everywhere. Opaque
// pixels with red ≤ 35 become the accent #0871f9, pure white stays white, and greys fall in
// between. For example, red 145 gives t = 0.5 and green = 0x71 + 142 × 0.5 = 184. Only green is
// compared for the greys.
void TstRecordPresentation::lrmxEditorIcon()
{
    const QImage plain(QStringLiteral(":/assets/icons/lrmx-editor.png"));
    QVERIFY(!plain.isNull());
    const QImage source = plain.convertToFormat(QImage::Format_ARGB32);
    QPixmap cached;
    // The selected variant is stored under its own cache key by the first call, so the key must be
    // missing before it.
    QVERIFY(!QPixmapCache::find(QStringLiteral("lrmx-editor-selected"), &cached));
    const QImage selected = cadre::lrmxEditorIcon(true)
                                .pixmap(source.size())
                                .toImage()
                                .convertToFormat(QImage::Format_ARGB32);
    QVERIFY(QPixmapCache::find(QStringLiteral("lrmx-editor-selected"), &cached));
    QCOMPARE(selected.size(), source.size());
    int dark = 0;
    int white = 0;
    for (int y = 0; y < source.height(); ++y) {
        for (int x = 0; x < source.width(); ++x) {
            const QRgb before = source.pixel(x, y);
            const QRgb after = selected.pixel(x, y);
            QCOMPARE(qAlpha(after), qAlpha(before));
            if (qAlpha(before) != 255)
                continue;
            if (qRed(before) <= 35) {
                ++dark;
                QCOMPARE(QColor(after).name(), QStringLiteral("#0871f9"));
            } else if (qRed(before) == 255) {
                ++white;
                QCOMPARE(QColor(after).name(), QStringLiteral("#ffffff"));
            } else {
                // A grey between: t = (red − 35) / 220 of the way from the accent to white.
                const double t = (qRed(before) - 35) / 220.0;
                QCOMPARE(qGreen(after), int(std::lround(0x71 + (255 - 0x71) * t)));
            }
        }
    }
    // Both counts must be large, so that the dark and white branches have each been exercised on
    // real pixels.
    QVERIFY(dark > 50);
    QVERIFY(white > 50);
    QVERIFY(!cadre::lrmxEditorIcon(false).isNull());
}

void TstRecordPresentation::spinner()
{
    cadre::LoadingSpinner spinner;
    // The spinner sizes itself to 48 × 48 and turns only while shown. Showing it starts the
    // rotation and hiding it stops it.
    QCOMPARE(spinner.size(), QSize(48, 48));
    QCOMPARE(spinner.accessibleName(), QStringLiteral("正在处理，请稍候"));
    QCOMPARE(spinner.isSpinning(), false);
    spinner.show();
    QCOMPARE(spinner.isSpinning(), true);
    // Waiting until the angle reaches 24 means at least two steps have run. The modulo check shows
    // that every step adds a multiple of 12.
    QTRY_VERIFY(spinner.angle() >= 24);
    QCOMPARE(spinner.angle() % 12, 0);
    spinner.hide();
    QCOMPARE(spinner.isSpinning(), false);
    const int stopped = spinner.angle();
    // After 120 ms hidden the angle must not have moved, which proves the timer stopped and was
    // not just idle.
    QTest::qWait(120);
    QCOMPARE(spinner.angle(), stopped);
}

void TstRecordPresentation::comboBox()
{
    cadre::StyledComboBox combo;
    combo.addItems(
        {QStringLiteral("全部记录"), QStringLiteral("需要核对"), QStringLiteral("失败 / 跳过")});
    QCOMPARE(combo.cursor().shape(), Qt::PointingHandCursor);
    auto *list = qobject_cast<QListView *>(combo.view());
    QVERIFY(list);
    QCOMPARE(list->spacing(), 2);
    QCOMPARE(list->uniformItemSizes(), true);
    QCOMPARE(list->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(list->hasMouseTracking(), true);
    // The popup is the top-level window that holds the list view, not the view itself, and the
    // styling is checked on that window.
    QWidget *popup = list->window();
    QCOMPARE(popup->objectName(), QStringLiteral("comboPopup"));
    QCOMPARE(popup->testAttribute(Qt::WA_StyledBackground), true);

    // The mask is checked only after showPopup, once the popup has been shown with real geometry.
    combo.move(100, 100);
    combo.resize(160, 42);
    combo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&combo));
    combo.showPopup();
    QVERIFY(popup->isVisible());
    QVERIFY(!popup->mask().isEmpty());
    // The rounded corners leave the very corner pixel out of the mask.
    QVERIFY(!popup->mask().contains(QPoint(0, 0)));
    QVERIFY(popup->mask().contains(QPoint(popup->width() / 2, popup->height() / 2)));
    combo.hidePopup();
}

void TstRecordPresentation::popupGap_data()
{
    QTest::addColumn<int>("top");
    QTest::addColumn<bool>("below");
    // With the window filling the available screen area, a box at y 100 leaves room for the list
    // below it, while one at y 540 pushes the list above the box.
    QTest::newRow("room below: shifted down by 4") << 100 << true;
    QTest::newRow("opens above: left alone") << 540 << false;
}

void TstRecordPresentation::popupGap()
{
    QFETCH(int, top);
    QFETCH(bool, below);
    QWidget window;
    // The window is sized to the screen's available geometry, so where the box sits against the
    // screen edge decides which way the list opens.
    window.setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
    auto *combo = new cadre::StyledComboBox(&window);
    // A list that drops from the box, as the window's style sheet asks for.
    combo->setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
    combo->addItems(
        {QStringLiteral("全部记录"), QStringLiteral("需要核对"), QStringLiteral("失败 / 跳过")});
    combo->setGeometry(100, top, 160, 42);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    combo->showPopup();
    QWidget *popup = combo->view()->window();
    // The box is taken in global coordinates, because the popup is a top-level window whose
    // geometry is global.
    const QRect box(combo->mapToGlobal(QPoint(0, 0)), combo->size());
    if (below)
        QCOMPARE(popup->geometry().top(), box.bottom() + 4);
    else
        QVERIFY(popup->geometry().bottom() < box.bottom());
    combo->hidePopup();
}

QTEST_MAIN(TstRecordPresentation)
#include "tst_recordpresentation.moc"
