#pragma once

// Builds .docx packages of approval forms for tests, the way offices draw them: tables of rows
// of cells, cell text over several paragraphs, cells merged across (gridSpan) and down (vMerge,
// where the continuation is an ordinary empty cell), nested tables, DrawingML and VML pictures,
// content controls, and the parts a generated document carries. Each call adds what it names,
// so a test reads as the form variant it is about:
//
//   FormBuilder()
//       .row({"姓　名", "张三", "性别", "男", "出生年月（45岁）", "1975.03", photoCell("rId9")})
//       .row({"民族", "汉", "籍贯", "辽宁本溪", "出生地", "辽宁本溪", continued()})
//       .image("rId9", photo)
//       .package();

#include "model/cadrerecord.h"
#include "package/zipreader.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>

namespace formtest {

// One table cell. Its text is split into paragraphs at "\n"; a tab in it is written as a tab
// element. Further content (pictures, controls, a nested table) follows the paragraphs.
class Cell
{
public:
    Cell(const char *text) : Cell(QString::fromUtf8(text)) {}
    Cell(const QString &text = {});

    // The cell as raw content: contentXml must hold at least one paragraph, as Word requires.
    static Cell fromXml(const QString &contentXml);

    Cell &span(int columns); // merged across columns cells of the grid
    Cell &mergeDown();       // the first cell of a vertical merge
    Cell &continueMerge();   // a vertical-merge continuation
    Cell &append(const QString &contentXml);

    QString xml() const;

private:
    QString m_content;
    QString m_properties;
};

// An empty continuation of the vertically merged cell above.
Cell continued();

// A cell holding only a picture: DrawingML (a:blip r:embed) or VML (v:imagedata r:id).
Cell photoCell(const QString &relationshipId = QStringLiteral("rIdPhoto"));
Cell vmlPhotoCell(const QString &relationshipId);

// A cell whose value is a block content control: <w:sdt> with a tag around its paragraphs.
Cell controlCell(const QString &tag, const QString &text);

// Paragraphs of lines joined by line breaks (w:br) inside one paragraph.
Cell brokenLines(const QStringList &lines);

class Table
{
public:
    Table &row(const QVector<Cell> &cells);
    bool isEmpty() const { return m_rows.isEmpty(); }
    QString xml() const;

private:
    QStringList m_rows;
};

// A cell that holds a whole table, followed by the empty paragraph Word puts after it.
Cell nestedTableCell(const Table &table);

// XML fragments for cells and paragraphs.
QString paragraphsXml(const QString &text);
QString drawingXml(const QString &relationshipId);
QString vmlPictureXml(const QString &relationshipId);
// The fallback a word processor writes for older readers: the same picture once as DrawingML
// and once as VML, inside mc:AlternateContent.
QString alternatePictureXml(const QString &relationshipId);
QString blockControlXml(const QString &tag, const QString &text);
// A control inside a paragraph: it holds runs, not paragraphs.
QString inlineControlXml(const QString &tag, const QString &text);

// Paragraphs of the lines of text, each holding its runs in a control tagged tag, as the
// generator writes a value into a cell.
QString lineControlsXml(const QString &tag, const QString &text);

class FormBuilder
{
public:
    FormBuilder();

    // A row of the table being built; the first row after a paragraph or endTable() starts
    // a new table.
    FormBuilder &row(const QVector<Cell> &cells);
    FormBuilder &endTable();
    FormBuilder &table(const Table &table);
    // A paragraph directly in the body.
    FormBuilder &paragraph(const QString &text);
    FormBuilder &bodyXml(const QString &xml);

    // A picture part word/<target> with its relationship; target defaults to
    // "media/<id>.png".
    FormBuilder &image(const QString &id, const QByteArray &bytes, const QString &target = {});
    FormBuilder &relationship(const QString &id, const QString &target, bool external = false);
    FormBuilder &part(const QString &name, const QByteArray &bytes);
    FormBuilder &withoutPart(const QString &name);
    // Replaces word/document.xml by bytes as given.
    FormBuilder &documentBytes(const QByteArray &bytes);

    // The parts a generated document carries: the embedded LRMX and the conversion state.
    FormBuilder &embeddedLrmx(const QByteArray &lrmx);
    FormBuilder &state(const QString &xml);

    QByteArray documentXml() const;
    cadre::PackageParts parts() const;
    QByteArray package() const;

private:
    void closeTable();

    QString m_body;
    Table m_table;
    QStringList m_relationships;
    QStringList m_overrides;
    cadre::PackageParts m_parts;
    QStringList m_removed;
    QByteArray m_document;
};

// Bytes standing in for a picture file: a PNG signature and size bytes derived from seed.
QByteArray pictureBytes(int size, int seed = 1);

// A complete, filled-in 3.0 form in one table, as offices draw it, with a family table of
// two members and the filler line; photo, if not empty, goes into the photo cell as rIdPhoto.
FormBuilder filledForm(const QByteArray &photo = {});

// What a test reads off a record: each family member as its five values in catalogue order
// joined by "|", and the fields of expected that differ, as "key: "actual" != "expected"".
QStringList membersOf(const cadre::CadreRecord &record);
QStringList differences(const cadre::CadreRecord &record, const QMap<QString, QString> &expected);
// Where read differs from expected, as readable lines: each field, the family, the form version.
QStringList differences(const cadre::CadreRecord &expected, const cadre::CadreRecord &read);

} // namespace formtest
