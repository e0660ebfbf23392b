#pragma once

#include "model/cadrerecord.h"

#include <QByteArray>
#include <QDomDocument>

namespace cadre {

// Parses LRMX bytes through the XML guard, keeping carriage returns inside text (a plain XML
// parse turns CR LF into LF, and LRMX resumes are written with CR LF). Throws Error.
QDomDocument parseLrmxDocument(const QByteArray &bytes);

// The same, for the writer editing a record's sourceLrmx. Reading a file and writing it again
// is the batch's usual path, so readLrmx leaves its document for this thread's next call,
// which takes it when called on the same bytes instead of parsing them a second time.
QDomDocument parseLrmxDocumentAgain(const QByteArray &bytes);

// The record held by an LRMX file, normalised, with sourceLrmx set to bytes. Throws Error with
// the message for the user; nothing of a partial record escapes.
CadreRecord readLrmx(const QByteArray &bytes);

} // namespace cadre
