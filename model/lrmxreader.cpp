#include "model/lrmxreader.h"

#include "base/error.h"
#include "model/normalise.h"
#include "package/ooxml.h"
#include "package/xmlguard.h"

#include <QTextCodec>
#include <QXmlStreamReader>

#include <cstring>

namespace cadre {

namespace {

// Rewrites well-formed UTF-8 XML so that a standard parse keeps its carriage returns: every CR
// in text becomes the reference "&#13;", and CDATA sections become escaped text for the same
// reason. Markup (tags, comments, processing instructions) is copied unchanged. The guard has
// seen the input, so every terminator searched for exists; the bounds checks only keep a
// mistake from reading past the end.
class CarriageReturnKeeper
{
public:
    explicit CarriageReturnKeeper(const QByteArray &in) : m_in(in), m_size(in.size())
    {
        m_out.reserve(m_size + m_size / 16);
    }

    QByteArray rebuild()
    {
        int depth = 0;
        int i = 0;
        while (i < m_size) {
            if (m_in[i] != '<') {
                const int next = find("<", i);
                copyText(i, next, depth >= 1);
                i = next;
            } else if (startsWith(i, "<![CDATA[")) {
                const int end = find("]]>", i + 9);
                appendEscaped(i + 9, end);
                i = end + 3;
            } else if (startsWith(i, "<!--")) {
                i = copy(i, find("-->", i + 4) + 3);
            } else if (startsWith(i, "<?")) {
                i = copy(i, find("?>", i + 2) + 2);
            } else {
                const int end = tagEnd(i);
                if (m_in[i + 1] == '/')
                    --depth;
                else if (m_in[end - 1] != '/')
                    ++depth;
                i = copy(i, end + 1);
            }
        }
        return m_out;
    }

private:
    bool startsWith(int at, const char *marker) const
    {
        const int length = int(qstrlen(marker));
        return at + length <= m_size && std::memcmp(m_in.constData() + at, marker, size_t(length)) == 0;
    }

    int find(const char *marker, int from) const
    {
        const int found = m_in.indexOf(marker, from);
        return found < 0 ? m_size : found;
    }

    // The '>' closing the tag that starts at start, skipping quoted attribute values.
    int tagEnd(int start) const
    {
        char quote = 0;
        for (int i = start + 1; i < m_size; ++i) {
            const char c = m_in[i];
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                return i;
            }
        }
        return m_size - 1;
    }

    int copy(int from, int end)
    {
        end = qMin(end, m_size);
        m_out.append(m_in.constData() + from, end - from);
        return end;
    }

    void copyText(int from, int end, bool insideElement)
    {
        if (!insideElement) {
            copy(from, end);
            return;
        }
        const char *base = m_in.constData();
        while (const void *cr = std::memchr(base + from, '\r', size_t(end - from))) {
            const int at = int(static_cast<const char *>(cr) - base);
            copy(from, at);
            m_out.append("&#13;");
            from = at + 1;
        }
        copy(from, end);
    }

    void appendEscaped(int from, int end)
    {
        for (int i = from; i < end; ++i) {
            switch (m_in[i]) {
            case '&':
                m_out.append("&amp;");
                break;
            case '<':
                m_out.append("&lt;");
                break;
            case '>':
                m_out.append("&gt;");
                break;
            case '\r':
                m_out.append("&#13;");
                break;
            default:
                m_out.append(m_in[i]);
            }
        }
    }

