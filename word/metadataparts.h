#pragma once

#include "package/zipreader.h"

#include <QString>
#include <QStringList>

// Finding the embedded record and the conversion state in a package (their formats are in
// word/metadataformat.h).
namespace cadre {

struct MetadataParts
{
    QString lrmx;  // the part holding the embedded LRMX record, or empty
    QString state; // the part holding the conversion state, or empty
};

// The first custom XML item whose root is the LRMX root and the first whose root is the state
// root; where a package has no such item, the fixed part names of earlier documents when
// present. Items are told by their roots only, never parsed here.
MetadataParts findMetadataParts(const PackageParts &parts);

// Every part that carries the record or the state: the items with their properties and
// relationship parts, and the fixed names of earlier documents. A document used as a template
// brings them along; they are replaced, never kept beside the new ones.
QStringList metadataPartsOf(const PackageParts &parts);

} // namespace cadre
