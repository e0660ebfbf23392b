#pragma once

#include <QByteArray>
#include <QLatin1String>
#include <QStringView>
#include <QVarLengthArray>

namespace cadre {

// A streaming XML writer that appends UTF-8 straight onto a byte array, for documents too large
// to build as a tree and written cell by cell (QXmlStreamWriter re-encodes every call through a
// text codec, which costs more than all the rest of a large sheet). Element and attribute names
// are ASCII literals that outlive the writer. Text and attribute values are escaped so that a
// parser gives them back unchanged; a character XML 1.0 cannot carry (a control character other
// than tab, line feed and carriage return, U+FFFE, U+FFFF, an unpaired surrogate) is left out
// and makes hasError() true.
class Utf8XmlWriter
{
public:
    explicit Utf8XmlWriter(QByteArray *out);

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
    // The size of the output so far, in bytes.
    int size() const { return m_out->size(); }

private:
    template <typename Text> void appendEscaped(Text text, bool inAttribute);
    void startAttribute(const char *name);
    void closeStartTag();

    QByteArray *m_out;
    QVarLengthArray<const char *, 16> m_open;
    bool m_startTagOpen = false;
    bool m_error = false;
};

} // namespace cadre
