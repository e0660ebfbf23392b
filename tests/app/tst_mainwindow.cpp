// The main window driven offscreen: its states and enabling rules, ticking and filtering, the
// direction switch, folder drops, ages at midnight, the stretching column and its messages.

#include "app/main_window.h"
#include "sampleentries.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using cadre::BatchEntry;

namespace {

// Sets the job flags the way the job flow does when a job starts.
class TestWindow : public cadre::MainWindow
{
public:
    // exporting, excelExporting and readInProgress are assigned before setBusy, so the flags are
    // already in place when setBusy runs. The states test relies on this to choose between the
    // reading panel, the export captions and the plain busy state.
    void enter(bool isBusy, bool isExporting, bool isExcel, bool isReading)
    {
        exporting = isExporting;
        excelExporting = isExcel;
        readInProgress = isReading;
        setBusy(isBusy);
    }
    // Gives the window a fresh flag set to false, so cancelRequested reports only a request made
    // after this call.
    void giveCancelFlag() { cancelFlag = std::make_shared<std::atomic<bool>>(false); }
    // Stays false while no flag has been given, because the shared pointer is then null and load
    // is never reached.
    bool cancelRequested() const { return cancelFlag && cancelFlag->load(); }
    int currentDirection() const { return direction; }
};

// Searches all descendants by object name and returns the first match. On a miss it logs the name
// and returns null, so the log shows which widget the following check could not find.
template <typename T> T *named(const QWidget *window, const QString &objectName)
{
    T *widget = window->findChild<T *>(objectName);
    if (!widget)
        qWarning("no widget named %s", qPrintable(objectName));
    return widget;
}

// Goes through every descendant of type T in findChildren order and returns the first one whose
// accessible name matches exactly. A later widget with the same name is never reached.
template <typename T> T *accessible(const QWidget *window, const QString &name)
{
    const QList<T *> widgets = window->findChildren<T *>();
    for (T *widget : widgets) {
        if (widget->accessibleName() == name)
            return widget;
    }
    qWarning("no widget with the accessible name %s", qPrintable(name));
    return nullptr;
}

// The export button: the "primary" one that is not the empty state's.
QPushButton *exportButtonOf(const QWidget *window)
{
    // Two buttons share the "primary" object name. Skipping the one whose caption belongs to the
    // empty state leaves the export button, whatever direction caption it shows at the time.
    const QList<QPushButton *> buttons =
        window->findChildren<QPushButton *>(QStringLiteral("primary"));
    for (QPushButton *button : buttons) {
        if (button->text() != QStringLiteral("选源文件夹"))
            return button;
    }
    return nullptr;
}

// Exact, case-sensitive caption match over all descendant push buttons. The first match wins, and
// null means no button currently shows that text.
QPushButton *buttonWithText(const QWidget *window, const QString &text)
{
    const QList<QPushButton *> buttons = window->findChildren<QPushButton *>();
    for (QPushButton *button : buttons) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

// Clicks the button captioned `caption` in the message box named `objectName` once it opens;
// the box's text lands in *text. The watch ends with the window.
void answerBox(QWidget *window, const QString &objectName, const QString &caption, QString *text)
{
    // Parenting the timer to the window ties its life to the window. It polls every 10 ms because
    // the box it waits for runs its own event loop, and timers still fire inside that loop.
    auto *timer = new QTimer(window);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [=] {
        // Each window-level widget is scanned, and a parented QMessageBox is a window, so a box
        // owned by the main window is found here too.
        const QList<QWidget *> windows = QApplication::topLevelWidgets();
        for (QWidget *window : windows) {
            auto *box = qobject_cast<QMessageBox *>(window);
            // Hidden boxes are skipped, so a box that was dismissed earlier but still exists with
            // the same name is never answered by mistake.
            if (!box || box->objectName() != objectName || !box->isVisible())
                continue;
            *text = box->text();
            QAbstractButton *answer = nullptr;
            const QList<QAbstractButton *> buttons = box->buttons();
            for (QAbstractButton *button : buttons) {
                // There is no break, so with duplicate captions the last matching button is the
                // one clicked.
                if (button->text() == caption)
                    answer = button;
            }
            if (answer) {
                answer->click();
            } else {
                // No such button: the test fails on the text instead of waiting forever.
                *text = QStringLiteral("no button ") + caption;
                box->reject();
            }
            // One answer per call: the timer removes itself after the first visible match, and the
            // return stops the scan. A test that expects two boxes has to arm answerBox twice.
            timer->deleteLater();
            return;
        }
    });
    timer->start();
}

// Every person shares the birth month 197503, so the age column can be worked out from whichever
// day the test injects through setToday.
BatchEntry person(const QString &file, cadre::EntryStatus status, const QString &name,
                  const QString &message = {})
{
    return sample::entry(file, status, name, QStringLiteral("197503"), message);
}

// The caller owns the returned object. The drops test keeps it in a QScopedPointer for as long as
// both events use it.
QMimeData *urls(const QList<QUrl> &list)
{
    auto *mime = new QMimeData;
    mime->setUrls(list);
    return mime;
}

} // namespace

// Each test function gets a fresh TestWindow from init and loses it in cleanup, so no test sees
// another test's entries, flags or stored settings.
class TstMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void states_data();
    void states();
    void rowContents();
    void captions_data();
    void captions();
    void tickable_data();
    void tickable();
    void searchKeepsHiddenTicks();
    void filters_data();
    void filters();
    void spaceTicksCurrentRow();
    void directionSwitchEmptyList();
    void directionSwitchAsks();
    void startupReadsLastDirection_data();
    void startupReadsLastDirection();
    void drops_data();
    void drops();
    void agesChangeAtMidnight();
    void stretchColumn();
    void folderWarnings_data();
    void folderWarnings();
    void statusBoxIsReused();
    void noticeBar();
    void closingWhileBusyCancels();
    void headerCheckBoxFollowsSection();
    void previewButtonsOfRowsInView();
    void tabOrder();
    void movesByItsHeader();
    void usageNotes();

private:
    // A private config root, so settings written by the window or the tests stay inside this
    // temporary directory.
    QTemporaryDir config;
    // Replaced before each test function. startupReadsLastDirection deletes it and builds a new
    // one itself.
    TestWindow *window = nullptr;
    QTableWidget *table() const
    {
        return named<QTableWidget>(window, QStringLiteral("recordTable"));
    }
    QString summary() const
    {
        return named<QLabel>(window, QStringLiteral("selectionSummary"))->text();
    }
    QCheckBox *headerCheck() const
    {
        return accessible<QCheckBox>(window, QStringLiteral("选择全部可导出文件"));
    }
};

