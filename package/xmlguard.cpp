#include "package/xmlguard.h"

#include "base/error.h"

#include <QRegularExpression>
#include <QVector>
#include <QXmlStreamReader>

#include <array>
#include <cstring>
#include <vector>

namespace cadre {

namespace {

constexpr int maxBytes = 32 * 1024 * 1024;
constexpr int maxDepth = 64;
constexpr int maxElements = 300000;
// Far above what the element limit allows a real document: a start, an end and a text
// token per element, plus layout between elements, is about 1.2 million at 300,000 elements.
// Comments and processing instructions are tokens too and would otherwise be free.
constexpr int maxTokens = 2000000;
// The reader checks the attributes of one tag for duplicates pairwise, comparing names,
// inside a single readNext(): 10,000 attributes take seconds, 200,000 take minutes, and long
// names multiply that. Word writes a few dozen attributes with short names (the root
// element's namespace declarations). Values may be long (images embedded in VML), so the
// length limit counts only what stands outside the quotes.
constexpr int maxAttributesPerTag = 512;
constexpr int maxTagMarkup = 64 * 1024;
// Every prefix lookup walks all declarations in scope.
constexpr int maxNamespacesInScope = 256;

Error dtdRefused()
{
    return Error(QStringLiteral("文档包含不支持的 DTD 或实体引用"));
}

Error tooComplex()
{
    return Error(QStringLiteral("XML 结构过于复杂"));
}

Error malformed(const QString &detail)
{
    return Error(QStringLiteral("XML 格式错误：%1").arg(detail));
}

// QDom tells "no namespace" (null) from an empty one, and writes xmlns="" for the latter.
QString orNull(const QStringRef &ref)
{
    return ref.isNull() ? QString() : ref.toString();
}

// Namespace URIs and element and attribute names repeat all through a document; handing the
// same shared string to the DOM each time spares an allocation per name. Direct-mapped: a
// colliding name just replaces the one in its slot.
class Names
{
public:
    QString operator()(const QStringRef &ref)
    {
        if (ref.isEmpty())
            return orNull(ref);
        QString &slot = m_slots[spotOf(ref) % slotCount];
        if (slot != ref)
            slot = ref.toString();
        return slot;
    }

private:
    // A few characters and the length tell names apart well enough, and namespace URIs are
    // long: hashing every character of each would cost more than the allocation it spares.
    static uint spotOf(const QStringRef &ref)
    {
        const QChar *c = ref.unicode();
        const int size = ref.size();
        uint spot = uint(size);
        for (int i : {0, size / 2, size - 2, size - 1})
            spot = spot * 31 + c[qMax(0, i)].unicode();
        return spot;
    }

    static constexpr uint slotCount = 512;
    QString m_slots[slotCount];
};

// The code units of the input as the reader will decode them. The reader takes UTF-32 or
// UTF-16 when the first four bytes hold a byte order mark or the zero bytes around "<", and
// otherwise reads an ASCII-compatible encoding, one byte per unit for markup.
class CodeUnits
{
public:
    explicit CodeUnits(const QByteArray &bytes)
        : m_data(reinterpret_cast<const uchar *>(bytes.constData()))
    {
        detectLayout(bytes);
        m_size = bytes.size() / m_width;
    }

    int size() const { return m_size; }
    int width() const { return m_width; }
    bool hasByteOrderMark() const { return m_byteOrderMark; }
    const uchar *bytes() const { return m_data; }

    // The first unit at or after from that is '<' or '&', or size() when none is.
    int nextMarkup(int from) const
    {
        if (m_width != 1) {
            while (from < m_size && (*this)[from] != '<' && (*this)[from] != '&')
                ++from;
            return from;
        }
        // Text is most of a document (a photo in Base64 is hundreds of kilobytes of it).
        const auto *start = m_data + from;
        const size_t length = size_t(m_size - from);
        const auto *tag = static_cast<const uchar *>(std::memchr(start, '<', length));
        const size_t beforeTag = tag ? size_t(tag - start) : length;
        const auto *reference = static_cast<const uchar *>(std::memchr(start, '&', beforeTag));
        return from + int(reference ? reference - start : beforeTag);
    }