    const QByteArray &m_in;
    const int m_size;
    QByteArray m_out;
};

// The codec the XML parser decodes bytes with, when it is not UTF-8: a UTF-16 byte order mark,
// else the encoding named in the declaration (LRMX files in GBK exist).
QTextCodec *foreignCodec(const QByteArray &bytes)
{
    QTextCodec *byBom = QTextCodec::codecForUtfText(bytes, nullptr);
    if (byBom)
        return byBom->mibEnum() == 106 ? nullptr : byBom; // 106: UTF-8
    QXmlStreamReader reader(bytes);
    while (!reader.atEnd() && reader.tokenType() != QXmlStreamReader::StartDocument)
        reader.readNext();
    const QString declared = reader.documentEncoding().toString();
    if (declared.isEmpty())
        return nullptr;
    QTextCodec *codec = QTextCodec::codecForName(declared.toLatin1());
    return codec && codec->mibEnum() != 106 ? codec : nullptr;
}

// The document as UTF-8 without its declaration, so the byte-level rewrite can work on it and
// the parser reads it as UTF-8.
QByteArray asUtf8(const QByteArray &bytes)
{
    QTextCodec *codec = foreignCodec(bytes);
    if (!codec)
        return bytes;
    QString text = codec->toUnicode(bytes);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    if (text.startsWith(QLatin1String("<?xml")))
        text.remove(0, text.indexOf(QLatin1String("?>")) + 2);
    return text.toUtf8();
}

QString textOf(const QDomElement &element)
{
    return element.isNull() ? QString() : element.text().trimmed();
}

void readFields(const QDomElement &root, CadreRecord &record)
{
    for (const QString &key : lrmxFieldKeys()) {
        const QList<QDomElement> elements = childElements(root, key);
        if (elements.size() > 1)
            throw Error(QStringLiteral("LRMX 字段重复：") + key);
        record.fields.insert(key, elements.isEmpty() ? QString() : textOf(elements.first()));
    }
}

void readFamily(const QDomElement &root, CadreRecord &record)
{
    const QDomElement family = firstChildElement(root, QStringLiteral("JiaTingChengYuan"));
    if (family.isNull())
        return;
    for (const QDomElement &item : childElements(family, QStringLiteral("Item"))) {
        if (record.family.size() >= maxFamilyMembers)
            throw Error(QStringLiteral("家庭成员超过 100 位，请核对文档"));
        FamilyMember member;
        for (const QString &key : familyFieldKeys())
            member.insert(key, textOf(firstChildElement(item, key)));
        record.family << member;
    }
}

} // namespace

QDomDocument parseLrmxDocument(const QByteArray &bytes)
{
    // memchr: QByteArray::contains looks at a photo's worth of bytes one at a time.
    if (!std::memchr(bytes.constData(), '\r', size_t(bytes.size())))
        return loadXmlGuarded(bytes, {}, XmlEncodings::UnicodeOrLegacy);
    checkXmlGuarded(bytes, XmlEncodings::UnicodeOrLegacy);
    return loadXmlRewrite(CarriageReturnKeeper(asUtf8(bytes)).rebuild());
}

namespace {

// The document readLrmx last made on this thread, and the bytes it made it from.
struct LastParsed
{
    QByteArray source;
    QDomDocument document;
};

thread_local LastParsed lastParsed;

} // namespace

QDomDocument parseLrmxDocumentAgain(const QByteArray &bytes)
{
    LastParsed last = std::move(lastParsed);
    lastParsed = {};
    // Comparing the bytes costs a hundredth of parsing them.
    if (!bytes.isEmpty() && last.source == bytes)
        return last.document;
    return parseLrmxDocument(bytes);
}

CadreRecord readLrmx(const QByteArray &bytes)
{
    const QDomDocument document = parseLrmxDocument(bytes);
    lastParsed = {};
    const QDomElement root = document.documentElement();
    if (localNameOf(root) != QLatin1String("Person"))
        throw Error(QStringLiteral("LRMX 根节点应为 Person"));

    CadreRecord record;
    record.sourceLrmx = bytes;
    for (const QString &key : extensionFieldKeys()) {
        if (!firstChildElement(root, key).isNull())
            record.extended = 1;
    }
    readFields(root, record);
    readFamily(root, record);
    normaliseRecord(record);
    // A copy of its own: the caller's array may borrow memory it frees afterwards.
    lastParsed = {QByteArray(bytes.constData(), bytes.size()), document};
    return record;
}

} // namespace cadre