// XDG_CONFIG_HOME is set before any QSettings object exists, and together with the organization
// and application names it fixes where every later QSettings reads and writes.
void TstMainWindow::initTestCase()
{
    QVERIFY(config.isValid());
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QApplication::setOrganizationName(QStringLiteral("Corvela"));
    QApplication::setApplicationName(QStringLiteral("FormBridgeV2"));
}

void TstMainWindow::init()
{
    // Settings are cleared before the window is built, because startupReadsLastDirection shows
    // that construction reads them, for example the last direction.
    QSettings().clear();
    window = new TestWindow;
    // The stretchColumn expectations depend on this width: at 1480 the other columns already fill
    // the table, which leaves column 10 at its 220 pixel floor.
    window->resize(1480, 840);
}

void TstMainWindow::cleanup()
{
    delete window;
    window = nullptr;
}

void TstMainWindow::states_data()
{
    // Five input columns describe the job state: whether entries are loaded, plus the four flags
    // given to enter. The remaining columns are what the window must show in that state.
    QTest::addColumn<bool>("withEntries");
    QTest::addColumn<bool>("busy");
    QTest::addColumn<bool>("exporting");
    QTest::addColumn<bool>("excel");
    QTest::addColumn<bool>("reading");
    QTest::addColumn<QString>("page");
    QTest::addColumn<bool>("emptyShown");
    QTest::addColumn<bool>("controlsEnabled");
    QTest::addColumn<bool>("exportEnabled");
    QTest::addColumn<QString>("exportCaption");
    QTest::addColumn<QString>("excelCaption");
    QTest::addColumn<QString>("readCaption");
    QTest::addColumn<QString>("summary");

    const QString table = QStringLiteral("recordTable");
    const QString reading = QStringLiteral("readProgressPanel");
    // With the office sample loaded, 26 of the 30 entries are exportable and all 26 start ticked,
    // which gives this summary in every row that has entries.
    const QString full = QStringLiteral("已选择 26 / 30 份 · 可导出 26 份");
    QTest::newRow("idle, empty list") << false << false << false << false << false << table << true
                                      << true << false << "导出Lrmx文档"
                                      << "导出Excel清单"
                                      << "读取文件"
                                      << "已选择 0 / 0 份 · 可导出 0 份";
    QTest::newRow("idle, after a read") << true << false << false << false << false << table
                                        << false << true << true << "导出Lrmx文档"
                                        << "导出Excel清单"
                                        << "重新读取" << full;
    QTest::newRow("reading") << true << true << false << false << true << reading << false << false
                             << false << "导出Lrmx文档"
                             << "导出Excel清单"
                             << "正在读取…" << full;
    QTest::newRow("exporting documents") << true << true << true << false << false << table << false
                                         << false << false << "正在导出Lrmx…"
                                         << "导出Excel清单"
                                         << "重新读取" << full;
    QTest::newRow("exporting the Excel list") << true << true << true << true << false << table
                                              << false << false << false << "导出Lrmx文档"
                                              << "正在导出Excel…"
                                              << "重新读取" << full;
    // Busy without any job flag: the page stays on the table, but the read button takes the
    // in-progress caption, just as it does in the reading row.
    QTest::newRow("preparing a preview") << true << true << false << false << false << table
                                         << false << false << false << "导出Lrmx文档"
                                         << "导出Excel清单"
                                         << "正在读取…" << full;
}

void TstMainWindow::states()
{
    QFETCH(bool, withEntries);
    QFETCH(bool, busy);
    QFETCH(bool, exporting);
    QFETCH(bool, excel);
    QFETCH(bool, reading);
    QFETCH(QString, page);
    QFETCH(bool, emptyShown);
    QFETCH(bool, controlsEnabled);
    QFETCH(bool, exportEnabled);
    QFETCH(QString, exportCaption);
    QFETCH(QString, excelCaption);
    QFETCH(QString, readCaption);
    QFETCH(QString, summary);

    // The window is shown first because isVisible is only true for widgets whose whole parent
    // chain is shown. The empty-state and counter checks depend on that.
    window->show();
    if (withEntries)
        window->setEntries(sample::office());
    window->enter(busy, exporting, excel, reading);

    QCOMPARE(named<QStackedWidget>(window, QStringLiteral("pages"))->currentWidget()->objectName(),
             page);
    QCOMPARE(named<QWidget>(window, QStringLiteral("emptyState"))->isVisible(), emptyShown);
    const auto exportButton = exportButtonOf(window);
    QCOMPARE(exportButton->text(), exportCaption);
    QCOMPARE(exportButton->isEnabled(), exportEnabled);
    const auto excelButton = named<QPushButton>(window, QStringLiteral("excelExportButton"));
    QCOMPARE(excelButton->text(), excelCaption);
    QCOMPARE(excelButton->isEnabled(), exportEnabled);
    // The read button is located by the caption this row expects, so a null result means the
    // caption is wrong.
    QCOMPARE(buttonWithText(window, readCaption) != nullptr, true);
    QCOMPARE(this->summary(), summary);

    const QList<QWidget *> batchControls = {
        accessible<QPushButton>(window, QStringLiteral("Word → LRMX")),
        accessible<QPushButton>(window, QStringLiteral("LRMX → Word")),
        accessible<QLineEdit>(window, QStringLiteral("源文件夹")),
        accessible<QLineEdit>(window, QStringLiteral("输出位置")),
        accessible<QPushButton>(window, QStringLiteral("选择源目录")),
        accessible<QPushButton>(window, QStringLiteral("选择输出目录")),
        accessible<QPushButton>(window, QStringLiteral("更多工具")),
        buttonWithText(window, readCaption),
        table(),
    };
    // Every batch control shares one enabled rule, so a single expected value covers the direction
    // buttons, both path fields, both folder pickers, the tools button, the read button and the
    // table.
    for (QWidget *control : batchControls)
        QCOMPARE(control->isEnabled(), controlsEnabled);
    const auto cancel = buttonWithText(window, QStringLiteral("取消任务"));
    // The cancel button appears and is enabled only while busy. The flavour of the job does not
    // matter.
    QCOMPARE(cancel->isVisible(), busy);
    QCOMPARE(cancel->isEnabled(), busy);
    // The check-all box also needs entries. On an empty idle list it stays disabled even though
    // the other controls are enabled.
    QCOMPARE(headerCheck()->isEnabled(), controlsEnabled && withEntries);
    // Only a read hides the export progress bar, because the stack then shows the reading panel
    // instead of the table.
    QCOMPARE(named<QProgressBar>(window, QStringLiteral("exportProgress"))->isVisible(), !reading);

    const QList<QLabel *> counters = window->findChildren<QLabel *>(QStringLiteral("count"));
    // There are always four counters. An empty list shows none of them, and the office sample
    // shows all four, with 6 + 1 + 17 of the 30 accounted for by the succeeded, failed and pending
    // counters.
    QCOMPARE(counters.size(), 4);
    QStringList shown;
    for (QLabel *counter : counters) {
        if (counter->isVisible())
            shown << counter->text();
    }
    QCOMPARE(shown, withEntries ? QStringList({"共 30 份", "成功 6", "失败 1", "待导出 17"})
                                : QStringList());
}

