#pragma once

#include "wps-helper/automation.h"
#include "wps-helper/wpsbinding.h"

namespace cadre::writer {

// The calls into WPS Writer's Word-compatible object model, and the only place that knows how
// they reach the office. They go through IDispatch by member name, because no interface header
// with the slot order of the Writer interfaces (_Application, Documents, _Document, Options) was
// at hand; the SDK's own examples call those interfaces through their tables instead. Should the
// library's proxies answer only typed calls, this file alone changes: every function keeps its
// signature and returns the call's status.

wps::Hresult documents(wps::Dispatch *application, VariantValue &result);
wps::Hresult options(wps::Dispatch *application, VariantValue &result);
wps::Hresult setAutomationSecurity(wps::Dispatch *application, qint32 level);
wps::Hresult setDisplayAlerts(wps::Dispatch *application, qint32 level);
wps::Hresult setVisible(wps::Dispatch *application, bool visible);
// Quit with SaveChanges = saveChanges, the other two arguments missing. freeString frees what
// a call without a declared result may still return.
wps::Hresult quit(wps::Dispatch *application, qint32 saveChanges,
                  wps::FreeStringFunction freeString);

wps::Hresult updateLinksAtOpen(wps::Dispatch *options, VariantValue &result);
wps::Hresult setUpdateLinksAtOpen(wps::Dispatch *options, const wps::Variant &value);

wps::Hresult documentCount(wps::Dispatch *documents, VariantValue &result);
// Documents.Open of source, read-only, without conversion prompt, recent-file entry, window,
// repair or encoding dialog, with password as both open passwords.
wps::Hresult open(wps::Dispatch *documents, wps::Bstr source, wps::Bstr password,
                  VariantValue &result);

// Document.SaveAs2 to target in format, without a recent-file entry.
wps::Hresult saveAs2(wps::Dispatch *document, wps::Bstr target, qint32 format,
                     wps::FreeStringFunction freeString);
// Document.Close with SaveChanges = saveChanges, the other two arguments missing.
wps::Hresult close(wps::Dispatch *document, qint32 saveChanges,
                   wps::FreeStringFunction freeString);

} // namespace cadre::writer
