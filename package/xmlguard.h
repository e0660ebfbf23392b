#pragma once

#include "package/domwriter.h"

#include <QByteArray>
#include <QDomDocument>

namespace cadre {

// The encodings an XML text may come in. OOXML parts are UTF-8 or UTF-16 (ECMA-376 Part 2,
// 8.1.4); LRMX files are decoded as their declaration says, and older editors declare GBK or
// another legacy encoding whose markup is plain ASCII. UTF-16 always needs its byte order
// mark, and UTF-32 is refused.
enum class XmlEncodings { Unicode, UnicodeOrLegacy };

// Parses an XML text of the system's input (LRMX file, DOCX part) into a namespace-aware DOM,
// refusing before any DOM is built what could exhaust memory or time: more than 32 MiB, any
// DTD or entity other than the five predefined ones, more than 64 levels or 300,000
// elements, more than 2,000,000 tokens, a start tag with more than 512 attributes or with
// more than 64 KiB outside its quoted values, more than 256 namespace declarations in scope,
// an encoding other than UTF-8 and UTF-16 with its byte order mark. Throws cadre::Error.
//
// Text is kept as the XML parser reports it (CR LF and lone CR in text read as LF, "&#13;" as
// CR), including white-space-only text such as <w:t xml:space="preserve"> </w:t>; only
// white space between sibling elements, which is layout, is dropped.
QDomDocument loadXmlGuarded(const QByteArray &bytes);

// The same, with the elements of the given local names (in any namespace) kept empty: what
// stands inside them is checked and left out of the DOM. For readers that never look inside
// some elements; in a Word document, formatting is half the elements and most attributes.
QDomDocument loadXmlGuarded(const QByteArray &bytes, const QStringList &emptied);

// The same, with the encodings accepted given: with UnicodeOrLegacy also the legacy encodings
// whose markup is plain ASCII bytes (GBK, GB18030, Big5, Latin-1; not UTF-7 or ISO-2022).
QDomDocument loadXmlGuarded(const QByteArray &bytes, const QStringList &emptied,
                            XmlEncodings accepted);

// The checks of loadXmlGuarded without building the DOM; throws the same cadre::Error.
void checkXmlGuarded(const QByteArray &bytes, XmlEncodings accepted = XmlEncodings::Unicode);

// Whether bytes that serialiseDom wrote with this shape are so far inside every limit above
// that checkXmlGuarded would accept them: the writer's output is well-formed, and half of
// each limit leaves room for the difference between its counts and the reader's. When false,
// only checkXmlGuarded can tell.
bool farInsideLimits(const XmlShape &shape, qint64 bytes);

// The DOM of a rewrite of a document checkXmlGuarded accepted, where only the spelling of text
// changed (characters as references, CDATA as escaped text): its markup was checked already,
// so only the size limit is applied again. Throws cadre::Error.
QDomDocument loadXmlRewrite(const QByteArray &bytes);

} // namespace cadre