void TstMainWindow::rowContents()
{
    BatchEntry full =
        person(QStringLiteral("区委/张三.LRMX"), cadre::Pending, QStringLiteral("张三"));
    // Inserting the field with an empty value checks that an empty field is shown with the dash,
    // just like a missing one.
    full.record->fields.insert(QStringLiteral("JiGuan"), QString());
    BatchEntry bare = sample::failed(QStringLiteral("损坏.docx"), QStringLiteral("文件已损坏"));
    // Injecting the day makes the age column predictable: the 1975.03 birth month gives 51 on the
    // day used here.
    window->setToday([] { return QDate(2026, 12, 13); });
    window->setEntries({full, bare});

    const auto text = [this](int row, int column) {
        return table()->item(row, column)->text();
    };
    const QStringList first = {"1",       "区委/张三.LRMX",
                               "张三",    "男",
                               "1975.03", "51",
                               "汉族",    "—",
                               "1998.07", "市发展和改革委员会副主任",
                               "待导出",  "内容已读取，无异常提示"};
    // Column 0 holds only the tick box, so the text checks start at column 1. Each tooltip repeats
    // its cell text, so a narrow cell can still be read in full.
    for (int column = 1; column <= 12; ++column) {
        QCOMPARE(text(0, column), first.at(column - 1));
        QCOMPARE(table()->item(0, column)->toolTip(), first.at(column - 1));
    }
    // An entry that failed to read has no record, so every record-derived column shows the dash.
    // Only the row number, the file name, the status caption and the message remain.
    const QStringList second = {"2", "损坏.docx", "—", "—", "—",    "—",
                                "—", "—",         "—", "—", "失败", "文件已损坏"};
    for (int column = 1; column <= 12; ++column)
        QCOMPARE(text(1, column), second.at(column - 1));
    // The status column keeps the raw EntryStatus value under Qt::UserRole next to its caption, so
    // code can tell rows apart without parsing text.
    QCOMPARE(table()->item(1, 11)->data(Qt::UserRole).toInt(), int(cadre::Failed));
    QCOMPARE(table()->item(0, 12)->foreground().color(), QColor("#6d819f"));

    // Preview buttons are named with the 1-based row number, so the failed entry in the second row
    // gets the number 2.
    const auto eye = accessible<QPushButton>(window, QStringLiteral("预览第 2 份任免审批表"));
    QVERIFY(eye);
    QCOMPARE(eye->toolTip(), QStringLiteral("预览任免审批表"));
    QCOMPARE(eye->objectName(), QStringLiteral("iconButton"));
}

void TstMainWindow::captions_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("note");
    // Each row pairs a status and message with the expected caption and note. A non-empty message
    // always becomes the note, and on a pending entry it also switches the caption to the to-check
    // caption.
    QTest::newRow("pending") << int(cadre::Pending) << ""
                             << "待导出"
                             << "内容已读取，无异常提示";
    QTest::newRow("pending with a note") << int(cadre::Pending) << "学历待核对"
                                         << "待核对"
                                         << "学历待核对";
    QTest::newRow("succeeded") << int(cadre::Succeeded) << ""
                               << "成功"
                               << "转换完成";
    QTest::newRow("needs review") << int(cadre::NeedsReview) << "学历待核对"
                                  << "已导出·核对"
                                  << "学历待核对";
    QTest::newRow("failed") << int(cadre::Failed) << "无法读取"
                            << "失败"
                            << "无法读取";
    // Skipped and cancelled entries with no message fall back to the same generic completion note
    // as succeeded ones.
    QTest::newRow("skipped") << int(cadre::Skipped) << ""
                             << "已跳过"
                             << "转换完成";
    QTest::newRow("cancelled") << int(cadre::Cancelled) << ""
                               << "已取消"
                               << "转换完成";
}

void TstMainWindow::captions()
{
    QFETCH(int, status);
    QFETCH(QString, message);
    QFETCH(QString, caption);
    QFETCH(QString, note);
    window->setEntries({person(QStringLiteral("a.docx"), cadre::EntryStatus(status),
                               QStringLiteral("甲"), message)});
    QCOMPARE(table()->item(0, 11)->text(), caption);
    QCOMPARE(table()->item(0, 11)->data(Qt::UserRole).toInt(), status);
    QCOMPARE(table()->item(0, 12)->text(), note);
}

void TstMainWindow::tickable_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("withRecord");
    QTest::addColumn<bool>("tickable");
    // A row can be ticked only if it has a record and its status is not failed or skipped. A
    // cancelled entry keeps its record and can be ticked again, while a pending one without a
    // record cannot.
    QTest::newRow("pending") << int(cadre::Pending) << true << true;
    QTest::newRow("succeeded") << int(cadre::Succeeded) << true << true;
    QTest::newRow("needs review") << int(cadre::NeedsReview) << true << true;
    QTest::newRow("failed") << int(cadre::Failed) << true << false;
    QTest::newRow("skipped") << int(cadre::Skipped) << true << false;
    QTest::newRow("cancelled with a record") << int(cadre::Cancelled) << true << true;
    QTest::newRow("cancelled without a record") << int(cadre::Cancelled) << false << false;
    QTest::newRow("pending without a record") << int(cadre::Pending) << false << false;
}

