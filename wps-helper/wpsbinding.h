#pragma once

// The part of the WPS Office for Linux automation library this program relies on, written as
// the library's callers see it: C entry points, COM-style interfaces (a pointer to a table of
// functions, called with the platform's ordinary C++ calling convention, so a method's place in
// its class is its slot in the table) and the automation data types BSTR and VARIANT with the
// sizes the library's own headers fix. The layouts follow the SDK that WPS publishes for this
// library: the RPC client's ten slots, IUnknown and IDispatch, a 16-byte VARIANT and 2-byte
// characters. The office objects (application, documents, document, options) are reached
// through the calls of writerapi.h only.

#include <cstddef>
#include <cstdint>

namespace cadre::wps {

using Hresult = std::int32_t;
// The SDK's ULONG is a C long: 8 bytes on 64-bit Linux. It is only ever a return value here.
using Ulong = unsigned long;
using Uint = std::uint32_t;
using DispId = std::uint32_t;
using Lcid = std::uint32_t;
using VarType = std::uint16_t;
using VariantBool = std::int16_t;
using OleChar = char16_t;
// Points to the first character; the library keeps the length in front of it, so a BSTR is only
// ever made and freed by the library's own string functions.
using Bstr = OleChar *;

constexpr Hresult statusOk = 0;
constexpr Hresult statusFalse = 1;
constexpr Hresult statusNotImplemented = std::int32_t(0x80004001u);
constexpr Hresult statusNoInterface = std::int32_t(0x80004002u);
constexpr Hresult statusPointer = std::int32_t(0x80004003u);
constexpr Hresult statusFail = std::int32_t(0x80004005u);
constexpr Hresult statusInvalidArgument = std::int32_t(0x80070057u);
constexpr Hresult statusMemberNotFound = std::int32_t(0x80020003u);
constexpr Hresult statusParamNotFound = std::int32_t(0x80020004u);
constexpr Hresult statusTypeMismatch = std::int32_t(0x80020005u);
constexpr Hresult statusUnknownName = std::int32_t(0x80020006u);
constexpr Hresult statusBadParamCount = std::int32_t(0x8002000Eu);

inline bool failed(Hresult status)
{
    return status < 0;
}

struct Guid
{
    std::uint32_t data1;
    std::uint16_t data2;
    std::uint16_t data3;
    std::uint8_t data4[8];
};

inline bool operator==(const Guid &a, const Guid &b)
{
    if (a.data1 != b.data1 || a.data2 != b.data2 || a.data3 != b.data3)
        return false;
    for (int i = 0; i < 8; ++i) {
        if (a.data4[i] != b.data4[i])
            return false;
    }
    return true;
}

constexpr Guid iidNull = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
constexpr Guid iidUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr Guid iidDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

enum VariantType : VarType {
    vtEmpty = 0,
    vtI2 = 2,
    vtI4 = 3,
    vtBstr = 8,
    vtDispatch = 9,
    vtError = 10,
    vtBool = 11,
    vtUnknown = 13,
    vtI1 = 16,
    vtUi1 = 17,
    vtUi2 = 18,
    vtUi4 = 19,
    vtI8 = 20,
    vtUi8 = 21,
    vtInt = 22,
    vtUint = 23,
};

constexpr VariantBool variantTrue = -1;
constexpr VariantBool variantFalse = 0;

class Unknown;
class Dispatch;

// The automation VARIANT: a type tag, three reserved words and an 8-byte value. The SDK's own
// headers assert 16 bytes on every platform (their largest member, DECIMAL, spans the whole
// record); anything else would shift every argument after the first of a call.
struct Variant
{
    VarType vt;
    std::uint16_t reserved1;
    std::uint16_t reserved2;
    std::uint16_t reserved3;
    union {
        std::int64_t llVal;
        std::int32_t lVal;
        std::int16_t iVal;
        std::uint32_t ulVal;
        VariantBool boolVal;
        Bstr bstrVal;
        Unknown *punkVal;
        Dispatch *pdispVal;
    };
};
static_assert(sizeof(Variant) == 16, "VARIANT is 16 bytes on every platform");
static_assert(offsetof(Variant, llVal) == 8, "VARIANT value follows the four words");

// The status of an error variant. The SDK declares SCODE as a C long, 8 bytes on 64-bit Linux,
// while HRESULT is 4: written sign-extended over the whole value, the status reads the same
// whichever of the two widths the library reads.
inline void setErrorCode(Variant &value, Hresult status)
{
    value.llVal = std::int64_t(status);
}
inline Hresult errorCode(const Variant &value)
{
    return Hresult(value.lVal);
}

struct DispParams
{
    Variant *args; // last argument first
    DispId *namedArgIds;
    Uint argCount;
    Uint namedArgCount;
};

constexpr DispId dispIdPropertyPut = DispId(-3);
constexpr std::uint16_t dispatchMethod = 1;
constexpr std::uint16_t dispatchPropertyGet = 2;
constexpr std::uint16_t dispatchPropertyPut = 4;
constexpr Lcid localeUserDefault = 0x0400;

// Values of the Word-compatible object model: msoAutomationSecurityForceDisable (no macros),
// wdAlertsNone, wdDoNotSaveChanges and wdFormatXMLDocument (DOCX).
constexpr std::int32_t automationSecurityForceDisable = 3;
constexpr std::int32_t alertsNone = 0;
constexpr std::int32_t doNotSaveChanges = 0;
constexpr std::int32_t formatXmlDocument = 12;

// IUnknown: reference counting and interface lookup.
class Unknown
{
public:
    virtual Hresult queryInterface(const Guid &iid, void **object) = 0;
    virtual Ulong addRef() = 0;
    virtual Ulong release() = 0;

protected:
    ~Unknown() = default;
};

// IDispatch: late-bound calls by member name, the interface every automation object offers.
class Dispatch : public Unknown
{
public:
    virtual Hresult getTypeInfoCount(Uint *count) = 0;
    virtual Hresult getTypeInfo(Uint index, Lcid locale, void **typeInfo) = 0;
    virtual Hresult getIdsOfNames(const Guid &iid, OleChar **names, Uint nameCount, Lcid locale,
                                  DispId *ids) = 0;
    virtual Hresult invoke(DispId member, const Guid &iid, Lcid locale, std::uint16_t flags,
                           DispParams *params, Variant *result, void *exceptionInfo,
                           Uint *argumentError) = 0;

protected:
    ~Dispatch() = default;
};

// The library's RPC client: starts or finds the WPS process and hands out its application
// objects. It has no base class and no virtual destructor, so its ten methods fill slots 0 to 9
// in this order; the two event registrations carry distinct names here, which keeps the slot
// order independent of how a compiler orders overloads. The instance belongs to the library and
// is never released by the caller.
class RpcClient
{
public:
    virtual Hresult registerEventById(Dispatch *source, const Guid &iid, DispId event,
                                      void *handler) = 0;                     // slot 0
    virtual Hresult registerEventByName(Dispatch *source, const Guid &iid, Bstr event,
                                        void *handler) = 0;                   // slot 1
    virtual Hresult getWpsApplication(Unknown **application) = 0;            // slot 2
    virtual Hresult getEtApplication(Unknown **application) = 0;             // slot 3
    virtual Hresult getWppApplication(Unknown **application) = 0;            // slot 4
    virtual Hresult setProcessPath(Bstr path) = 0;                           // slot 5
    virtual Hresult setProcessArgs(int count, Bstr *arguments) = 0;          // slot 6
    virtual Hresult getProcessPid(long long *pid) = 0;                       // slot 7
    virtual Hresult setStartTimeout(int microseconds) = 0;                   // slot 8
    virtual Hresult setWpsWid(long long windowId) = 0;                       // slot 9

protected:
    ~RpcClient() = default;
};

// The library's C entry points, resolved by name.
using CreateRpcInstanceFunction = Hresult (*)(RpcClient **instance);
using AllocStringFunction = Bstr (*)(const OleChar *text, Uint length);
using FreeStringFunction = void (*)(Bstr text);

constexpr const char *createRpcInstanceSymbol = "createWpsRpcInstance";
constexpr const char *allocStringSymbol = "_XSysAllocStringLen";
constexpr const char *freeStringSymbol = "_XSysFreeString";

} // namespace cadre::wps
