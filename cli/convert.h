#pragma once

#include <QStringList>

namespace cadre {

// formbridge-cli convert SOURCE_DIR --to lrmx|docx [options]: reads a folder, exports every
// readable entry and prints the processing report. Returns the exit code: 0 when no entry
// failed or was cancelled, 1 when some did, 2 for a usage error or a failure of the whole job.
int runConvertCommand(const QStringList &args);

} // namespace cadre
