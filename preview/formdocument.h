#pragma once

#include <QVector>

class QTextDocument;

namespace cadre {

// Makes document lay its text out as on a 96-dpi page of the given render width, so that the
// form looks the same on every screen, with the page's body font, and draw no image but the
// preview photo, which it asks the document's resource loader for. Nothing else an <img>
// names is ever loaded, local or remote. Called before the page's HTML is set.
void usePreviewLayout(QTextDocument *document, double width);

// The column weights of the form's three tables (page one, page two, opinions) in the older
// (extended 0) or newer form; the columns share 626 pixels (at scale 1) in these proportions.
QVector<int> formColumnWeights(int table, int extended);

// Gives a document just set to the approval form's HTML its page geometry for the render
// width: margins and side space, the tables' fixed column widths, labels fitted to their
// columns, the resume's period column, and rows at least as high as the printed form's.
void formatApprovalDocument(QTextDocument *document, double width, int extended);

} // namespace cadre
