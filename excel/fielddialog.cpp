/*
 * Shows a modal dialog in which the user ticks the columns of the Excel list, with one check box
 * per catalogue column and every box ticked at first. FieldDialog builds the whole layout in its
 * constructor. It keeps the boxes in catalogue order, so box i stands for excelColumnCatalogue()
 * entry i, and it updates the count label and confirm button on every toggle. chooseExcelFields
 * runs the dialog once and returns the ticked keys, or nothing when the dialog is not accepted.
 */
#include "excel/fielddialog.h"

#include "excel/excellist.h"

#include <QCheckBox>
#include <QDialog>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

namespace cadre {

namespace {

// Boxes fill the grid column by column, seven to a column.
constexpr int boxesPerColumn = 7;

QPushButton *button(const QString &text, const QString &objectName = QString())
{
    auto *result = new QPushButton(text);
    result->setObjectName(objectName);
    return result;
}

QLabel *label(const QString &text, const QString &objectName)
{
    auto *result = new QLabel(text);
    result->setObjectName(objectName);
    return result;
}

QLabel *note(int recordCount, const QDate &reference)
{
    QLabel *result = label(QStringLiteral("已勾选 %1 条有效记录，按列表顺序导出。\n"
                                          "年龄按当前月份（%2）计算；出生年月无效时年龄留空。")
                               .arg(recordCount)
                               .arg(reference.toString(QStringLiteral("yyyy年MM月"))),
                           QStringLiteral("muted"));
    result->setWordWrap(true);
    return result;
}

QScrollArea *scrollArea(QWidget *panel)
{
    auto *area = new QScrollArea;
    area->setWidgetResizable(true);
    area->setWidget(panel);
    return area;
}

class FieldDialog
{
public:
    FieldDialog(QWidget *parent, int recordCount, const QDate &reference);
    std::optional<QStringList> run();

private:
    QWidget *fieldPanel();
    QHBoxLayout *choiceRow();
    QHBoxLayout *confirmRow();
    void setAllChecked(bool checked);
    QStringList checkedKeys() const;
    void updateCount();
    void fitToScreen(QWidget *parent);

