#include "excel/utf8xmlwriter.h"

#include <climits>
#include <cstring>

namespace cadre {

namespace {

char *put(char *p, const char *text, int size)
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
        return put(p, "&lt;", 4);
    case '>':
        return put(p, "&gt;", 4);
    case '&':
        return put(p, "&amp;", 5);
    case '"':
        return inAttribute ? put(p, "&quot;", 6) : put(p, "\"", 1);
    case '\t':
        return inAttribute ? put(p, "&#9;", 4) : put(p, "\t", 1);
    case '\n':
        return inAttribute ? put(p, "&#10;", 5) : put(p, "\n", 1);
    case '\r':
        return put(p, "&#13;", 5);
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

Utf8XmlWriter::Utf8XmlWriter(QByteArray *out) : m_out(out) {}

void Utf8XmlWriter::writeStartDocument()
{
    m_out->append("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
}

void Utf8XmlWriter::writeStartElement(const char *name)
{
    closeStartTag();
    m_out->append('<');
    m_out->append(name);
    m_open.append(name);
    m_startTagOpen = true;
}

void Utf8XmlWriter::writeAttribute(const char *name, QStringView value)
{
    startAttribute(name);
    appendEscaped(value, true);
    m_out->append('"');
}

void Utf8XmlWriter::writeAttribute(const char *name, QLatin1String value)
{
    startAttribute(name);
    appendEscaped(value, true);
    m_out->append('"');
}

void Utf8XmlWriter::writeCharacters(QStringView text)
{
    closeStartTag();
    appendEscaped(text, false);
}

void Utf8XmlWriter::writeCharacters(QLatin1String text)
{
    closeStartTag();
    appendEscaped(text, false);
}

void Utf8XmlWriter::writeEndElement()
{
    Q_ASSERT(!m_open.isEmpty());
    if (m_startTagOpen) {
        m_out->append("/>", 2);
        m_startTagOpen = false;
    } else {
        m_out->append("</", 2);
        m_out->append(m_open.last());
        m_out->append('>');
    }
    m_open.removeLast();
}

void Utf8XmlWriter::writeEndDocument()
{
    while (!m_open.isEmpty())
        writeEndElement();
}

template <typename Text> void Utf8XmlWriter::appendEscaped(Text text, bool inAttribute)
{
    // Room for the longest form of every code unit ("&quot;"; a surrogate pair takes four
    // bytes), written in place and cut back afterwards: no intermediate string per call.
    const int start = m_out->size();
    const int length = int(text.size());
    if (length > (INT_MAX - 1 - start) / 6) {
        m_error = true;
        return;
    }
    m_out->resize(start + 6 * length);
    char *p = m_out->data() + start;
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
    m_out->resize(int(p - m_out->constData()));
}

void Utf8XmlWriter::startAttribute(const char *name)
{
    Q_ASSERT(m_startTagOpen);
    m_out->append(' ');
    m_out->append(name);
    m_out->append("=\"", 2);
}

void Utf8XmlWriter::closeStartTag()
{
    if (m_startTagOpen) {
        m_out->append('>');
        m_startTagOpen = false;
    }
}

} // namespace cadre
