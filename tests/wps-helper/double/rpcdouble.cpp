// A stand-in for the WPS Office automation library, loaded by the helper in its tests. It is
// built from its own description of the library's binary interface, not from the helper's
// binding, starts the stand-in "wps" beside it as the office process and records every call it
// receives in "calls.log" in its folder, RPC client calls with their slot number. A control file beside
// it, named after the library file plus ".conf", steers it, one setting per line:
//
//   status VERB NAME HEX  the call "VERB NAME" (as logged) answers with status HEX; with a
//                         failure status it does nothing else
//   null VERB NAME        the call succeeds but returns no object
//   openDocuments N       Documents.Count answers N
//   updateLinks 0|1       the initial value of Options.UpdateLinksAtOpen
//   save write|none|folder  SaveAs2 copies "result.docx" from this folder to the target, writes
//                         nothing, or makes a folder there
//   pid own|zero|caller|parent|gone|wide  what getProcessPid reports
//   wpsSession own        the office process leaves the caller's process group
//   wpsReady 0            the office process never reports that it has started
//   startWaitMs N         how long getWpsApplication waits for the office (-1: forever)
//   quitEndsWps 1         Quit ends the office process and reaps it
//   failAlloc N           the N-th string allocation fails
//   noise 1               every call also prints to standard output

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <poll.h>
#include <set>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// The library's binary interface as the SDK that WPS publishes declares it, written out here on
// its own: the helper's binding is deliberately not included, so that a helper whose idea of a
// slot, a VARIANT or an argument type differs from the library's fails these tests instead of
// agreeing with itself. An interface pointer points to an object whose first word points to a
// table of functions; slot k of that table is the interface's k-th method, called with the
// object as its first argument (the Itanium C++ ABI of Linux compilers).

using Hresult = std::int32_t;
using OleChar = char16_t;
using Bstr = OleChar *;
using Slot = void (*)();

struct Guid
{
    std::uint32_t data1;
    std::uint16_t data2;
    std::uint16_t data3;
    std::uint8_t data4[8];
};

bool sameGuid(const Guid &a, const Guid &b)
{
    return std::memcmp(&a, &b, sizeof(Guid)) == 0;
}

const Guid iidUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const Guid iidDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// VARIANT: the type at offset 0, the value in the 8 bytes at offset 8, 16 bytes in all.
struct Variant
{
    std::uint16_t vt;
    std::uint16_t reserved[3];
    union {
        std::int64_t i64; // also the SDK's SCODE, a C long
        std::int32_t i32;
        std::int16_t i16;
        void *pointer;
        Bstr text;
    };
};
static_assert(sizeof(Variant) == 16, "the library's VARIANT is 16 bytes");

enum : std::uint16_t { vtEmpty = 0, vtI4 = 3, vtBstr = 8, vtDispatch = 9, vtError = 10, vtBool = 11 };

struct DispParams
{
    Variant *args; // last argument first
    std::uint32_t *namedArgs;
    std::uint32_t argCount;
    std::uint32_t namedArgCount;
};

constexpr std::uint32_t dispIdPropertyPut = std::uint32_t(-3);
constexpr std::uint16_t dispatchMethod = 1;
constexpr std::uint16_t dispatchPropertyGet = 2;
constexpr std::uint16_t dispatchPropertyPut = 4;

constexpr Hresult statusOk = 0;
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

bool failed(Hresult status)
{
    return status < 0;
}

// The slots of IUnknown and IDispatch.
enum DispatchSlot {
    slotQueryInterface = 0,
    slotAddRef = 1,
    slotRelease = 2,
    slotGetTypeInfoCount = 3,
    slotGetTypeInfo = 4,
    slotGetIdsOfNames = 5,
    slotInvoke = 6,
    dispatchSlots = 7
};

// The slots of the RPC client (IKRpcClient): no base class, no virtual destructor.
enum ClientSlot {
    slotRegisterEventById = 0,   // (IDispatch *, const IID &, DISPID, void *)
    slotRegisterEventByName = 1, // (IDispatch *, const IID &, BSTR, void *)
    slotGetWpsApplication = 2,   // (IUnknown **)
    slotGetEtApplication = 3,    // (IUnknown **)
    slotGetWppApplication = 4,   // (IUnknown **)
    slotSetProcessPath = 5,      // (BSTR)
    slotSetProcessArgs = 6,      // (int, BSTR *)
    slotGetProcessPid = 7,       // (long long *)
    slotSetStartTimeout = 8,     // (int microseconds)
    slotSetWpsWid = 9,           // (long long)
    clientSlots = 10
};

