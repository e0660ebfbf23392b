// The settings dialog and its keys, the about box, and handing documents to other programs.

#include "app/main_window.h"
#include "convert/converterresolver.h"
#include "jobfixtures.h"

#include "tests/support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Installed as the QDesktopServices handler for "file" URLs, it records each URL instead of
// letting the desktop open it.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened.append(url); }
};

// Runs answer on the dialog named objectName once it is the active modal one.
void whenModal(QObject *owner, const QString &objectName, std::function<void(QDialog *)> answer)
{
    // The timer is parented to the owner, so if the dialog never appears the timer dies with the
    // window in cleanup. It polls every 10 ms because the menu action's exec blocks the caller,
    // and the answer has to run from inside that nested event loop.
    auto *timer = new QTimer(owner);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [=] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog || dialog->objectName() != objectName)
            return;
        // The timer is dropped before answering, so the answer runs once even though closing the
        // dialog returns control to the event loop.
        timer->deleteLater();
        answer(dialog);
    });
    timer->start();
}

// Looks only in the menu named "toolsMenu" and returns null when no action's text matches exactly.
// Callers trigger the result directly.
QAction *menuAction(QWidget *window, const QString &text)
{
    auto *menu = window->findChild<QMenu *>("toolsMenu");
    const QList<QAction *> actions = menu->actions();
    for (QAction *action : actions) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

struct Fields
{
    QString office, templatePath, photo, wordViewer, lrmxEditor, title;
    QSize size;
    QStringList labels;
    QString wordPlaceholder;
};

// Every lookup expects the named child to exist in the dialog; a renamed field would make the
// lookup null.
Fields readFields(QDialog *dialog)
{
    Fields fields;
    fields.title = dialog->windowTitle();
    fields.size = dialog->size();
    fields.office = dialog->findChild<QLineEdit *>("officePath")->text();
    fields.templatePath = dialog->findChild<QLineEdit *>("templatePath")->text();
    fields.photo = dialog->findChild<QComboBox *>("photoMode")->currentText();
    fields.wordViewer = dialog->findChild<QLineEdit *>("wordViewerPath")->text();
    fields.lrmxEditor = dialog->findChild<QLineEdit *>("lrmxEditorPath")->text();
    fields.wordPlaceholder = dialog->findChild<QLineEdit *>("wordViewerPath")->placeholderText();
    return fields;
}

// Spaces and tabs are put around every path, so saving shows which fields are trimmed and which
// are stored as typed.
void editEveryField(QDialog *dialog)
{
    dialog->findChild<QLineEdit *>("officePath")->setText(" /opt/lo/soffice ");
    dialog->findChild<QLineEdit *>("templatePath")->setText(" /srv/模板.docx");
    dialog->findChild<QComboBox *>("photoMode")->setCurrentText("保持比例");
    dialog->findChild<QLineEdit *>("wordViewerPath")->setText("  /usr/bin/wps ");
    dialog->findChild<QLineEdit *>("lrmxEditorPath")->setText("\t/opt/editor/run\t");
}

} // namespace

class TstSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void dialogShowsDefaults();
    void dialogShowsStoredValues();
    void saveStoresTrimmedPrograms();
    void cancelStoresNothing();
    void aboutBox();
    void launchDocument_data();
    void launchDocument();

private:
    // The temporary folder outlives every test function and holds the redirected configuration.
    QTemporaryDir home;
    cadre::MainWindow *window = nullptr;
};

void TstSettings::initTestCase()
{
    QVERIFY(home.isValid());
    // The config location is redirected, and the organisation and application names are set,
    // before any QSettings is built. Every default-constructed QSettings then writes into the
    // temporary folder.
    qputenv("XDG_CONFIG_HOME", home.filePath("config").toLocal8Bit());
    QApplication::setOrganizationName(QStringLiteral("Corvela"));
    QApplication::setApplicationName(QStringLiteral("FormBridgeV2"));
}

void TstSettings::init()
{
    // Each test starts with empty settings and a fresh, shown window, so stored values cannot leak
    // from one test to the next.
    QSettings().clear();
    window = new cadre::MainWindow;
    window->show();
}

void TstSettings::cleanup()
{
    delete window;
    window = nullptr;
}

