/*
 * Checks the field-chooser dialog opened by chooseExcelFields: its texts, margins, grid placement
 * and size, and the keys it returns. runDialog schedules a zero-delay callback that runs inside
 * the dialog's modal event loop, finds the active modal dialog, hands it to a test action and
 * rejects it if it is still visible. Afterwards it returns the chooser's optional key list, which
 * comes back empty on cancel. Widgets are found by object name, check boxes by "excelField_" plus
 * the column key, and the cancel button by its text.
 */
#include "excel/fielddialog.h"

#include "excel/excellist.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QtTest>

#include <optional>

namespace {

const QDate referenceDay(2024, 5, 1);

// Runs the dialog and, once it shows, hands it to act; whatever act leaves open is cancelled,
// so that a failed check cannot leave the test waiting in the dialog's event loop.
std::optional<QStringList> runDialog(const std::function<void(QDialog *)> &act,
                                     QWidget *parent = nullptr, int recordCount = 12)
{
    // chooseExcelFields blocks until the dialog closes, so the zero timer fires only once the
    // dialog's own event loop runs, with the dialog already active.
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        // With no modal dialog active, the action is skipped.
        if (!dialog)
            return;
        act(dialog);
        // Rejecting only a visible dialog leaves a dialog the action already closed untouched.
        if (dialog->isVisible())
            dialog->reject();
    });
    return cadre::chooseExcelFields(parent, recordCount, referenceDay);
}

template <typename T> T *find(QDialog *dialog, const QString &name)
{
    T *widget = dialog->findChild<T *>(name);
    // A missing widget logs its name, so a failed lookup points to the object that was sought.
    if (!widget)
        qWarning("no %s", qPrintable(name));
    return widget;
}

QCheckBox *box(QDialog *dialog, const QString &key)
{
    return find<QCheckBox>(dialog, "excelField_" + key);
}

