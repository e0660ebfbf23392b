// A stand-in for the WPS Office automation library, loaded by the helper in its tests. It answers
// through the same binding the helper uses, starts the stand-in "wps" beside it as the office
// process and records every call it receives in "calls.log" in its folder. A control file beside
// it, named after the library file plus ".conf", steers it, one setting per line:
//
//   status VERB NAME HEX  the call "VERB NAME" (as logged) answers with status HEX; with a
//                         failure status it does nothing else
//   null VERB NAME        the call succeeds but returns no object
//   openDocuments N       Documents.Count answers N
//   updateLinks 0|1       the initial value of Options.UpdateLinksAtOpen
//   save write|none|folder  SaveAs2 copies "result.docx" from this folder to the target, writes
//                         nothing, or makes a folder there
//   pid own|zero|caller|parent|gone  what getProcessPid reports
//   wpsSession own        the office process leaves the caller's process group
//   wpsReady 0            the office process never reports that it has started
//   startWaitMs N         how long getWpsApplication waits for the office (-1: forever)
//   quitEndsWps 1         Quit ends the office process and reaps it
//   failAlloc N           the N-th string allocation fails
//   noise 1               every call also prints to standard output

#include "wps-helper/wpsbinding.h"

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

using namespace cadre::wps;

namespace {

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

std::string describe(const Variant &value)
{
    switch (value.vt) {
    case vtEmpty:
        return "EMPTY";
    case vtI4:
        return "I4:" + std::to_string(value.lVal);
    case vtBool:
        return "BOOL:" + std::to_string(value.boolVal);
    case vtError:
        return "ERROR:" + hex(value.scode);
    case vtBstr:
        if (!state().strings.count(value.bstrVal))
            return "BSTR?";
        return "BSTR:" + textOf(value.bstrVal);
    default:
        return "VT" + std::to_string(value.vt);
    }
}

bool foreignString(const std::vector<Variant> &arguments)
{
    for (const Variant &argument : arguments) {
        if (argument.vt == vtBstr && !state().strings.count(argument.bstrVal))
            return true;
    }
    return false;
}

void setObject(Variant *result, Dispatch *object)
{
    if (!result)
        return;
    result->vt = vtDispatch;
    result->pdispVal = object;
}

struct Member
{
    const char *name;
    bool get;
    bool put;
    int callArguments; // -1: not a method
};

// An automation object of the double: reference counted, answering by name, checking the
// calling convention of IDispatch the way an automation server does.
class DoubleObject : public Dispatch
{
public:
    DoubleObject(const char *kind, std::vector<Member> members)
        : m_kind(kind), m_members(std::move(members))
    {
        ++state().objects;
    }
    virtual ~DoubleObject() { --state().objects; }

    Hresult queryInterface(const Guid &iid, void **object) override
    {
        if (!(iid == iidUnknown || iid == iidDispatch)) {
            *object = nullptr;
            return statusNoInterface;
        }
        addRef();
        *object = static_cast<Dispatch *>(this);
        return statusOk;
    }
    Ulong addRef() override { return ++m_references; }
    Ulong release() override
    {
        const Ulong left = --m_references;
        if (left == 0)
            delete this;
        return left;
    }
    Hresult getTypeInfoCount(Uint *count) override
    {
        *count = 0;
        return statusOk;
    }
    Hresult getTypeInfo(Uint, Lcid, void **) override { return statusNotImplemented; }
    Hresult getIdsOfNames(const Guid &, OleChar **names, Uint count, Lcid, DispId *ids) override;
    Hresult invoke(DispId member, const Guid &, Lcid, std::uint16_t flags, DispParams *params,
                   Variant *result, void *, Uint *) override;

protected:
    virtual Hresult perform(const std::string &call, const std::vector<Variant> &arguments,
                            Variant *result) = 0;

private:
    Hresult checkCall(const Member &member, std::uint16_t flags, const DispParams *params) const;

