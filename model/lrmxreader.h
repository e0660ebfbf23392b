#pragma once

#include "model/cadrerecord.h"

#include <QByteArray>
#include <QDomDocument>

namespace cadre {

// Parses LRMX bytes through the XML guard, keeping carriage returns inside text (a plain XML
// parse turns CR LF into LF, and LRMX resumes are written with CR LF). Throws Error.
QDomDocument parseLrmxDocument(const QByteArray &bytes);

// The record held by an LRMX file, normalised, with sourceLrmx set to bytes. Throws Error with
// the message for the user; nothing of a partial record escapes.
CadreRecord readLrmx(const QByteArray &bytes);

} // namespace cadre
