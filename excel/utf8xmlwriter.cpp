#include "excel/utf8xmlwriter.h"

#include <cstring>

namespace cadre {

namespace {

// Far beyond any document of ours, and well inside what a QByteArray can hold.
constexpr qint64 maxDocumentBytes = 1024LL * 1024 * 1024;

char *putBytes(char *p, const char *text, int size)
{
    std::memcpy(p, text, size_t(size));
    return p + size;
}

// Line ends and tabs in an attribute value are written as character references, because a
// parser normalises them to spaces (XML 1.0, 3.3.3); a carriage return in text is one too,
// because a parser turns a literal one into a line feed (2.11).
char *putAscii(char *p, char c, bool inAttribute, bool *error)
{
    switch (c) {
    case '<':
        return putBytes(p, "&lt;", 4);
    case '>':
        return putBytes(p, "&gt;", 4);
    case '&':
        return putBytes(p, "&amp;", 5);
    case '"':
        return inAttribute ? putBytes(p, "&quot;", 6) : putBytes(p, "\"", 1);
    case '\t':
        return inAttribute ? putBytes(p, "&#9;", 4) : putBytes(p, "\t", 1);
    case '\n':
        return inAttribute ? putBytes(p, "&#10;", 5) : putBytes(p, "\n", 1);
    case '\r':
        return putBytes(p, "&#13;", 5);
    default:
        if (uchar(c) < 0x20) {
            *error = true;
            return p;
        }
        *p = c;
        return p + 1;
    }
}

char *putUtf8(char *p, char32_t u)
{
    if (u < 0x800) {
        *p++ = char(0xC0 | (u >> 6));
    } else if (u < 0x10000) {
        *p++ = char(0xE0 | (u >> 12));
        *p++ = char(0x80 | ((u >> 6) & 0x3F));
    } else {
        *p++ = char(0xF0 | (u >> 18));
        *p++ = char(0x80 | ((u >> 12) & 0x3F));
        *p++ = char(0x80 | ((u >> 6) & 0x3F));
    }
    *p++ = char(0x80 | (u & 0x3F));
    return p;
}

} // namespace

Utf8XmlWriter::Utf8XmlWriter(int expectedBytes)
{
    if (expectedBytes > 0)
        reserve(qMin<qint64>(expectedBytes, maxDocumentBytes));
}

void Utf8XmlWriter::writeStartDocument()
{
    static const char declaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    put(declaration, int(sizeof declaration) - 1);
}

void Utf8XmlWriter::writeStartElement(const char *name)
{
    closeStartTag();
    put("<", 1);
    putName(name);
    m_open.append(name);
    m_startTagOpen = true;
}

void Utf8XmlWriter::writeAttribute(const char *name, QStringView value)
{
    startAttribute(name);
    putEscaped(value, true);
    put("\"", 1);
}

void Utf8XmlWriter::writeAttribute(const char *name, QLatin1String value)
{
    startAttribute(name);
    putEscaped(value, true);
    put("\"", 1);
}

void Utf8XmlWriter::writeCharacters(QStringView text)
{
    closeStartTag();
    putEscaped(text, false);
}

void Utf8XmlWriter::writeCharacters(QLatin1String text)
{
    closeStartTag();
    putEscaped(text, false);
}

void Utf8XmlWriter::writeEndElement()
{
    Q_ASSERT(!m_open.isEmpty());
    if (m_startTagOpen) {
        put("/>", 2);
        m_startTagOpen = false;
    } else {
        put("</", 2);
        putName(m_open.last());
        put(">", 1);
    }
    m_open.removeLast();
}

void Utf8XmlWriter::writeEndDocument()
{
    while (!m_open.isEmpty())
        writeEndElement();
}

QByteArray Utf8XmlWriter::takeBytes()
{
    m_buffer.resize(m_size);
    m_buffer.squeeze();
    QByteArray bytes = std::move(m_buffer);
    m_buffer = QByteArray();
    m_data = nullptr;
    m_size = 0;
    return bytes;
}

// Room for bytes more at the end of the document, or nullptr (and an error) past the limit.
// The buffer at least doubles when it grows, so that appending stays cheap on average.
char *Utf8XmlWriter::reserve(qint64 bytes)
{
    const qint64 needed = m_size + bytes;
    if (needed > maxDocumentBytes) {
        m_error = true;
        return nullptr;
    }
    if (needed > m_buffer.size()) {
        const qint64 grown = qMax<qint64>(2 * qint64(m_buffer.size()), 4096);
        m_buffer.resize(int(qBound(needed, grown, maxDocumentBytes)));
        m_data = m_buffer.data();
    }
    return m_data + m_size;
}

void Utf8XmlWriter::put(const char *text, int size)
{
    if (char *p = reserve(size))
        m_size = int(putBytes(p, text, size) - m_data);
}

void Utf8XmlWriter::putName(const char *name)
{
    put(name, int(std::strlen(name)));
}

template <typename Text> void Utf8XmlWriter::putEscaped(Text text, bool inAttribute)
{
    // Room for the longest form of every code unit ("&quot;"; a surrogate pair takes four
    // bytes), written in place: no intermediate string per call.
    const int length = int(text.size());
    char *p = reserve(6 * qint64(length));
    if (!p)
        return;
    for (int i = 0; i < length; ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80) {
            p = putAscii(p, char(c), inAttribute, &m_error);
        } else if (QChar::isHighSurrogate(c) && i + 1 < length &&
                   QChar::isLowSurrogate(text[i + 1].unicode())) {
            p = putUtf8(p, QChar::surrogateToUcs4(c, text[i + 1].unicode()));
            ++i;
        } else if (QChar::isSurrogate(c) || c >= 0xFFFE) {
            m_error = true;
        } else {
            p = putUtf8(p, c);
        }
    }
    m_size = int(p - m_data);
}

void Utf8XmlWriter::startAttribute(const char *name)
{
    Q_ASSERT(m_startTagOpen);
    put(" ", 1);
    putName(name);
    put("=\"", 2);
}

void Utf8XmlWriter::closeStartTag()
{
    if (m_startTagOpen) {
        put(">", 1);
        m_startTagOpen = false;
    }
}

} // namespace cadre