void TstMainWindow::tickable()
{
    QFETCH(int, status);
    QFETCH(bool, withRecord);
    QFETCH(bool, tickable);
    BatchEntry entry =
        person(QStringLiteral("b.docx"), cadre::EntryStatus(status), QStringLiteral("乙"));
    // Dropping the record while keeping the status shows that the record on its own decides
    // whether the last two cases can be ticked.
    if (!withRecord)
        entry.record.reset();
    // A tickable row beside it, so that check-all has something to do either way.
    window->setEntries(
        {entry, person(QStringLiteral("c.docx"), cadre::Pending, QStringLiteral("丙"))});
    window->show();

    QTableWidgetItem *box = table()->item(0, 0);
    // A row that cannot be ticked loses both the checkable and the enabled flag, so it cannot be
    // ticked by mouse or by keyboard.
    QCOMPARE(bool(box->flags() & Qt::ItemIsUserCheckable), tickable);
    QCOMPARE(bool(box->flags() & Qt::ItemIsEnabled), tickable);
    QCOMPARE(window->isExportable(0), tickable);
    // exportRows lists row indices in ascending order, and it contains the second row in every
    // case.
    QCOMPARE(window->exportRows(), tickable ? QList<int>({0, 1}) : QList<int>({1}));

    // Exportable rows start ticked, so the first click on the header box moves from all ticked to
    // none.
    headerCheck()->click(); // all ticked → none
    QCOMPARE(window->exportRows(), QList<int>());
    headerCheck()->click(); // none → all
    QCOMPARE(window->exportRows(), tickable ? QList<int>({0, 1}) : QList<int>({1}));
    QCOMPARE(box->checkState(), tickable ? Qt::Checked : Qt::Unchecked);

    // Even a tick forced onto the item does not make the row exportable.
    box->setCheckState(Qt::Checked);
    QCOMPARE(window->exportRows().contains(0), tickable);
}

void TstMainWindow::searchKeepsHiddenTicks()
{
    window->setEntries(
        {person(QStringLiteral("一处/甲.docx"), cadre::Pending, QStringLiteral("王甲")),
         person(QStringLiteral("二处/乙.docx"), cadre::Pending, QStringLiteral("李乙")),
         person(QStringLiteral("三处/丙.docx"), cadre::Pending, QStringLiteral("赵丙"))});
    window->show();
    auto *search = accessible<QLineEdit>(window, QStringLiteral("搜索文件名或姓名"));
    // With "李" only the second entry matches, so rows 0 and 2 are hidden.
    search->insert(QStringLiteral("李")); // as one keystroke of an input method
    QCOMPARE(table()->isRowHidden(0), true);
    QCOMPARE(table()->isRowHidden(1), false);
    QCOMPARE(table()->isRowHidden(2), true);
    // The summary counts every row, hidden ones included, so the search alone leaves it at 3 of 3.
    QCOMPARE(summary(), QStringLiteral("已选择 3 / 3 份 · 可导出 3 份"));
    // The header box reflects only the visible rows. The single visible row is ticked, so the box
    // shows checked.
    QCOMPARE(headerCheck()->checkState(), Qt::Checked);

    // The click unticks only the visible row, so the hidden rows 0 and 2 stay ticked and the
    // selection drops to 2 of 3.
    headerCheck()->click();
    QCOMPARE(window->exportRows(), QList<int>({0, 2}));
    QCOMPARE(summary(), QStringLiteral("已选择 2 / 3 份 · 可导出 2 份"));
    QCOMPARE(headerCheck()->checkState(), Qt::Unchecked);

    search->clear();
    // Once the search is cleared, two of the three visible rows are ticked, so the header box
    // turns partial.
    QCOMPARE(headerCheck()->checkState(), Qt::PartiallyChecked);
    // Clicking a partial header box ticks all the rows, which restores all three.
    headerCheck()->click();
    QCOMPARE(window->exportRows(), QList<int>({0, 1, 2}));
}

void TstMainWindow::filters_data()
{
    QTest::addColumn<int>("filter");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QList<int>>("shown");
    // Rows: 0 pending, 1 pending with a note, 2 failed, 3 skipped, 4 cancelled, 5 succeeded.
    QTest::newRow("all") << 0 << "" << QList<int>{0, 1, 2, 3, 4, 5};
    // Filter index 1 shows the pending row with a note and the failed and skipped rows, but not
    // the cancelled one. Index 2 shows failed, skipped and cancelled.
    QTest::newRow("needs checking") << 1 << "" << QList<int>{1, 2, 3};
    QTest::newRow("failed and skipped") << 2 << "" << QList<int>{2, 3, 4};
    // The search also matches the folder part of the file path: the two rows under the 科室 folder
    // match, and the filter keeps both.
    QTest::newRow("failed and skipped, searched") << 2 << "科" << QList<int>{3, 4};
    // File names are matched without regard to case, so LRMX finds the .lrmx file of row 5 only.
    QTest::newRow("file names ignore case") << 0 << "LRMX" << QList<int>{5};
    QTest::newRow("names") << 0 << "周" << QList<int>{0};
    // A leading space is kept as typed, so no name or path matches.
    QTest::newRow("search as typed, not trimmed") << 0 << " 周" << QList<int>{};
}

void TstMainWindow::filters()
{
    QFETCH(int, filter);
    QFETCH(QString, search);
    QFETCH(QList<int>, shown);
    window->setEntries({
        person(QStringLiteral("办公室/a.docx"), cadre::Pending, QStringLiteral("周一")),
        person(QStringLiteral("办公室/b.docx"), cadre::Pending, QStringLiteral("吴二"),
               QStringLiteral("请核对")),
        sample::failed(QStringLiteral("办公室/c.docx"), QStringLiteral("无法读取")),
        person(QStringLiteral("科室/d.docx"), cadre::Skipped, QStringLiteral("郑三"),
               QStringLiteral("已跳过")),
        person(QStringLiteral("科室/e.docx"), cadre::Cancelled, QStringLiteral("王四")),
        person(QStringLiteral("办公室/f.lrmx"), cadre::Succeeded, QStringLiteral("冯五")),
    });
    // The filter is set before the search, and the visible set must show both applied together,
    // whichever one changed last.
    accessible<QComboBox>(window, QStringLiteral("筛选处理记录"))->setCurrentIndex(filter);
    accessible<QLineEdit>(window, QStringLiteral("搜索文件名或姓名"))->setText(search);
    QList<int> visible;
    // Hidden state is read row by row over the whole table, so visible lists the shown rows in
    // ascending order.
    for (int row = 0; row < table()->rowCount(); ++row) {
        if (!table()->isRowHidden(row))
            visible << row;
    }
    QCOMPARE(visible, shown);
}