    char32_t operator[](int i) const
    {
        if (m_width == 1)
            return m_data[i];
        const uchar *p = m_data + i * m_width;
        char32_t unit = 0;
        for (int k = 0; k < m_width; ++k)
            unit |= char32_t(p[k]) << (8 * (m_bigEndian ? m_width - 1 - k : k));
        return unit;
    }

private:
    void detectLayout(const QByteArray &bytes)
    {
        if (bytes.size() < 4)
            return;
        const auto startsWith4 = [this](uchar a, uchar b, uchar c, uchar d) {
            return m_data[0] == a && m_data[1] == b && m_data[2] == c && m_data[3] == d;
        };
        const auto startsWith2 = [this](uchar a, uchar b) {
            return m_data[0] == a && m_data[1] == b;
        };
        m_byteOrderMark = startsWith4(0, 0, 0xfe, 0xff) || startsWith4(0xff, 0xfe, 0, 0) ||
                          startsWith2(0xfe, 0xff) || startsWith2(0xff, 0xfe);
        if (startsWith4(0, 0, 0xfe, 0xff) || startsWith4(0, 0, 0, '<'))
            setLayout(4, true);
        else if (startsWith4(0xff, 0xfe, 0, 0) || startsWith4('<', 0, 0, 0))
            setLayout(4, false);
        else if (startsWith2(0xfe, 0xff) || startsWith2(0, '<'))
            setLayout(2, true);
        else if (startsWith2(0xff, 0xfe) || startsWith2('<', 0))
            setLayout(2, false);
    }

    void setLayout(int width, bool bigEndian)
    {
        m_width = width;
        m_bigEndian = bigEndian;
    }

    const uchar *m_data;
    int m_size = 0;
    int m_width = 1;
    bool m_bigEndian = false;
    bool m_byteOrderMark = false;
};

// The markup scan below reads "<", "&", "=" and quotes as single code units. That holds for
// Unicode and for the ASCII-compatible legacy encodings, whose multi-byte characters never
// use those byte values; it fails for UTF-7, ISO-2022 and HZ, which spell markup in escapes.
// A declared encoding must also keep the unit width the reader started with.
const QRegularExpression &readableEncodings(int unitWidth, XmlEncodings accepted)
{
    const auto options = QRegularExpression::CaseInsensitiveOption;
    static const QRegularExpression utf8(QStringLiteral("^utf-?8$"), options);
    static const QRegularExpression singleByte(
        QStringLiteral("^(utf-?8|(us-)?ascii|iso-?8859-[0-9]+|latin-?[0-9]+|(windows|cp)-?125[0-8]|"
                       "gb2312|gbk|cp936|gb18030|big5(-hkscs)?|euc-(jp|kr|cn)|shift[-_]jis)$"),
        options);
    static const QRegularExpression utf16(QStringLiteral("^utf-?16(le|be)?$"), options);
    if (unitWidth == 2)
        return utf16;
    return accepted == XmlEncodings::UnicodeOrLegacy ? singleByte : utf8;
}

// The declared encoding, empty when there is none. UTF-16 must open with its byte order mark
// (XML 1.0, 4.3.3), which also keeps a reader from guessing; UTF-32 is no encoding an XML
// reader must know, and other readers refuse it.
QString checkEncoding(const QByteArray &bytes, const CodeUnits &units, XmlEncodings accepted)
{
    if (units.width() == 4)
        throw malformed(QStringLiteral("不支持的字符编码 UTF-32"));
    if (units.width() == 2 && !units.hasByteOrderMark())
        throw malformed(QStringLiteral("不支持的字符编码 UTF-16（缺少字节顺序标记）"));
    QXmlStreamReader reader(bytes);
    if (reader.readNext() != QXmlStreamReader::StartDocument)
        return {};
    const QString encoding = reader.documentEncoding().toString();
    if (!encoding.isEmpty() &&
        !readableEncodings(units.width(), accepted).match(encoding).hasMatch())
        throw malformed(QStringLiteral("不支持的字符编码 %1").arg(encoding));
    return encoding;
}

// A stretch of element content, as byte offset and length.
struct Span
{
    int from;
    int length;
};

// One linear pass over the code units, before the reader sees them: refuses a DOCTYPE (or any
// other "<!" declaration) wherever it stands, so that parameter entities in an internal
// subset are never expanded; refuses references to entities other than the predefined ones,
// since without a DTD none can be declared; and bounds every tag (see the limits above).
// Comments, CDATA sections and processing instructions are skipped whole, so "<!DOCTYPE" or
// "&x;" written inside them is ordinary text.
class MarkupScan
{
public:
    explicit MarkupScan(const CodeUnits &units) : m_units(units), m_size(units.size()) {}