QPushButton *buttonWithText(QDialog *dialog, const QString &text)
{
    for (QPushButton *button : dialog->findChildren<QPushButton *>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

QString countText(QDialog *dialog)
{
    return find<QLabel>(dialog, "excelFieldCount")->text();
}

QStringList allKeys()
{
    // Keys follow catalogue order, the order the dialog returns them in.
    QStringList keys;
    for (const cadre::ExcelColumn &column : cadre::excelColumnCatalogue())
        keys << column.key;
    return keys;
}

} // namespace

class TstFieldDialog : public QObject
{
    Q_OBJECT

private slots:
    void textsAndLayout();
    void boxesFillTheGridColumnByColumn();
    void sizeFollowsTheScreen();
    void confirmGivesTickedKeysInCatalogueOrder();
    void clearAndSelectAll();
    void cancelGivesNothing_data();
    void cancelGivesNothing();
};

void TstFieldDialog::textsAndLayout()
{
    runDialog(
        [](QDialog *dialog) {
            QCOMPARE(dialog->objectName(), "excelFieldsDialog");
            QCOMPARE(dialog->windowTitle(), "导出Excel清单");
            QVERIFY(dialog->isModal());
            const QMargins margins = dialog->layout()->contentsMargins();
            QCOMPARE(margins, QMargins(24, 22, 24, 20));
            QCOMPARE(dialog->layout()->spacing(), 18);
            QCOMPARE(find<QLabel>(dialog, "sectionTitle")->text(), "选择清单字段");
            // The record count passed to runDialog appears in the text, and the reference month is
            // written with two digits.
            QCOMPARE(find<QLabel>(dialog, "muted")->text(),
                     "已勾选 7 条有效记录，按列表顺序导出。\n"
                     "年龄按当前月份（2024年05月）计算；出生年月无效时年龄留空。");
            QCOMPARE(find<QPushButton>(dialog, "excelSelectAll")->text(), "全选");
            QCOMPARE(find<QPushButton>(dialog, "excelClearFields")->text(), "清空");
            QCOMPARE(find<QPushButton>(dialog, "primary")->text(), "确认导出");
            QVERIFY(find<QPushButton>(dialog, "primary")->isEnabled());
            QVERIFY(buttonWithText(dialog, "取消"));
            // Every field starts ticked, and the confirm button starts enabled.
            QCOMPARE(countText(dialog), "已选择 21 / 21 个字段");
            const QWidget *panel = find<QWidget>(dialog, "excelFieldOptions");
            QCOMPARE(panel->styleSheet(),
                     "QWidget#excelFieldOptions { background: white; border-radius: 8px; } "
                     "QCheckBox { spacing: 8px; background: transparent; }");
            QVERIFY(dialog->findChild<QScrollArea *>()->widgetResizable());
            QCOMPARE(dialog->findChild<QScrollArea *>()->widget(), panel);
        },
        nullptr, 7);
}

void TstFieldDialog::boxesFillTheGridColumnByColumn()
{
    QStringList placed;
    QStringList expected;
    runDialog([&](QDialog *dialog) {
        const auto *grid =
            qobject_cast<QGridLayout *>(find<QWidget>(dialog, "excelFieldOptions")->layout());
        QVERIFY(grid);
        QCOMPARE(grid->contentsMargins(), QMargins(12, 10, 10, 10));
        QCOMPARE(grid->horizontalSpacing(), 24);
        QCOMPARE(grid->verticalSpacing(), 20);
        // One grid item for each of the 21 catalogue columns.
        QCOMPARE(grid->count(), 21);
        for (const cadre::ExcelColumn &column : cadre::excelColumnCatalogue()) {
            QCheckBox *checkBox = box(dialog, column.key);
            QVERIFY(checkBox);
            int row = -1, col = -1, rowSpan = 0, colSpan = 0;
            grid->getItemPosition(grid->indexOf(checkBox), &row, &col, &rowSpan, &colSpan);
            placed << QString("%1 %2,%3 %4")
                          .arg(checkBox->text())
                          .arg(row)
                          .arg(col)
                          .arg(checkBox->isChecked());
            expected << column.header;
        }
    });
    QCOMPARE(placed.size(), 21);
    // Down the first column, then the second: index 7 starts column 1 at row 0.
    QCOMPARE(placed.at(0), expected.at(0) + " 0,0 1");
    QCOMPARE(placed.at(6), expected.at(6) + " 6,0 1");
    QCOMPARE(placed.at(7), expected.at(7) + " 0,1 1");
    QCOMPARE(placed.at(13), expected.at(13) + " 6,1 1");
    QCOMPARE(placed.at(14), expected.at(14) + " 0,2 1");
    QCOMPARE(placed.at(20), "年度考核 6,2 1");
}

void TstFieldDialog::sizeFollowsTheScreen()
{
    // The offscreen screen is smaller than the preferred 880 x 590, so both bounds apply.
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // The dialog takes at most 880 × 590 and shrinks to the available area less 39 and 59 pixels;
    // a parent window does not change this.
    const QSize expected(qMin(available.width() - 39, 880), qMin(available.height() - 59, 590));
    QSize withoutParent;
    QSize withParent;
    runDialog([&](QDialog *dialog) { withoutParent = dialog->size(); });
    QWidget window;
    window.show();
    runDialog([&](QDialog *dialog) { withParent = dialog->size(); }, &window);
    QCOMPARE(withoutParent, expected);
    QCOMPARE(withParent, expected);
}

void TstFieldDialog::confirmGivesTickedKeysInCatalogueOrder()
{
    const auto result = runDialog([](QDialog *dialog) {
        for (const QString key : {"XianRenZhiWu", "Age", "XingBie", "Number"})
            box(dialog, key)->click();
        // Four of 21 unticked leaves 17; ticking Age again brings it back into the result.
        QCOMPARE(countText(dialog), "已选择 17 / 21 个字段");
        box(dialog, "Age")->click();
        find<QPushButton>(dialog, "primary")->click();
    });
    QVERIFY(result.has_value());
    QStringList expected = allKeys();
    for (const QString key : {"XianRenZhiWu", "XingBie", "Number"})
        expected.removeOne(key);
    // The keys come back in catalogue order, whatever order the boxes were clicked in.
    QCOMPARE(*result, expected);
}

void TstFieldDialog::clearAndSelectAll()
{
    QStringList seen;
    const auto result = runDialog([&](QDialog *dialog) {
        QPushButton *confirm = find<QPushButton>(dialog, "primary");
        find<QPushButton>(dialog, "excelClearFields")->click();
        seen << countText(dialog) + QString(" %1").arg(confirm->isEnabled());
        box(dialog, "NianDuKaoHeJieGuo")->click();
        seen << countText(dialog) + QString(" %1").arg(confirm->isEnabled());
        box(dialog, "NianDuKaoHeJieGuo")->click();
        seen << countText(dialog) + QString(" %1").arg(confirm->isEnabled());
        find<QPushButton>(dialog, "excelSelectAll")->click();
        seen << countText(dialog) + QString(" %1").arg(confirm->isEnabled());
        find<QPushButton>(dialog, "excelClearFields")->click();
        box(dialog, "InServiceSchool")->click();
        box(dialog, "Number")->click();
        confirm->click();
    });
    // The confirm button is enabled only while at least one field is ticked.
    QCOMPARE(seen, QStringList({"已选择 0 / 21 个字段 0", "已选择 1 / 21 个字段 1",
                                "已选择 0 / 21 个字段 0", "已选择 21 / 21 个字段 1"}));
    // The two boxes were ticked in the reverse order, yet Number comes first as in the catalogue.
    QCOMPARE(result, std::optional<QStringList>({"Number", "InServiceSchool"}));
}

void TstFieldDialog::cancelGivesNothing_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("cancel button") << "button";
    QTest::newRow("escape key") << "escape";
    QTest::newRow("confirm disabled") << "disabled";
}

void TstFieldDialog::cancelGivesNothing()
{
    QFETCH(QString, how);
    const auto result = runDialog([&](QDialog *dialog) {
        if (how == "button") {
            buttonWithText(dialog, "取消")->click();
        } else if (how == "escape") {
            QTest::keyClick(dialog, Qt::Key_Escape);
        } else {
            find<QPushButton>(dialog, "excelClearFields")->click();
            find<QPushButton>(dialog, "primary")->click();
            // With nothing ticked, neither clicking confirm nor pressing Return closes the dialog;
            // the explicit reject then ends it.
            QTest::keyClick(dialog, Qt::Key_Return);
            QVERIFY(dialog->isVisible());
            dialog->reject();
        }
    });
    QCOMPARE(result, std::nullopt);
}

// The dialog needs a full QApplication.
QTEST_MAIN(TstFieldDialog)
#include "tst_fielddialog.moc"
