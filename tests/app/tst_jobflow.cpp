// The window's jobs driven for real offscreen over folders the tests make: reading, exporting
// both ways, the Excel list, cancelling, the messages and log events of each outcome, the
// processing report and the LibreOffice guidance.

#include "app/event_log.h"
#include "app/main_window.h"
#include "base/files.h"
#include "convert/libreofficedownload.h"
#include "excel/excellist.h"
#include "jobfixtures.h"

#include "tests/support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

using cadre::BatchEntry;
using namespace jobfixtures;

namespace {

// Exposes the window's job state, row ticks, cancel flag and last output folder and file, which
// the tests read through these accessors.
class TestWindow : public cadre::MainWindow
{
public:
    bool isBusy() const { return busy; }
    QList<int> ticked() const
    {
        // The ticked rows come in no set order, so they are sorted for comparison with ordered
        // lists.
        QList<int> rows = checkedRows.values();
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    // cancelFlag may be null, hence the check before load.
    bool cancelRequested() const { return cancelFlag && cancelFlag->load(); }
    QString outputFolder() const { return lastOutputDirectory; }
    QString exportedFile() const { return lastExportedFile; }
};

// Like findChild, but warns with the name when nothing matches. A renamed widget then shows up in
// the log before the null pointer is used.
template <typename T> T *named(const QObject *parent, const QString &objectName)
{
    T *object = parent->findChild<T *>(objectName);
    if (!object)
        qWarning("nothing named %s", qPrintable(objectName));
    return object;
}

// Searches all descendants and returns the first push button whose text matches exactly, or null.
QPushButton *buttonWithText(const QWidget *parent, const QString &text)
{
    const QList<QPushButton *> buttons = parent->findChildren<QPushButton *>();
    for (QPushButton *button : buttons) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

// Runs answer on the first visible top-level widget named objectName once it shows up.
void whenShown(QObject *owner, const QString &objectName, std::function<void(QWidget *)> answer)
{
    // The timer belongs to owner and fires every 10 ms from the event loop, including the loop of
    // a modal dialog. It can therefore answer a box that blocks the call that opened it. The timer
    // is deleted after the first match so answer runs once; if nothing shows up, it keeps polling
    // until owner goes.
    auto *timer = new QTimer(owner);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [=] {
        const QList<QWidget *> windows = QApplication::topLevelWidgets();
        for (QWidget *window : windows) {
            if (window->objectName() == objectName && window->isVisible()) {
                timer->deleteLater();
                answer(window);
                return;
            }
        }
    });
    timer->start();
}

// The export button, enabled again once a job ends with rows ticked.
bool exportButtonEnabled(const QWidget *window)
{
    // Looks among the buttons named "primary" for the one whose text starts with the export
    // prefix; returns false when there is none.
    const QList<QPushButton *> buttons = window->findChildren<QPushButton *>("primary");
    for (QPushButton *button : buttons) {
        if (button->text().startsWith(QStringLiteral("导出")))
            return button->isEnabled();
    }
    return false;
}

// The time field differs on every run, so it is dropped before records are compared whole.
QJsonObject withoutTime(QJsonObject record)
{
    record.remove(QStringLiteral("time"));
    return record;
}

// Records the addresses the desktop was asked to open.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // QDesktopServices::setUrlHandler calls the handler method by name, so open must be a slot;
    // hence Q_OBJECT.
    void open(const QUrl &url) { opened.append(url); }
};

} // namespace

// Drives one TestWindow per test. The event log and settings of the whole run live in home, and
// the files of one test in dir.
class TstJobFlow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void readAndExport_data();
    void readAndExport();
    void readWhileBusyCancelAndClose();
    void exportCancelled();
    void nothingFound_data();
    void nothingFound();
    void failedConversionOffersLibreOffice();
    void exportRefusals_data();
    void exportRefusals();
    void unreadableTemplate();
    void reportFailure();
    void excelList();
    void excelCancelledInFieldDialog();
    void excelJobCancelledOrFailing_data();
    void excelJobCancelledOrFailing();
    void missingFolderStopsTheRead();
    void previewOpensGeneratedDocuments();
    void previewRefusesMovedSource();
    void realDocFileReadWithLibreOffice();

private:
    void read(int direction, const QString &folder);
    QString dataFolder() const
    {
        return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    }
    QList<QJsonObject> newEvents() const;
    QJsonObject lastEvent(const QString &name) const;
    QMessageBox *noticeBox() const
    {
        return window->findChild<QMessageBox *>(QStringLiteral("operationNotice"));
    }
    QStringList reports() const
    {
        return QDir(dataFolder() + "/reports").entryList(QDir::Files);
    }

    QTemporaryDir home;
    std::unique_ptr<QTemporaryDir> dir;
    TestWindow *window = nullptr;
    // Log lines already present when the test started or last reset the count. newEvents skips
    // them, since every test writes to the same day file.
    int logLinesBefore = 0;
};

