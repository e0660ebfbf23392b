#pragma once

#include <QJsonObject>
#include <QString>

namespace cadre {

// Sets the log folder to dataFolder/logs, creates it and deletes day files older than six days.
void initEventLog(const QString &dataFolder);

// Appends {"time", "event", allowed fields} as one line to today's file; true when the whole
// line was written. Fields outside the fixed allowed set (counts, reasons, durations) are
// dropped, so no file name or record content reaches the log. Safe from any thread; never
// throws.
bool logEvent(const QString &name, const QJsonObject &fields = {});

} // namespace cadre