void TstMainWindow::spaceTicksCurrentRow()
{
    window->setEntries({person(QStringLiteral("a.docx"), cadre::Pending, QStringLiteral("甲")),
                        sample::failed(QStringLiteral("b.docx"), QStringLiteral("无法读取"))});
    window->show();
    table()->setFocus();
    // The current cell is in column 3, away from the tick box. Space still toggles the row's tick,
    // turning the starting tick off.
    table()->setCurrentCell(0, 3);
    QTest::keyClick(table(), Qt::Key_Space);
    QCOMPARE(table()->item(0, 0)->checkState(), Qt::Unchecked);
    QCOMPARE(summary(), QStringLiteral("已选择 0 / 2 份 · 可导出 0 份"));
    table()->setCurrentCell(0, 0);
    // Pressing Space again on the same row turns the tick back on, whichever column is current.
    QTest::keyClick(table(), Qt::Key_Space);
    QCOMPARE(table()->item(0, 0)->checkState(), Qt::Checked);
    QCOMPARE(window->exportRows(), QList<int>({0}));
    table()->setCurrentCell(1, 3);
    // The failed second row cannot be ticked, so Space leaves it unchecked.
    QTest::keyClick(table(), Qt::Key_Space);
    QCOMPARE(table()->item(1, 0)->checkState(), Qt::Unchecked);
}

void TstMainWindow::directionSwitchEmptyList()
{
    window->show();
    QString asked;
    // The answer is armed in advance, but with an empty list no confirmation is expected, so asked
    // must stay empty. The polling timer then simply lasts until the window is deleted.
    answerBox(window, QStringLiteral("directionChangeConfirmation"), QStringLiteral("取消"),
              &asked);
    accessible<QPushButton>(window, QStringLiteral("LRMX → Word"))->click();
    QCOMPARE(asked, QString());
    // Direction 1 is the LRMX-to-Word side, and the export button caption switches to the Docx
    // form.
    QCOMPARE(window->currentDirection(), 1);
    QCOMPARE(exportButtonOf(window)->text(), QStringLiteral("导出Docx文档"));
    QCOMPARE(accessible<QPushButton>(window, QStringLiteral("LRMX → Word"))->isChecked(), true);
    QCOMPARE(accessible<QPushButton>(window, QStringLiteral("Word → LRMX"))->isChecked(), false);
}

void TstMainWindow::directionSwitchAsks()
{
    window->show();
    window->setEntries(sample::office());
    auto *toWord = accessible<QPushButton>(window, QStringLiteral("LRMX → Word"));
    auto *toLrmx = accessible<QPushButton>(window, QStringLiteral("Word → LRMX"));

    QString asked;
    answerBox(window, QStringLiteral("directionChangeConfirmation"), QStringLiteral("取消"),
              &asked);
    // Answering cancel must leave everything as it was: direction 0, the original button checked
    // again, all 30 entries and the unchanged summary.
    toWord->click();
    QCOMPARE(asked, QStringLiteral("切换类型，将清空当前列表，确认要继续吗？"));
    QCOMPARE(window->currentDirection(), 0);
    QCOMPARE(toLrmx->isChecked(), true);
    QCOMPARE(toWord->isChecked(), false);
    QCOMPARE(int(window->batchEntries().size()), 30);
    QCOMPARE(summary(), QStringLiteral("已选择 26 / 30 份 · 可导出 26 份"));

    asked.clear();
    // A second answerBox is needed, because the first one removed itself after answering.
    answerBox(window, QStringLiteral("directionChangeConfirmation"), QStringLiteral("确认切换"),
              &asked);
    toWord->click();
    QVERIFY(!asked.isEmpty());
    QCOMPARE(window->currentDirection(), 1);
    QCOMPARE(toWord->isChecked(), true);
    // Confirming the switch clears the list, so the summary falls to 0 of 0.
    QCOMPARE(int(window->batchEntries().size()), 0);
    QCOMPARE(summary(), QStringLiteral("已选择 0 / 0 份 · 可导出 0 份"));
    QCOMPARE(exportButtonOf(window)->text(), QStringLiteral("导出Docx文档"));
}

void TstMainWindow::startupReadsLastDirection_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("direction");
    // Only the stored values 1 and 0 are taken as they are. Any other number, including a negative
    // one, or a value that is not a number falls back to direction 0.
    QTest::newRow("LRMX to Word") << QVariant(1) << 1;
    QTest::newRow("Word to LRMX") << QVariant(0) << 0;
    QTest::newRow("out of range") << QVariant(7) << 0;
    QTest::newRow("negative") << QVariant(-1) << 0;
    QTest::newRow("not a number") << QVariant(QStringLiteral("word")) << 0;
}

void TstMainWindow::startupReadsLastDirection()
{
    QFETCH(QVariant, stored);
    QFETCH(int, direction);
    // The window from init is deleted first, so that a new window is constructed only after these
    // settings are written. cleanup later deletes the replacement.
    delete window;
    QSettings settings;
    settings.setValue(QStringLiteral("lastDirection"), stored);
    settings.setValue(QStringLiteral("lastInput"), QStringLiteral("/srv/forms"));
    settings.setValue(QStringLiteral("lastOutput"), QStringLiteral("/srv/out"));
    // sync writes the values out before the new window's QSettings reads them.
    settings.sync();
    window = new TestWindow;
    QCOMPARE(window->currentDirection(), direction);
    QCOMPARE(exportButtonOf(window)->text(),
             direction ? QStringLiteral("导出Docx文档") : QStringLiteral("导出Lrmx文档"));
    QCOMPARE(accessible<QPushButton>(window, QStringLiteral("LRMX → Word"))->isChecked(),
             direction == 1);
    QCOMPARE(accessible<QPushButton>(window, QStringLiteral("Word → LRMX"))->isChecked(),
             direction == 0);
    // Stored source and output folders are not restored at startup, and the reread shows that
    // startup also removes both keys.
    QCOMPARE(accessible<QLineEdit>(window, QStringLiteral("源文件夹"))->text(), QString());
    QSettings reread;
    QCOMPARE(reread.contains(QStringLiteral("lastInput")), false);
    QCOMPARE(reread.contains(QStringLiteral("lastOutput")), false);
}