// The XDG homes are set before anything reads settings or data paths, so the whole run writes only
// into home. The log is initialised once for all tests.
void TstJobFlow::initTestCase()
{
    QVERIFY(home.isValid());
    qputenv("XDG_CONFIG_HOME", home.filePath("config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", home.filePath("data").toLocal8Bit());
    QApplication::setOrganizationName(QStringLiteral("Corvela"));
    QApplication::setApplicationName(QStringLiteral("FormBridgeV2"));
    cadre::initEventLog(dataFolder());
}

void TstJobFlow::init()
{
    // Clears settings such as officePath and templatePath left behind by the previous test.
    QSettings().clear();
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    // Removes the reports folder, or the file that reportFailure puts in its place.
    QDir(dataFolder() + "/reports").removeRecursively();
    QFile::remove(dataFolder() + "/reports");
    // Reset to 0 first, since newEvents itself skips logLinesBefore lines; the count it then
    // returns is the new baseline.
    logLinesBefore = 0;
    logLinesBefore = newEvents().size();
    // A new window for each test, at the screenshot size.
    window = new TestWindow;
    window->resize(1480, 840);
    window->show();
}

void TstJobFlow::cleanup()
{
    // A job left running by a failed test is cancelled and awaited by the window itself.
    delete window;
    window = nullptr;
}

QList<QJsonObject> TstJobFlow::newEvents() const
{
    // Parses each non-empty line of today's log and drops the first logLinesBefore, leaving only
    // the events of the current test.
    const QString path = dataFolder() + "/logs/client-" +
                         QDate::currentDate().toString("yyyy-MM-dd") + ".jsonl";
    const QList<QByteArray> lines = testsupport::contentOf(path).split('\n');
    QList<QJsonObject> events;
    for (const QByteArray &line : lines) {
        if (!line.isEmpty())
            events.append(QJsonDocument::fromJson(line).object());
    }
    return events.mid(logLinesBefore);
}

QJsonObject TstJobFlow::lastEvent(const QString &name) const
{
    const QList<QJsonObject> events = newEvents();
    // Searches from the newest event back, so the latest of that name wins. An empty object means
    // none was found, which tests use to check that an event was not logged.
    for (auto it = events.crbegin(); it != events.crend(); ++it) {
        if (it->value("event").toString() == name)
            return withoutTime(*it);
    }
    return {};
}

// Each test calls this once, on its fresh window. readFiles returns with the job running, so busy
// is checked at once and then waited on for up to 60 s.
void TstJobFlow::read(int direction, const QString &folder)
{
    named<QComboBox>(window, "directionSelector")->setCurrentIndex(direction);
    named<QLineEdit>(window, "sourcePath")->setText(folder);
    window->readFiles();
    QVERIFY(window->isBusy());
    QTRY_VERIFY_WITH_TIMEOUT(!window->isBusy(), 60000);
}

void TstJobFlow::readAndExport_data()
{
    QTest::addColumn<int>("direction");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("outputSuffix");
    // Direction 0 reads .docx forms and writes .lrmx; direction 1 does the reverse.
    QTest::newRow("Word to LRMX") << 0 << "docx" << "lrmx";
    QTest::newRow("LRMX to Word") << 1 << "lrmx" << "docx";
}

void TstJobFlow::readAndExport()
{
    QFETCH(int, direction);
    QFETCH(QString, suffix);
    QFETCH(QString, outputSuffix);
    const QString folder = dir->filePath("forms");
    // name may include a subfolder. The person is named after its last part, and the writer
    // follows the direction.
    const auto write = [&](const QString &name, int serial) {
        const QString path = folder + "/" + name + "." + suffix;
        return direction == 0 ? writeWordForm(path, person(QFileInfo(name).fileName(), serial))
                              : writeLrmxFile(path, person(QFileInfo(name).fileName(), serial));
    };
    // The leading 0 puts the broken file at row 0. As the checks below show, rows 1 and 2 are the
    // first subfolder's forms and rows 3 and 4 the second's.
    QVERIFY(write("1科室/张伟", 1));
    QVERIFY(write("1科室/赵磊", 4));
    QVERIFY(write("2科室/李娜", 3));
    QVERIFY(write("2科室/王芳", 2));
    QVERIFY(writeBroken(folder + "/0坏表." + suffix));

    read(direction, folder);
    const std::vector<BatchEntry> &entries = window->batchEntries();
    QCOMPARE(int(entries.size()), 5);
    QCOMPARE(entries.at(0).relativePath, "0坏表." + suffix);
    QCOMPARE(entries.at(0).status, cadre::Failed);
    // The failed row is left unticked.
    QCOMPARE(window->ticked(), QList<int>({1, 2, 3, 4}));
    // The notice counts four rows as read, while read.finished below reports success 0. Read rows
    // stay Pending (row 2 is still Pending after the export), and the events' success counts
    // Succeeded rows.
    QCOMPARE(noticeBox()->text(),
             QStringLiteral("读取到5份文档，下一步操作：\n1. 确认输出目录是否选择\n2.点击右下角【导出"
                            "文档】按钮进行导出\n\n其中 4 份读取成功，1 份失败，0 份跳过 / 取消，请"
                            "查看列表中的处理说明。"));
    QCOMPARE(noticeBox()->icon(), QMessageBox::Warning);
    QVERIFY(!noticeBox()->findChild<QPushButton *>("libreOfficeDownload"));
    // A finished read leaves the progress bar at 100.
    QCOMPARE(named<QProgressBar>(window, "exportProgress")->value(), 100);
    // The direction used for the read is stored for the next start.
    QCOMPARE(QSettings().value("lastDirection").toInt(), direction);
    noticeBox()->close();

    // The user leaves one row out; a file where one output folder should go makes the rows of
    // that folder fail. Only what was exported loses its tick.
    auto *table = named<QTableWidget>(window, "recordTable");
    // Row 2 is left out of the export.
    table->item(2, 0)->setCheckState(Qt::Unchecked);
    const QString output = dir->filePath("out");
    // A file where the second subfolder's output folder should go makes rows 3 and 4 fail with the
    // folder message.
    QVERIFY(writeFile(output + "/2科室", "in the way"));
    named<QLineEdit>(window, "outputPath")->setText(output);
    window->exportFiles();
    QVERIFY(window->isBusy());
    QTRY_VERIFY_WITH_TIMEOUT(!window->isBusy(), 60000);

    // Row 1, exported, loses its tick; rows 3 and 4 failed and keep theirs; row 2 stays unticked.
    QCOMPARE(window->ticked(), QList<int>({3, 4}));
    // Three rows were ticked, so the tooltip reads 3 / 3.
    QCOMPARE(named<QProgressBar>(window, "exportProgress")->toolTip(),
             QStringLiteral("正在导出 3 / 3 份…"));
    QCOMPARE(entries.at(1).status, cadre::Succeeded);
    QCOMPARE(entries.at(1).outputPath, output + "/1科室/张伟." + outputSuffix);
    QCOMPARE(entries.at(3).message, QStringLiteral("无法创建输出目录"));
    QVERIFY(QFileInfo(entries.at(1).outputPath).isFile());
    QCOMPARE(entries.at(2).status, cadre::Pending);
    QCOMPARE(entries.at(3).status, cadre::Failed);
    QCOMPARE(entries.at(4).status, cadre::Failed);
    QVERIFY(!QFileInfo::exists(output + "/1科室/赵磊." + outputSuffix));

    auto *notice = named<QFrame>(window, "notice");
    QVERIFY(notice->isVisible());
    // The counts are 1 exported, 3 failed (the broken read plus rows 3 and 4) and none skipped.
    QCOMPARE(notice->property("kind").toString(), QStringLiteral("warning"));
    QCOMPARE(named<QLabel>(window, "noticeText")->text(),
             QStringLiteral("转换完成。本次成功导出 1 份；列表共 3 份失败、0 份跳过 / 取消。"));
    QVERIFY(buttonWithText(notice, "打开输出目录")->isVisible());
    // The open-file button stays hidden after a document export; excelList shows it after the
    // Excel list.
    QVERIFY(!buttonWithText(notice, "打开文件")->isVisible());
    QCOMPARE(window->outputFolder(), output);

    const QStringList written = reports();
    QCOMPARE(written.size(), 1);
    // One report per export, named by a pattern of 8, 6 and 3 digits.
    QVERIFY(QRegularExpression("^处理报告_\\d{8}_\\d{6}_\\d{3}\\.json$").match(written.first()).hasMatch());
    const QJsonObject report = QJsonDocument::fromJson(
        testsupport::contentOf(dataFolder() + "/reports/" + written.first())).object();
    // total 5 = 1 success + 3 failed + 1 other. The other is row 2, still pending with no output,
    // as files[2] shows.
    QCOMPARE(report.value("total").toInt(), 5);
    QCOMPARE(report.value("success").toInt(), 1);
    QCOMPARE(report.value("failed").toInt(), 3);
    QCOMPARE(report.value("other").toInt(), 1);
    const QJsonObject left = report.value("files").toArray().at(2).toObject();
    QCOMPARE(left.value("status").toString(), QStringLiteral("待导出"));
    QCOMPARE(left.value("output").toString(), QString());

    QStringList names;
    for (const QJsonObject &event : newEvents())
        names << event.value("event").toString();
    // Exactly these six events, in this order: nothing else is logged for a read and an export.
    QCOMPARE(names, QStringList({"read.clicked", "read.started", "read.finished", "export.clicked",
                                 "export.started", "export.finished"}));
    QCOMPARE(lastEvent("read.clicked"), QJsonObject({{"event", "read.clicked"}, {"reason", "accepted"}}));
    QCOMPARE(lastEvent("read.started"), QJsonObject({{"event", "read.started"}, {"direction", direction}}));
    QJsonObject finished = lastEvent("read.finished");
    QVERIFY(finished.value("elapsedMs").isDouble());
    finished.remove("elapsedMs");
    // The read's event counts the broken file as failed; success is 0 because read rows stay
    // Pending.
    QCOMPARE(finished, QJsonObject({{"event", "read.finished"}, {"total", 5}, {"success", 0},
                                    {"failed", 1}, {"skipped", 0}, {"reason", "completed"}}));
    QCOMPARE(lastEvent("export.clicked"),
             QJsonObject({{"event", "export.clicked"}, {"selected", 3}, {"reason", "accepted"}}));
    QCOMPARE(lastEvent("export.started"), QJsonObject({{"event", "export.started"},
                                                       {"selected", 3}, {"direction", direction}}));
    finished = lastEvent("export.finished");
    QVERIFY(finished.value("elapsedMs").isDouble());
    finished.remove("elapsedMs");
    QCOMPARE(finished, QJsonObject({{"event", "export.finished"}, {"total", 5}, {"success", 1},
                                    {"failed", 3}, {"skipped", 0}, {"reason", "completed"}}));
}

void TstJobFlow::readWhileBusyCancelAndClose()
{
    // A stand-in LibreOffice that never finishes keeps the read in its conversion phase.
    const QString soffice = writeScript(dir->filePath("bin/soffice"), "exec sleep 60");
    // officePath makes the read use the sleeping script instead of any installed office.
    QSettings().setValue("officePath", soffice);
    const QString folder = dir->filePath("forms");
    QVERIFY(writeFile(folder + "/a.doc", "not really a doc"));
    QVERIFY(writeFile(folder + "/b.doc", "not really a doc"));
    // The two .doc files give the conversion count of 2; the .docx waits behind them.
    QVERIFY(writeWordForm(folder + "/c.docx", person("张伟")));

    named<QLineEdit>(window, "sourcePath")->setText(folder);
    window->readFiles();
    auto *title = named<QLabel>(window, "readProgressTitle");
    auto *text = named<QLabel>(window, "readProgressText");
    // Waits up to 90 s for the conversion phase to start.
    QTRY_COMPARE_WITH_TIMEOUT(text->text(), QStringLiteral("正在转换第 1/2 份，请稍候…"), 90000);
    QCOMPARE(title->text(), QStringLiteral("需要先将 DOC 格式任免表转换为 DOCX 格式"));
    QCOMPARE(named<QPushButton>(window, "readButton")->text(), QStringLiteral("正在转换…"));
    QCOMPARE(named<QProgressBar>(window, "readProgressBar")->accessibleDescription(),
             QStringLiteral("需要先将 DOC 格式任免表转换为 DOCX 格式，正在转换第 1/2 份，请稍候…"));

    // A second read while busy is only logged.
    logLinesBefore += newEvents().size();
    named<QLineEdit>(window, "sourcePath")->setText(dir->filePath("elsewhere"));
    // The baseline was raised just before, so only what this second click logs is counted: one
    // read.clicked with reason busy. The running read, its texts and its busy state are untouched.
    window->readFiles();
    QCOMPARE(newEvents().size(), 1);
    QCOMPARE(lastEvent("read.clicked"), QJsonObject({{"event", "read.clicked"}, {"reason", "busy"}}));
    QVERIFY(window->isBusy());
    QCOMPARE(text->text(), QStringLiteral("正在转换第 1/2 份，请稍候…"));
    named<QLineEdit>(window, "sourcePath")->setText(folder);

    // Cancelling changes the texts at once and disables the cancel button, so the cancel cannot be
    // asked twice.
    window->cancelJob();
    QCOMPARE(title->text(), QStringLiteral("正在取消读取"));
    QCOMPARE(text->text(), QStringLiteral("正在安全结束当前操作，请稍候…"));
    QVERIFY(!named<QPushButton>(window, "cancelButton")->isEnabled());
    QCOMPARE(lastEvent("task.cancel_requested"), QJsonObject({{"event", "task.cancel_requested"}}));
    // Reports that were on their way move the bars and leave the cancel texts.
    window->onReadProgress(cadre::ReadPhase::Parsing, 1, 4);
    // 1 of 4 parsed: the read bar shows 1 and the export bar 25, which is 1 / 4 of 100, while the
    // cancel title stays.
    QCOMPARE(named<QProgressBar>(window, "readProgressBar")->value(), 1);
    QCOMPARE(named<QProgressBar>(window, "exportProgress")->value(), 25);
    QCOMPARE(title->text(), QStringLiteral("正在取消读取"));

    // Closing while busy is refused until the job ends.
    QCOMPARE(window->close(), false);
    // The close was refused: the window stays visible while the job runs, and the summary line
    // says why.
    QVERIFY(window->isVisible());
    QCOMPARE(named<QLabel>(window, "selectionSummary")->text(),
             QStringLiteral("正在取消任务，完成后可关闭窗口。"));

    // The wait of at most 30 s is shorter than the script's 60 s sleep, so the cancel has to end
    // the conversion rather than wait for it.
    QTRY_VERIFY_WITH_TIMEOUT(!window->isBusy(), 30000);
    QStringList listed;
    for (const BatchEntry &entry : window->batchEntries()) {
        listed << entry.relativePath;
        QCOMPARE(entry.status, cadre::Cancelled);
    }
    // All three files are listed as Cancelled, including the .docx that was never reached.
    QCOMPARE(listed, QStringList({"a.doc", "b.doc", "c.docx"}));
    QCOMPARE(noticeBox()->text(), QStringLiteral("读取已取消。\n\n其中 0 份读取成功，0 份失败，3 份跳"
                                                 "过 / 取消，请查看列表中的处理说明。"));
    QCOMPARE(lastEvent("read.finished").value("reason").toString(), QStringLiteral("cancelled"));
    QCOMPARE(lastEvent("read.finished").value("skipped").toInt(), 3);
    QVERIFY(window->ticked().isEmpty());

    // The next read starts with its own texts, not the cancelled one's.
    QVERIFY(QDir().mkpath(dir->filePath("empty")));
    named<QLineEdit>(window, "sourcePath")->setText(dir->filePath("empty"));
    window->readFiles();
    // A new read resets the texts and enables the cancel button again; once it ends, close()
    // succeeds.
    QCOMPARE(title->text(), QStringLiteral("正在读取任免表"));
    QCOMPARE(text->text(), QStringLiteral("正在扫描源目录并统计 DOC 文件，请稍候…"));
    QVERIFY(named<QPushButton>(window, "cancelButton")->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!window->isBusy(), 30000);
    QCOMPARE(window->close(), true);
}

void TstJobFlow::exportCancelled()
{
    const QString folder = dir->filePath("forms");
    // Forty files, 00.lrmx to 39.lrmx, give the export enough rows for a cancel to land while it
    // runs.
    for (int i = 0; i < 40; ++i)
        QVERIFY(writeLrmxFile(folder + QString("/%1.lrmx").arg(i, 2, 10, QChar('0')), person("张伟", i)));
    read(1, folder);
    noticeBox()->close();
    window->exportFiles();
    // Cancelled straight after starting. How many rows finish first depends on timing, so the
    // checks below count them from the entries.
    window->cancelJob();
    QTRY_VERIFY_WITH_TIMEOUT(!window->isBusy(), 60000);

    // However far the job got, the outcome is told as a cancelled one.
    const std::vector<BatchEntry> &entries = window->batchEntries();
    const int ok = int(std::count_if(entries.begin(), entries.end(), [](const BatchEntry &e) {
        return e.status == cadre::Succeeded;
    }));
    const int cancelled = int(entries.size()) - ok;
    // Every row either finished or was cancelled; a cancel fails nothing.
    QVERIFY(std::all_of(entries.begin(), entries.end(), [](const BatchEntry &e) {
        return e.status == cadre::Succeeded || e.status == cadre::Cancelled;
    }));
    const QString text = QStringLiteral("任务已取消。本次成功导出 %1 份；列表共 0 份失败、%2 份跳过 / "
                                        "取消。").arg(ok).arg(cancelled);
    // With something exported, the outcome goes to the inline notice as a warning; with nothing
    // exported, only the progress tooltip carries it.
    if (ok > 0) {
        QCOMPARE(named<QLabel>(window, "noticeText")->text(), text);
        QCOMPARE(named<QFrame>(window, "notice")->property("kind").toString(),
                 QStringLiteral("warning"));
    } else {
        QCOMPARE(named<QProgressBar>(window, "exportProgress")->toolTip(), text);
    }
    // Exported rows lose their ticks; cancelled ones keep them.
    QCOMPARE(window->ticked().size(), cancelled);
    QCOMPARE(lastEvent("export.finished").value("reason").toString(), QStringLiteral("cancelled"));
    QCOMPARE(lastEvent("export.finished").value("skipped").toInt(), cancelled);
    // The report lists the cancelled entries too.
    QCOMPARE(reports().size(), 1);
    // The bar stops short of 100 unless every row was done before the cancel took hold.
    QVERIFY(named<QProgressBar>(window, "exportProgress")->value() < 100 || cancelled == 0);
}

void TstJobFlow::nothingFound_data()
{
    QTest::addColumn<int>("direction");
    QTest::addColumn<QString>("message");
    // Each row writes only files of the other direction, so the read finds nothing of its own and
    // lists nothing.
    QTest::newRow("LRMX") << 1 << "未找到 .lrmx 文件，请核对转换方向和源文件夹。";
    QTest::newRow("Word") << 0 << "未找到 .docx / .doc 文件，请核对转换方向和源文件夹。";
}

void TstJobFlow::nothingFound()
{
    QFETCH(int, direction);
    QFETCH(QString, message);
    const QString folder = dir->filePath("forms");
    // Forms of the other direction only.
    QVERIFY(direction == 1 ? writeWordForm(folder + "/a.docx", person("张伟"))
                           : writeLrmxFile(folder + "/a.lrmx", person("张伟")));
    read(direction, folder);
    QCOMPARE(noticeBox()->text(), message);
    QCOMPARE(noticeBox()->icon(), QMessageBox::Warning);
    QVERIFY(window->batchEntries().empty());
    QCOMPARE(lastEvent("read.finished").value("total").toInt(), 0);
}

void TstJobFlow::failedConversionOffersLibreOffice()
{
    // An soffice script that exits with 3 makes the .doc conversion fail.
    const QString soffice = writeScript(dir->filePath("bin/soffice"), "exit 3");
    QSettings().setValue("officePath", soffice);
    const QString folder = dir->filePath("forms");
    QVERIFY(writeFile(folder + "/a.doc", "not really a doc"));
    QVERIFY(writeWordForm(folder + "/b.docx", person("张伟")));
    read(0, folder);

    QCOMPARE(window->batchEntries().at(0).status, cadre::Failed);
    // The row is flagged as a conversion failure. The notice then carries the download guidance
    // for the detected platform, with a button holding the address in its downloadUrl property.
    QVERIFY(window->batchEntries().at(0).docConversionFailed);
    QMessageBox *box = noticeBox();
    QVERIFY(box->text().endsWith(QStringLiteral("其中 1 份读取成功，1 份失败，0 份跳过 / 取消，请查看"
                                                "列表中的处理说明。")));
    const cadre::DownloadInfo download = cadre::libreOfficeDownloadFor(cadre::detectPlatform());
    QCOMPARE(box->informativeText(), cadre::libreOfficeGuidanceText(download));
    auto *button = box->findChild<QPushButton *>("libreOfficeDownload");
    QVERIFY(button);
    QCOMPARE(button->text(), download.label);
    QCOMPARE(button->property("downloadUrl").toString(), download.url);

    // Shown again, the box carries one button, not two.
    window->showStatus("again", "warning", true);
    // Showing the status again on the same box must not add a second download button.
    QCOMPARE(box->findChildren<QPushButton *>("libreOfficeDownload").size(), 1);
    // The guidance does not keep the box from closing.
    QVERIFY(box->close());
    // After the box is closed, it is fetched again before use.
    window->showStatus("again", "warning", true);
    box = noticeBox();

    // The desktop opens the address...
    UrlRecorder recorder;
    // Routes https addresses opened through QDesktopServices to the recorder. The handler is
    // removed right after, so no later step depends on it.
    QDesktopServices::setUrlHandler("https", &recorder, "open");
    box->findChild<QPushButton *>("libreOfficeDownload")->click();
    QDesktopServices::unsetUrlHandler("https");
    QCOMPARE(recorder.opened, QList<QUrl>({QUrl(download.url)}));

    // ...or cannot, and the address is given to copy.
    window->showStatus("again", "warning", true);
    // Without the handler, the desktop cannot open the address in this run, and a new notice gives
    // the address to copy, with no download button. QTRY waits because that notice appears after
    // the click.
    noticeBox()->findChild<QPushButton *>("libreOfficeDownload")->click();
    QTRY_VERIFY(noticeBox() && noticeBox()->isVisible() &&
                noticeBox()->text().startsWith(QStringLiteral("无法打开浏览器")));
    QCOMPARE(noticeBox()->text(),
             QStringLiteral("无法打开浏览器，请将以下链接复制到联网电脑下载：\n") + download.url);
    QVERIFY(!noticeBox()->findChild<QPushButton *>("libreOfficeDownload"));
}

void TstJobFlow::exportRefusals_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("excel");
    QTest::addColumn<QString>("message");
    const QString changed = QStringLiteral("输入位置或方向发生变化，请重新读取文件。");
    const QString none = QStringLiteral("请先勾选需要导出的有效文件。");
    // Three changes for each of the document and Excel exports, six rows in all.
    for (bool excel : {false, true}) {
        const char *kind = excel ? "Excel" : "documents";
        QTest::addRow("%s, source changed", kind) << "source" << excel << changed;
        QTest::addRow("%s, direction changed", kind) << "direction" << excel << changed;
        QTest::addRow("%s, nothing ticked", kind) << "untick" << excel << none;
    }
}

