#pragma once

#include "wps-helper/automation.h"
#include "wps-helper/wpsbinding.h"

#include <QLibrary>
#include <QString>

#include <memory>

namespace cadre {

// A WPS process started through the automation library for this program alone, set up to open
// documents without macros, dialogs, a window or link updates. Closing it (on destruction)
// restores the link option, quits WPS and stops the process if it is still one of ours. A WPS
// that the user is working with is never used, quit or stopped.
class WpsConnection
{
public:
    // Loads the library at libraryPath and starts WPS through it. Throws HelperError.
    explicit WpsConnection(const QString &libraryPath);
    ~WpsConnection();
    WpsConnection(const WpsConnection &) = delete;
    WpsConnection &operator=(const WpsConnection &) = delete;

    const StringFunctions &strings() const { return m_strings; }
    // The application's document collection. Throws HelperError.
    DispatchPtr documents() const;

private:
    void loadLibrary(const QString &path);
    void createInstance();
    void passProcessPath(const QString &libraryPath);
    void startApplication();
    void requireOwnProcess();
    void prepareApplication();
    void requireNoOpenDocuments();
    void disableLinkUpdates();
    void close();
    bool processInOwnGroup() const;

    QLibrary m_library;
    StringFunctions m_strings;
    wps::RpcClient *m_client = nullptr;
    DispatchPtr m_application;
    DispatchPtr m_options;
    std::unique_ptr<VariantValue> m_previousUpdateLinks;
    bool m_updateLinksChanged = false;
    // As the library reports it: 64 bits wide, so a value that is no process id of this system
    // is refused rather than cut down to one that might be.
    long long m_processId = 0;
    bool m_accepted = false;
};

} // namespace cadre