void TstSettings::dialogShowsDefaults()
{
    Fields fields;
    // The answer is queued before the trigger, because trigger does not return until the dialog is
    // closed.
    whenModal(window, "conversionSettings", [&](QDialog *dialog) {
        fields = readFields(dialog);
        const QList<QLabel *> labels = dialog->findChildren<QLabel *>();
        for (QLabel *label : labels)
            fields.labels << label->text();
        dialog->reject();
    });
    menuAction(window, "转换设置")->trigger();
    QCOMPARE(fields.title, QStringLiteral("转换设置"));
    // Asked for 720 × 420; the layout may need a pixel or two more in height with the
    // fonts of the machine.
    QCOMPARE(fields.size.width(), 720);
    QVERIFY(fields.size.height() >= 420 && fields.size.height() < 440);
    // With nothing stored, the office field shows whatever findSoffice finds on this machine.
    QCOMPARE(fields.office, cadre::findSoffice());
    QCOMPARE(fields.templatePath, QStringLiteral(":/assets/cadre-template.docx"));
    QCOMPARE(fields.photo, QStringLiteral("填充"));
    QCOMPARE(fields.wordViewer, QString());
    QCOMPARE(fields.wordPlaceholder, QStringLiteral("留空使用系统默认关联程序"));
    for (const char *label : {"备用 LibreOffice", "3.0 Word 模板", "4.0 Word 模板", "照片设置",
                              "Word / WPS 程序", "任免编辑器程序", "按源文件自动使用内置 4.0 模板",
                              "默认使用随程序提供的 20240906 模板。自定义模板需要保留字段占位符。"})
        QVERIFY2(fields.labels.contains(QString::fromUtf8(label)), label);
    // Opening and rejecting the dialog writes no keys; only "lastDirection" may exist, and it is
    // not one of the dialog's keys.
    QVERIFY(QSettings().allKeys().isEmpty() ||
            QSettings().allKeys() == QStringList({"lastDirection"}));
}

void TstSettings::dialogShowsStoredValues()
{
    QSettings settings;
    settings.setValue("officePath", "/opt/lo/soffice");
    settings.setValue("templatePath", "/srv/t.docx");
    settings.setValue("photoMode", "keep");
    settings.setValue("wordViewerPath", "/usr/bin/wps");
    settings.setValue("lrmxEditorPath", "/opt/editor");
    Fields fields;
    whenModal(window, "conversionSettings", [&](QDialog *dialog) {
        fields = readFields(dialog);
        dialog->reject();
    });
    menuAction(window, "转换设置")->trigger();
    QCOMPARE(fields.office, QStringLiteral("/opt/lo/soffice"));
    QCOMPARE(fields.templatePath, QStringLiteral("/srv/t.docx"));
    // The stored code "keep" is shown as its caption "保持比例", and with nothing stored the caption
    // is "填充".
    QCOMPARE(fields.photo, QStringLiteral("保持比例"));
    QCOMPARE(fields.wordViewer, QStringLiteral("/usr/bin/wps"));
    QCOMPARE(fields.lrmxEditor, QStringLiteral("/opt/editor"));
}

void TstSettings::saveStoresTrimmedPrograms()
{
    whenModal(window, "conversionSettings", [](QDialog *dialog) {
        editEveryField(dialog);
        dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Save)->click();
    });
    menuAction(window, "转换设置")->trigger();
    QSettings settings;
    // Office and template paths are stored as typed, spaces included. Only the two program paths
    // are trimmed, and the photo caption is stored as the code "keep".
    QCOMPARE(settings.value("officePath").toString(), QStringLiteral(" /opt/lo/soffice "));
    QCOMPARE(settings.value("templatePath").toString(), QStringLiteral(" /srv/模板.docx"));
    QCOMPARE(settings.value("photoMode").toString(), QStringLiteral("keep"));
    QCOMPARE(settings.value("wordViewerPath").toString(), QStringLiteral("/usr/bin/wps"));
    QCOMPARE(settings.value("lrmxEditorPath").toString(), QStringLiteral("/opt/editor/run"));
}

void TstSettings::cancelStoresNothing()
{
    QSettings().setValue("photoMode", "fill");
    QSettings().setValue("wordViewerPath", "/usr/bin/wps");
    const QStringList keys = QSettings().allKeys();
    whenModal(window, "conversionSettings", [](QDialog *dialog) {
        editEveryField(dialog);
        dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel)->click();
    });
    menuAction(window, "转换设置")->trigger();
    QSettings settings;
    // Cancelling leaves both the set of keys and their values exactly as they were before the
    // dialog opened.
    QCOMPARE(settings.allKeys(), keys);
    QCOMPARE(settings.value("photoMode").toString(), QStringLiteral("fill"));
    QCOMPARE(settings.value("wordViewerPath").toString(), QStringLiteral("/usr/bin/wps"));
}