void TstJobFlow::exportRefusals()
{
    QFETCH(QString, change);
    QFETCH(bool, excel);
    QFETCH(QString, message);
    const QString folder = dir->filePath("forms");
    QVERIFY(writeLrmxFile(folder + "/a.lrmx", person("张伟")));
    read(1, folder);
    noticeBox()->close();
    // Each branch gives a different reason to refuse: the source no longer matches the read, the
    // direction changed, or no row is ticked.
    if (change == "source") {
        named<QLineEdit>(window, "sourcePath")->setText(dir->filePath("other"));
    } else if (change == "direction") {
        // The direction change asks for confirmation and blocks until answered, so the answer is
        // armed first; confirming clears the list.
        whenShown(window, "directionChangeConfirmation", [](QWidget *box) {
            buttonWithText(box, QStringLiteral("确认切换"))->click();
        });
        named<QComboBox>(window, "directionSelector")->setCurrentIndex(0);
        QVERIFY(window->batchEntries().empty());
    } else {
        named<QTableWidget>(window, "recordTable")->item(0, 0)->setCheckState(Qt::Unchecked);
    }
    // The baseline is raised so only what the export attempt logs is counted.
    logLinesBefore += newEvents().size();
    if (excel)
        window->exportExcel();
    else
        window->exportFiles();
    // A refusal starts no job and only shows a warning.
    QVERIFY(!window->isBusy());
    QTRY_VERIFY(noticeBox() && noticeBox()->isVisible());
    QCOMPARE(noticeBox()->text(), message);
    QCOMPARE(noticeBox()->icon(), QMessageBox::Warning);
    QStringList names;
    for (const QJsonObject &event : newEvents())
        names << event.value("event").toString();
    // A refused document export logs export.clicked alone; a refused Excel export logs nothing.
    QCOMPARE(names, excel ? QStringList() : QStringList({"export.clicked"}));
    // A refused export creates no 转换结果_ output folder in the source folder.
    QVERIFY(!QDir(folder).entryList({"转换结果_*"}, QDir::Dirs).size());
}

