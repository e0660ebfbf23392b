/*
 * Finds, among a package's parts, the custom XML items carrying the LRMX record and the conversion
 * state, telling them apart only by the local name of each item's root element. itemParts picks
 * candidate names by pattern and rootName reads each only up to its first start element.
 * findMetadataParts picks one part per role, falling back to the legacy fixed names, while
 * metadataPartsOf lists every part of either role with its companion parts.
 */
#include "word/metadataparts.h"

#include "word/metadataformat.h"

#include <QRegularExpression>
#include <QXmlStreamReader>

namespace cadre {

namespace {

// The local name of the root element, or empty when the text is not XML up to there. A
// document type declaration gives empty too: the items we write never have one.
QString rootName(const QByteArray &xml)
{
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            return reader.name().toString();
        case QXmlStreamReader::DTD:
        case QXmlStreamReader::Invalid:
            return {};
        default:
            break;
        }
    }
    return {};
}

QStringList itemParts(const PackageParts &parts)
{
    static const QRegularExpression item(metadata::itemPartPattern);
    QStringList names;
    for (auto it = parts.cbegin(); it != parts.cend(); ++it) {
        // Keys are kept in the package's own iteration order, which decides which item counts as
        // first in findMetadataParts.
        if (item.match(it.key()).hasMatch())
            names << it.key();
    }
    return names;
}

} // namespace

MetadataParts findMetadataParts(const PackageParts &parts)
{
    MetadataParts found;
    for (const QString &name : itemParts(parts)) {
        const QString root = rootName(parts.value(name));
        // The isEmpty guard keeps the first match, so a later item with the same root is ignored.
        if (found.lrmx.isEmpty() && root == metadata::lrmxRoot)
            found.lrmx = name;
        else if (found.state.isEmpty() && root == metadata::state::root)
            found.state = name;
    }
    // Legacy names are only a fallback: an item found above wins even when the legacy part also
    // exists.
    if (found.lrmx.isEmpty() && parts.contains(metadata::legacyLrmxPart))
        found.lrmx = metadata::legacyLrmxPart;
    if (found.state.isEmpty() && parts.contains(metadata::legacyStatePart))
        found.state = metadata::legacyStatePart;
    return found;
}

QStringList metadataPartsOf(const PackageParts &parts)
{
    QStringList names;
    for (const QString &legacy : {metadata::legacyLrmxPart, metadata::legacyStatePart}) {
        if (parts.contains(legacy))
            names << legacy;
    }
    static const QRegularExpression number(QStringLiteral("([0-9]+)\\.xml$"));
    for (const QString &name : itemParts(parts)) {
        const QString root = rootName(parts.value(name));
        // Items with any other root are skipped, and their companions are not listed either.
        if (root != metadata::lrmxRoot && root != metadata::state::root)
            continue;
        // A name ending in item3.xml gives 3, whose properties and relationships parts are then
        // looked up.
        const int n = number.match(name).captured(1).toInt();
        names << name;
        for (const QString &companion :
             {metadata::itemPropertiesPart(n), metadata::itemRelationshipsPart(n)}) {
            if (parts.contains(companion))
                names << companion;
        }
    }
    return names;
}

} // namespace cadre