void TstMainWindow::drops_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("busy");
    QTest::addColumn<bool>("accepted");
    // kind indexes the offers list in drops: one existing folder, two URLs, an existing file, a
    // path that does not exist, and a remote URL. Only the first is accepted, and only while idle.
    QTest::newRow("one folder") << 0 << false << true;
    QTest::newRow("one folder while busy") << 0 << true << false;
    QTest::newRow("two folders") << 1 << false << false;
    QTest::newRow("a file") << 2 << false << false;
    QTest::newRow("a folder that is gone") << 3 << false << false;
    QTest::newRow("a web address") << 4 << false << false;
}

void TstMainWindow::drops()
{
    QFETCH(int, kind);
    QFETCH(bool, busy);
    QFETCH(bool, accepted);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("表")));
    const QString folder = dir.filePath(QStringLiteral("表"));
    // The file is actually created, so the file case is rejected for being a file and not for
    // being missing.
    QFile file(dir.filePath(QStringLiteral("a.docx")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const QList<QList<QUrl>> offers = {
        {QUrl::fromLocalFile(folder)},
        {QUrl::fromLocalFile(folder), QUrl::fromLocalFile(dir.path())},
        {QUrl::fromLocalFile(file.fileName())},
        {QUrl::fromLocalFile(dir.filePath(QStringLiteral("没有")))},
        {QUrl(QStringLiteral("https://example.org/forms/"))},
    };
    window->setEntries(sample::office());
    // Only the busy flag is raised, which shows that any busy state refuses drops.
    window->enter(busy, false, false, false);

    QScopedPointer<QMimeData> mime(urls(offers.at(kind)));
    // The events go straight to the window, so no real drag session or shown window is needed.
    QDragEnterEvent enter(QPoint(700, 400), Qt::CopyAction, mime.data(), Qt::LeftButton,
                          Qt::NoModifier);
    QApplication::sendEvent(window, &enter);
    QCOMPARE(enter.isAccepted(), accepted);
    // The drop is sent even after a refused enter, so the test also checks that the drop handler
    // by itself leaves the source field and the list alone.
    QDropEvent drop(QPointF(700, 400), Qt::CopyAction, mime.data(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &drop);
    const QString source = accessible<QLineEdit>(window, QStringLiteral("源文件夹"))->text();
    QCOMPARE(source, accepted ? folder : QString());
    // A new source folder clears the list before its read starts.
    QCOMPARE(int(window->batchEntries().size()), accepted ? 0 : 30);
}

void TstMainWindow::agesChangeAtMidnight()
{
    QDate today(2026, 2, 28);
    // The lambda captures today by reference, so assigning a new day later changes what the window
    // reads at its next refresh.
    window->setToday([&today] { return today; });
    BatchEntry entry = person(QStringLiteral("a.docx"), cadre::Pending, QStringLiteral("甲"));
    BatchEntry noBirth = person(QStringLiteral("b.docx"), cadre::Pending, QStringLiteral("乙"));
    // An entry without a birth field gets the dash, just like the failed entry that has no record
    // at all.
    noBirth.record->fields.remove(QStringLiteral("ChuShengNianYue"));
    window->setEntries(
        {entry, noBirth, sample::failed(QStringLiteral("c.docx"), QStringLiteral("x"))});
    // Born in March 1975, the person is 50 on the last day of February. The next day, in March,
    // the birth month is reached and the age becomes 51.
    QCOMPARE(table()->item(0, 6)->text(), QStringLiteral("50"));
    QCOMPARE(table()->item(1, 6)->text(), QStringLiteral("—"));
    QCOMPARE(table()->item(2, 6)->text(), QStringLiteral("—"));

    // A minute-long timer keeps refreshing ages, so a running session picks up the change of day
    // within a minute.
    const auto *timer = window->findChild<QTimer *>(QStringLiteral("ageRefreshTimer"));
    QVERIFY(timer && timer->isActive());
    QCOMPARE(timer->interval(), 60000);

    today = QDate(2026, 3, 1);
    // While an export is running, refreshAges leaves the age at 50 even though the day has already
    // moved on.
    window->enter(true, true, false, false);
    window->refreshAges();
    QCOMPARE(table()->item(0, 6)->text(), QStringLiteral("50"));
    // Once the window is idle, the same call brings both the text and the tooltip up to date.
    window->enter(false, false, false, false);
    window->refreshAges();
    QCOMPARE(table()->item(0, 6)->text(), QStringLiteral("51"));
    QCOMPARE(table()->item(0, 6)->toolTip(), QStringLiteral("51"));
    QCOMPARE(table()->item(1, 6)->text(), QStringLiteral("—"));
}

void TstMainWindow::stretchColumn()
{
    window->setEntries(sample::office());
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QHeaderView *head = table()->horizontalHeader();
    // The window must be exposed first so the header has its real width. At 1480 the other columns
    // take up the room, so column 10 sits at its floor.
    QCOMPARE(head->sectionSize(10), 220); // the other columns already fill the 1480 window

    window->resize(2400, 840);
    // QTRY is used because the resize reaches the table through queued layout events.
    QTRY_VERIFY(head->sectionSize(10) > 220);
    // The stretched column fills the leftover exactly, so the header length matches the viewport
    // width with no gap.
    QCOMPARE(head->length(), table()->viewport()->width());

    // A width the user sets by hand is kept, even when another column grows later.
    head->resizeSection(10, 1500);
    QCOMPARE(head->sectionSize(10), 1500);
    head->resizeSection(8, 400); // another column grows: column 10 keeps the user's width
    QCOMPARE(head->sectionSize(10), 1500);
    // When shrunk below what is needed, the column takes the larger of the 220 floor and the width
    // the other columns leave free. For example, a 2380 viewport with 1800 taken by the others
    // gives 580.
    head->resizeSection(10, 100); // narrower than the floor: the leftover wins
    QCOMPARE(head->sectionSize(10),
             qMax(220, table()->viewport()->width() - (head->length() - head->sectionSize(10))));
    QVERIFY(head->sectionSize(10) >= 220);
    window->resize(1480, 840);
    // When the window returns to its original width, the column shrinks back to its floor.
    QTRY_COMPARE(head->sectionSize(10), 220);
}

void TstMainWindow::folderWarnings_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("warning");
    // Both fields are trimmed before they are checked: the blank output counts as unset, and the
    // trailing space is gone from the quoted path.
    QTest::newRow("no source") << "源文件夹"
                               << ""
                               << "尚未设置源目录，请先选择源目录。";
    QTest::newRow("no output") << "输出位置"
                               << "  "
                               << "尚未设置输出目录，请先选择输出目录。";
    QTest::newRow("moved source") << "源文件夹"
                                  << "/srv/没有这个目录"
                                  << "源目录不存在或已被移动，请核对路径：/srv/没有这个目录";
    QTest::newRow("moved output") << "输出位置"
                                  << "/srv/out "
                                  << "输出目录不存在或已被移动，请核对路径：/srv/out";
}

void TstMainWindow::folderWarnings()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QString, warning);
    window->show();
    auto *edit = accessible<QLineEdit>(window, field);
    edit->setText(text);
    // The click opens the folder named in the field, which is what shows the warning. The box is
    // window-modal rather than run in a blocking loop, so the click returns and the box can be
    // inspected.
    QTest::mouseClick(edit, Qt::LeftButton);
    auto *box = named<QMessageBox>(window, QStringLiteral("operationNotice"));
    QVERIFY(box);
    QCOMPARE(box->text(), warning);
    QCOMPARE(box->windowTitle(), QStringLiteral("提示"));
    QCOMPARE(box->icon(), QMessageBox::Warning);
    QCOMPARE(box->windowModality(), Qt::WindowModal);
    QCOMPARE(box->buttons().size(), 1);
    QCOMPARE(box->buttons().first()->text(), QStringLiteral("确定"));
    QCOMPARE(edit->text(), text); // a failed open never changes the field
}

