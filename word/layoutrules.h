#pragma once

#include <QDomDocument>
#include <QDomElement>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVector>

// How values are laid out in the fixed-size cells of the printed form: the font size and line
// spacing that make a text fit its cell, the content controls that carry the values, the
// resume's hanging indent behind its periods, and the photo rendered to the frame.
namespace cadre {

// The font chosen for a cell's text.
struct FontFit
{
    double font = 0;       // points; 0 keeps the template's size
    double spacing = 0;    // exact line spacing in points; 0 keeps the template's spacing
    bool overflow = false; // too long even at the smallest size: the row has to grow
};

// One value of a filled cell: the tag of its controls ("cv:field:XingMing") and its text.
struct CellEntry
{
    QString tag;
    QString value;
};

// The largest tested size at which text fits the cell named by heading (a form label such as
// "姓名" or "简历"): "张三丰" under "姓名" -> 14 pt on 16 pt lines; a heading without rules, or
// an empty text -> {0, 0, false}. The rules file is read once per process; throws Error when
// the program's own rules file cannot be read.
FontFit fitFont(const QString &heading, const QString &text);

// Replaces the content of cell (a w:tc) by the entries' values, each line one paragraph in the
// cell's own formatting at the size fitFont gives for heading, its runs inside a content
// control tagged with the entry's tag. Text that does not fit lets the row grow and adds a
// warning naming heading.
void fillCell(QDomDocument &document, QDomElement cell, const QVector<CellEntry> &entries,
              const QString &heading, QStringList &warnings);

// image on a white RGB canvas of exactly size: cropped around its centre to cover the canvas
// (fill), or scaled to fit inside it, centred between white margins. Null for a null image or
// an empty size.
QImage renderPhoto(const QImage &image, const QSize &size, bool fill);

} // namespace cadre
