#include "model/lrmxwriter.h"

#include "model/lrmxreader.h"
#include "package/domwriter.h"
#include "package/ooxml.h"

#include <cstring>

namespace cadre {

namespace {

const QString xsiNamespace = QStringLiteral("http://www.w3.org/2001/XMLSchema-instance");

QString toLf(QString text)
{
    if (!text.contains(QLatin1Char('\r')))
        return text; // the photo field is hundreds of kilobytes without a line break
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

// The first line break of text: "\r\n", "\r" or "\n"; empty when there is none. Also of
// bytes as decoded from UTF-8: line breaks are single bytes that no multi-byte sequence
// contains, and the decoder never swallows them into an invalid one, so the bytes tell
// without decoding a whole file.
template<typename Text>
QString lineEndOf(const Text &text)
{
    const int size = text.size();
    for (int i = 0; i < size; ++i) {
        if (text.at(i) == '\n')
            return QStringLiteral("\n");
        if (text.at(i) == '\r')
            return i + 1 < size && text.at(i + 1) == '\n' ? QStringLiteral("\r\n")
                                                          : QStringLiteral("\r");
    }
    return {};
}

enum class FileLineEnds { Lf, CrLf, Cr };

// CR LF when every line break of the file is CR LF, CR when it has CR but no LF at all.
FileLineEnds fileLineEnds(const QByteArray &source)
{
    // Most files have no CR at all, which memchr tells without looking at each byte here.
    if (!std::memchr(source.constData(), '\r', size_t(source.size())))
        return FileLineEnds::Lf;
    bool crLf = false;
    bool lf = false;
    bool loneCr = false;
    const char *const data = source.constData();
    const int size = source.size();
    for (int i = 0; i < size; ++i) {
        if (data[i] == '\n') {
            lf = true;
        } else if (data[i] == '\r') {
            if (i + 1 < size && data[i + 1] == '\n') {
                crLf = true;
                ++i;
            } else {
                loneCr = true;
            }
        }
    }
    if (crLf && !lf && !loneCr)
        return FileLineEnds::CrLf;
    if (loneCr && !crLf && !lf)
        return FileLineEnds::Cr;
    return FileLineEnds::Lf;
}

class LrmxEditor
{
public:
    explicit LrmxEditor(const CadreRecord &record) : m_record(record) {}

    QByteArray write()
    {
        loadBase();
        writeFields();
        writeFamily();
        if (m_record.extended == 1)
            placeExtensionElements();
        replaceDeclaration();
        return withFileLineEnds(serialise());
    }

private:
    void loadBase()
    {
        if (!m_record.sourceLrmx.isEmpty())
            m_doc = parseLrmxDocumentAgain(m_record.sourceLrmx);
        if (m_doc.documentElement().isNull())
            m_doc.appendChild(m_doc.createElement(QStringLiteral("Person")));
        m_root = m_doc.documentElement();

        m_lineEnd = lineEndOf(firstChildElement(m_root, QStringLiteral("JianLi")).text());
        if (m_lineEnd.isEmpty())
            m_lineEnd = lineEndOf(m_root.text());
        if (m_lineEnd.isEmpty())
            m_lineEnd = lineEndOf(m_record.sourceLrmx);
    }

    void writeFields()
    {
        for (const QString &key : lrmxFieldKeys()) {
            if (m_record.extended != 1 && extensionFieldKeys().contains(key)) {
                for (QDomElement &element : childElements(m_root, key))
                    m_root.removeChild(element);
                continue;
            }
            setElementText(m_root, key, m_record.field(key));
        }
    }

    void writeFamily()
    {
        QDomElement family = firstChildElement(m_root, QStringLiteral("JiaTingChengYuan"));
        if (family.isNull())
            family = m_root.appendChild(m_doc.createElement(QStringLiteral("JiaTingChengYuan"))).toElement();
        const QList<QDomElement> items = childElements(family, QStringLiteral("Item"));
        for (int i = 0; i < m_record.family.size(); ++i) {
            QDomElement item = i < items.size()
                                   ? items.at(i)
                                   : family.appendChild(m_doc.createElement(QStringLiteral("Item"))).toElement();
            for (const QString &key : familyFieldKeys())
                setElementText(item, key, m_record.family.at(i).value(key));
        }
        for (int i = m_record.family.size(); i < items.size(); ++i)
            family.removeChild(items.at(i));
    }

    // The newer version's elements have fixed places among the older ones.
    void placeExtensionElements()
    {
        moveAfter(QStringLiteral("DaoLingNianYue"), QStringLiteral("CanJiaGongZuoShiJian"));
        moveAfter(QStringLiteral("JiaTingChengYuan"), QStringLiteral("RenMianLiYou"));
        moveAfter(QStringLiteral("GaiGeQianRenZhiNianLingJieXian"), QStringLiteral("ChengBaoDanWei"));
    }

    void moveAfter(const QString &key, const QString &anchorKey)
    {
        const QDomElement element = firstChildElement(m_root, key);
        const QDomElement anchor = firstChildElement(m_root, anchorKey);
        if (!element.isNull() && !anchor.isNull())
            m_root.insertAfter(element, anchor);
    }

    void replaceDeclaration()
    {
        QDomNode node = m_doc.firstChild();
        while (!node.isNull()) {
            const QDomNode next = node.nextSibling();
            if (node.isProcessingInstruction())
                m_doc.removeChild(node);
            node = next;
        }
        m_doc.insertBefore(m_doc.createProcessingInstruction(
                               QStringLiteral("xml"), QStringLiteral("version=\"1.0\" encoding=\"utf-8\"")),
                           m_doc.firstChild());
    }

    void setElementText(QDomElement &parent, const QString &key, const QString &value)
    {
        QDomElement element = firstChildElement(parent, key);
        const QString old = element.isNull() ? QString() : element.text().trimmed();
        if (element.isNull())
            element = parent.appendChild(m_doc.createElement(key)).toElement();

        while (!element.firstChild().isNull())
            element.removeChild(element.firstChild());
        element.removeAttributeNS(xsiNamespace, QStringLiteral("nil"));
        element.appendChild(m_doc.createTextNode(textToWrite(old, value)));
    }

    QString textToWrite(const QString &old, const QString &value) const
    {
        if (toLf(value) == toLf(old))
            return old;
        QString lineEnd = lineEndOf(old);
        if (lineEnd.isEmpty())
            lineEnd = m_lineEnd;
        if (lineEnd.isEmpty())
            return value;
        return toLf(value).replace(QLatin1Char('\n'), lineEnd);
    }

    // CR characters in text are written as raw bytes, so the file keeps them exactly where
    // the values have them and the reader's line-end-preserving parse gives them back.
    QByteArray serialise() const { return serialiseDom(m_doc, 2); }

    // The file as a whole keeps the line ends of its source: CR LF throughout, or CR only.
    QByteArray withFileLineEnds(QByteArray bytes) const
    {
        switch (fileLineEnds(m_record.sourceLrmx)) {
        case FileLineEnds::CrLf:
            bytes.replace("\r\n", "\n");
            return bytes.replace("\n", "\r\n");
        case FileLineEnds::Cr:
            return bytes.replace('\n', '\r');
        case FileLineEnds::Lf:
            break;
        }
        return bytes;
    }

    const CadreRecord &m_record;
    QDomDocument m_doc;
    QDomElement m_root;
    QString m_lineEnd;
};

} // namespace

QByteArray writeLrmx(const CadreRecord &record)
{
    return LrmxEditor(record).write();
}

} // namespace cadre
