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

// The embedded LRMX part and the conversion-state part, and how the document reaches them.
inline const QString lrmxPart = QStringLiteral("customXml/corvela.xml");
inline const QString statePart = QStringLiteral("customXml/corvela-state.xml");
inline const QString lrmxRelationshipId = QStringLiteral("corvelaMetadata");
inline const QString stateRelationshipId = QStringLiteral("corvelaConversionState");
inline const QString lrmxRelationshipTarget = QStringLiteral("../customXml/corvela.xml");
inline const QString stateRelationshipTarget = QStringLiteral("../customXml/corvela-state.xml");
inline const QString customXmlRelationshipType =
    QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships/customXml");
inline const QString lrmxContentType = QStringLiteral("application/xml");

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