void TstSettings::aboutBox()
{
    // The version is set before the menu action, so the dialog's section title includes it.
    QApplication::setApplicationVersion("2.1.0");
    QStringList texts;
    whenModal(window, "aboutSoftware", [&](QDialog *dialog) {
        texts << dialog->windowTitle() << dialog->findChild<QLabel *>("pageTitle")->text()
              << dialog->findChild<QLabel *>("sectionTitle")->text();
        dialog->findChild<QPushButton *>("primary")->click();
    });
    menuAction(window, "关于软件")->trigger();
    QCOMPARE(texts, QStringList({"关于软件", cadre::productTitle(), "软件版本：v2.1.0"}));
}

void TstSettings::launchDocument_data()
{
    // "relative" asks for a document by a relative path under a folder whose name starts with "-".
    QTest::addColumn<QString>("program"); // "desktop", "missing", "plain file", "script"
    QTest::addColumn<bool>("asWord");
    QTest::addColumn<bool>("started");
    QTest::newRow("Word, desktop association") << "desktop" << true << true;
    QTest::newRow("LRMX, desktop association") << "desktop" << false << true;
    QTest::newRow("missing program") << "missing" << true << false;
    QTest::newRow("not executable") << "plain file" << false << false;
    QTest::newRow("Word program") << "script" << true << true;
    QTest::newRow("editor program") << "script" << false << true;
    QTest::newRow("relative document") << "relative" << true << true;
}

void TstSettings::launchDocument()
{
    QFETCH(QString, program);
    QFETCH(bool, asWord);
    QFETCH(bool, started);
    QTemporaryDir dir;
    // The file name contains a space and non-ASCII characters, so the argument must reach the
    // program as one intact path.
    QString document = dir.filePath("文档 一.docx");
    QVERIFY(jobfixtures::writeFile(document, "x"));
    const QString record = dir.filePath("argument.txt");
    QString path;
    if (program == "missing")
        path = dir.filePath("no-such-program");
    else if (program == "plain file")
        QVERIFY(jobfixtures::writeFile(path = dir.filePath("plain"), "#!/bin/sh\n"));
    else if (program == "script" || program == "relative")
        path = jobfixtures::writeScript(dir.filePath("viewer"),
                                        "printf '%s|' \"$@\" > '" + record + "'");
    // A document below a folder named like an option reaches the program as an absolute path.
    QString asked = document;
    // The working folder is restored on every exit, including an early return from a failed
    // QVERIFY.
    struct RestoreFolder
    {
        QString path = QDir::currentPath();
        ~RestoreFolder() { QDir::setCurrent(path); }
    } restore;
    // The relative case runs from the temporary folder and asks for "-x/a.docx". The expected
    // argument is still the absolute path.
    if (program == "relative") {
        QVERIFY(jobfixtures::writeFile(dir.filePath("-x/a.docx"), "x"));
        QDir::setCurrent(dir.path());
        asked = "-x/a.docx";
        document = dir.filePath("-x/a.docx");
    }
    // The other program's key holds something that must not be used.
    QSettings().setValue(asWord ? "wordViewerPath" : "lrmxEditorPath", QString(" " + path + " "));
    // If "/nonexistent" were launched, the result, the record file or the URL list would differ
    // from what the row expects.
    QSettings().setValue(asWord ? "lrmxEditorPath" : "wordViewerPath", "/nonexistent");

    UrlRecorder desktop;
    // The handler is installed only around the one call, so no other test's file URLs are
    // captured.
    QDesktopServices::setUrlHandler("file", &desktop, "open");
    const bool result = window->launchDocument(asked, asWord);
    QDesktopServices::unsetUrlHandler("file");
    QCOMPARE(result, started);
    QCOMPARE(desktop.opened,
             program == "desktop" ? QList<QUrl>({QUrl::fromLocalFile(document)}) : QList<QUrl>());
    if (program == "script" || program == "relative")
        QTRY_COMPARE(QString::fromUtf8(testsupport::contentOf(record)), document + "|");
    else
        QVERIFY(!QFileInfo::exists(record));
}

QTEST_MAIN(TstSettings)
#include "tst_settings.moc"