    QDialog m_dialog;
    QVector<QCheckBox *> m_boxes;
    QLabel *m_count = nullptr;
    QPushButton *m_confirm = nullptr;
};

FieldDialog::FieldDialog(QWidget *parent, int recordCount, const QDate &reference)
    : m_dialog(parent)
{
    m_dialog.setObjectName(QStringLiteral("excelFieldsDialog"));
    m_dialog.setWindowTitle(QStringLiteral("导出Excel清单"));
    m_dialog.setModal(true);
    auto *layout = new QVBoxLayout(&m_dialog);
    layout->setContentsMargins(24, 22, 24, 20);
    layout->setSpacing(18);
    layout->addWidget(label(QStringLiteral("选择清单字段"), QStringLiteral("sectionTitle")));
    layout->addWidget(note(recordCount, reference));
    layout->addLayout(choiceRow());
    layout->addWidget(scrollArea(fieldPanel()), 1);
    layout->addLayout(confirmRow());
    // Called only now, after confirmRow has set m_count and m_confirm, because updateCount uses
    // both without a null check.
    updateCount();
    fitToScreen(parent);
}

std::optional<QStringList> FieldDialog::run()
{
    // Rejecting, clicking cancel or closing the window gives nullopt; accepting gives the ticked
    // keys in catalogue order.
    if (m_dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return checkedKeys();
}

QWidget *FieldDialog::fieldPanel()
{
    auto *panel = new QWidget;
    panel->setObjectName(QStringLiteral("excelFieldOptions"));
    panel->setStyleSheet(
        QStringLiteral("QWidget#excelFieldOptions { background: white; border-radius: 8px; } "
                       "QCheckBox { spacing: 8px; background: transparent; }"));
    auto *grid = new QGridLayout(panel);
    grid->setContentsMargins(12, 10, 10, 10);
    grid->setHorizontalSpacing(24);
    grid->setVerticalSpacing(20);
    const QVector<ExcelColumn> &columns = excelColumnCatalogue();
    for (int i = 0; i < columns.size(); ++i) {
        auto *box = new QCheckBox(columns.at(i).header);
        box->setObjectName(QStringLiteral("excelField_") + columns.at(i).key);
        // The box is ticked before the toggled connection below exists, so no updateCount runs
        // while m_count and m_confirm are still null.
        box->setChecked(true);
        // The dialog is the context object, so the connection ends together with the dialog.
        QObject::connect(box, &QCheckBox::toggled, &m_dialog, [this] { updateCount(); });
        // Row i % 7, column i / 7: the 21 boxes form three columns, and index 8 lands in row 1 of
        // column 1.
        grid->addWidget(box, i % boxesPerColumn, i / boxesPerColumn);
        m_boxes.append(box);
    }
    return panel;
}

QHBoxLayout *FieldDialog::choiceRow()
{
    QPushButton *selectAll = button(QStringLiteral("全选"), QStringLiteral("excelSelectAll"));
    QPushButton *clear = button(QStringLiteral("清空"), QStringLiteral("excelClearFields"));
    QObject::connect(selectAll, &QPushButton::clicked, &m_dialog, [this] { setAllChecked(true); });
    QObject::connect(clear, &QPushButton::clicked, &m_dialog, [this] { setAllChecked(false); });
    auto *row = new QHBoxLayout;
    row->addWidget(selectAll);
    row->addWidget(clear);
    row->addStretch();
    return row;
}

QHBoxLayout *FieldDialog::confirmRow()
{
    m_count = label(QString(), QStringLiteral("excelFieldCount"));
    QPushButton *cancel = button(QStringLiteral("取消"));
    m_confirm = button(QStringLiteral("确认导出"), QStringLiteral("primary"));
    m_confirm->setDefault(true);
    QObject::connect(cancel, &QPushButton::clicked, &m_dialog, &QDialog::reject);
    QObject::connect(m_confirm, &QPushButton::clicked, &m_dialog, &QDialog::accept);
    auto *row = new QHBoxLayout;
    row->addWidget(m_count);
    row->addStretch();
    row->addWidget(cancel);
    row->addWidget(m_confirm);
    return row;
}

void FieldDialog::setAllChecked(bool checked)
{
    for (QCheckBox *box : qAsConst(m_boxes))
        box->setChecked(checked);
}

QStringList FieldDialog::checkedKeys() const
{
    QStringList keys;
    const QVector<ExcelColumn> &columns = excelColumnCatalogue();
    for (int i = 0; i < m_boxes.size(); ++i) {
        // Relies on m_boxes and the catalogue sharing their order, as fieldPanel built them.
        if (m_boxes.at(i)->isChecked())
            keys.append(columns.at(i).key);
    }
    return keys;
}

void FieldDialog::updateCount()
{
    const int ticked = checkedKeys().size();
    m_count->setText(QStringLiteral("已选择 %1 / %2 个字段").arg(ticked).arg(m_boxes.size()));
    // With nothing ticked the confirm button is disabled, so accepting through it always comes
    // with at least one field.
    m_confirm->setEnabled(ticked > 0);
}

void FieldDialog::fitToScreen(QWidget *parent)
{
    // Falls back to the primary screen when there is no parent, and keeps the default size when no
    // screen is found.
    QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    // Caps the size at 880 by 590 and leaves a margin on smaller screens: an 800 × 600 area gives
    // 761 × 541.
    m_dialog.resize(qMin(available.width() - 39, 880), qMin(available.height() - 59, 590));
}

} // namespace

std::optional<QStringList> chooseExcelFields(QWidget *parent, int recordCount,
                                             const QDate &reference)
{
    // The dialog lives only for this call; exec blocks until it closes.
    return FieldDialog(parent, recordCount, reference).run();
}

} // namespace cadre