void TstJobFlow::unreadableTemplate()
{
    const QString folder = dir->filePath("forms");
    QVERIFY(writeLrmxFile(folder + "/a.lrmx", person("张伟")));
    // A template path that does not exist makes the export fail before any job starts.
    const QString missing = dir->filePath("gone/template.docx");
    QSettings().setValue("templatePath", missing);
    read(1, folder);
    window->exportFiles();
    QVERIFY(!window->isBusy());
    // The expected text is built from readFileLimited's own error for the same path, so the test
    // follows that function's wording.
    QCOMPARE(noticeBox()->text(),
             "无法读取模板：" +
                 testsupport::errorOf([&] { cadre::readFileLimited(missing, cadre::maxFileBytes); }));
    QCOMPARE(noticeBox()->icon(), QMessageBox::Critical);
    QCOMPARE(lastEvent("export.failed"),
             QJsonObject({{"event", "export.failed"}, {"reason", "template_unreadable"}}));
    // No export.started event: the failure comes before the job.
    QVERIFY(lastEvent("export.started").isEmpty());
}

void TstJobFlow::reportFailure()
{
    const QString folder = dir->filePath("forms");
    QVERIFY(writeLrmxFile(folder + "/a.lrmx", person("张伟")));
    // A file named reports where the reports folder should be makes the report write fail while
    // the export itself succeeds.
    QVERIFY(writeFile(dataFolder() + "/reports", "a file where the folder should be"));
    read(1, folder);
    window->exportFiles();
    QTRY_VERIFY_WITH_TIMEOUT(!window->isBusy(), 60000);
    QCOMPARE(window->batchEntries().at(0).status, cadre::Succeeded);
    QCOMPARE(noticeBox()->text(), QStringLiteral("转换结果已保留，但报告保存失败：无法创建输出目录"));
    QCOMPARE(noticeBox()->icon(), QMessageBox::Warning);
    QCOMPARE(lastEvent("report.failed"),
             QJsonObject({{"event", "report.failed"}, {"reason", "write_failed"}}));
    // The export's own outcome stands.
    QCOMPARE(named<QLabel>(window, "noticeText")->text(),
             QStringLiteral("转换完成。本次成功导出 1 份；列表共 0 份失败、0 份跳过 / 取消。"));
    QCOMPARE(lastEvent("export.finished").value("reason").toString(), QStringLiteral("completed"));
}

