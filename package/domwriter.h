#pragma once

#include <QByteArray>
#include <QDomDocument>

namespace cadre {

// The document as UTF-8 XML, laid out like QDomDocument::toByteArray(indent) but many times
// faster: element-only content indented by `indent` spaces per level, one element per line;
// an element holding text written inline; an empty element as <name/>. Namespace
// declarations are written where an element or attribute needs a binding not yet in scope.
// The output always parses: characters XML 1.0 cannot hold become U+FFFD. An XML declaration
// naming another encoding is written naming UTF-8.
// <a><b>x &amp; y</b><c/></a> -> "<a>\n  <b>x &amp; y</b>\n  <c/>\n</a>\n" (indent 2).
QByteArray serialiseDom(const QDomDocument &document, int indent);

} // namespace cadre
