#pragma once

#include <QStyledItemDelegate>

namespace cadre {

// Paints the processing status column (11) as a rounded badge coloured by the status held in
// Qt::UserRole and captioned by the display text; other columns are painted as usual.
class RecordDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit RecordDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
};

} // namespace cadre