    // With base64 set, also lists the long runs of Base64 text that directly follow a start
    // tag (see Base64Runs below); only for single-byte units.
    void run(std::vector<Span> *base64 = nullptr) const
    {
        int i = 0;
        bool afterStartTag = false;
        for (;;) {
            const int text = i;
            i = m_units.nextMarkup(i);
            if (base64 && afterStartTag && i - text >= minBase64Run && isBase64(text, i))
                base64->push_back({text, i - text});
            if (i >= m_size)
                break;
            afterStartTag = false;
            const char32_t c = m_units[i];
            if (c == '&') {
                i = skipReference(i + 1);
            } else if (startsWith(i, "<!--")) {
                i = skipPast(i + 4, "-->");
            } else if (startsWith(i, "<![CDATA[")) {
                i = skipPast(i + 9, "]]>");
            } else if (startsWith(i, "<?")) {
                i = skipPast(i + 2, "?>");
            } else if (startsWith(i, "<!")) {
                throw dtdRefused();
            } else {
                const bool endTag = startsWith(i, "</");
                i = skipTag(i + 1);
                afterStartTag = !endTag && i <= m_size && m_units[i - 1] == '>' &&
                                m_units[i - 2] != '/';
            }
        }
    }

private:
    static constexpr int minBase64Run = 4096;

    // Single-byte units only.
    bool isBase64(int from, int to) const
    {
        static const auto alphabet = [] {
            std::array<bool, 256> table{};
            for (const char c : QByteArrayLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="))
                table[uchar(c)] = true;
            return table;
        }();
        const uchar *data = m_units.bytes();
        bool all = true;
        for (int i = from; i < to; ++i)
            all &= alphabet[data[i]];
        return all;
    }

    bool startsWith(int at, const char *ascii) const
    {
        for (int k = 0; ascii[k]; ++k) {
            if (at + k >= m_size || m_units[at + k] != char32_t(ascii[k]))
                return false;
        }
        return true;
    }

    int skipPast(int from, const char *ascii) const
    {
        for (int i = from; i < m_size; ++i) {
            if (startsWith(i, ascii))
                return i + int(qstrlen(ascii));
        }
        return m_size;
    }

    int skipTag(int i) const
    {
        int attributes = 0;
        int markup = 0;
        while (i < m_size) {
            const char32_t c = m_units[i];
            if (c == '>')
                return i + 1;
            if (c == '"' || c == '\'') {
                i = skipValue(i + 1, c);
                continue;
            }
            if (c == '=' && ++attributes > maxAttributesPerTag)
                throw tooComplex();
            if (++markup > maxTagMarkup)
                throw tooComplex();
            ++i;
        }
        return m_size;
    }

    int skipValue(int i, char32_t quote) const
    {
        while (i < m_size && m_units[i] != quote)
            i = m_units[i] == '&' ? skipReference(i + 1) : i + 1;
        return qMin(i + 1, m_size);
    }

    // Character references ("&#13;") are left to the reader, which checks them.
    int skipReference(int i) const
    {
        if (i < m_size && m_units[i] == '#')
            return i + 1;
        int end = i;
        while (end < m_size && !endsName(m_units[end]))
            ++end;
        if (end < m_size && m_units[end] == ';' && !isPredefinedEntity(i, end))
            throw dtdRefused();
        return end;
    }

    static bool endsName(char32_t c)
    {
        switch (c) {
        case ';':
        case '<':
        case '>':
        case '&':
        case '"':
        case '\'':
        case ' ':
        case '\t':
        case '\n':
        case '\r':
            return true;
        default:
            return false;
        }
    }

    bool isPredefinedEntity(int from, int to) const
    {
        for (const char *name : {"amp", "lt", "gt", "quot", "apos"}) {
            if (int(qstrlen(name)) == to - from && startsWith(from, name))
                return true;
        }
        return false;
    }

    const CodeUnits &m_units;
    const int m_size;
};

// The limits that need the reader's tokens. A DTD or an entity reference cannot get past the
// markup scan; they are refused here again so that these checks are safe on their own.
class TokenLimits
{
public:
    void check(const QXmlStreamReader &reader)
    {
        if (++m_tokens > maxTokens)
            throw tooComplex();
        switch (reader.tokenType()) {
        case QXmlStreamReader::DTD:
        case QXmlStreamReader::EntityReference:
            throw dtdRefused();
        case QXmlStreamReader::StartElement:
            m_declarations.append(reader.namespaceDeclarations().size());
            m_namespacesInScope += m_declarations.last();
            ++m_elements;
            if (m_declarations.size() > maxDepth || m_elements > maxElements ||
                m_namespacesInScope > maxNamespacesInScope)
                throw tooComplex();
            break;
        case QXmlStreamReader::EndElement:
            m_namespacesInScope -= m_declarations.takeLast();
            break;
        default:
            break;
        }
    }

private:
    QVector<int> m_declarations; // per open element
    int m_namespacesInScope = 0;
    int m_elements = 0;
    int m_tokens = 0;
};

// The reader's own pass, for callers that build nothing: the token limits and the reader's
// well-formedness checks.
void scanTokens(const QByteArray &bytes)
{
    QXmlStreamReader reader(bytes);
    TokenLimits limits;
    while (!reader.atEnd()) {
        reader.readNext();
        limits.check(reader);
    }
    if (reader.hasError())
        throw malformed(reader.errorString());
}

bool isLayoutSpace(const QString &text)
{
    for (const QChar c : text) {
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t') && c != QLatin1Char('\n') &&
            c != QLatin1Char('\r'))
            return false;
    }
    return true;
}

// Long runs of Base64 text, such as a photo in an LRMX file, are hundreds of kilobytes that
// the XML reader goes through character by character, most of the cost of a file, though they
// cannot change its structure or make it malformed. The reader gets the text with each run
// replaced by one private-use character, and the runs go back into the text nodes. Only for
// UTF-8 without that character, so that each one met is a replaced run, in order.
class Base64Runs
{
public:
    Base64Runs() = default; // none: the reader reads the bytes as they are

