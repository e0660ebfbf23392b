#include "package/domwriter.h"

#include <QRegularExpression>
#include <QVector>

#include <algorithm>

namespace cadre {

namespace {

const QString xmlNamespace = QStringLiteral("http://www.w3.org/XML/1998/namespace");
const QString xmlnsNamespace = QStringLiteral("http://www.w3.org/2000/xmlns/");

enum class Escape { Text, Attribute, None };

// XML 1.0 section 2.2: no C0 control other than tab, LF and CR, no U+FFFE or U+FFFF.
// Surrogates are handled by the caller, which pairs them.
bool isXmlChar(char32_t c)
{
    if (c < 0x20)
        return c == 0x9 || c == 0xA || c == 0xD;
    return c != 0xFFFE && c != 0xFFFF;
}

const char *escapeOf(char16_t c, Escape mode)
{
    if (mode == Escape::None)
        return nullptr;
    switch (c) {
    case '&':
        return "&amp;";
    case '<':
        return "&lt;";
    case '>':
        return mode == Escape::Text ? "&gt;" : nullptr;
    case '"':
        return mode == Escape::Attribute ? "&quot;" : nullptr;
    // Attribute-value normalisation (XML 1.0 section 3.3.3) turns literal tab, LF and CR
    // into spaces; references survive it.
    case '\t':
        return mode == Escape::Attribute ? "&#9;" : nullptr;
    case '\n':
        return mode == Escape::Attribute ? "&#10;" : nullptr;
    case '\r':
        return mode == Escape::Attribute ? "&#13;" : nullptr;
    default:
        return nullptr;
    }
}

char *putUtf8(char *out, char32_t c)
{
    if (c < 0x80) {
        *out++ = char(c);
    } else if (c < 0x800) {
        *out++ = char(0xC0 | (c >> 6));
        *out++ = char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *out++ = char(0xE0 | (c >> 12));
        *out++ = char(0x80 | ((c >> 6) & 0x3F));
        *out++ = char(0x80 | (c & 0x3F));
    } else {
        *out++ = char(0xF0 | (c >> 18));
        *out++ = char(0x80 | ((c >> 12) & 0x3F));
        *out++ = char(0x80 | ((c >> 6) & 0x3F));
        *out++ = char(0x80 | (c & 0x3F));
    }
    return out;
}

// A comment may not hold "--" nor end with "-" (XML 1.0 section 2.5); QDom writes them as
// they are and the file does not parse. Our readers never produce such a comment.
QString safeComment(QString text)
{
    while (text.contains(QLatin1String("--")))
        text.replace(QLatin1String("--"), QLatin1String("- -"));
    if (text.endsWith(QLatin1Char('-')))
        text += QLatin1Char(' ');
    return text;
}

// The bytes are UTF-8 whatever the declaration kept from the source said (QDom encodes in
// the declared encoding instead); a declaration naming another encoding would mislead readers.
QString declaringUtf8(QString data)
{
    static const QRegularExpression encoding(
        QStringLiteral("encoding\\s*=\\s*(\"[^\"]*\"|'[^']*')"));
    static const QRegularExpression utf8(QStringLiteral("^.utf-?8.$"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = encoding.match(data);
    if (match.hasMatch() && !utf8.match(match.capturedRef(1)).hasMatch())
        data.replace(match.capturedStart(), match.capturedLength(), QStringLiteral("encoding=\"utf-8\""));
    return data;
}

struct Binding
{
    QString prefix;
    QString uri;
};

struct Attribute
{
    QByteArray name;
    QString value;
};

class DomWriter
{
public:
    explicit DomWriter(int indent) : m_indent(indent)
    {
        m_scope = {{QStringLiteral("xml"), xmlNamespace}, {QString(), QString()}};
    }

    QByteArray write(const QDomDocument &document)
    {
        for (QDomNode node = document.firstChild(); !node.isNull(); node = node.nextSibling())
            writeNode(node, 0, false);
        return m_out;
    }

    const XmlShape &shape() const { return m_shape; }

private:
    // A document type node is never written: the guarded loader refuses any DTD, so a file
    // carrying one could not be read back. Entity references cannot occur for the same reason.
    void writeNode(const QDomNode &node, int depth, bool inl)
    {
        ++m_shape.nodes;
        switch (node.nodeType()) {
        case QDomNode::ElementNode:
            writeElement(node.toElement(), depth, inl);
            break;
        case QDomNode::TextNode:
            put(node.nodeValue(), Escape::Text);
            break;
        case QDomNode::CDATASectionNode:
            writeCdata(node.nodeValue());
            break;
        case QDomNode::CommentNode:
            startLine(depth, inl);
            putAscii("<!--");
            put(safeComment(node.nodeValue()), Escape::None);
            putAscii("-->");
            endLine(inl);
            break;
        case QDomNode::ProcessingInstructionNode:
            writeInstruction(node.toProcessingInstruction(), depth, inl);
            break;
        default:
            break;
        }
    }

    // "]]>" cannot stand inside a section, so the section is split between "]]" and ">".
    void writeCdata(const QString &text)
    {
        m_shape.nodes += text.count(QLatin1String("]]>")); // a section each
        putAscii("<![CDATA[");
        put(QString(text).replace(QLatin1String("]]>"), QLatin1String("]]]]><![CDATA[>")), Escape::None);
        putAscii("]]>");
    }

    // QDom writes instructions unindented and always puts a space after the target; here
    // they are indented like their siblings, and the space only separates target from data.
    void writeInstruction(const QDomProcessingInstruction &instruction, int depth, bool inl)
    {
        QString data = instruction.data();
        if (depth == 0 && instruction.target() == QLatin1String("xml"))
            data = declaringUtf8(data);
        startLine(depth, inl);
        putAscii("<?");
        put(instruction.target(), Escape::None);
        if (!data.isEmpty()) {
            putAscii(" ");
            put(data.replace(QLatin1String("?>"), QLatin1String("? >")), Escape::None);
        }
        putAscii("?>");
        endLine(inl);
    }

    void writeElement(const QDomElement &element, int depth, bool inl)
    {
        const int scopeSize = m_scope.size();
        startLine(depth, inl);
        const QByteArray name = elementName(element);
        const QVector<Attribute> attributes = attributesOf(element, scopeSize);
        measure(name, attributes, scopeSize, depth);
        m_out += '<';
        m_out += name;
        for (int i = scopeSize; i < m_scope.size(); ++i)
            putDeclaration(m_scope.at(i));
        for (const Attribute &attribute : attributes) {
            m_out += ' ';
            m_out += attribute.name;
            putAscii("=\"");
            put(attribute.value, Escape::Attribute);
            m_out += '"';
        }
        if (element.hasChildNodes()) {
            writeContent(element, depth, inl);
            putAscii("</");
            m_out += name;
            m_out += '>';
        } else {
            putAscii("/>");
        }
        endLine(inl);
        m_scope.resize(scopeSize);
    }

    void measure(const QByteArray &name, const QVector<Attribute> &attributes, int scopeSize, int depth)
    {
        ++m_shape.elements;
        m_shape.depth = std::max(m_shape.depth, depth + 1);
        const int declarations = m_scope.size() - scopeSize;
        m_shape.attributesPerTag = std::max(m_shape.attributesPerTag, attributes.size() + declarations);
        m_shape.namespacesInScope = std::max(m_shape.namespacesInScope, m_scope.size());
        qint64 markup = name.size() + 3; // "<", and "/>" or ">"
        for (int i = scopeSize; i < m_scope.size(); ++i)
            markup += 10 + m_scope.at(i).prefix.size(); // ' xmlns:' and '=""'
        for (int i = 0; i < attributes.size(); ++i) {
            markup += attributes.at(i).name.size() + 4;  // ' ' and '=""'
            // Sorted by name, so a name written twice comes twice in a row.
            if (i > 0 && attributes.at(i).name == attributes.at(i - 1).name)
                m_shape.duplicateAttributes = true;
        }
        m_shape.tagMarkup = std::max(m_shape.tagMarkup, markup);
    }

    // Readers drop white space only beside child elements: indentation inside an element
    // that holds text, or only comments and instructions, would add to its text. Such an
    // element and everything in it is written on one line.
    void writeContent(const QDomElement &element, int depth, bool inl)
    {
        const bool inlineContent = inl || !holdsOnlyMarkup(element);
        m_out += '>';
        endLine(inlineContent);
        for (QDomNode child = element.firstChild(); !child.isNull(); child = child.nextSibling())
            writeNode(child, depth + 1, inlineContent);
        startLine(depth, inlineContent);
    }

    static bool holdsOnlyMarkup(const QDomElement &element)
    {
        bool childElement = false;
        for (QDomNode child = element.firstChild(); !child.isNull(); child = child.nextSibling()) {
            if (child.isText() || child.isCDATASection())
                return false;
            childElement = childElement || child.isElement();
        }
        return childElement;
    }

    // An element made with createElement (DOM level 1) has no namespace of its own and
    // takes the default namespace in scope, as it would in QDom's output; one made with
    // createElementNS and no namespace needs xmlns="" under a default namespace.
    QByteArray elementName(const QDomElement &element)
    {
        const QString uri = element.namespaceURI();
        if (uri.isNull()) {
            if (!element.localName().isNull() && !lookup(QString()).isEmpty())
                declare({QString(), QString()});
            return element.nodeName().toUtf8();
        }
        const QString prefix = element.prefix();
        if (lookup(prefix) != uri)
            declare({prefix, uri});
        return qualified(prefix, element.localName());
    }

    QVector<Attribute> attributesOf(const QDomElement &element, int scopeSize)
    {
        const QDomNamedNodeMap map = element.attributes();
        QVector<QDomAttr> namespaced;
        QVector<Attribute> attributes;
        for (int i = 0; i < map.length(); ++i) {
            const QDomAttr attribute = map.item(i).toAttr();
            if (isDeclaration(attribute))
                keepDeclaration(attribute, scopeSize);
            else if (attribute.namespaceURI().isNull())
                attributes.append({attribute.nodeName().toUtf8(), attribute.value()});
            else
                namespaced.append(attribute);
        }
        for (const QDomAttr &attribute : qAsConst(namespaced)) {
            const QString prefix = attributePrefix(attribute, scopeSize);
            attributes.append({qualified(prefix, attribute.localName()), attribute.value()});
        }
        // QDom keeps attributes in a hash, whose order changes from run to run; sorted, the
        // same record always gives the same bytes.
        std::sort(attributes.begin(), attributes.end(),
                  [](const Attribute &a, const Attribute &b) { return a.name < b.name; });
        return attributes;
    }

    static bool isDeclaration(const QDomAttr &attribute)
    {
        if (attribute.namespaceURI() == xmlnsNamespace)
            return true;
        const QString name = attribute.nodeName();
        return attribute.namespaceURI().isNull() &&
               (name == QLatin1String("xmlns") || name.startsWith(QLatin1String("xmlns:")));
    }

    // A declaration set as an attribute by hand counts when it does not contradict the
    // binding this element needs for its own name; it is written once, with the others.
    void keepDeclaration(const QDomAttr &attribute, int scopeSize)
    {
        const QString name = attribute.nodeName();
        const QString prefix = name == QLatin1String("xmlns") ? QString() : name.mid(6);
        if (!declaredHere(prefix, scopeSize) && lookup(prefix) != attribute.value())
            declare({prefix, attribute.value()});
    }

    // An attribute's prefix is kept when free; an unprefixed attribute has no namespace, so
    // one without a prefix, or whose prefix this element already binds otherwise, takes a
    // prefix in scope for its namespace or a new one.
    QString attributePrefix(const QDomAttr &attribute, int scopeSize)
    {
        const QString uri = attribute.namespaceURI();
        QString prefix = attribute.prefix();
        if (!prefix.isEmpty() && lookup(prefix) == uri)
            return prefix;
        if (!prefix.isEmpty() && prefix != QLatin1String("xml") && !declaredHere(prefix, scopeSize)) {
            declare({prefix, uri});
            return prefix;
        }
        for (int i = m_scope.size() - 1; i >= 0; --i) {
            const Binding &binding = m_scope.at(i);
            if (!binding.prefix.isEmpty() && binding.uri == uri && lookup(binding.prefix) == uri)
                return binding.prefix;
        }
        for (int n = 1;; ++n) {
            prefix = QStringLiteral("ns%1").arg(n);
            if (lookup(prefix).isNull()) {
                declare({prefix, uri});
                return prefix;
            }
        }
    }

    QString lookup(const QString &prefix) const
    {
        for (int i = m_scope.size() - 1; i >= 0; --i) {
            if (m_scope.at(i).prefix == prefix)
                return m_scope.at(i).uri;
        }
        return {};
    }

    bool declaredHere(const QString &prefix, int scopeSize) const
    {
        for (int i = scopeSize; i < m_scope.size(); ++i) {
            if (m_scope.at(i).prefix == prefix)
                return true;
        }
        return false;
    }

    void declare(const Binding &binding) { m_scope.append(binding); }

    void putDeclaration(const Binding &binding)
    {
        putAscii(binding.prefix.isEmpty() ? " xmlns" : " xmlns:");
        put(binding.prefix, Escape::None);
        putAscii("=\"");
        put(binding.uri, Escape::Attribute);
        m_out += '"';
    }

    static QByteArray qualified(const QString &prefix, const QString &localName)
    {
        return prefix.isEmpty() ? localName.toUtf8() : (prefix + QLatin1Char(':') + localName).toUtf8();
    }

    void startLine(int depth, bool inl)
    {
        if (!inl)
            m_out.append(depth * m_indent, ' ');
    }

    void endLine(bool inl)
    {
        if (!inl)
            m_out += '\n';
    }

    void putAscii(const char *text) { m_out += text; }

    // Writes into room made for the worst case, six bytes per UTF-16 unit ("&quot;"), and
    // gives back what was not used; growing the array keeps its capacity.
    void put(const QString &text, Escape mode)
    {
        const int start = m_out.size();
        m_out.resize(start + 6 * text.size());
        char *out = m_out.data() + start;
        const char16_t *p = reinterpret_cast<const char16_t *>(text.utf16());
        const char16_t *end = p + text.size();
        while (p < end) {
            // Most text is printable ASCII that needs no escape in any mode (a photo in
            // Base64 is hundreds of kilobytes of it); it is copied in a tight loop.
            while (p < end && *p >= 0x20 && *p < 0x7f && *p != '&' && *p != '<' && *p != '>' &&
                   *p != '"')
                *out++ = char(*p++);
            if (p < end)
                out = putChar(out, p, end, mode);
        }
        m_out.resize(int(out - m_out.constData()));
    }

    // A lone surrogate or a character XML cannot hold is written as U+FFFD: QDom writes it
    // raw and no parser reads the file back. Records come from our readers, which cannot
    // produce such characters; this only guards records built by hand.
    static char *putChar(char *out, const char16_t *&p, const char16_t *end, Escape mode)
    {
        char32_t c = *p++;
        if (c < 0x80) {
            if (const char *escape = escapeOf(char16_t(c), mode)) {
                while (*escape)
                    *out++ = *escape++;
                return out;
            }
            if (c >= 0x20 || isXmlChar(c)) {
                *out++ = char(c);
                return out;
            }
            return putUtf8(out, 0xFFFD);
        }
        if (QChar::isHighSurrogate(c) && p < end && QChar::isLowSurrogate(*p))
            return putUtf8(out, QChar::surrogateToUcs4(char16_t(c), *p++));
        if (QChar::isSurrogate(c) || !isXmlChar(c))
            return putUtf8(out, 0xFFFD);
        return putUtf8(out, c);
    }

    const int m_indent;
    QVector<Binding> m_scope;
    QByteArray m_out;
    XmlShape m_shape;
};

} // namespace

QByteArray serialiseDom(const QDomDocument &document, int indent, XmlShape *shape)
{
    Q_ASSERT(indent >= 0);
    DomWriter writer(indent);
    const QByteArray bytes = writer.write(document);
    if (shape)
        *shape = writer.shape();
    return bytes;
}

} // namespace cadre
