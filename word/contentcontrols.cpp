/*
 * Reads a document's tagged content controls into tag and text pairs, and builds new empty tagged
 * controls. taggedValues walks every sdt element under the root in document order and reads each
 * one through controlTag and controlContent. Between controls it keeps the last paragraph and that
 * value's untrimmed joined lines, so tagged controls in directly adjoining paragraphs grow one
 * value.
 */
#include "word/contentcontrols.h"

#include "package/ooxml.h"

namespace cadre {

namespace {

bool isParagraph(const QDomNode &node)
{
    return localNameOf(node) == QLatin1String("p");
}

// The element directly before element among its siblings, or a null element.
QDomElement previousElement(const QDomElement &element)
{
    // Skips text and other non-element nodes, so whitespace between paragraphs does not hide that
    // they adjoin.
    QDomNode node = element.previousSibling();
    while (!node.isNull() && !node.isElement())
        node = node.previousSibling();
    return node.toElement();
}

} // namespace

QString controlTag(const QDomElement &control)
{
    return attributeValue(firstChildElement(firstChildElement(control, QStringLiteral("sdtPr")),
                                            QStringLiteral("tag")),
                          QStringLiteral("val"));
}

QDomElement controlContent(const QDomElement &control)
{
    return firstChildElement(control, QStringLiteral("sdtContent"));
}

QVector<TaggedValue> taggedValues(const QDomElement &root)
{
    QVector<TaggedValue> values;
    // The paragraph of the last control read when it stood inside one, so that the next line's
    // control can tell it continues the same value.
    QDomElement lastParagraph;
    QString lastLines;
    for (const QDomElement &control : descendantElements(root, QStringLiteral("sdt"))) {
        const QString tag = controlTag(control);
        const QDomElement content = controlContent(control);
        const QDomNode parent = control.parentNode();
        // A control outside a paragraph is a value of its own and ends any running chain of lines.
        if (!isParagraph(parent)) {
            lastParagraph = QDomElement();
            if (!tag.isEmpty())
                values.append({tag, paragraphText(content)});
            continue;
        }
        const QDomElement paragraph = parent.toElement();
        const QString line = runText(content);
        // Example: P1 holds tag A with "x" and P2, directly after it, holds tag A with "y". The
        // first control appends {A, "x"}; the second joins it to "x\ny". A second control in the
        // same paragraph fails the adjacency test and starts a new value.
        if (!tag.isEmpty() && !values.isEmpty() && values.constLast().tag == tag &&
            !lastParagraph.isNull() && previousElement(paragraph) == lastParagraph) {
            // lastLines stays untrimmed, so only the ends of the joined whole are trimmed.
            lastLines += QLatin1Char('\n') + line;
            values.last().text = lastLines.trimmed();
        } else if (!tag.isEmpty()) {
            lastLines = line;
            values.append({tag, line.trimmed()});
        }
        // An untagged control clears the chain, so tagged lines on either side of it stay separate
        // values.
        lastParagraph = tag.isEmpty() ? QDomElement() : paragraph;
    }
    return values;
}

QDomElement createTaggedControl(QDomDocument &document, const QString &tag)
{
    QDomElement control = createWordElement(document, QStringLiteral("sdt"));
    QDomElement properties = createWordElement(document, QStringLiteral("sdtPr"));
    QDomElement tagElement = createWordElement(document, QStringLiteral("tag"));
    setWordAttribute(tagElement, QStringLiteral("val"), tag);
    properties.appendChild(tagElement);
    control.appendChild(properties);
    // sdtPr is appended before sdtContent, the order the schema sets for these children.
    control.appendChild(createWordElement(document, QStringLiteral("sdtContent")));
    return control;
}

} // namespace cadre