    Base64Runs(const QByteArray &bytes, std::vector<Span> runs, const QString &encoding)
    {
        const bool utf8 = encoding.isEmpty() ||
                          encoding.compare(QLatin1String("utf-8"), Qt::CaseInsensitive) == 0 ||
                          encoding.compare(QLatin1String("utf8"), Qt::CaseInsensitive) == 0;
        if (runs.empty() || !utf8 || holdsMarker(bytes))
            return;
        m_source = bytes;
        m_runs = std::move(runs);
        int size = bytes.size();
        for (const Span &run : m_runs)
            size -= run.length - int(qstrlen(marker));
        m_input.reserve(size);
        int from = 0;
        for (const Span &run : m_runs) {
            m_input.append(bytes.constData() + from, run.from - from).append(marker);
            from = run.from + run.length;
        }
        m_input.append(bytes.constData() + from, bytes.size() - from);
    }

    // What the reader is to read.
    const QByteArray &input(const QByteArray &bytes) const
    {
        return m_runs.empty() ? bytes : m_input;
    }

    // Text as the reader reported it, with the runs it stands for back in place.
    QString restore(const QString &text)
    {
        if (m_runs.empty() || !text.contains(markerCharacter))
            return text;
        QString out;
        int from = 0;
        for (int at = text.indexOf(markerCharacter); at >= 0;
             at = text.indexOf(markerCharacter, from)) {
            out += text.midRef(from, at - from);
            if (m_next < m_runs.size()) {
                const Span &run = m_runs.at(m_next++);
                out += QLatin1String(m_source.constData() + run.from, run.length);
            }
            from = at + 1;
        }
        out += text.midRef(from);
        return out;
    }

private:
    // Whether the marker occurs in bytes. Its first byte leads only private-use characters,
    // so memchr, which goes through a photo's worth of text many bytes at a time, rarely stops
    // (QByteArray::contains and glibc's memmem test a short needle a byte at a time).
    static bool holdsMarker(const QByteArray &bytes)
    {
        const char *p = bytes.constData();
        const char *end = p + bytes.size();
        while ((p = static_cast<const char *>(std::memchr(p, marker[0], size_t(end - p)))) != nullptr) {
            if (end - p >= 3 && p[1] == marker[1] && p[2] == marker[2])
                return true;
            ++p;
        }
        return false;
    }