void TstJobFlow::excelList()
{
    const QString folder = dir->filePath("forms");
    QVERIFY(writeLrmxFile(folder + "/a.lrmx", person("张伟", 1)));
    QVERIFY(writeLrmxFile(folder + "/b.lrmx", person("王芳", 2)));
    QVERIFY(writeBroken(folder + "/c.lrmx"));
    read(1, folder);
    noticeBox()->close();

    QStringList asked;
    // The chooser records its title, proposed name and filter, and answers with answer. The first
    // answer names a file that already exists.
    QString answer = dir->filePath("lists/existing.xlsx");
    QVERIFY(writeFile(answer, "an older list"));
    window->setSaveFileChooser([&](QWidget *, const QString &title, const QString &proposed,
                                   const QString &filter) {
        asked << title << proposed << filter;
        return answer;
    });
    // The field dialog is modal, so its answer must be armed before every exportExcel; each call
    // makes one timer that answers once.
    const auto confirmFields = [this] {
        whenShown(window, "excelFieldsDialog", [](QWidget *dialog) {
            buttonWithText(dialog, QStringLiteral("确认导出"))->click();
        });
    };

    // An existing file is refused and stays as it was.
    confirmFields();
    window->exportExcel();
    // Refused before any job starts; the existing file is kept byte for byte.
    QVERIFY(!window->isBusy());
    QCOMPARE(asked.at(0), QStringLiteral("保存Excel清单"));
    // The proposed name must match the pattern of 8, 6 and 3 digits; on failure, QVERIFY2 prints
    // the name.
    QVERIFY2(QRegularExpression("^干部清单_\\d{8}_\\d{6}_\\d{3}\\.xlsx$").match(asked.at(1)).hasMatch(),
             qPrintable(asked.at(1)));
    QCOMPARE(asked.at(2), QStringLiteral("Excel 工作簿 (*.xlsx)"));
    QCOMPARE(noticeBox()->text(), QStringLiteral("该文件已存在，请重新选择文件名；不会覆盖已有清单。"));
    QCOMPARE(testsupport::contentOf(answer), QByteArray("an older list"));
    noticeBox()->close();

    // With an output folder the name is proposed there; a name without ".xlsx" gets it.
    named<QLineEdit>(window, "outputPath")->setText(dir->filePath("out"));
    // An answer without .xlsx; the written file gets the extension added.
    answer = dir->filePath("lists/干部名单");
    asked.clear();
    logLinesBefore += newEvents().size();
    confirmFields();
    window->exportExcel();
    QVERIFY(window->isBusy());
    // With an output folder set, the proposed name is placed in it.
    QCOMPARE(QFileInfo(asked.at(1)).path(), dir->filePath("out"));
    QTRY_VERIFY_WITH_TIMEOUT(!window->isBusy(), 60000);

    const QString written = answer + ".xlsx";
    QVERIFY(QFileInfo(written).isFile());
    QCOMPARE(window->exportedFile(), written);
    // The last output folder is the list's own folder, not the output path.
    QCOMPARE(window->outputFolder(), dir->filePath("lists"));
    QCOMPARE(named<QLabel>(window, "noticeText")->text(),
             QStringLiteral("Excel 清单已导出 2 条记录、干部名单.xlsx。"));
    auto *notice = named<QFrame>(window, "notice");
    QVERIFY(buttonWithText(notice, "打开文件所在目录")->isVisible());
    QVERIFY(buttonWithText(notice, "打开文件")->isVisible());
    QMessageBox *success = nullptr;
    // The success box appears after the job ends, so the test waits for it. The box is window
    // modal and is closed with its first button.
    QTRY_VERIFY((success = window->findChild<QMessageBox *>("excelExportSuccess")) &&
                success->isVisible());
    QCOMPARE(success->windowTitle(), QStringLiteral("导出成功"));
    QCOMPARE(success->text(), QStringLiteral("Excel 清单导出成功，共 2 条记录。"));
    QCOMPARE(success->informativeText(), QStringLiteral("文件：干部名单.xlsx"));
    QCOMPARE(success->buttons().first()->text(), QStringLiteral("确定"));
    QCOMPARE(success->windowModality(), Qt::WindowModal);
    success->buttons().first()->click();

    // Two rows are selected, because the broken c.lrmx is not ticked.
    QCOMPARE(lastEvent("excel.started"), QJsonObject({{"event", "excel.started"}, {"selected", 2}}));
    QJsonObject finished = lastEvent("excel.finished");
    QVERIFY(finished.value("elapsedMs").isDouble());
    finished.remove("elapsedMs");
    QCOMPARE(finished, QJsonObject({{"event", "excel.finished"}, {"selected", 2}, {"success", 2},
                                    {"reason", "completed"}}));
    // No processing report for a list, and the rows keep their ticks.
    QVERIFY(reports().isEmpty());
    // Unlike a document export, the list leaves every tick in place.
    QCOMPARE(window->ticked(), QList<int>({0, 1}));

    // The notice's "打开文件" asks the desktop for the workbook, or says why it cannot.
    UrlRecorder recorder;
    // Routes file addresses to the recorder. After the workbook is removed, the same button
    // reports a missing file instead.
    QDesktopServices::setUrlHandler("file", &recorder, "open");
    buttonWithText(notice, "打开文件")->click();
    QDesktopServices::unsetUrlHandler("file");
    QCOMPARE(recorder.opened, QList<QUrl>({QUrl::fromLocalFile(written)}));
    QFile::remove(written);
    buttonWithText(notice, "打开文件")->click();
    QCOMPARE(noticeBox()->text(), QStringLiteral("导出的文件不存在或无法读取，可能已被移动或删除，请"
                                                 "检查文件所在目录。"));
}

