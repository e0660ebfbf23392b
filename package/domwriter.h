#pragma once

#include <QByteArray>
#include <QDomDocument>

namespace cadre {

// What the writer can tell of a document it wrote, each count at least what a reader of the
// bytes would count, so that a caller can see that the result is far inside the XML guard's
// limits without reading it again.
struct XmlShape
{
    qint64 elements = 0;
    int depth = 0;              // the deepest element, the root at 1
    qint64 nodes = 0;           // elements, texts, sections, comments and instructions
    int attributesPerTag = 0;   // the most on one start tag, namespace declarations included
    qint64 tagMarkup = 0;       // the longest start tag, attribute values left out
    int namespacesInScope = 0;  // the most bindings in scope at one element
    bool duplicateAttributes = false; // two attributes written with one name: not well-formed
};

// The document as UTF-8 XML, laid out like QDomDocument::toByteArray(indent) but many times
// faster: element-only content indented by `indent` spaces per level, one element per line;
// an element holding text written inline; an empty element as <name/>. Namespace
// declarations are written where an element or attribute needs a binding not yet in scope.
// The output always parses: characters XML 1.0 cannot hold become U+FFFD. An XML declaration
// naming another encoding is written naming UTF-8. With shape set, also tells what was written.
// <a><b>x &amp; y</b><c/></a> -> "<a>\n  <b>x &amp; y</b>\n  <c/>\n</a>\n" (indent 2).
QByteArray serialiseDom(const QDomDocument &document, int indent, XmlShape *shape = nullptr);

} // namespace cadre