    static constexpr char marker[] = "\xee\x80\x80"; // U+E000 in UTF-8
    static constexpr QChar markerCharacter = QChar(0xe000);

    QByteArray m_source;
    std::vector<Span> m_runs;
    QByteArray m_input;
    size_t m_next = 0;
};

// Builds the DOM the way QDomDocument::setContent(QXmlStreamReader *, true) does, with one
// difference: Qt 5.15 drops every text token that trims to nothing, which loses
// <w:t xml:space="preserve"> </w:t>, a cell holding one ideographic space and an LRMX value
// of just "&#13;\n". Here text is dropped only when it is white space beside a child element,
// that is indentation between elements.
class DomBuilder
{
public:
    // Guarded, the builder checks the token limits on its own pass, so that a document is
    // read once after the markup scan, and reports a malformed document as the guard does.
    enum Checks { Unguarded, Guarded };

    DomBuilder(const QByteArray &bytes, Checks checks, const QStringList &emptied = {},
               Base64Runs runs = {})
        : m_runs(std::move(runs)), m_reader(m_runs.input(bytes)), m_checks(checks),
          m_emptied(emptied)
    {}

    QDomDocument build()
    {
        while (!m_reader.atEnd()) {
            m_reader.readNext();
            if (m_checks == Guarded)
                m_limits.check(m_reader);
            if (m_skipped > 0) {
                skip();
                continue;
            }
            switch (m_reader.tokenType()) {
            case QXmlStreamReader::StartDocument:
                addDeclaration();
                break;
            case QXmlStreamReader::StartElement:
                startElement();
                break;
            case QXmlStreamReader::EndElement:
                m_open.removeLast();
                break;
            case QXmlStreamReader::Characters:
                addText();
                break;
            case QXmlStreamReader::Comment:
                append(m_document.createComment(m_reader.text().toString()));
                break;
            case QXmlStreamReader::ProcessingInstruction:
                append(m_document.createProcessingInstruction(
                    m_reader.processingInstructionTarget().toString(),
                    m_reader.processingInstructionData().toString()));
                break;
            case QXmlStreamReader::DTD:
            case QXmlStreamReader::EntityReference:
                throw dtdRefused();
            default:
                break;
            }
        }
        if (m_reader.hasError() && m_checks == Guarded)
            throw malformed(m_reader.errorString());
        if (m_reader.hasError()) {
            throw Error(QStringLiteral("XML 第 %1 行解析失败：%2")
                            .arg(m_reader.lineNumber())
                            .arg(m_reader.errorString()));
        }
        return m_document;
    }

private:
    // Inside an element whose content is left out: everything up to its own end tag.
    void skip()
    {
        if (m_reader.isCharacters()) {
            m_runs.restore(m_reader.text().toString()); // keeps the runs in step
        } else if (m_reader.isStartElement()) {
            ++m_skipped;
        } else if (m_reader.isEndElement() && --m_skipped == 0) {
            m_open.removeLast();
        }
    }

    bool isEmptied(const QStringRef &localName) const
    {
        for (const QString &name : m_emptied) {
            if (localName == name)
                return true;
        }
        return false;
    }

    struct OpenElement
    {
        QDomElement element;
        bool hasChildElement = false;
        QVector<QDomText> layout; // white-space text kept until a child element shows up
    };

    // The node is made before its parent is looked up: a default-constructed QDomDocument is a
    // null node until the first node is created in it.
    void append(const QDomNode &node)
    {
        if (m_open.isEmpty())
            m_document.appendChild(node);
        else
            m_open.last().element.appendChild(node);
    }

    // Kept as a processing instruction, as Qt does, so that serialising writes it again.
    void addDeclaration()
    {
        if (m_reader.documentVersion().isEmpty())
            return;
        QString data = QStringLiteral("version='%1'").arg(m_reader.documentVersion().toString());
        if (!m_reader.documentEncoding().isEmpty())
            data += QStringLiteral(" encoding='%1'").arg(m_reader.documentEncoding().toString());
        if (m_reader.isStandaloneDocument())
            data += QStringLiteral(" standalone='yes'");
        append(m_document.createProcessingInstruction(QStringLiteral("xml"), data));
    }

