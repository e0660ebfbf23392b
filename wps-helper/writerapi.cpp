/*
 * Builds the argument lists for WPS Writer's object-model calls and sends each call by member name
 * through getProperty, putProperty or callMethod. Property getters fill the caller's VariantValue,
 * and setters pass one value. Method wrappers build a vector in the method's declared order, with
 * missingArgument() in every place left to the office's default. Calls whose result is not wanted
 * go through callIgnoringResult. Every function returns the call's status unchanged and leaves
 * checking it to the caller.
 */
#include "wps-helper/writerapi.h"

#include <vector>

namespace cadre::writer {

namespace {

// Documents.Open has sixteen arguments, and each value's position, not its label, decides which
// argument it fills, so adding or dropping an entry shifts all later ones. missing is built once
// and copied into each unused place.
std::vector<wps::Variant> openArguments(wps::Bstr source, wps::Bstr password)
{
    const wps::Variant missing = missingArgument();
    return {stringArgument(source),   // FileName
            boolArgument(false),      // ConfirmConversions
            boolArgument(true),       // ReadOnly
            boolArgument(false),      // AddToRecentFiles
            stringArgument(password), // PasswordDocument
            stringArgument(password), // PasswordTemplate
            missing,                  // Revert
            missing,                  // WritePasswordDocument
            missing,                  // WritePasswordTemplate
            missing,                  // Format
            missing,                  // Encoding
            boolArgument(false),      // Visible
            boolArgument(false),      // OpenAndRepair
            missing,                  // DocumentDirection
            boolArgument(true),       // NoEncodingDialog
            missing};                 // XMLTransform
}

// SaveAs2 declares 17 arguments; those not given are passed as missing.
std::vector<wps::Variant> saveAsArguments(wps::Bstr target, qint32 format)
{
    // Only indices 0, 1 and 4 are set; indices 2, 3 and 5 through 16 stay missing.
    std::vector<wps::Variant> arguments(17, missingArgument());
    arguments[0] = stringArgument(target); // FileName
    arguments[1] = intArgument(format);    // FileFormat
    arguments[4] = boolArgument(false);    // AddToRecentFiles
    return arguments;
}

// Quit and Close share their argument list: SaveChanges, OriginalFormat, RouteDocument.
std::vector<wps::Variant> saveChangesArguments(qint32 saveChanges)
{
    // Only SaveChanges is given, for example doNotSaveChanges (0); the other two are left to the
    // office.
    return {intArgument(saveChanges), missingArgument(), missingArgument()};
}

// Whatever such a call returns is freed right away with the library's string function.
wps::Hresult callIgnoringResult(wps::Dispatch *object, const QString &name,
                                const std::vector<wps::Variant> &arguments,
                                wps::FreeStringFunction freeString)
{
    VariantValue ignored(freeString);
    return callMethod(object, name, arguments, ignored);
}

} // namespace

wps::Hresult documents(wps::Dispatch *application, VariantValue &result)
{
    return getProperty(application, QStringLiteral("Documents"), result);
}

wps::Hresult options(wps::Dispatch *application, VariantValue &result)
{
    return getProperty(application, QStringLiteral("Options"), result);
}

wps::Hresult setAutomationSecurity(wps::Dispatch *application, qint32 level)
{
    return putProperty(application, QStringLiteral("AutomationSecurity"), intArgument(level));
}

wps::Hresult setDisplayAlerts(wps::Dispatch *application, qint32 level)
{
    return putProperty(application, QStringLiteral("DisplayAlerts"), intArgument(level));
}

wps::Hresult setVisible(wps::Dispatch *application, bool visible)
{
    return putProperty(application, QStringLiteral("Visible"), boolArgument(visible));
}

wps::Hresult quit(wps::Dispatch *application, qint32 saveChanges,
                  wps::FreeStringFunction freeString)
{
    return callIgnoringResult(application, QStringLiteral("Quit"),
                              saveChangesArguments(saveChanges), freeString);
}

wps::Hresult updateLinksAtOpen(wps::Dispatch *options, VariantValue &result)
{
    return getProperty(options, QStringLiteral("UpdateLinksAtOpen"), result);
}

wps::Hresult setUpdateLinksAtOpen(wps::Dispatch *options, const wps::Variant &value)
{
    return putProperty(options, QStringLiteral("UpdateLinksAtOpen"), value);
}

wps::Hresult documentCount(wps::Dispatch *documents, VariantValue &result)
{
    return getProperty(documents, QStringLiteral("Count"), result);
}

wps::Hresult open(wps::Dispatch *documents, wps::Bstr source, wps::Bstr password,
                  VariantValue &result)
{
    // The argument vector is a temporary that lives until callMethod returns, so it covers the
    // whole call.
    return callMethod(documents, QStringLiteral("Open"), openArguments(source, password), result);
}

wps::Hresult saveAs2(wps::Dispatch *document, wps::Bstr target, qint32 format,
                     wps::FreeStringFunction freeString)
{
    // format goes through as a plain integer, for example formatXmlDocument (12) for DOCX.
    return callIgnoringResult(document, QStringLiteral("SaveAs2"),
                              saveAsArguments(target, format), freeString);
}

wps::Hresult close(wps::Dispatch *document, qint32 saveChanges,
                   wps::FreeStringFunction freeString)
{
    return callIgnoringResult(document, QStringLiteral("Close"),
                              saveChangesArguments(saveChanges), freeString);
}

} // namespace cadre::writer