void TstJobFlow::excelCancelledInFieldDialog()
{
    const QString folder = dir->filePath("forms");
    QVERIFY(writeLrmxFile(folder + "/a.lrmx", person("张伟")));
    read(1, folder);
    noticeBox()->close();
    bool asked = false;
    // This chooser only notes that it was asked.
    window->setSaveFileChooser([&](QWidget *, const QString &, const QString &, const QString &) {
        asked = true;
        return QString();
    });
    // Cancelling the field dialog ends the export before a file is chosen or any job starts.
    whenShown(window, "excelFieldsDialog", [](QWidget *dialog) {
        buttonWithText(dialog, QStringLiteral("取消"))->click();
    });
    window->exportExcel();
    QVERIFY(!asked);
    QVERIFY(!window->isBusy());
    QVERIFY(lastEvent("excel.started").isEmpty());
}

void TstJobFlow::excelJobCancelledOrFailing_data()
{
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QMessageBox::Icon>("icon");
    QTest::addColumn<QString>("reason");
    // NoIcon marks the cancelled row, where no box is shown.
    QTest::newRow("cancelled") << true << "Excel 清单未导出：已取消 Excel 导出"
                               << QMessageBox::NoIcon << "cancelled";
    // The list's folder is a file by the time the job writes.
    QTest::newRow("write failed") << false << "Excel 清单未导出：无法创建输出目录"
                                  << QMessageBox::Critical << "write_failed";
}

