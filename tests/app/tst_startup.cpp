// The program itself, started offscreen: it ignores its arguments, logs its start in the data
// folder of organisation "Corvela" and application "FormBridgeV2", and forgets the last folders.

#include <QDir>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

class TstStartup : public QObject
{
    Q_OBJECT

private slots:
    void startsAndLogs();
};

// The built program is launched with an unknown option and a document argument. It must come up
// and keep running all the same.
void TstStartup::startsAndLogs()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString config = home.filePath(QStringLiteral("config"));
    {
        // The INI file sits where the redirected XDG_CONFIG_HOME leads. The inner scope destroys
        // the QSettings, which writes the file before the program starts.
        QSettings settings(config + QStringLiteral("/Corvela/FormBridgeV2.conf"),
                           QSettings::IniFormat);
        settings.setValue(QStringLiteral("lastInput"), QStringLiteral("/srv/forms"));
        settings.setValue(QStringLiteral("lastDirection"), 1);
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The offscreen platform, together with HOME and the XDG folders moved into the temporary
    // folder, keeps the program's window and files away from the real session.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(FORMBRIDGE),
                  {QStringLiteral("--no-such-option"), QStringLiteral("表.docx")});
    QVERIFY(program.waitForStarted());

    const QDir logs(home.filePath(QStringLiteral("data/Corvela/FormBridgeV2/logs")));
    QByteArray log;
    // The log folder is polled for up to 20 s until exactly one file matching "client-*.jsonl"
    // exists and contains the start event.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            const QStringList days =
                logs.entryList({QStringLiteral("client-*.jsonl")}, QDir::Files);
            if (days.size() != 1)
                return false;
            QFile file(logs.filePath(days.first()));
            log = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
            return log.contains("application.started");
        }(),
        20000);
    QCOMPARE(program.state(), QProcess::Running);
    const QJsonObject first = QJsonDocument::fromJson(log.split('\n').first()).object();
    QCOMPARE(first.value(QStringLiteral("event")).toString(),
             QStringLiteral("application.started"));
    // The first line must carry only "event" and "time"; the arguments are not logged with the
    // start.
    QCOMPARE(first.keys(), QStringList({"event", "time"}));

    // The window has read its settings by now: the folders are gone, the direction stays.
    QTRY_VERIFY_WITH_TIMEOUT(
        !QSettings(config + QStringLiteral("/Corvela/FormBridgeV2.conf"), QSettings::IniFormat)
             .contains(QStringLiteral("lastInput")),
        10000);
    QCOMPARE(QSettings(config + QStringLiteral("/Corvela/FormBridgeV2.conf"), QSettings::IniFormat)
                 .value(QStringLiteral("lastDirection"))
                 .toInt(),
             1);
    // The program is killed and waited for, so it cannot outlive the temporary folder it writes
    // into.
    program.kill();
    program.waitForFinished();
}

QTEST_GUILESS_MAIN(TstStartup)
#include "tst_startup.moc"
