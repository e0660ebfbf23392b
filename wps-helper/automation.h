#pragma once

#include "wps-helper/wpsbinding.h"

#include <QString>

#include <optional>
#include <vector>

namespace cadre {

// The library's string functions; every BSTR handed to the office comes from them.
struct StringFunctions
{
    wps::AllocStringFunction alloc = nullptr;
    wps::FreeStringFunction free = nullptr;
};

// A BSTR allocated by the library, freed with it when this goes out of scope. Throws
// HelperError "WPS 字符串分配失败" when the library returns none.
class WpsString
{
public:
    WpsString(const StringFunctions &functions, const QString &text);
    ~WpsString();
    WpsString(const WpsString &) = delete;
    WpsString &operator=(const WpsString &) = delete;

    wps::Bstr get() const { return m_text; }

private:
    wps::FreeStringFunction m_free;
    wps::Bstr m_text;
};

// One reference to an automation object, released when this goes out of scope.
class DispatchPtr
{
public:
    explicit DispatchPtr(wps::Dispatch *object = nullptr) : m_object(object) {}
    ~DispatchPtr() { reset(); }
    DispatchPtr(DispatchPtr &&other) noexcept;
    DispatchPtr &operator=(DispatchPtr &&other) noexcept;
    DispatchPtr(const DispatchPtr &) = delete;
    DispatchPtr &operator=(const DispatchPtr &) = delete;

    wps::Dispatch *get() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }
    void reset();

private:
    wps::Dispatch *m_object;
};

// A VARIANT owned by the caller, such as a call's result; clearing it frees its string or
// releases its object.
class VariantValue
{
public:
    explicit VariantValue(wps::FreeStringFunction freeString);
    ~VariantValue() { clear(); }
    VariantValue(const VariantValue &) = delete;
    VariantValue &operator=(const VariantValue &) = delete;

    const wps::Variant &get() const { return m_value; }
    // Clears the value and hands it out as the result slot of a call.
    wps::Variant *resultSlot();
    void clear();
    // The object the value holds, or null; the value gives its reference up.
    DispatchPtr takeObject();
    // The value of an integer variant, or nothing for any other type.
    std::optional<qint64> toInteger() const;

private:
    wps::FreeStringFunction m_free;
    wps::Variant m_value;
};

// Arguments for the calls below. A string argument borrows the BSTR of a WpsString.
wps::Variant intArgument(qint32 value);
wps::Variant boolArgument(bool value);
wps::Variant stringArgument(wps::Bstr text);
// An optional argument left out: the error variant DISP_E_PARAMNOTFOUND, as automation expects.
wps::Variant missingArgument();

// Late-bound calls through IDispatch. Each returns the status of the name lookup when that
// fails, otherwise the status of the call.
wps::Hresult getProperty(wps::Dispatch *object, const QString &name, VariantValue &result);
wps::Hresult putProperty(wps::Dispatch *object, const QString &name, wps::Variant value);
// arguments in the order the automation model declares them.
wps::Hresult callMethod(wps::Dispatch *object, const QString &name,
                        const std::vector<wps::Variant> &arguments, VariantValue &result);

} // namespace cadre
