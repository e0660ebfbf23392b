/*
 * Reads and builds WordprocessingML DOM trees by local name, walking each node's sibling chain
 * directly rather than through QDom's element steps. Text extraction recurses through
 * collectRunText, which turns t, br, cr and tab into characters and descends into every other
 * element except the hidden ones. The builders make elements and attributes in the Word namespace
 * with the "w:" prefix, and the digests come from libcrypto's EVP interface.
 */
#include "package/ooxml.h"

#include <QDomNamedNodeMap>
#include <QRegularExpression>
#include <QStringList>

#include <openssl/evp.h>

namespace cadre {

namespace {

// Built once on first call; appendTextElement needs it so that the xml:space attribute gets its
// reserved namespace.
const QString &xmlNamespace()
{
    static const QString uri = QStringLiteral("http://www.w3.org/XML/1998/namespace");
    return uri;
}

// Deleted text, field codes and formatting: present in the markup, never shown as text.
bool isHiddenFromText(const QString &name)
{
    return name == QLatin1String("del") || name == QLatin1String("instrText") ||
           name == QLatin1String("pPr") || name == QLatin1String("rPr");
}

// Only element children are looked at, so text standing directly in, say, a w:r is never added;
// wrappers such as a hyperlink are descended into. <w:r><w:t>a</w:t><w:tab/><w:t>b</w:t></w:r>
// gives "a\tb".
void collectRunText(const QDomNode &node, QString &out)
{
    for (QDomNode child = node.firstChild(); !child.isNull(); child = child.nextSibling()) {
        if (!child.isElement())
            continue;
        const QString name = localNameOf(child);
        if (name == QLatin1String("t"))
            out += child.toElement().text();
        else if (name == QLatin1String("br") || name == QLatin1String("cr"))
            out += QLatin1Char('\n');
        else if (name == QLatin1String("tab"))
            out += QLatin1Char('\t');
        else if (!isHiddenFromText(name))
            collectRunText(child, out);
    }
}

// Walks nodes rather than elements: QDom's element steps make and drop several handles per
// node, and the walk is the reader's and the generator's most frequent operation.
void collectDescendants(const QDomNode &node, const QString &name, QList<QDomElement> &out)
{
    for (QDomNode child = node.firstChild(); !child.isNull(); child = child.nextSibling()) {
        if (!child.isElement())
            continue;
        // The match is appended before its subtree is walked, which puts an outer match ahead of
        // the matches inside it; matched elements are still descended into.
        if (name.isEmpty() || localNameOf(child) == name)
            out.append(child.toElement());
        if (child.hasChildNodes())
            collectDescendants(child, name, out);
    }
}

} // namespace

QString localNameOf(const QDomNode &node)
{
    // A node created without namespace processing has an empty local name.
    const QString local = node.localName();
    if (!local.isEmpty())
        return local;
    const QString name = node.nodeName();
    // With no colon, lastIndexOf gives -1, so mid(0) returns the whole name: "tbl" stays "tbl".
    return name.mid(name.lastIndexOf(QLatin1Char(':')) + 1);
}

QList<QDomElement> childElements(const QDomNode &parent, const QString &name)
{
    QList<QDomElement> out;
    for (QDomNode child = parent.firstChild(); !child.isNull(); child = child.nextSibling()) {
        if (child.isElement() && (name.isEmpty() || localNameOf(child) == name))
            out.append(child.toElement());
    }
    return out;
}

QDomElement firstChildElement(const QDomNode &parent, const QString &name)
{
    for (QDomNode child = parent.firstChild(); !child.isNull(); child = child.nextSibling()) {
        if (child.isElement() && (name.isEmpty() || localNameOf(child) == name))
            return child.toElement();
    }
    return {};
}

QList<QDomElement> descendantElements(const QDomElement &element, const QString &name)
{
    QList<QDomElement> out;
    collectDescendants(element, name, out);
    return out;
}

QString attributeValue(const QDomElement &element, const QString &name)
{
    const QDomNamedNodeMap attributes = element.attributes();
    // When both "w:val" and "val" are present, whichever the map lists first wins.
    for (int i = 0; i < attributes.count(); ++i) {
        const QDomNode attribute = attributes.item(i);
        if (localNameOf(attribute) == name)
            return attribute.nodeValue();
    }
    return {};
}

QString runText(const QDomNode &node)
{
    QString out;
    collectRunText(node, out);
    return out;
}

QString paragraphText(const QDomElement &element)
{
    const QString paragraph = QStringLiteral("p");
    // A p element is read through its runs directly rather than searched for paragraphs below it.
    if (localNameOf(element) == paragraph)
        return runText(element).trimmed();
    const QList<QDomElement> paragraphs = descendantElements(element, paragraph);
    if (paragraphs.isEmpty())
        return runText(element).trimmed();
    QStringList lines;
    for (const QDomElement &p : paragraphs)
        lines.append(runText(p));
    // Trimming after the join drops empty paragraphs at either end but keeps those between: "",
    // "a", "" joins to "\na\n" and gives "a".
    return lines.join(QLatin1Char('\n')).trimmed();
}

QString stripAllWhitespace(const QString &text)
{
    // Unicode-aware, so that the no-break spaces Word users type between the characters of a
    // label go too.
    static const QRegularExpression whiteSpace(QStringLiteral("\\s|\\x{3000}"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    // remove() changes the string it is called on, so it works on a copy of the const argument.
    return QString(text).remove(whiteSpace);
}

QDomElement createWordElement(QDomDocument &document, const QString &localName)
{
    return document.createElementNS(wordNamespace(), QLatin1String("w:") + localName);
}

void setWordAttribute(QDomElement element, const QString &localName, const QString &value)
{
    element.setAttributeNS(wordNamespace(), QLatin1String("w:") + localName, value);
}

void appendTextElement(QDomDocument &document, QDomElement parent, const QString &text)
{
    QDomElement t = createWordElement(document, QStringLiteral("t"));
    // Without this attribute, readers may drop the leading and trailing spaces of text.
    t.setAttributeNS(xmlNamespace(), QStringLiteral("xml:space"), QStringLiteral("preserve"));
    t.appendChild(document.createTextNode(text));
    parent.appendChild(t);
}

void appendRun(QDomDocument &document, const QDomElement &runProperties, QDomElement parent,
               const QString &text)
{
    QDomElement run = createWordElement(document, QStringLiteral("r"));
    // A deep import copies the properties into this document, so a w:rPr taken from another
    // document can be used, and the source stays where it was.
    if (!runProperties.isNull())
        run.appendChild(document.importNode(runProperties, true));
    QDomElement t = createWordElement(document, QStringLiteral("t"));
    t.appendChild(document.createTextNode(text));
    run.appendChild(t);
    parent.appendChild(run);
}

QString sha256Hex(const QString &text)
{
    return sha256HexOfBytes(text.toUtf8());
}

QString sha256HexOfBytes(const QByteArray &bytes)
{
    // The photo part is half a megabyte on every form; libcrypto uses the processor's SHA
    // instructions, ten times as fast as the portable code behind QCryptographicHash.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // EVP_Digest returns 1 on success and sets length, 32 for SHA-256, which gives 64 hex
    // characters.
    if (EVP_Digest(bytes.constData(), size_t(bytes.size()), digest, &length, EVP_sha256(),
                   nullptr) != 1)
        qFatal("SHA-256 is not available from libcrypto");
    // fromRawData does not copy the bytes, but digest outlives the toHex call, which makes its own
    // array.
    return QString::fromLatin1(
        QByteArray::fromRawData(reinterpret_cast<const char *>(digest), int(length)).toHex());
}

} // namespace cadre