void TstJobFlow::excelJobCancelledOrFailing()
{
    QFETCH(bool, cancel);
    QFETCH(QString, message);
    QFETCH(QMessageBox::Icon, icon);
    QFETCH(QString, reason);
    const QString folder = dir->filePath("forms");
    QVERIFY(writeLrmxFile(folder + "/a.lrmx", person("张伟")));
    QVERIFY(writeLrmxFile(folder + "/b.lrmx", person("王芳")));
    read(1, folder);
    noticeBox()->close();
    // The list goes into a lists folder that does not exist yet.
    const QString path = dir->filePath("lists/清单.xlsx");
    window->setSaveFileChooser(
        [&](QWidget *, const QString &, const QString &, const QString &) { return path; });
    whenShown(window, "excelFieldsDialog", [](QWidget *dialog) {
        buttonWithText(dialog, QStringLiteral("确认导出"))->click();
    });
    // The job waits before its first row until the window has asked it to stop.
    QSemaphore asked;
    // The hook runs in the job for each row. At row 0 it blocks on the semaphore until the test
    // releases it, so the job cannot end before the cancel or the blocking file is in place.
    cadre::setExcelListHookForTesting([&](int row) {
        if (row == 0)
            asked.acquire();
    });
    window->exportExcel();
    QVERIFY(window->isBusy());
    // Either cancel, or put a file named lists where the list's folder must be created.
    if (cancel)
        window->cancelJob();
    else
        QVERIFY(writeFile(dir->filePath("lists"), "in the way"));
    // Released only after the change, so the job meets it at its first row.
    asked.release();
    QTRY_VERIFY_WITH_TIMEOUT(!window->isBusy(), 60000);
    // Cleared so later tests run without the hook.
    cadre::setExcelListHookForTesting({});

    // Neither outcome leaves a workbook behind.
    QVERIFY(!QFileInfo::exists(path));
    if (icon == QMessageBox::NoIcon) {
        // Cancelled: the status line only.
        QVERIFY(!noticeBox() || !noticeBox()->isVisible());
        QCOMPARE(named<QProgressBar>(window, "exportProgress")->toolTip(), message);
    } else {
        QCOMPARE(noticeBox()->text(), message);
        QCOMPARE(noticeBox()->icon(), icon);
    }
    QVERIFY(!window->findChild<QMessageBox *>("excelExportSuccess"));
    QJsonObject finished = lastEvent("excel.finished");
    finished.remove("elapsedMs");
    QCOMPARE(finished, QJsonObject({{"event", "excel.finished"}, {"selected", 2}, {"success", 0},
                                    {"reason", reason}}));
    // The rows are still ticked, so the export button is enabled again.
    QVERIFY(exportButtonEnabled(window));
}

void TstJobFlow::missingFolderStopsTheRead()
{
    // A folder that does not exist ends the read with job_error, a critical box, no guidance
    // button and no report.
    read(0, dir->filePath("gone"));
    QCOMPARE(noticeBox()->text(), QStringLiteral("处理未完成：输入文件夹不存在或不可读取"));
    QCOMPARE(noticeBox()->icon(), QMessageBox::Critical);
    QVERIFY(!noticeBox()->findChild<QPushButton *>("libreOfficeDownload"));
    QCOMPARE(lastEvent("read.finished").value("reason").toString(), QStringLiteral("job_error"));
    QVERIFY(reports().isEmpty());
}