void TstMainWindow::statusBoxIsReused()
{
    window->show();
    // A status without a kind raises no box. Its text only becomes the tooltip of the export
    // progress bar.
    window->showStatus(QStringLiteral("正在读取文件，请稍候…"));
    QCOMPARE(window->findChild<QMessageBox *>(), static_cast<QMessageBox *>(nullptr));
    QCOMPARE(named<QProgressBar>(window, QStringLiteral("exportProgress"))->toolTip(),
             QStringLiteral("正在读取文件，请稍候…"));

    // While the box is still visible, a second status reuses it, replacing its text, title and
    // icon. An error status gets the critical icon and its own title.
    window->showStatus(QStringLiteral("第一条"), QStringLiteral("warning"));
    auto *first = named<QMessageBox>(window, QStringLiteral("operationNotice"));
    window->showStatus(QStringLiteral("处理未完成：磁盘已满"), QStringLiteral("error"));
    QCOMPARE(named<QMessageBox>(window, QStringLiteral("operationNotice")), first);
    QCOMPARE(first->text(), QStringLiteral("处理未完成：磁盘已满"));
    QCOMPARE(first->windowTitle(), QStringLiteral("操作未完成"));
    QCOMPARE(first->icon(), QMessageBox::Critical);

    // Once a box has been hidden, it is renamed out of the way and the next status opens a new
    // box, so named finds only the fresh one.
    first->hide();
    window->showStatus(QStringLiteral("第二条"), QStringLiteral("success"));
    auto *second = named<QMessageBox>(window, QStringLiteral("operationNotice"));
    QVERIFY(second != first);
    QCOMPARE(first->objectName(), QStringLiteral("dismissedOperationNotice"));
    QCOMPARE(second->icon(), QMessageBox::Information);
    QCOMPARE(second->windowTitle(), QStringLiteral("提示"));
}

void TstMainWindow::noticeBar()
{
    window->show();
    auto *notice = named<QFrame>(window, QStringLiteral("notice"));
    QCOMPARE(notice->isVisible(), false);
    window->showNotice(
        QStringLiteral("转换完成。本次成功导出 3 份；列表共 0 份失败、0 份跳过 / 取消。"),
        QStringLiteral("success"));
    QCOMPARE(notice->isVisible(), true);
    QCOMPARE(notice->property("kind").toString(), QStringLiteral("success"));
    QCOMPARE(named<QLabel>(window, QStringLiteral("noticeText"))->text(),
             QStringLiteral("转换完成。本次成功导出 3 份；列表共 0 份失败、0 份跳过 / 取消。"));
    // The style sheet's kind rule took effect: the bar is no longer the plain blue one.
    const QColor success = notice->grab().toImage().pixelColor(notice->width() / 2, 3);
    window->showNotice(QStringLiteral("x"), QStringLiteral("error"));
    QVERIFY(notice->grab().toImage().pixelColor(notice->width() / 2, 3) != success);

    // A change of the source folder clears the notice with the list.
    accessible<QLineEdit>(window, QStringLiteral("源文件夹"))->setText(QStringLiteral("/srv"));
    QCOMPARE(notice->isVisible(), false);
    QCOMPARE(named<QLabel>(window, QStringLiteral("noticeText"))->text(), QString());
    // The bar has two text buttons, the first of them for opening the output folder. Both are
    // hidden once the notice is cleared.
    const QList<QPushButton *> buttons =
        notice->findChildren<QPushButton *>(QStringLiteral("textButton"));
    QCOMPARE(buttons.size(), 2);
    QCOMPARE(buttons.at(0)->text(), QStringLiteral("打开输出目录"));
    QCOMPARE(buttons.at(0)->isVisible() || buttons.at(1)->isVisible(), false);
}

void TstMainWindow::closingWhileBusyCancels()
{
    window->show();
    window->setEntries(sample::office());
    // The flag is given before the close, because a close during a busy job works by setting it.
    window->giveCancelFlag();
    window->enter(true, false, false, true);
    // While a job runs, the close request is refused. It sets the cancel flag instead and shows
    // the waiting message in the summary label.
    QCOMPARE(window->close(), false);
    QVERIFY(window->isVisible());
    QVERIFY(window->cancelRequested());
    QCOMPARE(summary(), QStringLiteral("正在取消任务，完成后可关闭窗口。"));
    // Once the job state returns to idle, the same close is accepted.
    window->enter(false, false, false, false);
    QCOMPARE(window->close(), true);
}

void TstMainWindow::headerCheckBoxFollowsSection()
{
    window->setEntries(sample::office());
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QHeaderView *head = table()->horizontalHeader();
    QCheckBox *box = headerCheck();
    QVERIFY(box->isVisible());
    // The box is centred on section 0 in viewport coordinates, with one pixel allowed for rounding
    // when the section width is odd.
    const int centre = head->sectionViewportPosition(0) + head->sectionSize(0) / 2;
    QVERIFY(qAbs(box->geometry().center().x() - centre) <= 1);
    // Scrolling 20 pixels moves part of the tick column out of view, which hides the box.
    // Scrolling back shows it again.
    table()->horizontalScrollBar()->setValue(20);
    QCOMPARE(box->isVisible(), false);
    table()->horizontalScrollBar()->setValue(0);
    QCOMPARE(box->isVisible(), true);
}