// Reported when the office process does not start in time.
constexpr Hresult startTimedOut = std::int32_t(0x80080005u);
constexpr Hresult processMissing = std::int32_t(0x80070002u);

struct Control
{
    std::map<std::string, Hresult> statuses;
    std::set<std::string> nullResults;
    int openDocuments = 0;
    bool updateLinks = true;
    std::string save = "write";
    std::string pid = "own";
    bool wpsOwnSession = false;
    bool wpsReady = true;
    int startWaitMs = 5000;
    bool quitEndsWps = false;
    int failAlloc = 0;
    bool noise = false;
};

void markLoaded() {}

std::string ownLibraryPath()
{
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void *>(&markLoaded), &info) || !info.dli_fname)
        return {};
    return info.dli_fname;
}

std::string folderOf(const std::string &path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

std::string fileNameOf(const std::string &path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

Control readControl(const std::string &path)
{
    Control control;
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream words(line);
        std::string key, verb, name, value;
        words >> key;
        if (key == "status") {
            words >> verb >> name >> value;
            control.statuses[verb + ' ' + name] = Hresult(std::stoul(value, nullptr, 16));
        } else if (key == "null") {
            words >> verb >> name;
            control.nullResults.insert(verb + ' ' + name);
        } else if (key == "openDocuments") {
            words >> control.openDocuments;
        } else if (key == "updateLinks") {
            words >> control.updateLinks;
        } else if (key == "save") {
            words >> control.save;
        } else if (key == "pid") {
            words >> control.pid;
        } else if (key == "wpsSession") {
            words >> value;
            control.wpsOwnSession = value == "own";
        } else if (key == "wpsReady") {
            words >> control.wpsReady;
        } else if (key == "startWaitMs") {
            words >> control.startWaitMs;
        } else if (key == "quitEndsWps") {
            words >> control.quitEndsWps;
        } else if (key == "failAlloc") {
            words >> control.failAlloc;
        } else if (key == "noise") {
            words >> control.noise;
        }
    }
    return control;
}

std::string utf8(const OleChar *text, size_t length)
{
    std::string out;
    for (size_t i = 0; i < length; ++i) {
        std::uint32_t code = text[i];
        if (code >= 0xD800 && code < 0xDC00 && i + 1 < length) {
            code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        if (code < 0x80) {
            out += char(code);
        } else if (code < 0x800) {
            out += char(0xC0 | (code >> 6));
            out += char(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += char(0xE0 | (code >> 12));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
        } else {
            out += char(0xF0 | (code >> 18));
            out += char(0x80 | ((code >> 12) & 0x3F));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
        }
    }
    return out;
}

std::string hex(Hresult status)
{
    char text[9];
    std::snprintf(text, sizeof text, "%08X", unsigned(status));
    return text;
}

struct State
{
    State();
    ~State();
    void log(const std::string &line) const;

    std::string folder;
    std::string libraryName;
    Control control;
    int logFd = -1;
    std::set<Bstr> strings;
    int allocations = 0;
    int objects = 0;
    std::string processPath;
    pid_t wps = 0;
    bool updateLinks = true;
};

State::State()
{
    const std::string path = ownLibraryPath();
    folder = folderOf(path);
    libraryName = fileNameOf(path);
    control = readControl(path + ".conf");
    updateLinks = control.updateLinks;
    logFd = open((folder + "/calls.log").c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    log("load " + libraryName);
}

State::~State()
{
    log("exit strings=" + std::to_string(strings.size()) + " objects=" + std::to_string(objects));
    if (logFd >= 0)
        close(logFd);
}

void State::log(const std::string &line) const
{
    const std::string text = line + '\n';
    if (logFd >= 0 && write(logFd, text.data(), text.size()) < 0)
        return;
    if (control.noise) {
        const std::string noise = "double: " + text;
        if (write(STDOUT_FILENO, noise.data(), noise.size()) < 0)
            return;
    }
}

State &state()
{
    static State instance;
    return instance;
}

// Loading the library records itself, as a real library's start-up would run.
[[maybe_unused]] const bool loaded = (state(), true);

// The status configured for a call, or success.
Hresult answer(const std::string &call)
{
    const auto found = state().control.statuses.find(call);
    return found == state().control.statuses.end() ? statusOk : found->second;
}

bool givesNull(const std::string &call)
{
    return state().control.nullResults.count(call) > 0;
}

std::string textOf(Bstr text)
{
    return utf8(text, reinterpret_cast<std::uint32_t *>(text)[-1] / sizeof(OleChar));
}

// Text of a string the double allocated; anything else is no string of this library.
std::string stringArgument(Bstr text)
{
    return state().strings.count(text) ? textOf(text) : std::string("BSTR?");
}

// An error variant's status is a C long in the SDK: a 4-byte status written without its sign
// over the upper half reads as another value there.
std::string describe(const Variant &value)
{
    switch (value.vt) {
    case vtEmpty:
        return "EMPTY";
    case vtI4:
        return "I4:" + std::to_string(value.i32);
    case vtBool:
        return "BOOL:" + std::to_string(value.i16);
    case vtError:
        if (value.i64 != std::int64_t(value.i32))
            return "ERROR?" + std::to_string(value.i64);
        return "ERROR:" + hex(value.i32);
    case vtBstr:
        return state().strings.count(value.text) ? "BSTR:" + textOf(value.text) : "BSTR?";
    default:
        return "VT" + std::to_string(value.vt);
    }
}

bool foreignString(const std::vector<Variant> &arguments)
{
    for (const Variant &argument : arguments) {
        if (argument.vt == vtBstr && !state().strings.count(argument.text))
            return true;
    }
    return false;
}

enum class Kind { Application, Documents, Document, Options };

struct Member
{
    const char *name;
    bool get;
    bool put;
    int callArguments; // -1: not a method
};

const char *kindName(Kind kind)
{
    switch (kind) {
    case Kind::Application:
        return "Application";
    case Kind::Documents:
        return "Documents";
    case Kind::Document:
        return "Document";
    case Kind::Options:
        return "Options";
    }
    return "?";
}

const std::vector<Member> &membersOf(Kind kind)
{
    static const std::vector<Member> application = {{"Documents", true, false, -1},
                                                    {"AutomationSecurity", false, true, -1},
                                                    {"DisplayAlerts", false, true, -1},
                                                    {"Visible", false, true, -1},
                                                    {"Options", true, false, -1},
                                                    {"Quit", false, false, 3}};
    static const std::vector<Member> documents = {{"Count", true, false, -1},
                                                  {"Open", false, false, 16}};
    static const std::vector<Member> document = {{"SaveAs2", false, false, 17},
                                                 {"Close", false, false, 3}};
    static const std::vector<Member> options = {{"UpdateLinksAtOpen", true, true, -1}};
    switch (kind) {
    case Kind::Application:
        return application;
    case Kind::Documents:
        return documents;
    case Kind::Document:
        return document;
    case Kind::Options:
        break;
    }
    return options;
}

// An automation object of the double: reference counted, answering IDispatch by name and
// checking the calling convention the way an automation server does. The table pointer must
// stay the first member.
struct DispatchObject
{
    const Slot *table;
    Kind kind;
    unsigned long references;
};

DispatchObject *newObject(Kind kind);

void setObject(Variant *result, DispatchObject *object)
{
    if (!result)
        return;
    result->vt = vtDispatch;
    result->pointer = object;
}

std::string objectSlotName(const DispatchObject *self, int slot, const char *name)
{
    return std::string(kindName(self->kind)) + " slot " + std::to_string(slot) + ' ' + name;
}

Hresult queryInterface(DispatchObject *self, const Guid *iid, void **object)
{
    if (!(sameGuid(*iid, iidUnknown) || sameGuid(*iid, iidDispatch))) {
        *object = nullptr;
        return statusNoInterface;
    }
    ++self->references;
    *object = self;
    return statusOk;
}

unsigned long addRef(DispatchObject *self)
{
    return ++self->references;
}

unsigned long release(DispatchObject *self)
{
    const unsigned long left = --self->references;
    if (left == 0) {
        --state().objects;
        delete self;
    }
    return left;
}

Hresult getTypeInfoCount(DispatchObject *self, std::uint32_t *count)
{
    state().log(objectSlotName(self, slotGetTypeInfoCount, "GetTypeInfoCount"));
    *count = 0;
    return statusOk;
}

Hresult getTypeInfo(DispatchObject *self, std::uint32_t, std::uint32_t, void **info)
{
    state().log(objectSlotName(self, slotGetTypeInfo, "GetTypeInfo"));
    *info = nullptr;
    return statusNotImplemented;
}

Hresult getIdsOfNames(DispatchObject *self, const Guid *, OleChar **names, std::uint32_t count,
                      std::uint32_t, std::uint32_t *ids)
{
    const std::vector<Member> &members = membersOf(self->kind);
    Hresult status = statusOk;
    for (std::uint32_t i = 0; i < count; ++i) {
        ids[i] = std::uint32_t(-1);
        const std::string name = utf8(names[i], std::char_traits<char16_t>::length(names[i]));
        for (size_t m = 0; m < members.size(); ++m) {
            if (name == members[m].name)
                ids[i] = std::uint32_t(m + 1);
        }
        if (ids[i] == std::uint32_t(-1))
            status = statusUnknownName;
    }
    return status;
}

Hresult checkCall(const Member &member, std::uint16_t flags, const DispParams *params)
{
    if (!params)
        return statusPointer;
    if (flags == dispatchPropertyGet)
        return !member.get             ? statusMemberNotFound
               : params->argCount != 0 ? statusBadParamCount
                                       : statusOk;
    if (flags == dispatchPropertyPut) {
        if (!member.put)
            return statusMemberNotFound;
        if (params->namedArgCount != 1 || params->namedArgs[0] != dispIdPropertyPut)
            return statusParamNotFound;
        return params->argCount != 1 ? statusBadParamCount : statusOk;
    }
    if (flags == dispatchMethod) {
        if (member.callArguments < 0)
            return statusMemberNotFound;
        return int(params->argCount) != member.callArguments ? statusBadParamCount : statusOk;
    }
    return statusMemberNotFound;
}

Hresult save(const std::string &target)
{
    const std::string &mode = state().control.save;
    if (mode == "none")
        return statusOk;
    if (mode == "folder")
        return mkdir(target.c_str(), 0755) == 0 ? statusOk : statusFail;
    std::ifstream in(state().folder + "/result.docx", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return statusFail;
    const bool written = write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
    close(fd);
    return written ? statusOk : statusFail;
}

void endWps()
{
    if (state().wps <= 0)
        return;
    kill(state().wps, SIGUSR1);
    waitpid(state().wps, nullptr, 0);
}

// What a call that passed the checks does, by object kind.
Hresult perform(const std::string &call, const std::vector<Variant> &arguments, Variant *result)
{
    if (call == "get Application.Documents" || call == "get Application.Options" ||
        call == "call Documents.Open") {
        if (givesNull(call))
            setObject(result, nullptr);
        else
            setObject(result, newObject(call == "get Application.Options" ? Kind::Options
                                        : call == "call Documents.Open"   ? Kind::Document
                                                                          : Kind::Documents));
    } else if (call == "get Documents.Count") {
        result->vt = vtI4;
        result->i32 = state().control.openDocuments;
    } else if (call == "get Options.UpdateLinksAtOpen") {
        result->vt = vtBool;
        result->i16 = state().updateLinks ? -1 : 0;
    } else if (call == "put Options.UpdateLinksAtOpen") {
        state().updateLinks = arguments[0].i16 != 0;
    } else if (call == "call Application.Quit" && state().control.quitEndsWps) {
        endWps();
    } else if (call == "call Document.SaveAs2") {
        if (arguments[0].vt != vtBstr)
            return statusTypeMismatch;
        return save(textOf(arguments[0].text));
    }
    return statusOk;
}

Hresult invoke(DispatchObject *self, std::uint32_t id, const Guid *, std::uint32_t,
               std::uint16_t flags, DispParams *params, Variant *result, void *, std::uint32_t *)
{
    const std::vector<Member> &members = membersOf(self->kind);
    if (id < 1 || id > members.size())
        return statusMemberNotFound;
    const Member &member = members[id - 1];
    const Hresult valid = checkCall(member, flags, params);
    const std::string verb = flags == dispatchPropertyGet   ? "get"
                             : flags == dispatchPropertyPut ? "put"
                                                            : "call";
    const std::string call = verb + ' ' + kindName(self->kind) + '.' + member.name;
    if (valid != statusOk) {
        state().log(call + " refused " + hex(valid));
        return valid;
    }
    std::vector<Variant> arguments(params->args, params->args + params->argCount);
    std::reverse(arguments.begin(), arguments.end());
    std::string line = call;
    for (const Variant &argument : arguments)
        line += ' ' + describe(argument);
    state().log(line);
    if (foreignString(arguments))
        return statusInvalidArgument;
    if (result) {
        *result = Variant{};
        result->vt = vtEmpty;
    }
    const Hresult status = answer(call);
    if (failed(status))
        return status;
    const Hresult performed = perform(call, arguments, result);
    return failed(performed) ? performed : status;
}

template <typename Function>
Slot slot(Function function)
{
    return reinterpret_cast<Slot>(function);
}

struct DispatchTable
{
    Slot slots[dispatchSlots];
    DispatchTable()
    {
        slots[slotQueryInterface] = slot(queryInterface);
        slots[slotAddRef] = slot(addRef);
        slots[slotRelease] = slot(release);
        slots[slotGetTypeInfoCount] = slot(getTypeInfoCount);
        slots[slotGetTypeInfo] = slot(getTypeInfo);
        slots[slotGetIdsOfNames] = slot(getIdsOfNames);
        slots[slotInvoke] = slot(invoke);
    }
};

const Slot *dispatchTable()
{
    static const DispatchTable table;
    return table.slots;
}

DispatchObject *newObject(Kind kind)
{
    ++state().objects;
    return new DispatchObject{dispatchTable(), kind, 1};
}

// Starts the stand-in office process the way the real library starts "wps": as a child of the
// caller, which reports on a pipe once it is ready.
Hresult startWps()
{
    if (state().processPath.empty())
        return processMissing;
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0)
        return statusFail;
    const std::string readyFd = std::to_string(ready[1]);
    const std::string logPath = state().folder + "/calls.log";
    std::vector<const char *> argv = {state().processPath.c_str(), "--log", logPath.c_str(),
                                      "--ready-fd", readyFd.c_str()};
    if (!state().control.wpsReady)
        argv.push_back("--never-ready");
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        if (state().control.wpsOwnSession)
            setsid();
        fcntl(ready[1], F_SETFD, 0);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        execv(argv[0], const_cast<char *const *>(argv.data()));
        _exit(127);
    }
    close(ready[1]);
    if (child < 0) {
        close(ready[0]);
        return statusFail;
    }
    state().wps = child;
    state().log("spawned " + std::to_string(child));
    pollfd wait{ready[0], POLLIN, 0};
    char byte = 0;
    const bool started =
        poll(&wait, 1, state().control.startWaitMs) == 1 && read(ready[0], &byte, 1) == 1;
    close(ready[0]);
    return started ? statusOk : startTimedOut;
}

// The process id as the library reports it, 64 bits wide. "wide" puts the office's id above
// 32 bits, where a caller that reads only half of the value would find it.
long long reportedPid()
{
    const std::string &mode = state().control.pid;
    if (mode == "zero")
        return 0;
    if (mode == "caller")
        return getpid();
    if (mode == "parent")
        return getppid();
    if (mode == "gone")
        return 0x3FFFFFF0;
    if (mode == "wide")
        return (1LL << 32) + state().wps;
    return state().wps;
}

// The RPC client; the library owns it and nobody releases it.
struct Client
{
    const Slot *table;
};

std::string clientCall(int slotIndex, const char *name)
{
    return "rpc " + std::to_string(slotIndex) + ' ' + name;
}

// The calls the helper has no business making.
Hresult unexpected(int slotIndex, const char *name)
{
    state().log(clientCall(slotIndex, name) + " unexpected");
    return statusNotImplemented;
}

Hresult registerEventById(Client *, DispatchObject *, const Guid *, std::uint32_t, void *)
{
    return unexpected(slotRegisterEventById, "registerEvent");
}

Hresult registerEventByName(Client *, DispatchObject *, const Guid *, Bstr, void *)
{
    return unexpected(slotRegisterEventByName, "registerEvent");
}

Hresult getWpsApplication(Client *, DispatchObject **application)
{
    state().log(clientCall(slotGetWpsApplication, "getWpsApplication"));
    *application = nullptr;
    const Hresult status = answer("rpc getWpsApplication");
    if (failed(status))
        return status;
    if (const Hresult started = startWps())
        return started;
    if (!givesNull("rpc getWpsApplication"))
        *application = newObject(Kind::Application);
    return status;
}

Hresult getEtApplication(Client *, DispatchObject **application)
{
    *application = nullptr;
    return unexpected(slotGetEtApplication, "getEtApplication");
}

Hresult getWppApplication(Client *, DispatchObject **application)
{
    *application = nullptr;
    return unexpected(slotGetWppApplication, "getWppApplication");
}

Hresult setProcessPath(Client *, Bstr path)
{
    state().log(clientCall(slotSetProcessPath, "setProcessPath") + ' ' + stringArgument(path));
    if (!state().strings.count(path))
        return statusInvalidArgument;
    const Hresult status = answer("rpc setProcessPath");
    if (!failed(status))
        state().processPath = textOf(path);
    return status;
}

Hresult setProcessArgs(Client *, int, Bstr *)
{
    return unexpected(slotSetProcessArgs, "setProcessArgs");
}

Hresult getProcessPid(Client *, long long *pid)
{
    state().log(clientCall(slotGetProcessPid, "getProcessPid"));
    *pid = 0;
    const Hresult status = answer("rpc getProcessPid");
    if (!failed(status))
        *pid = reportedPid();
    return status;
}

Hresult setStartTimeout(Client *, int microseconds)
{
    state().log(clientCall(slotSetStartTimeout, "setStartTimeout") + ' ' +
                std::to_string(microseconds));
    return answer("rpc setStartTimeout");
}

Hresult setWpsWid(Client *, long long)
{
    return unexpected(slotSetWpsWid, "setWpsWid");
}

struct ClientTable
{
    Slot slots[clientSlots];
    ClientTable()
    {
        slots[slotRegisterEventById] = slot(registerEventById);
        slots[slotRegisterEventByName] = slot(registerEventByName);
        slots[slotGetWpsApplication] = slot(getWpsApplication);
        slots[slotGetEtApplication] = slot(getEtApplication);
        slots[slotGetWppApplication] = slot(getWppApplication);
        slots[slotSetProcessPath] = slot(setProcessPath);
        slots[slotSetProcessArgs] = slot(setProcessArgs);
        slots[slotGetProcessPid] = slot(getProcessPid);
        slots[slotSetStartTimeout] = slot(setStartTimeout);
        slots[slotSetWpsWid] = slot(setWpsWid);
    }
};

[[maybe_unused]] Client *client()
{
    static const ClientTable table;
    static Client instance{table.slots};
    return &instance;
}

} // namespace

// The library's own Qt is a dependency of the real library, found only through the office
// folder; the double depends on a stand-in for it in the same way.
extern "C" int wpsDoubleDependency();

#ifndef WPS_DOUBLE_WITHOUT_createWpsRpcInstance
extern "C" Hresult createWpsRpcInstance(Client **instance)
{
    state().log("rpc createWpsRpcInstance");
    *instance = nullptr;
    const Hresult status = answer("rpc createWpsRpcInstance");
    if (failed(status) || wpsDoubleDependency() != 1)
        return failed(status) ? status : statusFail;
    if (!givesNull("rpc createWpsRpcInstance"))
        *instance = client();
    return status;
}
#endif

#ifndef WPS_DOUBLE_WITHOUT__XSysAllocStringLen
extern "C" Bstr _XSysAllocStringLen(const OleChar *text, std::uint32_t length)
{
    if (++state().allocations == state().control.failAlloc)
        return nullptr;
    auto *block = static_cast<std::uint32_t *>(
        std::malloc(sizeof(std::uint32_t) + (length + 1) * sizeof(OleChar)));
    block[0] = length * sizeof(OleChar);
    auto *chars = reinterpret_cast<OleChar *>(block + 1);
    if (text)
        std::memcpy(chars, text, length * sizeof(OleChar));
    else
        std::memset(chars, 0, length * sizeof(OleChar));
    chars[length] = 0;
    state().strings.insert(chars);
    return chars;
}
#endif

#ifndef WPS_DOUBLE_WITHOUT__XSysFreeString
extern "C" void _XSysFreeString(Bstr text)
{
    if (!text)
        return;
    if (!state().strings.erase(text)) {
        state().log("free of an unknown string");
        return;
    }
    std::free(reinterpret_cast<std::uint32_t *>(text) - 1);
}
#endif
