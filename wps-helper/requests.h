#pragma once

#include <QJsonObject>
#include <QStringList>

namespace cadre {

// Runs the request named by the program's arguments (the program itself first):
// "--probe", or "--convert BACKEND SOURCE TARGET". Returns the result object; throws
// HelperError for a failure, including arguments of any other form.
QJsonObject runRequest(const QStringList &arguments);

// The folders of the automation libraries the request named by arguments may load, in the
// order they are tried: every candidate's folder for "--probe", the backend's folder for a
// "--convert" whose backend is a candidate; empty otherwise.
QStringList libraryFolders(const QStringList &arguments);

// Whether WPS Office and its automation library can be used:
// {"available":true,"backend":...,"installed":true,"name":"WPS Linux"} or
// {"available":false,"error":...,"installed":...}.
QJsonObject probe();

// Converts source, an existing .doc, into the new file target beside it through the automation
// library at backend, which must be one of the candidate libraries. Returns {"success":true};
// throws HelperError.
QJsonObject convert(const QString &backend, const QString &source, const QString &target);

} // namespace cadre