    std::string m_kind;
    std::vector<Member> m_members;
    Ulong m_references = 1;
};

Hresult DoubleObject::getIdsOfNames(const Guid &, OleChar **names, Uint count, Lcid, DispId *ids)
{
    Hresult status = statusOk;
    for (Uint i = 0; i < count; ++i) {
        ids[i] = -1;
        const std::string name = utf8(names[i], std::char_traits<char16_t>::length(names[i]));
        for (size_t m = 0; m < m_members.size(); ++m) {
            if (name == m_members[m].name)
                ids[i] = DispId(m + 1);
        }
        if (ids[i] < 0)
            status = statusUnknownName;
    }
    return status;
}

Hresult DoubleObject::checkCall(const Member &member, std::uint16_t flags,
                                const DispParams *params) const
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
        if (params->namedArgCount != 1 || params->namedArgIds[0] != dispIdPropertyPut)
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

Hresult DoubleObject::invoke(DispId id, const Guid &, Lcid, std::uint16_t flags, DispParams *params,
                             Variant *result, void *, Uint *)
{
    if (id < 1 || size_t(id) > m_members.size())
        return statusMemberNotFound;
    const Member &member = m_members[size_t(id - 1)];
    const Hresult valid = checkCall(member, flags, params);
    const std::string verb = flags == dispatchPropertyGet   ? "get"
                             : flags == dispatchPropertyPut ? "put"
                                                            : "call";
    const std::string call = verb + ' ' + m_kind + '.' + member.name;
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

class Document : public DoubleObject
{
public:
    Document()
        : DoubleObject("Document", {{"SaveAs2", false, false, 17}, {"Close", false, false, 3}})
    {}

protected:
    Hresult perform(const std::string &call, const std::vector<Variant> &arguments,
                    Variant *) override
    {
        if (call != "call Document.SaveAs2")
            return statusOk;
        const Variant &name = arguments[0];
        if (name.vt != vtBstr)
            return statusTypeMismatch;
        return save(textOf(name.bstrVal));
    }

private:
    static Hresult save(const std::string &target)
    {
        const std::string &mode = state().control.save;
        if (mode == "none")
            return statusOk;
        if (mode == "folder")
            return mkdir(target.c_str(), 0755) == 0 ? statusOk : statusFail;
        std::ifstream in(state().folder + "/result.docx", std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        const int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0)
            return statusFail;
        const bool written = write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
        close(fd);
        return written ? statusOk : statusFail;
    }
};

class Documents : public DoubleObject
{
public:
    Documents()
        : DoubleObject("Documents", {{"Count", true, false, -1}, {"Open", false, false, 16}})
    {}

protected:
    Hresult perform(const std::string &call, const std::vector<Variant> &, Variant *result) override
    {
        if (call == "get Documents.Count") {
            result->vt = vtI4;
            result->lVal = state().control.openDocuments;
        } else if (!givesNull(call)) {
            setObject(result, new Document);
        } else {
            setObject(result, nullptr);
        }
        return statusOk;
    }
};

class Options : public DoubleObject
{
public:
    Options() : DoubleObject("Options", {{"UpdateLinksAtOpen", true, true, -1}}) {}

protected:
    Hresult perform(const std::string &call, const std::vector<Variant> &arguments,
                    Variant *result) override
    {
        if (call.rfind("get ", 0) == 0) {
            result->vt = vtBool;
            result->boolVal = state().updateLinks ? variantTrue : variantFalse;
        } else {
            state().updateLinks = arguments[0].boolVal != variantFalse;
        }
        return statusOk;
    }
};

void endWps()
{
    if (state().wps <= 0)
        return;
    kill(state().wps, SIGUSR1);
    waitpid(state().wps, nullptr, 0);
}

class Application : public DoubleObject
{
public:
    Application()
        : DoubleObject("Application", {{"Documents", true, false, -1},
                                       {"AutomationSecurity", false, true, -1},
                                       {"DisplayAlerts", false, true, -1},
                                       {"Visible", false, true, -1},
                                       {"Options", true, false, -1},
                                       {"Quit", false, false, 3}})
    {}

protected:
    Hresult perform(const std::string &call, const std::vector<Variant> &, Variant *result) override
    {
        if (givesNull(call))
            setObject(result, nullptr);
        else if (call == "get Application.Documents")
            setObject(result, new Documents);
        else if (call == "get Application.Options")
            setObject(result, new Options);
        else if (call == "call Application.Quit" && state().control.quitEndsWps)
            endWps();
        return statusOk;
    }
};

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

int reportedPid()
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
    return state().wps;
}

class Client : public RpcClient
{
public:
    Hresult setStartTimeout(int timeout) override
    {
        state().log("rpc setStartTimeout " + std::to_string(timeout));
        return answer("rpc setStartTimeout");
    }
    Hresult setProcessPath(Bstr path) override
    {
        const bool valid = state().strings.count(path) > 0;
        state().log("rpc setProcessPath " + (valid ? textOf(path) : std::string("BSTR?")));
        if (!valid)
            return statusInvalidArgument;
        const Hresult status = answer("rpc setProcessPath");
        if (!failed(status))
            state().processPath = textOf(path);
        return status;
    }
    Hresult getWpsApplication(Unknown **application) override
    {
        state().log("rpc getWpsApplication");
        *application = nullptr;
        const Hresult status = answer("rpc getWpsApplication");
        if (failed(status))
            return status;
        if (const Hresult started = startWps())
            return started;
        if (!givesNull("rpc getWpsApplication"))
            *application = new Application;
        return status;
    }
    Hresult getProcessPid(int *pid) override
    {
        state().log("rpc getProcessPid");
        *pid = 0;
        const Hresult status = answer("rpc getProcessPid");
        if (!failed(status))
            *pid = reportedPid();
        return status;
    }
};

} // namespace

#ifndef WPS_DOUBLE_WITHOUT_createWpsRpcInstance
extern "C" Hresult createWpsRpcInstance(RpcClient **instance)
{
    static Client client;
    state().log("rpc createWpsRpcInstance");
    *instance = nullptr;
    const Hresult status = answer("rpc createWpsRpcInstance");
    if (failed(status))
        return status;
    if (!givesNull("rpc createWpsRpcInstance"))
        *instance = &client;
    return status;
}
#endif

#ifndef WPS_DOUBLE_WITHOUT__XSysAllocStringLen
extern "C" Bstr _XSysAllocStringLen(const OleChar *text, Uint length)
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
