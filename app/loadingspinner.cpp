/*
 * Draws a 48 × 48 busy indicator: a pale full ring with a 100-degree blue arc on top, whose start
 * moves clockwise. The timer runs only between showEvent and hideEvent, so the arc turns only
 * while the widget is shown, and isSpinning reports whether the timer is active.
 */
#include "app/loadingspinner.h"

#include <QPainter>
#include <QTimer>

namespace cadre {

LoadingSpinner::LoadingSpinner(QWidget *parent) : QWidget(parent), timer(new QTimer(this))
{
    setFixedSize(48, 48);
    setAccessibleName(QStringLiteral("正在处理，请稍候"));
    timer->setInterval(40);
    connect(timer, &QTimer::timeout, this, [this] {
        // Each 40 ms tick moves the arc by 12 degrees, so 30 ticks make one full turn in 1.2 s.
        // The modulo keeps the angle between 0 and 348.
        angleDegrees = (angleDegrees + 12) % 360;
        update();
    });
}

bool LoadingSpinner::isSpinning() const
{
    return timer->isActive();
}

void LoadingSpinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A 4 px pen is centred on the path and reaches 2 px past it, so insetting the 48 px square by
    // 4 on each side keeps the stroke inside the widget.
    const QRectF ring = QRectF(rect()).adjusted(4, 4, -4, -4);
    painter.setPen(QPen(QColor(QStringLiteral("#e5efff")), 4, Qt::SolidLine, Qt::SquareCap));
    painter.drawEllipse(ring);
    painter.setPen(QPen(QColor(QStringLiteral("#0871f9")), 4, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arcs in sixteenths of a degree, anticlockwise; a negative span turns clockwise.
    painter.drawArc(ring, (90 - angleDegrees) * 16, -100 * 16);
}

void LoadingSpinner::showEvent(QShowEvent *event)
{
    timer->start();
    QWidget::showEvent(event);
}

void LoadingSpinner::hideEvent(QHideEvent *event)
{
    timer->stop();
    QWidget::hideEvent(event);
}

} // namespace cadre
