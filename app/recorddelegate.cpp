/*
 * Draws column 11 of an item view as a rounded status badge and leaves every other column to the
 * standard delegate. paint first has the style draw the cell's background and selection with the
 * text and icon removed. It then picks colours and an icon from the status code in Qt::UserRole,
 * or from the caption in the review case. Last, it draws a pill, a tinted icon and the caption
 * clipped inside the pill.
 */
#include "app/recorddelegate.h"

#include "app/icons.h"
#include "jobs/batchtypes.h"

#include <QApplication>
#include <QPainter>

namespace cadre {

namespace {

// Compared with index.column(); it must match the model's status column, or the badge lands on
// another column.
constexpr int statusColumn = 11;

struct BadgeStyle
{
    const char *text;
    const char *background;
    const char *icon;
};

// Checks run in order and the first match wins, so Failed and Succeeded outrank the review
// caption; any status matched by none of them gets the orange clock style.
BadgeStyle badgeStyle(int status, const QString &caption)
{
    if (status == Failed)
        return {"#ee4757", "#fff0f2", "close-circle-line"};
    if (status == Succeeded)
        return {"#20a36e", "#eaf8f1", "checkbox-circle-line"};
    if (status == NeedsReview || caption == QStringLiteral("待核对"))
        return {"#0871f9", "#dcecff", "refresh-line"};
    if (status == Skipped || status == Cancelled)
        return {"#74839c", "#f0f3f8", "information-line"};
    return {"#ec8619", "#fff2e6", "time-line"};
}

} // namespace

RecordDelegate::RecordDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

void RecordDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                           const QModelIndex &index) const
{
    if (index.column() != statusColumn) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // Background and selection as for any cell, without the text, which the badge carries.
    QStyleOptionViewItem plain = option;
    // Filling from the model first gives the style the row's real selection and background state;
    // text and icon are cleared only afterwards.
    initStyleOption(&plain, index);
    plain.text.clear();
    plain.icon = QIcon();
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &plain, painter, widget);

    const QString caption = index.data(Qt::DisplayRole).toString();
    const BadgeStyle look = badgeStyle(index.data(Qt::UserRole).toInt(), caption);
    const QColor textColour(QLatin1String(look.text));

    const QRect r = option.rect;
    const int left = r.left() + 6;
    // The caption's advance plus 42 px for icon and padding, capped at the cell width minus 8: a
    // 60 px caption in a 200 px cell gives 102, in a 90 px cell 82.
    const int width =
        qMin(QFontMetrics(option.font).horizontalAdvance(caption) + 42, r.width() - 8);
    const int centreY = (r.top() + r.bottom()) / 2;
    // The badge is 32 px tall whatever the row height, so a row shorter than that lets it spill
    // past the cell.
    const QRect badge(left, centreY - 16, width, 32);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(QLatin1String(look.background)));
    painter->drawRoundedRect(badge, 16, 16);
    const QIcon icon = tintedIcon(QLatin1String(look.icon), textColour);
    if (!icon.isNull())
        icon.paint(painter, QRect(r.left() + 15, centreY - 10, 20, 20));
    painter->setPen(textColour);
    painter->setFont(option.font);
    // Text starts right after the icon (15 to 35 px) and stops 8 px inside the badge's right edge.
    const QRect textRect(QPoint(r.left() + 40, badge.top()),
                         QPoint(badge.right() - 8, badge.bottom()));
    // The clip cuts a long caption off at the badge; restore() below undoes it along with pen,
    // brush and font.
    painter->setClipRect(textRect, Qt::IntersectClip);
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, caption);
    painter->restore();
}

} // namespace cadre
