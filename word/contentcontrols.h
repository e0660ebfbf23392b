#pragma once

#include <QDomDocument>
#include <QDomElement>
#include <QString>
#include <QVector>

// The tagged content controls (w:sdt) that carry the values of a generated form.
//
// A value is written one control per line: each line of a cell is a paragraph holding a
// control around the line's runs. Word processors keep controls inside paragraphs as they are,
// while a control around whole paragraphs is rewritten by some of them (LibreOffice Writer
// turns it into fields and repeats its text). Documents of earlier versions hold one control
// around all paragraphs of a value; both read the same.
namespace cadre {

struct TaggedValue
{
    QString tag;
    QString text;
};

// The tagged values of the document below root, in document order. Controls inside paragraphs
// that follow each other directly and carry the same tag are one value, their lines joined by
// "\n"; a control around paragraphs is one value of its paragraphs joined by "\n". Texts are
// trimmed as a whole; controls without a tag are left out.
QVector<TaggedValue> taggedValues(const QDomElement &root);

// A new control <w:sdt><w:sdtPr><w:tag w:val="tag"/></w:sdtPr><w:sdtContent/></w:sdt>.
QDomElement createTaggedControl(QDomDocument &document, const QString &tag);

// The content element of a control (w:sdtContent), or a null element.
QDomElement controlContent(const QDomElement &control);

// The tag of a control, or empty.
QString controlTag(const QDomElement &control);

} // namespace cadre