    void startElement()
    {
        if (!m_open.isEmpty()) {
            OpenElement &parent = m_open.last();
            for (QDomText &text : parent.layout)
                parent.element.removeChild(text);
            parent.layout.clear();
            parent.hasChildElement = true;
        }
        QDomElement element = m_document.createElementNS(m_names(m_reader.namespaceUri()),
                                                         m_names(m_reader.qualifiedName()));
        const QXmlStreamAttributes attributes = m_reader.attributes();
        for (const QXmlStreamAttribute &attribute : attributes) {
            element.setAttributeNS(m_names(attribute.namespaceUri()),
                                   m_names(attribute.qualifiedName()),
                                   attribute.value().toString());
        }
        append(element);
        m_open.append(OpenElement{element, false, {}});
        if (!m_emptied.isEmpty() && isEmptied(m_reader.name()))
            m_skipped = 1;
    }

    void addText()
    {
        if (m_open.isEmpty())
            return; // white space around the document element
        const QString text = m_runs.restore(m_reader.text().toString());
        OpenElement &parent = m_open.last();
        if (m_reader.isCDATA()) {
            parent.element.appendChild(m_document.createCDATASection(text));
            return;
        }
        const bool layout = isLayoutSpace(text);
        if (layout && parent.hasChildElement)
            return;
        const QDomText node = m_document.createTextNode(text);
        parent.element.appendChild(node);
        if (layout)
            parent.layout.append(node);
    }

    Base64Runs m_runs;
    QXmlStreamReader m_reader;
    const Checks m_checks;
    const QStringList m_emptied;
    int m_skipped = 0; // depth inside an emptied element, itself counted
    TokenLimits m_limits;
    Names m_names;
    QDomDocument m_document;
    QVector<OpenElement> m_open;
};

// Everything the guard checks before the reader tokenises the document; with runs set, the
// long Base64 runs the reader may skip.
void checkBeforeTokens(const QByteArray &bytes, Base64Runs *runs = nullptr,
                       XmlEncodings accepted = XmlEncodings::Unicode)
{
    if (bytes.size() > maxBytes)
        throw Error(QStringLiteral("XML 内容超过 32 MB 限制"));
    const CodeUnits units(bytes);
    const QString encoding = checkEncoding(bytes, units, accepted);
    std::vector<Span> base64;
    MarkupScan(units).run(runs && units.width() == 1 ? &base64 : nullptr);
    if (runs)
        *runs = Base64Runs(bytes, std::move(base64), encoding);
}

} // namespace

void checkXmlGuarded(const QByteArray &bytes, XmlEncodings accepted)
{
    Base64Runs runs;
    checkBeforeTokens(bytes, &runs, accepted);
    scanTokens(runs.input(bytes));
}

bool farInsideLimits(const XmlShape &shape, qint64 bytes)
{
    // A start and an end token per element, one per other node, and a layout token beside
    // each: four per node bounds the reader's count.
    return !shape.duplicateAttributes && bytes <= maxBytes / 2 && shape.depth <= maxDepth / 2 &&
           shape.elements <= maxElements / 2 && 4 * shape.nodes + 16 <= maxTokens / 2 &&
           shape.attributesPerTag <= maxAttributesPerTag / 2 && shape.tagMarkup <= maxTagMarkup / 2 &&
           shape.namespacesInScope <= maxNamespacesInScope / 2;
}

QDomDocument loadXmlRewrite(const QByteArray &bytes)
{
    if (bytes.size() > maxBytes)
        throw Error(QStringLiteral("XML 内容超过 32 MB 限制"));
    // The original passed the guard; what the scan would refuse here is left to the reader.
    Base64Runs runs;
    try {
        checkBeforeTokens(bytes, &runs);
    } catch (const Error &) {
        runs = {};
    }
    return DomBuilder(bytes, DomBuilder::Unguarded, {}, std::move(runs)).build();
}

QDomDocument loadXmlGuarded(const QByteArray &bytes)
{
    return loadXmlGuarded(bytes, {});
}

QDomDocument loadXmlGuarded(const QByteArray &bytes, const QStringList &emptied)
{
    return loadXmlGuarded(bytes, emptied, XmlEncodings::Unicode);
}

QDomDocument loadXmlGuarded(const QByteArray &bytes, const QStringList &emptied,
                            XmlEncodings accepted)
{
    Base64Runs runs;
    checkBeforeTokens(bytes, &runs, accepted);
    return DomBuilder(bytes, DomBuilder::Guarded, emptied, std::move(runs)).build();
}

} // namespace cadre