void TstJobFlow::previewOpensGeneratedDocuments()
{
    const QString folder = dir->filePath("forms");
    QVERIFY(writeLrmxFile(folder + "/张伟.lrmx", person("张伟")));
    QVERIFY(writeLrmxFile(folder + "/王芳.lrmx", person("王芳", 1)));
    read(1, folder);
    noticeBox()->close();
    // The Word program records what it was asked to open; the editor does not exist.
    const QString opened = dir->filePath("opened.txt");
    // The viewer script writes its first argument into opened.txt, which records what it was asked
    // to open.
    const QString viewer =
        writeScript(dir->filePath("bin/viewer"), "printf '%s' \"$1\" > '" + opened + "'");
    // The setting is padded with spaces; the viewer still receives the file below.
    QSettings().setValue("wordViewerPath", QString("  " + viewer + " "));
    // An editor path that does not exist makes the LRMX open fail after the file is made.
    QSettings().setValue("lrmxEditorPath", dir->filePath("bin/no-editor"));

    QStringList statuses;
    // The preview dialog is modal, so its steps are armed first: both open buttons are clicked,
    // and the status text after each is recorded.
    whenShown(window, "approvalPreviewDialog", [&](QWidget *dialog) {
        auto *status = named<QLabel>(dialog, "previewStatus");
        named<QPushButton>(dialog, "previewOpenWord")->click();
        statuses << status->text();
        named<QPushButton>(dialog, "previewOpenLrmx")->click();
        statuses << status->text();
        dialog->close();
    });
    // A double click on any column but the tick opens the preview at that row.
    auto *table = named<QTableWidget>(window, "recordTable");
    // Column 3 of row 1. The click selects the row, and the double click opens the preview there
    // and returns only when the dialog closes, so statuses is full at the next check.
    const QRect cell = table->visualRect(table->model()->index(1, 3));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(statuses.size(), 2);

    const QString output = named<QLineEdit>(window, "outputPath")->text();
    // With no output folder set, the preview makes one under the source folder, with the 转换结果_
    // prefix, and fills it in.
    QVERIFY2(output.startsWith(folder + "/转换结果_"), qPrintable(output));
    const QString word = output + "/王芳.docx";
    QCOMPARE(statuses.at(0), "已请求使用Word 软件打开：" + word);
    // The viewer runs as its own process, so the test waits for its file.
    QTRY_COMPARE(testsupport::contentOf(opened), word.toUtf8());
    const QString lrmx = output + "/王芳.lrmx";
    QCOMPARE(statuses.at(1),
             "无法启动任免编辑器，请安装软件并设置文件关联，或在右上角更多菜单的设置中指定程序。"
             "文档已保留：" + lrmx);
    QVERIFY(QFileInfo(lrmx).isFile());
    // The row's output is the last document made for it, the LRMX one, and the row counts as
    // Succeeded; row 0 stays Pending.
    QCOMPARE(window->batchEntries().at(1).outputPath, lrmx);
    QCOMPARE(window->batchEntries().at(1).status, cadre::Succeeded);
    QCOMPARE(window->batchEntries().at(0).status, cadre::Pending);
    QCOMPARE(named<QLabel>(window, "noticeText")->text(),
             QStringLiteral("文档已生成，可打开输出目录查看。"));
    QCOMPARE(window->outputFolder(), output);
    // The logged direction is 0, the Word-to-LRMX direction of that last LRMX document.
    QCOMPARE(lastEvent("preview.export_finished"),
             QJsonObject({{"event", "preview.export_finished"}, {"direction", 0}, {"success", 1}}));
    QVERIFY(!window->isBusy());

    // With no program set, the desktop's association is asked.
    QSettings().remove("wordViewerPath");
    UrlRecorder recorder;
    QDesktopServices::setUrlHandler("file", &recorder, "open");
    // Without a viewer setting, the file URL goes to QDesktopServices, where the recorder catches
    // it.
    QVERIFY(window->launchDocument(word, true));
    QDesktopServices::unsetUrlHandler("file");
    QCOMPARE(recorder.opened, QList<QUrl>({QUrl::fromLocalFile(word)}));
}

void TstJobFlow::previewRefusesMovedSource()
{
    const QString folder = dir->filePath("forms");
    QVERIFY(writeLrmxFile(folder + "/a.lrmx", person("张伟")));
    QVERIFY(writeBroken(folder + "/b.lrmx"));
    read(1, folder);
    noticeBox()->close();
    QLabel status;
    // Called directly with a plain label for the status; row 1 is the broken file.
    window->openGeneratedDocument(1, true, &status);
    QCOMPARE(status.text(), QStringLiteral("该记录未成功读取，无法生成对应文档。"));
    // Removing the source makes generation for row 0 refuse.
    QFile::remove(folder + "/a.lrmx");
    window->openGeneratedDocument(0, true, &status);
    QCOMPARE(status.text(),
             QStringLiteral("源文件已移动、删除或无法读取，请重新选择文件夹读取。"));
    // Row 7 lies past the two rows and gets yet another refusal.
    window->openGeneratedDocument(7, true, &status);
    QCOMPARE(status.text(), QStringLiteral("当前正在处理文件，请稍后重试。"));
    // None of the refusals chose an output folder.
    QVERIFY(named<QLineEdit>(window, "outputPath")->text().isEmpty());
}

void TstJobFlow::realDocFileReadWithLibreOffice()
{
    // Runs only where soffice is on the path.
    const QString soffice = QStandardPaths::findExecutable("soffice");
    if (soffice.isEmpty())
        QSKIP("LibreOffice is not installed");
    // A .doc saved by LibreOffice from one of our generated forms.
    const QString folder = dir->filePath("forms");
    const QString source = dir->filePath("made/张伟.docx");
    QVERIFY(writeWordForm(source, person("张伟")));
    QProcess process;
    // A separate profile under dir keeps the conversion away from the user's own profile; the .doc
    // is written into the forms folder.
    process.start(soffice, {"--headless", "-env:UserInstallation=file://" + dir->filePath("profile"),
                            "--convert-to", "doc:MS Word 97", "--outdir", folder, source});
    QVERIFY(process.waitForFinished(120000));
    QVERIFY(QFileInfo::exists(folder + "/张伟.doc"));
    QVERIFY(writeWordForm(folder + "/王芳.docx", person("王芳", 1)));

    read(0, folder);
    const std::vector<BatchEntry> &entries = window->batchEntries();
    QCOMPARE(int(entries.size()), 2);
    // isExportable shows that the converted row was read; on failure, its message is printed.
    QVERIFY2(cadre::isExportable(entries.at(0)), qPrintable(entries.at(0).message));
    QCOMPARE(entries.at(0).record->field("XingMing"), QStringLiteral("张伟"));
    // Both rows, the converted .doc and the .docx, are ticked.
    QCOMPARE(window->ticked(), QList<int>({0, 1}));
}

// A full QApplication, since the tests show widgets.
QTEST_MAIN(TstJobFlow)
#include "tst_jobflow.moc"
