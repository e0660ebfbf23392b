#pragma once

#include <QDomDocument>
#include <QDomElement>
#include <QList>
#include <QString>

// DOM helpers shared by the LRMX and Word code. Names are matched by local name, so "w:tbl",
// "tbl" and a "tbl" in any other namespace are all "tbl". Nothing here fails: a missing
// element gives a null element, empty text or an empty list. Elements are handles and are
// passed by value even where they change; a document is passed by reference, because a
// default-constructed QDomDocument only comes into being with its first node, in the
// object that creates it.
namespace cadre {

// The WordprocessingML main namespace (ECMA-376 Part 1, 17), bound to the prefix "w".
inline const QString &wordNamespace()
{
    static const QString uri =
        QStringLiteral("http://schemas.openxmlformats.org/wordprocessingml/2006/main");
    return uri;
}

// The node's local name, or for a node made without namespace processing its qualified name
// after the last ":": "w:tbl" -> "tbl".
QString localNameOf(const QDomNode &node);

// The direct child elements named name, in document order; an empty name selects all.
QList<QDomElement> childElements(const QDomNode &parent, const QString &name);

// The first of childElements, or a null element.
QDomElement firstChildElement(const QDomNode &parent, const QString &name);

// Every element below element (not element itself) named name, in document order: a match
// comes before the matches inside it. An empty name selects all.
QList<QDomElement> descendantElements(const QDomElement &element, const QString &name);

// The value of the first attribute named name whatever its prefix ("w:val" and "val" both
// match "val"), or empty.
QString attributeValue(const QDomElement &element, const QString &name);

// The visible text below node: the content of t elements, "\n" for br and cr, "\t" for tab;
// deleted text (del), field codes (instrText) and properties (pPr, rPr) are left out, and text
// standing directly in any element other than t is not collected.
QString runText(const QDomNode &node);

// The text of a paragraph (p), or of all paragraphs inside element joined by "\n" (empty
// paragraphs give empty lines; with no paragraph at all, runText of element); trimmed.
QString paragraphText(const QDomElement &element);

// text without any white space, the ideographic space U+3000 included.
QString stripAllWhitespace(const QString &text);

// A new element "w:" + localName in the WordprocessingML namespace.
QDomElement createWordElement(QDomDocument &document, const QString &localName);

// Sets the attribute "w:" + localName in the WordprocessingML namespace.
void setWordAttribute(QDomElement element, const QString &localName, const QString &value);

// Appends to parent <w:t xml:space="preserve">text</w:t>.
void appendTextElement(QDomDocument &document, QDomElement parent, const QString &text);

// Appends to parent <w:r>runProperties<w:t>text</w:t></w:r>, with a copy of runProperties
// (a w:rPr, from any document) unless it is null.
void appendRun(QDomDocument &document, const QDomElement &runProperties, QDomElement parent,
               const QString &text);

// The SHA-256 digest of text's UTF-8 bytes in lower-case hexadecimal (64 characters).
QString sha256Hex(const QString &text);

// The same of bytes themselves (a picture part).
QString sha256HexOfBytes(const QByteArray &bytes);

} // namespace cadre
