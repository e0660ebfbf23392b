/*
 * Wraps late-bound calls through the office's IDispatch objects and owns the resources those calls
 * pass around. getProperty, putProperty and callMethod each build DispParams and go through
 * invoke, which first resolves the member name to a dispatch id with the user-default locale and
 * then calls it. WpsString holds a BSTR made and freed by the library's own functions. DispatchPtr
 * holds one object reference. VariantValue owns a call's result and frees its string or releases
 * its object when cleared.
 */
#include "wps-helper/automation.h"

#include "wps-helper/helpererror.h"

#include <algorithm>

namespace cadre {

namespace {

// Value-initialised so every member starts zeroed; this is the state every variant here is reset
// to.
wps::Variant emptyVariant()
{
    wps::Variant value{};
    value.vt = wps::vtEmpty;
    return value;
}

wps::Hresult lookUp(wps::Dispatch *object, const QString &name, wps::DispId *id)
{
    // getIdsOfNames takes an array of non-const name pointers, so the QString's UTF-16 buffer is
    // passed as the single entry; it stays valid while name lives.
    auto *text = const_cast<wps::OleChar *>(reinterpret_cast<const wps::OleChar *>(name.utf16()));
    return object->getIdsOfNames(wps::iidNull, &text, 1, wps::localeUserDefault, id);
}

wps::Hresult invoke(wps::Dispatch *object, const QString &name, std::uint16_t flags,
                    wps::DispParams &params, wps::Variant *result)
{
    // A null object yields statusPointer without any lookup, so callers see an ordinary failed
    // status.
    if (!object)
        return wps::statusPointer;
    wps::DispId id = 0;
    const wps::Hresult found = lookUp(object, name, &id);
    if (wps::failed(found))
        return found;
    wps::Uint argumentError = 0;
    return object->invoke(id, wps::iidNull, wps::localeUserDefault, flags, &params, result, nullptr,
                          &argumentError);
}

} // namespace

WpsString::WpsString(const StringFunctions &functions, const QString &text)
    : m_free(functions.free),
      m_text(functions.alloc(reinterpret_cast<const wps::OleChar *>(text.utf16()),
                             wps::Uint(text.size())))
{
    if (!m_text)
        throw HelperError(QStringLiteral("WPS 字符串分配失败"));
}

WpsString::~WpsString()
{
    m_free(m_text);
}

DispatchPtr::DispatchPtr(DispatchPtr &&other) noexcept : m_object(other.m_object)
{
    other.m_object = nullptr;
}

DispatchPtr &DispatchPtr::operator=(DispatchPtr &&other) noexcept
{
    // Guards self-move. reset releases our reference and nulls m_object, so the swap leaves other
    // empty.
    if (this != &other) {
        reset();
        std::swap(m_object, other.m_object);
    }
    return *this;
}

void DispatchPtr::reset()
{
    if (m_object)
        m_object->release();
    m_object = nullptr;
}

VariantValue::VariantValue(wps::FreeStringFunction freeString)
    : m_free(freeString), m_value(emptyVariant())
{}

wps::Variant *VariantValue::resultSlot()
{
    // Clearing first keeps a reused VariantValue from leaking its previous string or object when
    // invoke overwrites the slot.
    clear();
    return &m_value;
}

void VariantValue::clear()
{
    switch (m_value.vt) {
    case wps::vtBstr:
        if (m_free)
            m_free(m_value.bstrVal);
        break;
    case wps::vtDispatch:
        if (m_value.pdispVal)
            m_value.pdispVal->release();
        break;
    case wps::vtUnknown:
        if (m_value.punkVal)
            m_value.punkVal->release();
        break;
    default:
        break;
    }
    // Resetting to empty makes a second clear, such as the destructor's, a no-op.
    m_value = emptyVariant();
}

DispatchPtr VariantValue::takeObject()
{
    wps::Dispatch *object = nullptr;
    // The reference moves to the DispatchPtr unreleased; emptying the variant stops clear from
    // releasing it too.
    if (m_value.vt == wps::vtDispatch) {
        object = m_value.pdispVal;
        m_value = emptyVariant();
    } else if (m_value.vt == wps::vtUnknown && m_value.punkVal) {
        // By COM rules queryInterface adds a reference to the dispatch it returns, and clear then
        // drops the variant's own unknown reference. Any other type yields a null DispatchPtr and
        // the value is kept.
        void *found = nullptr;
        if (!wps::failed(m_value.punkVal->queryInterface(wps::iidDispatch, &found)))
            object = static_cast<wps::Dispatch *>(found);
        clear();
    }
    return DispatchPtr(object);
}

std::optional<qint64> VariantValue::toInteger() const
{
    // Widening to qint64 keeps unsigned values intact: a vtUi4 of 4000000000 comes back positive.
    switch (m_value.vt) {
    case wps::vtI2:
        return m_value.iVal;
    case wps::vtI4:
    case wps::vtInt:
        return m_value.lVal;
    case wps::vtUi4:
    case wps::vtUint:
        return m_value.ulVal;
    case wps::vtI8:
        return m_value.llVal;
    default:
        return std::nullopt;
    }
}

wps::Variant intArgument(qint32 value)
{
    wps::Variant argument = emptyVariant();
    argument.vt = wps::vtI4;
    argument.lVal = value;
    return argument;
}

wps::Variant boolArgument(bool value)
{
    wps::Variant argument = emptyVariant();
    argument.vt = wps::vtBool;
    argument.boolVal = value ? wps::variantTrue : wps::variantFalse;
    return argument;
}

wps::Variant stringArgument(wps::Bstr text)
{
    wps::Variant argument = emptyVariant();
    argument.vt = wps::vtBstr;
    argument.bstrVal = text;
    return argument;
}

wps::Variant missingArgument()
{
    wps::Variant argument = emptyVariant();
    argument.vt = wps::vtError;
    wps::setErrorCode(argument, wps::statusParamNotFound);
    return argument;
}

wps::Hresult getProperty(wps::Dispatch *object, const QString &name, VariantValue &result)
{
    wps::DispParams params{nullptr, nullptr, 0, 0};
    return invoke(object, name, wps::dispatchPropertyGet, params, result.resultSlot());
}

wps::Hresult putProperty(wps::Dispatch *object, const QString &name, wps::Variant value)
{
    // A property put must name its one argument with the property-put dispid: one argument, one
    // named.
    wps::DispId named = wps::dispIdPropertyPut;
    wps::DispParams params{&value, &named, 1, 1};
    return invoke(object, name, wps::dispatchPropertyPut, params, nullptr);
}

wps::Hresult callMethod(wps::Dispatch *object, const QString &name,
                        const std::vector<wps::Variant> &arguments, VariantValue &result)
{
    // IDispatch takes positional arguments last first.
    std::vector<wps::Variant> reversed(arguments.rbegin(), arguments.rend());
    // For callMethod(doc, name, {a, b}) the array holds b then a, and it stays alive until invoke
    // returns.
    wps::DispParams params{reversed.data(), nullptr, wps::Uint(reversed.size()), 0};
    return invoke(object, name, wps::dispatchMethod, params, result.resultSlot());
}

} // namespace cadre
