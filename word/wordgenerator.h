#pragma once

#include "model/cadrerecord.h"

#include <QByteArray>
#include <QDate>
#include <QStringList>

namespace cadre {

// A generated approval form: the .docx bytes and the notes for the user's review.
struct GeneratedForm
{
    QByteArray bytes;
    QStringList warnings;
};

// The record as an approval form in Word, filled into templateBytes (a .docx whose cells hold
// placeholders such as 《姓名》), or into the built-in 3.0 or 4.0 template when templateBytes
// is empty. The photo covers its frame (photoFill) or keeps its proportions between white
// margins. Ages are counted at today. The document carries the record and fingerprints of
// what it shows, so that readWordForm gives the record back. Reentrant; throws Error for a
// template that cannot be filled.
GeneratedForm generateWordForm(const CadreRecord &record, const QByteArray &templateBytes,
                               bool photoFill, const QDate &today = QDate::currentDate());

} // namespace cadre
