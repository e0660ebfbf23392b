/*
 * Drives one WPS process for this program's conversions. The constructor loads the automation
 * library, resolves its entry points and string functions, creates the RPC client, tells it which
 * launcher to use, starts WPS, checks that the process sits in this program's process group, and
 * only then changes its settings. close() acts on the process only after that check has passed: it
 * restores the saved link option, quits WPS without saving and sends SIGTERM. A constructor that
 * throws never reaches the destructor, so a failure in prepareApplication calls close() itself
 * before rethrowing.
 */
#include "wps-helper/wpsconnection.h"

#include "wps-helper/candidates.h"
#include "wps-helper/helpererror.h"
#include "wps-helper/writerapi.h"

#include <csignal>
#include <unistd.h>

namespace cadre {

namespace {

// The library's start time-out for the WPS process, in microseconds as the library counts it:
// ten seconds.
constexpr int wpsStartTimeout = 10000000;

HelperError noDocumentInterface()
{
    return HelperError(QStringLiteral("WPS 未返回文档接口"));
}

using ObjectGetter = wps::Hresult (*)(wps::Dispatch *, VariantValue &);

// Reads one object-valued property through get. A failing status throws under the name operation,
// and so does a success that yields no object, so callers never receive a null pointer.
DispatchPtr requireObject(wps::Dispatch *object, ObjectGetter get, const QString &operation,
                          wps::FreeStringFunction freeString)
{
    VariantValue value(freeString);
    checkStatus(get(object, value), operation);
    DispatchPtr result = value.takeObject();
    if (!result)
        throw noDocumentInterface();
    return result;
}

} // namespace

WpsConnection::WpsConnection(const QString &libraryPath)
{
    loadLibrary(libraryPath);
    createInstance();
    // The launcher must be set before startApplication, because getWpsApplication is the call that
    // starts or finds the process.
    passProcessPath(libraryPath);
    startApplication();
    // Ownership is checked before any setting changes. If the check fails, m_accepted stays false,
    // and close() will then neither quit nor signal a WPS the user started.
    requireOwnProcess();
    try {
        prepareApplication();
    } catch (const HelperError &) {
        close();
        throw;
    }
}

WpsConnection::~WpsConnection()
{
    close();
}

DispatchPtr WpsConnection::documents() const
{
    return requireObject(m_application.get(), writer::documents, QStringLiteral("Documents"),
                         m_strings.free);
}

void WpsConnection::loadLibrary(const QString &path)
{
    m_library.setFileName(path);
    // ResolveAllSymbolsHint makes unresolved symbols fail here at load rather than on first use.
    // PreventUnloadHint keeps the library mapped even after close() calls unload().
    m_library.setLoadHints(QLibrary::ResolveAllSymbolsHint | QLibrary::PreventUnloadHint);
    if (!m_library.load()) {
        throw HelperError(
            QStringLiteral("已安装 WPS，但其 Linux RPC 组件或依赖无法加载，请检查版本及 CPU 架构"));
    }
}

void WpsConnection::createInstance()
{
    const auto create = reinterpret_cast<wps::CreateRpcInstanceFunction>(
        m_library.resolve(wps::createRpcInstanceSymbol));
    m_strings.alloc =
        reinterpret_cast<wps::AllocStringFunction>(m_library.resolve(wps::allocStringSymbol));
    m_strings.free =
        reinterpret_cast<wps::FreeStringFunction>(m_library.resolve(wps::freeStringSymbol));
    if (!create || !m_strings.alloc || !m_strings.free)
        throw HelperError(QStringLiteral("当前 WPS Linux 版本未提供兼容的 RPC 接口"));
    checkStatus(create(&m_client), QStringLiteral("createWpsRpcInstance"));
    if (!m_client)
        throw HelperError(QStringLiteral("无法初始化 WPS Linux RPC"));
    // This is set before the application is requested, so the ten-second limit applies to that
    // start.
    checkStatus(m_client->setStartTimeout(wpsStartTimeout), QStringLiteral("setStartTimeout"));
}

void WpsConnection::passProcessPath(const QString &libraryPath)
{
    const QString launcher = wpsBesideLibrary(libraryPath);
    if (launcher.isEmpty())
        return;
    const WpsString path(m_strings, launcher);
    checkStatus(m_client->setProcessPath(path.get()), QStringLiteral("setProcessPath"));
}

void WpsConnection::startApplication()
{
    wps::Unknown *application = nullptr;
    // The status is checked only after the returned object has been handled. An object handed out
    // alongside a failing status is therefore still released.
    const wps::Hresult started = m_client->getWpsApplication(&application);
    if (application) {
        void *found = nullptr;
        if (!wps::failed(application->queryInterface(wps::iidDispatch, &found)))
            m_application = DispatchPtr(static_cast<wps::Dispatch *>(found));
        application->release();
    }
    checkStatus(started, QStringLiteral("getWpsApplication"));
    long long processId = 0;
    checkStatus(m_client->getProcessPid(&processId), QStringLiteral("getProcessPid"));
    m_processId = processId;
}

// Only a WPS that the library started for this connection may be driven, quit and stopped: its
// process is then a member of the process group this program leads since setsid(). A WPS the
// user started lives in another group and may hold the user's unsaved documents.
void WpsConnection::requireOwnProcess()
{
    // The id is refused if it is zero or negative, if it is this program's own id, or if the
    // process is outside this program's group.
    if (m_processId <= 0 || m_processId == getpid() || !processInOwnGroup()) {
        throw HelperError(
            QStringLiteral("WPS 未创建独立转换进程，请关闭 WPS 后重试或手动转换为 DOCX"));
    }
    m_accepted = true;
}

void WpsConnection::prepareApplication()
{
    if (!m_application)
        throw noDocumentInterface();
    // This is checked before any setting changes, so a WPS with documents open keeps the state it
    // had.
    requireNoOpenDocuments();
    wps::Dispatch *application = m_application.get();
    checkStatus(writer::setAutomationSecurity(application, wps::automationSecurityForceDisable),
                QStringLiteral("AutomationSecurity"));
    checkStatus(writer::setDisplayAlerts(application, wps::alertsNone),
                QStringLiteral("DisplayAlerts"));
    checkStatus(writer::setVisible(application, false), QStringLiteral("Visible"));
    m_options =
        requireObject(application, writer::options, QStringLiteral("Options"), m_strings.free);
    disableLinkUpdates();
}

void WpsConnection::requireNoOpenDocuments()
{
    const DispatchPtr documents = this->documents();
    VariantValue count(m_strings.free);
    checkStatus(writer::documentCount(documents.get(), count), QStringLiteral("Documents.Count"));
    // A count that is not a number does not show that WPS is idle, so it counts as open
    // documents.
    if (count.toInteger().value_or(-1) != 0)
        throw HelperError(QStringLiteral("WPS 存在打开的文档，未进行自动转换"));
}

void WpsConnection::disableLinkUpdates()
{
    const QString name = QStringLiteral("UpdateLinksAtOpen");
    // The current value is read and kept before it is overwritten. m_updateLinksChanged is set
    // only after the write succeeds, so close() writes back a value it actually read, and only
    // when it was changed.
    auto previous = std::make_unique<VariantValue>(m_strings.free);
    checkStatus(writer::updateLinksAtOpen(m_options.get(), *previous), name);
    m_previousUpdateLinks = std::move(previous);
    checkStatus(writer::setUpdateLinksAtOpen(m_options.get(), boolArgument(false)), name);
    m_updateLinksChanged = true;
}

// Runs on success and after failures; the office's answers no longer matter here.
void WpsConnection::close()
{
    // Clearing the flag first means a repeated close skips the office calls and the signal.
    if (m_accepted) {
        m_accepted = false;
        if (m_updateLinksChanged)
            writer::setUpdateLinksAtOpen(m_options.get(), m_previousUpdateLinks->get());
        if (m_application)
            writer::quit(m_application.get(), wps::doNotSaveChanges, m_strings.free);
        // The group is checked again just before the signal, in case the id no longer belongs to a
        // process in this group.
        if (processInOwnGroup())
            kill(pid_t(m_processId), SIGTERM);
    }
    m_updateLinksChanged = false;
    m_previousUpdateLinks.reset();
    m_options.reset();
    m_application.reset();
    m_library.unload();
}

bool WpsConnection::processInOwnGroup() const
{
    // The > 1 test excludes 0, negatives and init. Comparing with pid_t(m_processId) rejects
    // values that would be cut down; for example, 4294967297 becomes 1 as a 32-bit pid_t and is
    // refused. getpgid returns -1 on error, which never equals getpid().
    return m_processId > 1 && m_processId == pid_t(m_processId) &&
           getpgid(pid_t(m_processId)) == getpid();
}

} // namespace cadre
