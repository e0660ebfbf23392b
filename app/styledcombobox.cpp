#include "app/styledcombobox.h"

#include <QBitmap>
#include <QFrame>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QScreen>
#include <QStyledItemDelegate>

namespace cadre {

namespace {

QRegion roundedRegion(const QSize &size, qreal radius)
{
    QBitmap mask(size);
    mask.fill(Qt::color0);
    QPainter painter(&mask);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::color1);
    painter.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), radius, radius);
    painter.end();
    return QRegion(mask);
}

} // namespace

StyledComboBox::StyledComboBox(QWidget *parent) : QComboBox(parent)
{
    auto *list = new QListView(this);
    // The plain delegate lets the style sheet style the items; the combo's own draws menu items.
    list->setItemDelegate(new QStyledItemDelegate(list));
    list->setMouseTracking(true);
    list->setSpacing(2);
    list->setUniformItemSizes(true);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setView(list);
    QWidget *popup = view()->window();
    popup->setObjectName(QStringLiteral("comboPopup"));
    popup->setAttribute(Qt::WA_StyledBackground);
    if (auto *frame = qobject_cast<QFrame *>(popup))
        frame->setFrameShape(QFrame::NoFrame);
    setCursor(Qt::PointingHandCursor);
}

void StyledComboBox::showPopup()
{
    QComboBox::showPopup();
    QWidget *popup = view()->window();
    popup->setMask(roundedRegion(popup->size(), 8));
    // Qt puts a list that drops down with its top on the box's last pixel row.
    const QPoint comboBottom = mapToGlobal(rect().bottomLeft());
    const QScreen *screen = popup->screen();
    if (screen && popup->geometry().top() >= comboBottom.y() &&
        screen->availableGeometry().contains(popup->geometry().translated(0, 4)))
        popup->move(popup->pos() + QPoint(0, 4));
}

} // namespace cadre
