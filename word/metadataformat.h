#pragma once

#include <QString>

// What generated Word documents carry beside the visible form, so they read back without loss:
// tagged content controls, the record as an embedded LRMX part, and a state part with
// fingerprints of what the form shows. The generator writes these and the reader reads them.
namespace cadre::metadata {

// Content-control tags: "cv:field:XingMing", "cv:family:0:XingMing".
inline QString fieldTag(const QString &key)
{
    return QStringLiteral("cv:field:") + key;
}
inline QString familyTag(int memberIndex, const QString &key)
{
    return QStringLiteral("cv:family:%1:%2").arg(memberIndex).arg(key);
}
inline const QString fieldTagPrefix = QStringLiteral("cv:field:");
inline const QString familyTagPattern = QStringLiteral("^cv:family:(\\d+):([A-Za-z]+)$");

// The embedded record and the conversion state are custom XML data-store items (ECMA-376
// Part 1, 22.5): "customXml/itemN.xml", with a properties part "customXml/itemPropsN.xml"
// that names the item's id, the relationship from the item to its properties, and a
// relationship from the document to the item. Word processors keep items of this standard
// shape through a save; LibreOffice Writer drops any other part it does not know. The reader
// finds the items by their root elements, since a suite that saves the document may number
// them anew.
inline const QString itemPartPattern = QStringLiteral("^customXml/item[0-9]+\\.xml$");
inline QString itemPart(int number)
{
    return QStringLiteral("customXml/item%1.xml").arg(number);
}
inline QString itemPropertiesPart(int number)
{
    return QStringLiteral("customXml/itemProps%1.xml").arg(number);
}
inline QString itemRelationshipsPart(int number)
{
    return QStringLiteral("customXml/_rels/item%1.xml.rels").arg(number);
}
// Fixed ids, so that a document is the same bytes each time it is generated from a record.
inline const QString lrmxItemId = QStringLiteral("{6B1F3C2A-4D5E-4F60-9A7B-8C9D0E1F2A3B}");
inline const QString stateItemId = QStringLiteral("{7C2A4D3B-5E6F-4071-8B8C-9DAE1F203B4C}");
// The roots that tell the two items apart from other items a template may carry.
inline const QString lrmxRoot = QStringLiteral("Person");

// Documents of earlier versions hold the two under fixed names; they are still read.
inline const QString legacyLrmxPart = QStringLiteral("customXml/corvela.xml");
inline const QString legacyStatePart = QStringLiteral("customXml/corvela-state.xml");

inline const QString lrmxRelationshipId = QStringLiteral("corvelaMetadata");
inline const QString stateRelationshipId = QStringLiteral("corvelaConversionState");
inline const QString customXmlRelationshipType =
    QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships/customXml");
inline const QString customXmlPropertiesRelationshipType = QStringLiteral(
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/customXmlProps");
inline const QString customXmlNamespace =
    QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/customXml");
inline const QString lrmxContentType = QStringLiteral("application/xml");
inline const QString itemPropertiesContentType =
    QStringLiteral("application/vnd.openxmlformats-officedocument.customXmlProperties+xml");

// The state part: root element, its attributes, and its children with their attributes.
namespace state {
inline const QString root = QStringLiteral("CorvelaState");
inline const QString resumeVisibleSha256 = QStringLiteral("ResumeVisibleSha256");
inline const QString formatVersion = QStringLiteral("FormatVersion");
inline const QString photoSha256 = QStringLiteral("PhotoSha256");
inline const QString photoOmitted = QStringLiteral("PhotoOmitted");

inline const QString familyVisibleBirth = QStringLiteral("FamilyVisibleBirth");
inline const QString familyBirthSource = QStringLiteral("FamilyBirthSource");
inline const QString index = QStringLiteral("Index");
inline const QString name = QStringLiteral("Name");
inline const QString relation = QStringLiteral("Relation");
inline const QString visibleSha256 = QStringLiteral("VisibleSha256");
inline const QString birthValue = QStringLiteral("BirthValue");
inline const QString rawAge = QStringLiteral("RawAge");
inline const QString heading = QStringLiteral("Heading");
inline const QString referenceMonth = QStringLiteral("ReferenceMonth");
inline const QString birthMonth = QStringLiteral("BirthMonth");
} // namespace state

} // namespace cadre::metadata
