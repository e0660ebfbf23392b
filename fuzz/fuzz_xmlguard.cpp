// libFuzzer target for the guarded XML loader. Only cadre::Error may leave loadXmlGuarded;
// a document it accepts must be one the rest of the program can walk safely, and must agree
// with what Qt's own DOM builder makes of the same bytes.
#include "package/xmlguard.h"

#include "base/error.h"
#include "package/ooxml.h"

#include <QDomDocument>
#include <QStringList>
#include <QXmlStreamReader>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int maxDepth = 64;
constexpr int maxElements = 300000;

void require(bool holds, const char *invariant)
{
    if (!holds) {
        std::fprintf(stderr, "broken invariant: %s\n", invariant);
        std::abort();
    }
}

QString messageOfCheck(const QByteArray &bytes)
{
    try {
        cadre::checkXmlGuarded(bytes);
    } catch (const cadre::Error &e) {
        return e.message();
    }
    return {};
}

// The message of loading bytes with the content of some elements left out, empty when they
// load. Leaving content out must not change what is refused.
QString messageOfEmptiedLoad(const QByteArray &bytes)
{
    try {
        cadre::loadXmlGuarded(bytes, {QStringLiteral("a"), QStringLiteral("rPr"), QStringLiteral("p")});
    } catch (const cadre::Error &e) {
        return e.message();
    }
    return {};
}

struct Shape
{
    int elements = 0;
};

// Walks the tree, failing on the first node deeper than the guard allows, so that a broken
// depth limit shows as an invariant and not as a stack overflow.
void measure(const QDomNode &node, int depth, Shape &shape)
{
    for (QDomNode child = node.firstChild(); !child.isNull(); child = child.nextSibling()) {
        require(!child.isEntityReference() && !child.isEntity(), "no entity nodes");
        if (child.isElement()) {
            require(depth + 1 <= maxDepth, "depth at most 64");
            require(++shape.elements <= maxElements, "at most 300,000 elements");
            measure(child, depth + 1, shape);
        }
    }
}

bool isBlank(const QDomNode &node)
{
    return (node.isText() || node.isCDATASection()) && node.nodeValue().trimmed().isEmpty();
}

// The tree as text, leaving out the blank text that Qt's builder drops and ours keeps. Parts
// are collected in a list: QStringBuilder's += would reallocate at every node.
void outline(const QDomNode &node, QStringList &parts)
{
    for (QDomNode child = node.firstChild(); !child.isNull(); child = child.nextSibling()) {
        if (isBlank(child))
            continue;
        if (child.isElement()) {
            const QDomNamedNodeMap map = child.attributes();
            QStringList attributes;
            for (int i = 0; i < map.count(); ++i) {
                const QDomNode a = map.item(i);
                attributes << a.namespaceURI() + QLatin1Char('|') + a.nodeName() +
                                  QLatin1Char('=') + a.nodeValue();
            }
            attributes.sort();
            parts << QLatin1Char('<') + child.namespaceURI() + QLatin1Char('|') + child.nodeName() +
                         QLatin1Char(' ') + attributes.join(QLatin1Char(' ')) + QLatin1Char('>');
            outline(child, parts);
            parts << QStringLiteral("</>");
        } else {
            parts << QString::number(child.nodeType()) + QLatin1Char('[') + child.nodeName() +
                         QLatin1Char('|') + child.nodeValue() + QLatin1Char(']');
        }
    }
}

QStringList outlineOf(const QDomDocument &document)
{
    QStringList parts;
    outline(document, parts);
    return parts;
}

void checkAccepted(const QByteArray &bytes, const QDomDocument &document)
{
    require(document.doctype().name().isEmpty() && !document.doctype().hasChildNodes(),
            "no document type");
    require(!document.documentElement().isNull(), "a document element");
    Shape shape;
    measure(document, 0, shape);

    QXmlStreamReader reader(bytes);
    QDomDocument qtDocument;
    require(qtDocument.setContent(&reader, true), "Qt's builder accepts it too");
    require(outlineOf(document) == outlineOf(qtDocument), "same tree as Qt's builder");

    require(messageOfCheck(bytes).isEmpty(), "checkXmlGuarded accepts it too");
    cadre::paragraphText(document.documentElement());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    QDomDocument document;
    try {
        document = cadre::loadXmlGuarded(bytes);
    } catch (const cadre::Error &e) {
        require(messageOfCheck(bytes) == e.message() ||
                    e.message().startsWith(QStringLiteral("XML 第")),
                "checkXmlGuarded refuses with the same message");
        require(messageOfEmptiedLoad(bytes) == e.message(),
                "the load that leaves content out refuses with the same message");
        return 0;
    }
    require(messageOfEmptiedLoad(bytes).isEmpty(), "the load that leaves content out accepts it too");
    checkAccepted(bytes, document);
    return 0;
}
