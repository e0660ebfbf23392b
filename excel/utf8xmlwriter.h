#pragma once

#include <QByteArray>
#include <QLatin1String>
#include <QStringView>
#include <QVarLengthArray>

namespace cadre {

// A streaming XML writer that puts UTF-8 straight into its own buffer, for documents too large
// to build as a tree and written cell by cell (QXmlStreamWriter re-encodes every call through a
// text codec, which costs more than all the rest of a large sheet). Element and attribute names
// are ASCII literals that outlive the writer. Text and attribute values are escaped so that a
// parser gives them back unchanged; a character XML 1.0 cannot carry (a control character other
// than tab, line feed and carriage return, U+FFFE, U+FFFF, an unpaired surrogate) is left out
// and makes hasError() true, as does a document beyond 1 GiB.
class Utf8XmlWriter
{
public:
    // expectedBytes: room to reserve at once, sparing the copies of a growing buffer.
    explicit Utf8XmlWriter(int expectedBytes = 0);

    // <?xml version="1.0" encoding="UTF-8"?>
    void writeStartDocument();
    void writeStartElement(const char *name);
    void writeAttribute(const char *name, QStringView value);
    void writeAttribute(const char *name, QLatin1String value);
    void writeCharacters(QStringView text);
    void writeCharacters(QLatin1String text);
    // Closes the innermost open element, as "/>" when nothing was written into it.
    void writeEndElement();
    // Closes every element still open.
    void writeEndDocument();

    bool hasError() const { return m_error; }
    // The size of the document so far, in bytes.
    int size() const { return m_size; }
    // The document so far; the writer starts a new, empty one.
    QByteArray takeBytes();

private:
    char *reserve(qint64 bytes);
    void put(const char *text, int size);
    void putName(const char *name);
    template <typename Text> void putEscaped(Text text, bool inAttribute);
    void startAttribute(const char *name);
    void closeStartTag();

    QByteArray m_buffer; // its size is the room; the first m_size bytes are the document
    char *m_data = nullptr;
    int m_size = 0;
    QVarLengthArray<const char *, 16> m_open;
    bool m_startTagOpen = false;
    bool m_error = false;
};

} // namespace cadre