void TstMainWindow::previewButtonsOfRowsInView()
{
    window->setEntries(sample::office());
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // Preview buttons exist only for rows in view. The search goes by accessible name among the
    // icon buttons, and null means the row has no button yet.
    const auto button = [this](int number) {
        const QString name = QStringLiteral("预览第 %1 份任免审批表").arg(number);
        const QList<QPushButton *> buttons =
            window->findChildren<QPushButton *>(QStringLiteral("iconButton"));
        for (QPushButton *candidate : buttons) {
            if (candidate->accessibleName() == name)
                return candidate;
        }
        return static_cast<QPushButton *>(nullptr);
    };
    QVERIFY(button(1));
    QVERIFY(!button(30)); // far below the fold
    table()->scrollToBottom();
    // After scrolling to the bottom, the button numbered 30 appears in column 13 of row index 29,
    // the 1-based number being one more than the row index.
    QTRY_VERIFY(button(30));
    QCOMPARE(button(30)->toolTip(), QStringLiteral("预览任免审批表"));
    QCOMPARE(table()->cellWidget(29, 13)->isAncestorOf(button(30)), true);

    // Rows that a search brings up get theirs too.
    table()->scrollToTop();
    accessible<QLineEdit>(window, QStringLiteral("搜索文件名或姓名"))
        ->setText(QStringLiteral("曹颖"));
    // Scrolling back to the top leaves row 29 out of view, so it is the search that must bring up
    // its button.
    QTRY_VERIFY(button(29));
}

void TstMainWindow::tabOrder()
{
    window->setEntries(sample::office());
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QWidget *start = accessible<QPushButton>(window, QStringLiteral("Word → LRMX"));
    QStringList visited;
    QWidget *widget = start;
    // The walk follows nextInFocusChain and counts only widgets that Tab can reach in this window.
    // It stops when it returns to the start, or after 40 entries in case the chain never closes.
    do {
        if (widget->isVisible() && widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus) &&
            widget->window() == window) {
            const QString name = widget->accessibleName();
            // Widgets without an accessible name are recorded by object name, which is how the
            // read and primary buttons are matched below.
            visited << (name.isEmpty() ? widget->objectName() : name);
        }
        widget = widget->nextInFocusChain();
    } while (widget != start && visited.size() < 40);
    const QStringList expected = {
        "Word → LRMX",  "LRMX → Word",      "源文件夹",     "选择源目录",    "输出位置",
        "选择输出目录", "搜索文件名或姓名", "筛选处理记录", "导出Excel清单", "文件列表"};
    QCOMPARE(visited.mid(0, expected.size()), expected);
    // The bottom buttons come after the list.
    const int list = visited.indexOf(QStringLiteral("文件列表"));
    QVERIFY(visited.indexOf(QStringLiteral("readButton")) > list);
    QVERIFY(visited.indexOf(QStringLiteral("primary")) >
            visited.indexOf(QStringLiteral("readButton")));
}

void TstMainWindow::movesByItsHeader()
{
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // The window starts from a known position, so each drag's offset can be checked as an exact
    // point.
    window->move(40, 30);
    QTRY_COMPARE(window->pos(), QPoint(40, 30));
    // The press, move and release are sent straight to the label, whose position is the same in
    // local and global terms.
    const auto drag = [](QWidget *target, const QPoint &from, const QPoint &by) {
        const QPoint global = target->mapToGlobal(from);
        QMouseEvent press(QEvent::MouseButtonPress, from, global, Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(target, &press);
        QMouseEvent move(QEvent::MouseMove, from + by, global + by, Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(target, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, from + by, global + by, Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(target, &release);
    };
    // The offscreen platform has no system move: the window follows the cursor itself.
    drag(named<QLabel>(window, QStringLiteral("pageTitle")), QPoint(5, 5), QPoint(30, 20));
    // A drag by (30, 20) from (40, 30) must leave the window at (70, 50).
    QTRY_COMPARE(window->pos(), QPoint(70, 50));
    // Below the header band nothing moves the window.
    drag(named<QLabel>(window, QStringLiteral("sectionTitle")), QPoint(5, 5), QPoint(30, 20));
    QCOMPARE(window->pos(), QPoint(70, 50));
    // Nor does a maximized window follow the cursor.
    window->showMaximized();
    QTRY_VERIFY(window->isMaximized());
    const QPoint maximized = window->pos();
    drag(named<QLabel>(window, QStringLiteral("pageTitle")), QPoint(5, 5), QPoint(30, 20));
    QCOMPARE(window->pos(), maximized);
    // Once maximized, the window button offers the restore caption as both its accessible name and
    // its tooltip.
    QCOMPARE(accessible<QPushButton>(window, QStringLiteral("还原"))->toolTip(),
             QStringLiteral("还原"));
}

void TstMainWindow::usageNotes()
{
    window->show();
    auto *menu = named<QMenu>(window, QStringLiteral("toolsMenu"));
    QStringList entries;
    QAction *notes = nullptr;
    const QList<QAction *> actions = menu->actions();
    for (QAction *action : actions) {
        // Separators are recorded as a dash, so the expected list also checks where the separator
        // sits.
        entries << (action->isSeparator() ? QStringLiteral("—") : action->text());
        if (action->text() == QStringLiteral("使用说明"))
            notes = action;
    }
    QCOMPARE(entries, QStringList({"转换设置", "打开输出目录", "—", "使用说明", "关于软件"}));
    QString text;
    // The answer has to be armed before trigger, because the usage box blocks until it is
    // answered.
    answerBox(window, QStringLiteral("usageNotes"), QStringLiteral("确定"), &text);
    notes->trigger();
    // Only the first sentence, a middle paragraph about ages and the last sentence are checked, so
    // the other paragraphs can change without breaking the test.
    QVERIFY(text.startsWith(
        QStringLiteral("选择转换方向，选择或拖入源文件夹后自动读取；右下方可重新读取。")));
    QVERIFY(text.contains(QStringLiteral("\n\n年龄按当前月份重新计算。\n\n")));
    QVERIFY(text.endsWith(
        QStringLiteral("右上方更多菜单可设置模板、打开输出目录，以及查看软件版本。")));
}

// QTEST_MAIN builds the QApplication that the widgets need. The moc include is required because
// the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TstMainWindow)
#include "tst_mainwindow.moc"
