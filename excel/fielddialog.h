#pragma once

#include <QDate>
#include <QStringList>

#include <optional>

class QWidget;

namespace cadre {

// Asks which columns the Excel list of recordCount records shows, with ages counted at
// reference: a modal dialog with one ticked check box per catalogue column. Returns the ticked
// keys in catalogue order, or nothing when the user cancels.
std::optional<QStringList> chooseExcelFields(QWidget *parent, int recordCount,
                                             const QDate &reference);

} // namespace cadre
