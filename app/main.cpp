// formbridge: the window. The order of the start-up steps matters: the identity must be set
// before anything asks for the settings store or the per-user data folder.

#include "app/event_log.h"
#include "app/main_window.h"
#include "base/version.h"

#include <QApplication>
#include <QIcon>
#include <QStandardPaths>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    QApplication::setOrganizationName(QStringLiteral("Corvela"));
    QApplication::setApplicationName(QStringLiteral("FormBridgeV2"));
    QApplication::setApplicationVersion(QString::fromLatin1(cadre::programVersion));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/assets/brand-logo.png")));
    QFont font = QApplication::font();
    font.setPointSize(11);
    QApplication::setFont(font);

    cadre::initEventLog(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation));
    cadre::logEvent(QStringLiteral("application.started"));

    int code = 0;
    {
        cadre::MainWindow window;
        window.showMaximized();
        code = app.exec();
        cadre::logEvent(QStringLiteral("application.closed"));
    }
    return code;
}
