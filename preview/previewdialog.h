#pragma once

#include "jobs/batchtypes.h"

#include <QList>

#include <functional>

class QLabel;
class QWidget;

namespace cadre {

// The people the preview dialog pages through: rows of the record table in table order, and
// the place of the one it opens at.
struct PreviewNavigation
{
    QList<int> rows;
    int position = 0;
};

// Every row of a table of rowCount rows that isHidden does not hide, with the position of row
// among them; a hidden row is previewed alone.
PreviewNavigation previewNavigation(int rowCount, const std::function<bool(int)> &isHidden,
                                    int row);

// What the dialog asks its owner for while it runs.
struct PreviewSource
{
    // The entry of a table row, copied into the preview of that row.
    std::function<BatchEntry(int row)> entry;
    // Generates the row's document when needed and opens it as Word (asWord) or LRMX,
    // reporting the outcome in status.
    std::function<void(int row, bool asWord, QLabel *status)> openDocument;
    // The photo setting at this moment; when unset, the stored "photoMode" (fill unless "keep").
    std::function<bool()> photoFill;
};

// Runs the modal preview dialog over parent, showing the person at the navigation's position,
// and returns when the user closes it.
void runPreviewDialog(QWidget *parent, const PreviewNavigation &navigation,
                      const PreviewSource &source);

} // namespace cadre
