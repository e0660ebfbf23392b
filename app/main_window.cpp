/*
 * Runs a frameless batch window that lists read entries in a table, lets the user tick, search,
 * filter, preview and export them, and draws its own title band and window controls. setEntries
 * stores the entries and ticks every exportable row in checkedRows. populateRecordTable then
 * rebuilds the table with signals blocked and calls applyFilter, which hides rows and ends in
 * updateActionState. updateActionState derives the summary, the button captions and the header
 * tri-state from entries, checkedRows and row visibility. setBusy gates every batch control during
 * a job and switches between the table and the read-progress page, using the shared flags busy,
 * exporting, excelExporting, readInProgress and direction.
 */
#include "app/main_window.h"

#include "app/icons.h"
#include "app/loadingspinner.h"
#include "app/recorddelegate.h"
#include "app/styledcombobox.h"
#include "model/dates.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QStackedWidget>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

namespace cadre {

namespace {

// The same text serves as the window title, the header title and the name in the about dialog, and
// productTitle returns it.
const QString titleText = QStringLiteral("FormBridge 任免表转换");

// Indices into the 14-column table. Columns 4, 5 and 7 to 9 have no enumerator; fillRow fills
// them, with 3 and 10, by number from fieldColumns. ColumnCount sizes both the table and the
// widths array in buildTable.
enum Column {
    CheckColumn = 0,
    NumberColumn = 1,
    SourceColumn = 2,
    NameColumn = 3,
    AgeColumn = 6,
    StretchColumn = 10,
    StatusColumn = 11,
    NoteColumn = 12,
    ActionColumn = 13,
    ColumnCount = 14,
};

// The lowest value stretchMinimum may take when the user drags the stretch column narrower (see
// onSectionResized).
constexpr int stretchFloor = 220;

const QColor iconInk(QStringLiteral("#18325b"));
const QColor accent(QStringLiteral("#0871f9"));

// Counter kinds in their order in the toolbar.
enum Counter { TotalCounter, SuccessCounter, FailedCounter, ReadyCounter };

// Style-sheet rules that select on a dynamic property such as "kind" are only re-evaluated when
// the widget is polished. So after a property change the widget is unpolished, polished again and
// repainted; showNotice relies on this.
void repolish(QWidget *widget)
{
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

// The placeholder shown wherever a field, an age or a whole record is missing.
QString dash()
{
    return QStringLiteral("—");
}

// A field's text for the list: dates in display form, "—" when nothing is there.
QString fieldText(const BatchEntry &entry, const QString &key)
{
    // An entry with no parsed record shows the dash in every field column.
    if (!entry.record)
        return dash();
    QString text = entry.record->field(key).trimmed();
    // Only these three date keys go through formatYearMonth. If the formatted result trims to
    // nothing, the dash is shown instead.
    if (key == QLatin1String("ChuShengNianYue") || key == QLatin1String("RuDangShiJian") ||
        key == QLatin1String("CanJiaGongZuoShiJian"))
        text = formatYearMonth(text).trimmed();
    return text.isEmpty() ? dash() : text;
}

// The order of the checks decides the caption: NeedsReview always gets its own caption, a Pending
// entry gets the "to check" caption only when it carries a message, and everything else falls
// through to statusLabel.
QString statusCaption(const BatchEntry &entry)
{
    if (entry.status == NeedsReview)
        return QStringLiteral("已导出·核对");
    if (entry.status == Pending && !entry.message.isEmpty())
        return QStringLiteral("待核对");
    return statusLabel(entry.status);
}

// A message, when present, always wins. Without one, a Pending entry gets the "read, nothing to
// report" text and every other status gets the "conversion done" text.
QString noteText(const BatchEntry &entry)
{
    if (!entry.message.isEmpty())
        return entry.message;
    return entry.status == Pending ? QStringLiteral("内容已读取，无异常提示")
                                   : QStringLiteral("转换完成");
}

// The table elides on the right and does not wrap, so the tooltip repeats the full text for cells
// that are cut off.
QTableWidgetItem *textItem(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setToolTip(text);
    return item;
}

} // namespace

QString productTitle()
{
    return titleText;
}

// today defaults to the system date; setToday can replace this clock, for example to compute ages
// against a fixed date. buildInterface must run before applyStyle and restoreSettings, because
// both touch widgets that it creates.
MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent), today([] { return QDate::currentDate(); })
{
    // The window draws its own title band and controls.
    setWindowFlag(Qt::FramelessWindowHint);
    setWindowTitle(titleText);
    // Drops are accepted for the whole window; acceptsDrop narrows them to a single local folder
    // while idle.
    setAcceptDrops(true);
    buildInterface();
    applyStyle();
    resize(1480, 840);
    setMinimumSize(1480, 820);
    // Runs last so that its setBusy(false) finds every widget built and sets the first enablement,
    // the page and the empty state.
    restoreSettings();
}

MainWindow::~MainWindow()
{
    // A job still running holds copies only, but its progress calls aim at this window: it is
    // told to stop and awaited, so that nothing reaches a window that is gone.
    if (jobWatcher && jobWatcher->isRunning()) {
        if (cancelFlag)
            cancelFlag->store(true);
        // This blocks the GUI thread until the job returns. With no cancel flag, that means
        // waiting for the job to run to its end.
        jobWatcher->waitForFinished();
    }
}

void MainWindow::applyStyle()
{
    // The palette covers colours that the style sheet does not set. The sheet from the resources
    // is applied afterwards; if it cannot be opened or is empty, only the palette applies.
    QPalette palette = this->palette();
    palette.setColor(QPalette::All, QPalette::Window, QColor(QStringLiteral("#f3f8fe")));
    palette.setColor(QPalette::All, QPalette::Base, Qt::white);
    palette.setColor(QPalette::All, QPalette::Text, QColor(QStringLiteral("#1a3055")));
    palette.setColor(QPalette::All, QPalette::WindowText, QColor(QStringLiteral("#1a3055")));
    palette.setColor(QPalette::All, QPalette::Highlight, QColor(QStringLiteral("#e6f1ff")));
    palette.setColor(QPalette::All, QPalette::HighlightedText, QColor(QStringLiteral("#234f99")));
    setPalette(palette);

    QFile file(QStringLiteral(":/assets/workspace.qss"));
    if (file.open(QIODevice::ReadOnly)) {
        const QString sheet = QString::fromUtf8(file.readAll());
        if (!sheet.isEmpty())
            setStyleSheet(sheet);
    }
}

void MainWindow::restoreSettings()
{
    // A default-constructed QSettings finds its store through the organization and application
    // names, which main sets before the window exists.
    QSettings settings;
    // Folders are never restored: a batch starts from a folder the user picks now.
    settings.remove(QStringLiteral("lastInput"));
    settings.remove(QStringLiteral("lastOutput"));
    // Setting the combo goes through onDirectionChanged. A stored index equal to the current
    // direction changes nothing; a different one switches without asking, because the list is
    // still empty here.
    directionCombo->setCurrentIndex(settings.value(QStringLiteral("lastDirection"), 0).toInt());
    // Beyond clearing busy, this also clears readInProgress and applies the idle state to every
    // control, the page stack and the empty state.
    setBusy(false);
}

// ---------------------------------------------------------------------------------------------
// Building the widgets

void MainWindow::buildInterface()
{
    // The header, the direction row and the file card are stacked in the layout. The window tools
    // are parented to central but stay outside the layout; placeWindowTools floats them in the
    // top-right corner.
    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("workspace"));
    setCentralWidget(central);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(22, 26, 22, 18);
    layout->setSpacing(20);
    layout->addWidget(buildHeader());
    layout->addSpacing(6);
    layout->addWidget(buildDirectionRow());
    layout->addWidget(buildFileCard(), 1);
    windowTools = qobject_cast<QFrame *>(buildWindowTools(central));

    // Filters go in once every widget they look at exists.
    central->installEventFilter(this);
    sourcePath->installEventFilter(this);
    outputPath->installEventFilter(this);
    table->installEventFilter(this);
    table->viewport()->installEventFilter(this);
    // Every label under central gets the filter so that a press on a header label, such as the
    // logo or the title, can start a window move. Labels lower down are also filtered, but
    // startsWindowMove rejects points below the header.
    const QList<QLabel *> labels = central->findChildren<QLabel *>();
    for (QLabel *label : labels)
        label->installEventFilter(this);

    // Every 60 000 ms (one minute) refreshAges compares today() with lastAgeDate and rewrites the
    // age column only when the date has changed.
    ageTimer = new QTimer(this);
    ageTimer->setObjectName(QStringLiteral("ageRefreshTimer"));
    ageTimer->setInterval(60000);
    connect(ageTimer, &QTimer::timeout, this, &MainWindow::refreshAges);
    ageTimer->start();
    // Needs every widget in its list to exist, so it runs after all the builders.
    chainTabOrder();
}

// Gives the shared minimum height and hand cursor; most callers then set a fixed size of their
// own.
QPushButton *MainWindow::barButton(const QString &text)
{
    auto *button = new QPushButton(text);
    button->setMinimumHeight(38);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QWidget *MainWindow::buildHeader()
{
    // Besides holding the logo and titles, this frame marks the draggable band: startsWindowMove
    // takes its bottom edge as the lower limit.
    header = new QFrame;
    header->setObjectName(QStringLiteral("header"));
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 8, 0, 4);
    row->setSpacing(14);

    auto *logo = new QLabel;
    logo->setObjectName(QStringLiteral("brandLogo"));
    logo->setFixedSize(54, 54);
    logo->setScaledContents(true);
    logo->setPixmap(QPixmap(QStringLiteral(":/assets/brand-logo.png")));
    logo->setAccessibleName(QStringLiteral("Word 与 LRMX 转换标志"));
    row->addWidget(logo);

    auto *title = new QLabel(titleText);
    title->setObjectName(QStringLiteral("pageTitle"));
    row->addWidget(title);
    auto *subtitle = new QLabel(QStringLiteral("Word 与 LRMX 批量转换"));
    subtitle->setObjectName(QStringLiteral("subtitle"));
    row->addWidget(subtitle);
    row->addStretch(1);
    return header;
}

QWidget *MainWindow::buildWindowTools(QWidget *parent)
{
    auto *strip = new QFrame(parent);
    strip->setObjectName(QStringLiteral("windowTools"));
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);

    // The tools button and the tools menu live in the strip, which is not in any layout;
    // moreButton is greyed out with the other batch controls in setBusy.
    moreButton = new QPushButton;
    moreButton->setObjectName(QStringLiteral("iconButton"));
    moreButton->setFixedSize(32, 34);
    moreButton->setIcon(tintedIcon(QStringLiteral("more-2-fill"), iconInk));
    moreButton->setAccessibleName(QStringLiteral("更多工具"));
    moreButton->setToolTip(QStringLiteral("设置、使用说明与关于软件"));
    moreButton->setCursor(Qt::PointingHandCursor);
    toolsMenu = new QMenu(this);
    toolsMenu->setObjectName(QStringLiteral("toolsMenu"));
    toolsMenu->addAction(tintedIcon(QStringLiteral("settings-3-line"), iconInk),
                         QStringLiteral("转换设置"), this, &MainWindow::openSettings);
    toolsMenu->addAction(tintedIcon(QStringLiteral("folder-open-line"), iconInk),
                         QStringLiteral("打开输出目录"), this, &MainWindow::openOutputDirectory);
    toolsMenu->addSeparator();
    toolsMenu->addAction(tintedIcon(QStringLiteral("information-line"), iconInk),
                         QStringLiteral("使用说明"), this, &MainWindow::showUsageNotes);
    toolsMenu->addAction(tintedIcon(QStringLiteral("information-line"), iconInk),
                         QStringLiteral("关于软件"), this, &MainWindow::showAbout);
    connect(moreButton, &QPushButton::clicked, this, [this] {
        // Opens the menu just below the button's left edge, with a 4 px gap.
        toolsMenu->popup(moreButton->mapToGlobal(QPoint(0, moreButton->height() + 4)));
    });
    row->addWidget(moreButton);

    // Window controls take no focus, so Tab skips them and a click does not take focus away from
    // the list. chainTabOrder leaves them out for the same reason.
    const auto control = [row](const QString &name, int glyph) {
        auto *button = new QPushButton;
        button->setObjectName(QStringLiteral("windowControl"));
        button->setFixedSize(36, 34);
        button->setIcon(windowGlyph(glyph));
        button->setIconSize(QSize(20, 20));
        button->setAccessibleName(name);
        button->setToolTip(name);
        button->setFocusPolicy(Qt::NoFocus);
        row->addWidget(button);
        return button;
    };
    minimizeButton = control(QStringLiteral("最小化"), MinimizeGlyph);
    maximizeButton = control(QStringLiteral("最大化"), MaximizeGlyph);
    closeButton = control(QStringLiteral("关闭"), CloseGlyph);
    closeButton->setProperty("kind", QStringLiteral("close"));
    connect(minimizeButton, &QPushButton::clicked, this, &QWidget::showMinimized);
    // One button both maximizes and restores; refreshMaximizeButton swaps its glyph and name when
    // the window state changes.
    connect(maximizeButton, &QPushButton::clicked, this, [this] {
        if (isMaximized() || isFullScreen())
            showNormal();
        else
            showMaximized();
    });
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
    strip->adjustSize();
    // raise keeps the strip above the central layout's children, which were added earlier and
    // would otherwise cover it.
    strip->raise();
    return strip;
}

QWidget *MainWindow::buildDirectionRow()
{
    auto *rowWidget = new QWidget;
    auto *row = new QHBoxLayout(rowWidget);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(24);

    auto *directionGroup = new QHBoxLayout;
    directionGroup->setSpacing(12);
    const QString captions[2] = {QStringLiteral("Word → LRMX"), QStringLiteral("LRMX → Word")};
    // The hidden combo holds the direction as an index (0 and 1 follow the order of captions). The
    // two cards only drive it, and its currentIndexChanged is the single way into
    // onDirectionChanged.
    directionCombo = new QComboBox(rowWidget);
    directionCombo->setObjectName(QStringLiteral("directionSelector"));
    directionCombo->addItems({captions[0], captions[1]});
    directionCombo->hide();
    for (int i = 0; i < 2; ++i) {
        auto *button = barButton(captions[i]);
        button->setObjectName(QStringLiteral("direction"));
        button->setAccessibleName(captions[i]);
        button->setCheckable(true);
        button->setFixedSize(216, 48);
        button->setIconSize(QSize(28, 28));
        auto *check = new QLabel(button);
        check->setObjectName(QStringLiteral("directionCheck"));
        check->setAttribute(Qt::WA_TransparentForMouseEvents);
        check->setGeometry(button->width() - 28, 15, 18, 18);
        check->setPixmap(tintedIcon(QStringLiteral("checkbox-circle-fill"), accent).pixmap(18, 18));
        directionButtons[i] = button;
        directionChecks[i] = check;
        // A card only proposes the direction: the switch may ask first.
        connect(button, &QPushButton::clicked, this, [this, i] {
            // A click on a checkable card has already toggled its check mark, so
            // refreshDirectionButtons first puts both cards back to the current direction.
            // onDirectionChanged always resets the combo to direction, so setCurrentIndex(i) emits
            // only when i differs, and only then may a confirmation follow.
            refreshDirectionButtons();
            directionCombo->setCurrentIndex(i);
        });
        directionGroup->addWidget(button);
    }
    // Also fires for programmatic index changes, such as the one in restoreSettings.
    connect(directionCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &MainWindow::onDirectionChanged);
    row->addLayout(directionGroup, 0);

    auto *folders = new QHBoxLayout;
    folders->setSpacing(12);
    folders->addWidget(buildDirectoryBox(true), 1);
    auto *arrow = new QLabel(QStringLiteral("→"));
    arrow->setObjectName(QStringLiteral("directoryArrow"));
    arrow->setFixedWidth(40);
    arrow->setAlignment(Qt::AlignCenter);
    folders->addWidget(arrow);
    folders->addWidget(buildDirectoryBox(false), 1);
    row->addLayout(folders, 1);
    refreshDirectionButtons();
    return rowWidget;
}

// One builder for both folder boxes; isSource picks which members (sourcePath/outputPath,
// sourceChoose/outputChoose) are set and which chooser the button calls.
QWidget *MainWindow::buildDirectoryBox(bool isSource)
{
    auto *box = new QFrame;
    box->setObjectName(isSource ? QStringLiteral("sourceDirectoryGroup")
                                : QStringLiteral("outputDirectoryGroup"));
    box->setMinimumWidth(450);
    box->setFixedHeight(48);
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(12, 0, 0, 0);
    row->setSpacing(2);

    auto *caption =
        new QLabel(isSource ? QStringLiteral("源目录：") : QStringLiteral("输出目录："));
    caption->setObjectName(QStringLiteral("directoryLabel"));
    row->addWidget(caption);

    auto *field = new QLineEdit;
    // Read-only: the path changes only through the choose button, a dropped folder or code. A left
    // click instead opens the shown folder, handled in eventFilter.
    field->setReadOnly(true);
    field->setCursor(Qt::PointingHandCursor);
    field->setMinimumWidth(120);
    field->setFixedHeight(40);
    field->setAcceptDrops(false);
    if (isSource) {
        field->setObjectName(QStringLiteral("sourcePath"));
        field->setAccessibleName(QStringLiteral("源文件夹"));
        field->setToolTip(
            QStringLiteral("点击打开此处显示的源目录；更改位置请使用右侧“选择”按钮或拖入文件夹。"));
        field->setPlaceholderText(QStringLiteral("选择原始文件目录(只需选择到文件夹即可)"));
        sourcePath = field;
        // Any change of the source path while idle empties the list, so it does not keep entries
        // read from another folder. While a job runs the list is left alone.
        connect(field, &QLineEdit::textChanged, this, [this] {
            if (!busy)
                clearList();
        });
    } else {
        field->setObjectName(QStringLiteral("outputPath"));
        field->setAccessibleName(QStringLiteral("输出位置"));
        field->setToolTip(
            QStringLiteral("点击打开此处显示的输出目录；更改位置请使用右侧“选择”按钮。"));
        field->setPlaceholderText(QStringLiteral("默认在源目录下新建结果目录"));
        outputPath = field;
    }
    // Enter opens the shown folder, the keyboard form of a click on the field.
    connect(field, &QLineEdit::returnPressed, this,
            [this, field, isSource] { openDirectory(field->text().trimmed(), isSource); });
    row->addWidget(field, 1);

    auto *choose = barButton(QStringLiteral("选择"));
    choose->setObjectName(QStringLiteral("directoryChoose"));
    choose->setFixedSize(74, 46);
    if (isSource) {
        choose->setAccessibleName(QStringLiteral("选择源目录"));
        sourceChoose = choose;
        connect(choose, &QPushButton::clicked, this, &MainWindow::chooseSourceDirectory);
    } else {
        choose->setAccessibleName(QStringLiteral("选择输出目录"));
        choose->setToolTip(QStringLiteral("选择转换文件的保存目录"));
        outputChoose = choose;
        connect(choose, &QPushButton::clicked, this, &MainWindow::chooseOutputDirectory);
    }
    row->addWidget(choose);
    return box;
}

QWidget *MainWindow::buildFileCard()
{
    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("fileCard"));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(16, 18, 16, 12);
    column->setSpacing(12);
    column->addWidget(buildListToolbar());
    column->addWidget(buildNoticeBar());

    // Page 0 is the table and page 1 the read-progress panel; setBusy picks the current one.
    pages = new QStackedWidget;
    pages->setObjectName(QStringLiteral("pages"));
    buildTable();
    pages->addWidget(table);
    pages->addWidget(buildReadProgressPage());
    column->addWidget(pages, 1);

    // A 3 px bar without text that shows percent from 0 to 100. setBusy hides it while a read is
    // in progress, and showStatus("info") puts its message into the bar's tooltip.
    exportBar = new QProgressBar;
    exportBar->setObjectName(QStringLiteral("exportProgress"));
    exportBar->setRange(0, 100);
    exportBar->setValue(0);
    exportBar->setTextVisible(false);
    exportBar->setFixedHeight(3);
    column->addWidget(exportBar);
    column->addWidget(buildBottomBar());
    return card;
}

QWidget *MainWindow::buildListToolbar()
{
    auto *bar = new QWidget;
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(
        iconLabel(QStringLiteral("file-list-3-line"), QStringLiteral("listIcon"), 42, 27, accent));
    row->addSpacing(4);
    auto *title = new QLabel(QStringLiteral("文件列表"));
    title->setObjectName(QStringLiteral("sectionTitle"));
    row->addWidget(title);
    row->addSpacing(10);

    // The order must match the Counter enum, because setCountLabels indexes countLabels by those
    // values. Each kind is stored as the label's "kind" property for the style sheet.
    const char *kinds[4] = {"total", "success", "failed", "ready"};
    const QString texts[4] = {QStringLiteral("共 0 份"), QStringLiteral("成功 0"),
                              QStringLiteral("失败 0"), QStringLiteral("待导出 0")};
    for (int i = 0; i < 4; ++i) {
        auto *count = new QLabel(texts[i]);
        count->setObjectName(QStringLiteral("count"));
        count->setProperty("kind", QLatin1String(kinds[i]));
        count->setFixedHeight(34);
        count->setAlignment(Qt::AlignCenter);
        // Each counter stays hidden until setCountLabels finds a count above zero.
        count->hide();
        countLabels[i] = count;
        row->addWidget(count);
    }
    row->addStretch(1);

    searchEdit = new QLineEdit;
    searchEdit->setObjectName(QStringLiteral("search"));
    searchEdit->setAccessibleName(QStringLiteral("搜索文件名或姓名"));
    searchEdit->setPlaceholderText(QStringLiteral("搜索文件名或姓名…"));
    searchEdit->addAction(
        tintedIcon(QStringLiteral("search-line"), QColor(QStringLiteral("#7a8daa"))),
        QLineEdit::LeadingPosition);
    searchEdit->setMinimumWidth(160);
    searchEdit->setMaximumWidth(290);
    searchEdit->setFixedHeight(42);
    connect(searchEdit, &QLineEdit::textChanged, this, &MainWindow::applyFilter);
    row->addWidget(searchEdit, 1);

    // applyFilter reads the index: 0 shows all rows, 1 only rows with a message, 2 only Failed,
    // Skipped or Cancelled rows.
    filterCombo = new StyledComboBox;
    filterCombo->setObjectName(QStringLiteral("filter"));
    filterCombo->setAccessibleName(QStringLiteral("筛选处理记录"));
    filterCombo->addItems(
        {QStringLiteral("全部记录"), QStringLiteral("需要核对"), QStringLiteral("失败 / 跳过")});
    filterCombo->setMinimumWidth(154);
    filterCombo->setFixedHeight(42);
    connect(filterCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &MainWindow::applyFilter);
    row->addWidget(filterCombo);

    excelButton = barButton(QStringLiteral("导出Excel清单"));
    excelButton->setObjectName(QStringLiteral("excelExportButton"));
    excelButton->setAccessibleName(QStringLiteral("导出Excel清单"));
    excelButton->setFixedHeight(42);
    // Starts disabled; updateActionState enables it once at least one exportable row is ticked and
    // no job runs.
    excelButton->setEnabled(false);
    connect(excelButton, &QPushButton::clicked, this, &MainWindow::exportExcel);
    row->addWidget(excelButton);
    return bar;
}

QWidget *MainWindow::buildNoticeBar()
{
    // Hidden until showNotice; clearNotice hides it again along with its two text buttons.
    notice = new QFrame;
    notice->setObjectName(QStringLiteral("notice"));
    notice->hide();
    auto *row = new QHBoxLayout(notice);
    row->setContentsMargins(12, 7, 12, 7);
    noticeText = new QLabel;
    noticeText->setObjectName(QStringLiteral("noticeText"));
    noticeText->setWordWrap(true);
    row->addWidget(noticeText, 1);
    const auto textButton = [row](const QString &text, const QString &icon) {
        auto *button = new QPushButton(tintedIcon(icon, accent), text);
        button->setObjectName(QStringLiteral("textButton"));
        button->setFlat(true);
        button->setMinimumHeight(24);
        button->setCursor(Qt::PointingHandCursor);
        button->hide();
        row->addWidget(button);
        return button;
    };
    openFolderButton =
        textButton(QStringLiteral("打开输出目录"), QStringLiteral("folder-open-line"));
    openFileButton = textButton(QStringLiteral("打开文件"), QStringLiteral("file-text-line"));
    connect(openFolderButton, &QPushButton::clicked, this, &MainWindow::openOutputDirectory);
    connect(openFileButton, &QPushButton::clicked, this, &MainWindow::openLastExportedFile);
    return notice;
}

QWidget *MainWindow::buildReadProgressPage()
{
    readPage = new QWidget;
    readPage->setObjectName(QStringLiteral("readProgressPanel"));
    auto *column = new QVBoxLayout(readPage);
    column->setContentsMargins(32, 24, 32, 24);
    column->setSpacing(20);
    column->addStretch(1);
    // The spinner's timer runs only while it is shown, so it turns only while setBusy keeps this
    // page current.
    readSpinner = new LoadingSpinner;
    readSpinner->setObjectName(QStringLiteral("readSpinner"));
    column->addWidget(readSpinner, 0, Qt::AlignHCenter);
    readTitle = new QLabel(QStringLiteral("正在读取任免表"));
    readTitle->setObjectName(QStringLiteral("readProgressTitle"));
    readTitle->setAlignment(Qt::AlignCenter);
    column->addWidget(readTitle);
    readText = new QLabel;
    readText->setObjectName(QStringLiteral("readProgressText"));
    readText->setAlignment(Qt::AlignCenter);
    readText->setWordWrap(true);
    column->addWidget(readText);
    readBar = new QProgressBar;
    readBar->setObjectName(QStringLiteral("readProgressBar"));
    readBar->setAccessibleName(QStringLiteral("文件读取进度"));
    readBar->setFixedSize(520, 8);
    readBar->setTextVisible(false);
    column->addWidget(readBar, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return readPage;
}

QWidget *MainWindow::buildBottomBar()
{
    auto *bar = new QWidget;
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(2, 5, 0, 0);
    row->setSpacing(12);
    // updateActionState rewrites this text with the ticked, total and exportable counts.
    summary = new QLabel(QStringLiteral("已选择 0 / 0 份 · 可导出 0 份"));
    summary->setObjectName(QStringLiteral("selectionSummary"));
    row->addWidget(summary, 1);

    cancelButton = barButton(QStringLiteral("取消任务"));
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    cancelButton->setIcon(tintedIcon(QStringLiteral("stop-circle-line"), iconInk));
    // Shown and enabled only while busy, through setBusy.
    cancelButton->hide();
    connect(cancelButton, &QPushButton::clicked, this, &MainWindow::cancelJob);
    row->addWidget(cancelButton);

    readButton = barButton(QStringLiteral("读取文件"));
    readButton->setObjectName(QStringLiteral("readButton"));
    readButton->setIcon(tintedIcon(QStringLiteral("refresh-line"), iconInk));
    readButton->setIconSize(QSize(24, 24));
    readButton->setFixedSize(152, 48);
    connect(readButton, &QPushButton::clicked, this, &MainWindow::readFiles);
    row->addWidget(readButton);

    exportButton = barButton(QStringLiteral("导出Lrmx文档"));
    exportButton->setObjectName(QStringLiteral("primary"));
    exportButton->setIcon(tintedIcon(QStringLiteral("send-plane-line"), Qt::white));
    exportButton->setIconSize(QSize(26, 26));
    exportButton->setFixedSize(196, 48);
    // Starts disabled; its caption and enabled state come from updateActionState, using direction
    // for the target format.
    exportButton->setEnabled(false);
    connect(exportButton, &QPushButton::clicked, this, &MainWindow::exportFiles);
    row->addWidget(exportButton);
    return bar;
}

void MainWindow::buildTable()
{
    table = new QTableWidget(0, ColumnCount);
    table->setObjectName(QStringLiteral("recordTable"));
    table->setAccessibleName(QStringLiteral("文件列表"));
    // Cells cannot be edited and selection covers one whole row; ticking happens only through the
    // check column, the header box or Space.
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setShowGrid(false);
    table->setWordWrap(false);
    table->setTextElideMode(Qt::ElideRight);
    table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    table->setMouseTracking(true);
    table->verticalHeader()->hide();
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->verticalHeader()->setDefaultSectionSize(60);
    table->setIconSize(QSize(25, 25));
    // Cell painting is handed to RecordDelegate.
    table->setItemDelegate(new RecordDelegate(table));

    const QStringList titles = {QString(),
                                QStringLiteral("序号"),
                                QStringLiteral("源文件"),
                                QStringLiteral("姓名"),
                                QStringLiteral("性别"),
                                QStringLiteral("出生年月"),
                                QStringLiteral("年龄"),
                                QStringLiteral("民族"),
                                QStringLiteral("籍贯"),
                                QStringLiteral("入党时间"),
                                QStringLiteral("现任职务"),
                                QStringLiteral("处理状态"),
                                QStringLiteral("处理说明"),
                                QStringLiteral("操作")};
    table->setHorizontalHeaderLabels(titles);
    QHeaderView *head = table->horizontalHeader();
    head->setFixedHeight(47);
    head->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    head->setMinimumSectionSize(32);
    head->setSectionResizeMode(QHeaderView::Interactive);
    // Widths follow Column order; the 220 at StretchColumn is only a start, since fitStretchColumn
    // later sizes that column to fill the viewport.
    const int widths[ColumnCount] = {34, 48, 160, 96, 64, 104, 56, 80, 140, 104, 220, 138, 180, 98};
    for (int c = 0; c < ColumnCount; ++c)
        head->resizeSection(c, widths[c]);
    // The check, number and action columns keep fixed widths; the others can be dragged.
    for (int c : {CheckColumn, NumberColumn, ActionColumn})
        head->setSectionResizeMode(c, QHeaderView::Fixed);
    table->horizontalHeaderItem(ActionColumn)->setTextAlignment(Qt::AlignCenter);

    // Parented to the header viewport, so it moves with the header rather than the rows;
    // placeHeaderCheckBox positions it. It is tristate so updateActionState can show a partial
    // tick.
    headerCheck = new QCheckBox(head->viewport());
    headerCheck->setObjectName(QStringLiteral("headerCheck"));
    headerCheck->setTristate(true);
    headerCheck->setAccessibleName(QStringLiteral("选择全部可导出文件"));
    headerCheck->setCursor(Qt::PointingHandCursor);
    // A user click on a tristate box cycles Unchecked → Partial → Checked → Unchecked. onCheckAll
    // treats any state except Unchecked as "tick all visible". For example, Unchecked clicks to
    // Partial, every visible exportable row is ticked, and updateActionState then shows Checked.
    connect(headerCheck, &QCheckBox::stateChanged, this, &MainWindow::onCheckAll);
    connect(table->horizontalScrollBar(), &QScrollBar::valueChanged, this,
            &MainWindow::placeHeaderCheckBox);
    // Scrolling brings new rows into view, and those rows need their preview buttons.
    connect(table->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &MainWindow::ensureActionButtons);
    connect(head, &QHeaderView::geometriesChanged, this, &MainWindow::placeHeaderCheckBox);
    connect(head, &QHeaderView::sectionResized, this, &MainWindow::onSectionResized);

    connect(table, &QTableWidget::itemChanged, this, &MainWindow::onItemChanged);
    // A double-click on the check cell only toggles the tick; any other cell opens the preview.
    connect(table, &QTableWidget::cellDoubleClicked, this, [this](int row, int column) {
        if (column != CheckColumn)
            openPreview(row);
    });
    buildEmptyState();
}

void MainWindow::buildEmptyState()
{
    // Lies over the table viewport as a child of it; layoutEmptyState sizes it, and setBusy shows
    // it only while idle with no entries.
    emptyState = new QWidget(table->viewport());
    emptyState->setObjectName(QStringLiteral("emptyState"));
    emptyState->setAttribute(Qt::WA_StyledBackground);
    auto *column = new QVBoxLayout(emptyState);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(8);
    column->addStretch(1);
    emptyImage = new QLabel;
    emptyImage->setObjectName(QStringLiteral("emptyImage"));
    emptyImage->setAlignment(Qt::AlignCenter);
    emptyImage->setAccessibleName(QStringLiteral("Word 与 LRMX 文档在本机安全处理"));
    column->addWidget(emptyImage, 0, Qt::AlignHCenter);
    auto *title = new QLabel(QStringLiteral("本软件不联网，所有文件均在本电脑上处理"));
    title->setObjectName(QStringLiteral("emptyTitle"));
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    column->addWidget(title);
    auto *description = new QLabel(
        QStringLiteral("为保障您的数据安全，文件不会上传，不会发送到任何服务器，请放心使用。"));
    description->setObjectName(QStringLiteral("emptyDescription"));
    description->setAlignment(Qt::AlignCenter);
    description->setWordWrap(true);
    column->addWidget(description);
    // 32 in all: the layout's spacing of 8 and 24 more.
    column->addSpacing(24);
    emptyChoose = barButton(QStringLiteral("选源文件夹"));
    emptyChoose->setObjectName(QStringLiteral("primary"));
    emptyChoose->setIcon(tintedIcon(QStringLiteral("folder-line"), Qt::white));
    emptyChoose->setIconSize(QSize(23, 23));
    emptyChoose->setFixedSize(250, 48);
    connect(emptyChoose, &QPushButton::clicked, this, &MainWindow::chooseSourceDirectory);
    column->addWidget(emptyChoose, 0, Qt::AlignHCenter);
    column->addStretch(1);
}

void MainWindow::chainTabOrder()
{
    QWidget *const order[] = {
        directionButtons[0], directionButtons[1], sourcePath,  sourceChoose, outputPath,
        outputChoose,        searchEdit,          filterCombo, excelButton,  table,
        emptyChoose,         cancelButton,        readButton,  exportButton};
    // Each widget is chained after the one before it; the window controls and the tools button are
    // not in the chain.
    for (size_t i = 1; i < std::size(order); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

// ---------------------------------------------------------------------------------------------
// The list

bool MainWindow::isExportable(int row) const
{
    // Out-of-range rows, including the -1 that currentRow gives when there is no current row,
    // count as not exportable; other rows are judged by the free isExportable on the entry.
    return row >= 0 && row < int(entries.size()) && cadre::isExportable(entries[size_t(row)]);
}

QList<int> MainWindow::exportRows() const
{
    QList<int> rows;
    rows.reserve(checkedRows.size());
    for (int row : checkedRows) {
        if (isExportable(row))
            rows.append(row);
    }
    // Iteration over the set of ticked rows has no defined order, so the rows are sorted to export
    // in list order.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void MainWindow::setEntries(std::vector<BatchEntry> newEntries)
{
    entries = std::move(newEntries);
    // Old ticks are dropped because their row numbers referred to the previous list. Every
    // exportable entry of the new list starts ticked.
    checkedRows.clear();
    for (int row = 0; row < int(entries.size()); ++row) {
        if (isExportable(row))
            checkedRows.insert(row);
    }
    // After this the read button's caption becomes the re-read caption (see updateActionState).
    hasRead = true;
    populateRecordTable();
}

void MainWindow::setToday(std::function<QDate()> clock)
{
    today = std::move(clock);
}

QString MainWindow::ageText(int row) const
{
    const BatchEntry &entry = entries[size_t(row)];
    if (!entry.record)
        return dash();
    // ageFromBirth is given the injected clock's date, so setToday changes every age shown.
    const QString age = ageFromBirth(*entry.record, today());
    return age.isEmpty() ? dash() : age;
}

void MainWindow::populateRecordTable()
{
    // With signals blocked, setting each check state does not reach onItemChanged, which would
    // change checkedRows and rerun updateActionState once per row.
    const QSignalBlocker blocker(table);
    // Recording the date now lets refreshAges skip its timer ticks until the day changes.
    lastAgeDate = today();
    // Emptied first, so that every row starts anew: visible and without its old widget.
    table->setRowCount(0);
    table->setRowCount(int(entries.size()));
    static const QColor fileTint(QStringLiteral("#88afe0"));
    // The two tinted icons are made once per rebuild and passed to every row.
    const QIcon icons[2] = {tintedIcon(QStringLiteral("file-word-2-fill"), fileTint),
                            tintedIcon(QStringLiteral("file-text-line"), fileTint)};
    for (int row = 0; row < int(entries.size()); ++row)
        fillRow(row, icons);
    setCountLabels();
    applyFilter();
    // Re-applies the current busy state, because the empty state, the header box and the scroll
    // bar policy depend on whether entries exist.
    setBusy(busy);
}

void MainWindow::fillRow(int row, const QIcon (&fileIcons)[2])
{
    const BatchEntry &entry = entries[size_t(row)];
    auto *check = new QTableWidgetItem;
    // A row that cannot be exported gets only the selectable flag, so its box is shown disabled
    // and cannot be ticked.
    if (isExportable(row))
        check->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    else
        check->setFlags(Qt::ItemIsSelectable);
    // setEntries only ever puts exportable rows into checkedRows, so a disabled box is always
    // shown unticked there.
    check->setCheckState(checkedRows.contains(row) ? Qt::Checked : Qt::Unchecked);
    table->setItem(row, CheckColumn, check);

    table->setItem(row, NumberColumn, textItem(QString::number(row + 1)));

    // A .lrmx source file (in any letter case) gets the second icon; every other suffix gets the
    // first.
    const bool lrmx = QFileInfo(entry.relativePath)
                          .suffix()
                          .compare(QLatin1String("lrmx"), Qt::CaseInsensitive) == 0;
    auto *source = textItem(entry.relativePath);
    source->setIcon(fileIcons[lrmx ? 1 : 0]);
    QFont medium = table->font();
    medium.setWeight(QFont::Medium);
    source->setFont(medium);
    table->setItem(row, SourceColumn, source);

    // Column 3 is NameColumn; the others are the unnamed columns between the named ones. AgeColumn
    // (6) is filled separately because its text depends on the date.
    static const std::pair<int, QString> fieldColumns[] = {
        {3, QStringLiteral("XingMing")},        {4, QStringLiteral("XingBie")},
        {5, QStringLiteral("ChuShengNianYue")}, {7, QStringLiteral("MinZu")},
        {8, QStringLiteral("JiGuan")},          {9, QStringLiteral("RuDangShiJian")},
        {10, QStringLiteral("XianRenZhiWu")},
    };
    for (const auto &[column, key] : fieldColumns)
        table->setItem(row, column, textItem(fieldText(entry, key)));
    table->setItem(row, AgeColumn, textItem(ageText(row)));

    auto *status = textItem(statusCaption(entry));
    // The caption may differ from statusLabel (see statusCaption), so the raw status number is
    // also stored under Qt::UserRole.
    status->setData(Qt::UserRole, int(entry.status));
    table->setItem(row, StatusColumn, status);

    static const QColor noteColour(QStringLiteral("#6d819f"));
    auto *note = textItem(noteText(entry));
    note->setForeground(noteColour);
    table->setItem(row, NoteColumn, note);
}

// The preview buttons are made for the rows that come into view: a widget per row of a batch of
// thousands would cost seconds to build and style on every rebuild of the list.
void MainWindow::ensureActionButtons()
{
    const int count = table->rowCount();
    if (count == 0)
        return;
    // rowAt gives -1 for a point below the last row. Example: 100 rows of 60 px in a 300 px
    // viewport scrolled to the top give first 0 and last rowAt(299) = 4. Three rows in the same
    // viewport give last -1, so last becomes 2.
    int first = table->rowAt(0);
    int last = table->rowAt(table->viewport()->height() - 1);
    // -1 at the top means no visible row is there, for example when every row is hidden, so there
    // is nothing to build.
    if (first < 0)
        return;
    if (last < 0)
        last = count - 1;
    for (int row = first; row <= last; ++row) {
        // Hidden rows and rows that already have a widget are skipped. The widgets from the last
        // rebuild vanished with setRowCount(0) in populateRecordTable.
        if (!table->isRowHidden(row) && !table->cellWidget(row, ActionColumn))
            table->setCellWidget(row, ActionColumn, actionButtons(row));
    }
}

QWidget *MainWindow::actionButtons(int row)
{
    auto *cell = new QWidget;
    auto *layout = new QHBoxLayout(cell);
    layout->setContentsMargins(5, 0, 5, 0);
    layout->setSpacing(6);
    layout->addStretch(1);
    auto *eye = new QPushButton(tintedIcon(QStringLiteral("eye-line"), iconInk), QString());
    eye->setObjectName(QStringLiteral("iconButton"));
    eye->setIconSize(QSize(23, 23));
    eye->setFixedSize(32, 34);
    eye->setCursor(Qt::PointingHandCursor);
    eye->setToolTip(QStringLiteral("预览任免审批表"));
    eye->setAccessibleName(QStringLiteral("预览第 ") + QString::number(row + 1) +
                           QStringLiteral(" 份任免审批表"));
    // The row is captured by value. The table is not sorted, so the index keeps naming the same
    // entry until the next rebuild drops this widget.
    connect(eye, &QPushButton::clicked, this, [this, row] { openPreview(row); });
    layout->addWidget(eye);
    layout->addStretch(1);
    return cell;
}

void MainWindow::setCountLabels()
{
    int success = 0;
    int failed = 0;
    int pending = 0;
    for (const BatchEntry &entry : entries) {
        // NeedsReview counts as a success. Skipped and Cancelled entries count only toward the
        // total, and any counter at zero is hidden below.
        if (entry.status == Succeeded || entry.status == NeedsReview)
            ++success;
        else if (entry.status == Failed)
            ++failed;
        else if (entry.status == Pending)
            ++pending;
    }
    const int total = int(entries.size());
    countLabels[TotalCounter]->setText(QStringLiteral("共 %1 份").arg(total));
    countLabels[SuccessCounter]->setText(QStringLiteral("成功 %1").arg(success));
    countLabels[FailedCounter]->setText(QStringLiteral("失败 %1").arg(failed));
    countLabels[ReadyCounter]->setText(QStringLiteral("待导出 %1").arg(pending));
    countLabels[TotalCounter]->setVisible(total > 0);
    countLabels[SuccessCounter]->setVisible(success > 0);
    countLabels[FailedCounter]->setVisible(failed > 0);
    countLabels[ReadyCounter]->setVisible(pending > 0);
}

void MainWindow::applyFilter()
{
    const QString text = searchEdit->text();
    const int filter = filterCombo->currentIndex();
    const QString nameKey = QStringLiteral("XingMing");
    // A header that paints finds every section's position anew after each hidden row, which
    // makes hiding thousands of rows take seconds; without updates it only records them.
    QHeaderView *rows = table->verticalHeader();
    rows->setUpdatesEnabled(false);
    for (int row = 0; row < int(entries.size()); ++row) {
        const BatchEntry &entry = entries[size_t(row)];
        // The path match ignores letter case; the name match keeps it. An empty search matches
        // every row, and an entry without a record can match only by its path.
        bool match = text.isEmpty() || entry.relativePath.contains(text, Qt::CaseInsensitive) ||
                     (entry.record && entry.record->field(nameKey).contains(text));
        // The filter only narrows the search result. Hidden rows keep their ticks in checkedRows
        // and are still exported.
        if (filter == 1)
            match = match && !entry.message.isEmpty();
        else if (filter == 2)
            match = match && (entry.status == Failed || entry.status == Skipped ||
                              entry.status == Cancelled);
        // The visibility is touched only when it must change: isRowHidden equal to match means a
        // visible row now fails or a hidden row now passes.
        if (table->isRowHidden(row) == match)
            table->setRowHidden(row, !match);
    }
    rows->setUpdatesEnabled(true);
    // Rows that have just been shown may still lack their preview buttons.
    ensureActionButtons();
    updateActionState();
}

void MainWindow::updateActionState()
{
    int selected = 0;
    int visibleExportable = 0;
    int visibleChecked = 0;
    // selected counts every ticked exportable row, hidden or not; the two visible counts only
    // drive the header box. Example: 10 ticked rows of which 4 are visible and 2 of those ticked
    // show "10" in the summary and a partial header tick.
    for (int row = 0; row < int(entries.size()); ++row) {
        if (!isExportable(row))
            continue;
        const bool checked = checkedRows.contains(row);
        selected += checked;
        if (!table->isRowHidden(row)) {
            ++visibleExportable;
            visibleChecked += checked;
        }
    }
    summary->setText(QStringLiteral("已选择 %1 / %2 份 · 可导出 %3 份")
                         .arg(selected)
                         .arg(entries.size())
                         .arg(exportRows().size()));

    // Direction 0 converts Word to LRMX, so the document button names Lrmx; direction 1 names
    // Docx.
    const QString format = direction == 0 ? QStringLiteral("Lrmx") : QStringLiteral("Docx");
    const bool documentExport = busy && exporting && !excelExporting;
    exportButton->setText(documentExport ? QStringLiteral("正在导出%1…").arg(format)
                                         : QStringLiteral("导出%1文档").arg(format));
    exportButton->setEnabled(selected > 0 && !busy);
    excelButton->setEnabled(selected > 0 && !busy);
    excelButton->setText(excelExporting ? QStringLiteral("正在导出Excel…")
                                        : QStringLiteral("导出Excel清单"));
    // A busy state that is not an export is taken as a read, and the read button says so.
    if (busy && !exporting)
        readButton->setText(QStringLiteral("正在读取…"));
    else
        readButton->setText(hasRead ? QStringLiteral("重新读取") : QStringLiteral("读取文件"));

    // Setting the state from code must not reach onCheckAll, which would tick or untick the
    // visible rows again.
    const QSignalBlocker blocker(headerCheck);
    if (visibleChecked == 0)
        headerCheck->setCheckState(Qt::Unchecked);
    else if (visibleChecked == visibleExportable)
        headerCheck->setCheckState(Qt::Checked);
    else
        headerCheck->setCheckState(Qt::PartiallyChecked);
}

void MainWindow::setBusy(bool flag)
{
    busy = flag;
    // Leaving the busy state always ends a read, so the next setBusy(true) starts on the table
    // page unless readInProgress is set again.
    if (!flag)
        readInProgress = false;
    exportBar->setVisible(!readInProgress);
    QWidget *const batchControls[] = {readButton,     sourceChoose,        outputChoose,
                                      moreButton,     directionButtons[0], directionButtons[1],
                                      directionCombo, sourcePath,          outputPath,
                                      table,          emptyChoose};
    for (QWidget *widget : batchControls)
        widget->setEnabled(!busy);
    // The header box stays off when there is nothing to tick, even while idle.
    headerCheck->setEnabled(!busy && !entries.empty());
    // The read page shows only while busy with a read in progress; every other state shows the
    // table.
    pages->setCurrentWidget(readInProgress && busy ? readPage : static_cast<QWidget *>(table));
    emptyState->setVisible(!busy && entries.empty());
    // Over the empty state the header's width has nothing to scroll to.
    table->setHorizontalScrollBarPolicy(entries.empty() ? Qt::ScrollBarAlwaysOff
                                                        : Qt::ScrollBarAsNeeded);
    cancelButton->setVisible(busy);
    cancelButton->setEnabled(busy);
    updateActionState();
}

void MainWindow::onItemChanged(QTableWidgetItem *item)
{
    if (item->column() != CheckColumn)
        return;
    const int row = item->row();
    // Only a ticked, exportable row is kept; anything else is removed from the set. Blocked
    // signals mean this sees user clicks and toggleCurrentRow, not rebuilds.
    if (item->checkState() == Qt::Checked && isExportable(row))
        checkedRows.insert(row);
    else
        checkedRows.remove(row);
    updateActionState();
}

void MainWindow::onCheckAll(int state)
{
    {
        const QSignalBlocker blocker(table);
        // Only visible exportable rows change, so ticks on rows hidden by the search or filter
        // survive a select-all or a clear-all.
        const bool check = state != Qt::Unchecked;
        for (int row = 0; row < int(entries.size()); ++row) {
            if (table->isRowHidden(row) || !isExportable(row))
                continue;
            if (check)
                checkedRows.insert(row);
            else
                checkedRows.remove(row);
            // Every row has a check item from fillRow, so item() is not null for an in-range row.
            table->item(row, CheckColumn)->setCheckState(check ? Qt::Checked : Qt::Unchecked);
        }
    }
    // The blocked signals kept the view from learning of the new check marks.
    table->viewport()->update();
    updateActionState();
}

void MainWindow::toggleCurrentRow()
{
    // Space on the table arrives here through eventFilter. With no current row, or a row that
    // cannot be exported, or while busy, nothing changes.
    const int row = table->currentRow();
    if (!isExportable(row) || busy)
        return;
    QTableWidgetItem *item = table->item(row, CheckColumn);
    // Signals are not blocked here, so itemChanged reaches onItemChanged, which updates
    // checkedRows and the buttons.
    item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

void MainWindow::clearList()
{
    // clearNotice also forgets the last output folder and file, so the tools menu falls back to
    // the output field.
    clearNotice();
    entries.clear();
    checkedRows.clear();
    // Puts the read button back to its first caption and zeroes the export bar before the empty
    // table is built.
    hasRead = false;
    exportBar->setValue(0);
    populateRecordTable();
}

void MainWindow::refreshAges()
{
    const QDate now = today();
    // While a job runs, lastAgeDate is left as it was, so the first tick after the job still sees
    // a new day and refreshes.
    if (busy || now == lastAgeDate)
        return;
    {
        const QSignalBlocker blocker(table);
        for (int row = 0; row < int(entries.size()); ++row) {
            // Only the age cells change, with signals blocked and one repaint afterwards, instead
            // of a full rebuild that would drop ticks and preview buttons.
            QTableWidgetItem *item = table->item(row, AgeColumn);
            const QString text = ageText(row);
            item->setText(text);
            item->setToolTip(text);
        }
    }
    table->viewport()->update();
    lastAgeDate = now;
}

// ---------------------------------------------------------------------------------------------
// Direction, folders and drops

void MainWindow::refreshDirectionButtons()
{
    // The cards follow direction, not the combo, so they show only a switch that has been
    // confirmed.
    for (int i = 0; i < 2; ++i) {
        const bool selected = i == direction;
        directionButtons[i]->setChecked(selected);
        directionChecks[i]->setVisible(selected);
    }
    directionButtons[0]->setIcon(
        tintedIcon(QStringLiteral("file-word-2-fill"),
                   direction == 0 ? accent : QColor(QStringLiteral("#23365d"))));
    // The second card's icon comes from lrmxEditorIcon, with the flag saying whether that card is
    // the current direction.
    directionButtons[1]->setIcon(lrmxEditorIcon(direction == 1));
}

void MainWindow::onDirectionChanged(int index)
{
    // The combo is put back to the confirmed direction before anything else, with its signals
    // blocked, so it never shows a switch that is then declined.
    const QSignalBlocker blocker(directionCombo);
    directionCombo->setCurrentIndex(direction);
    refreshDirectionButtons();
    // An index of -1, out of range, equal to the current direction, or arriving while busy changes
    // nothing beyond the reset above.
    if (busy || index < 0 || index > 1 || index == direction)
        return;
    // The confirmation is asked only when switching would throw away a list; an empty list
    // switches at once.
    if (!entries.empty()) {
        QMessageBox box(QMessageBox::Question, QStringLiteral("切换转换类型"),
                        QStringLiteral("切换类型，将清空当前列表，确认要继续吗？"),
                        QMessageBox::NoButton, this);
        box.setObjectName(QStringLiteral("directionChangeConfirmation"));
        QPushButton *keep = box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
        QPushButton *confirm = box.addButton(QStringLiteral("确认切换"), QMessageBox::AcceptRole);
        box.setDefaultButton(keep);
        // Both Enter (the default button) and Escape keep the current direction; only the confirm
        // button switches.
        box.setEscapeButton(keep);
        box.exec();
        if (box.clickedButton() != confirm)
            return;
    }
    direction = index;
    directionCombo->setCurrentIndex(index);
    refreshDirectionButtons();
    if (!busy)
        clearList();
}

void MainWindow::chooseSourceDirectory()
{
    // Already refused while busy, because a new folder would start readFiles during a job.
    if (busy)
        return;
    const QString folder = QFileDialog::getExistingDirectory(
        this, QStringLiteral("选择源文件夹"), sourcePath->text(), QFileDialog::ShowDirsOnly);
    if (folder.isEmpty())
        return;
    // A different folder first empties the list through the field's textChanged handler, then
    // readFiles reads the new one. Picking the same folder again emits no change, so readFiles
    // alone refreshes the list.
    sourcePath->setText(folder);
    readFiles();
}

void MainWindow::chooseOutputDirectory()
{
    // No busy check is made here; setBusy disables outputChoose during a job. A cancelled dialog
    // returns an empty string and leaves the field as it was.
    const QString folder = QFileDialog::getExistingDirectory(
        this, QStringLiteral("选择输出目录"), outputPath->text(), QFileDialog::ShowDirsOnly);
    if (!folder.isEmpty())
        outputPath->setText(folder);
}

void MainWindow::openOutputDirectory()
{
    // The folder of the most recent export (kept until clearNotice) takes priority over the folder
    // typed in the field.
    openDirectory(
        lastOutputDirectory.isEmpty() ? outputPath->text().trimmed() : lastOutputDirectory, false);
}

void MainWindow::openDirectory(const QString &path, bool isSource)
{
    // Only an existing folder is handed to the desktop shell. If the shell fails, a warning gives
    // the path so it can be opened by hand.
    if (!path.isEmpty() && QFileInfo(path).isDir()) {
        if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
            showStatus(QStringLiteral("无法打开文件所在目录，请通过文件管理器打开：") + path,
                       QStringLiteral("warning"));
        return;
    }
    const QString label = isSource ? QStringLiteral("源目录") : QStringLiteral("输出目录");
    // A path that is set but missing and a path that was never set get different warnings.
    if (!path.isEmpty())
        showStatus(label + QStringLiteral("不存在或已被移动，请核对路径：") + path,
                   QStringLiteral("warning"));
    else
        showStatus(QStringLiteral("尚未设置%1，请先选择%1。").arg(label),
                   QStringLiteral("warning"));
}

bool MainWindow::acceptsDrop(const QMimeData *mime) const
{
    // A drop needs an idle window and exactly one URL, which must be a local folder; several
    // items, a file or a remote URL are refused.
    if (busy || !mime)
        return false;
    const QList<QUrl> urls = mime->urls();
    return urls.size() == 1 && urls.first().isLocalFile() &&
           QFileInfo(urls.first().toLocalFile()).isDir();
}

void MainWindow::dragEnterEvent(QDragEnterEvent *event)
{
    if (acceptsDrop(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void MainWindow::dragMoveEvent(QDragMoveEvent *event)
{
    if (acceptsDrop(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void MainWindow::dropEvent(QDropEvent *event)
{
    if (!acceptsDrop(event->mimeData())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // The folder is tidied with cleanPath and then follows the same path as a picked folder: the
    // field changes and readFiles starts.
    sourcePath->setText(QDir::cleanPath(event->mimeData()->urls().first().toLocalFile()));
    readFiles();
}

// ---------------------------------------------------------------------------------------------
// Messages

void MainWindow::showNotice(const QString &text, const QString &kind)
{
    // The kind goes into the "kind" property so that the style sheet can colour the bar; repolish
    // makes that colour apply at once.
    noticeText->setText(text);
    notice->setProperty("kind", kind);
    repolish(notice);
    notice->show();
}

void MainWindow::clearNotice()
{
    lastOutputDirectory.clear();
    lastExportedFile.clear();
    notice->hide();
    noticeText->clear();
    openFolderButton->hide();
    openFileButton->hide();
    // The folder button's caption is restored in case an earlier notice changed it.
    openFolderButton->setText(QStringLiteral("打开输出目录"));
}

void MainWindow::showStatus(const QString &text, const QString &kind, bool offerDownload)
{
    // "info" messages never open a box; they only become the export bar's tooltip and accessible
    // description.
    if (kind == QLatin1String("info")) {
        exportBar->setToolTip(text);
        exportBar->setAccessibleDescription(text);
        return;
    }
    // A box that is still open is reused and its text replaced, so quick successive messages do
    // not stack boxes. WA_DeleteOnClose frees each box once it is closed.
    if (!operationNotice || !operationNotice->isVisible()) {
        // A dismissed box may still be closing; its name no longer answers for the new one.
        if (operationNotice)
            operationNotice->setObjectName(QStringLiteral("dismissedOperationNotice"));
        auto *box = new QMessageBox(this);
        box->setObjectName(QStringLiteral("operationNotice"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setStandardButtons(QMessageBox::Ok);
        box->button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
        box->setTextFormat(Qt::PlainText);
        box->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        box->setWindowModality(Qt::WindowModal);
        operationNotice = box;
    }
    QMessageBox *box = operationNotice;
    const bool error = kind == QLatin1String("error");
    box->setWindowTitle(error ? QStringLiteral("操作未完成") : QStringLiteral("提示"));
    box->setIcon(error                              ? QMessageBox::Critical
                 : kind == QLatin1String("warning") ? QMessageBox::Warning
                                                    : QMessageBox::Information);
    box->setText(text);
    const QList<QAbstractButton *> buttons = box->buttons();
    // Download buttons are marked with the "downloadButton" property and removed before each
    // message, so only the current call decides whether the offer appears.
    for (QAbstractButton *button : buttons) {
        if (button->property("downloadButton").toBool()) {
            box->removeButton(button);
            button->deleteLater();
        }
    }
    box->setInformativeText(QString());
    if (offerDownload)
        offerLibreOffice(box);
    // open() shows the box window-modal and returns at once, unlike exec.
    box->open();
}

void MainWindow::showUsageNotes()
{
    const QStringList paragraphs = {
        QStringLiteral("选择转换方向，选择或拖入源文件夹后自动读取；右下方可重新读取。"),
        QStringLiteral("在列表中勾选需要转换的记录，再点击右下角的导出按钮；双击一行或点击眼睛按钮"
                       "可预览任免审批表。"),
        QStringLiteral("搜索和筛选不会取消已勾选的隐藏记录；全选仅影响当前可见记录。导出按钮显示目"
                       "标文档格式，底部左侧显示选择和可导出数量。"),
        QStringLiteral("“导出Excel清单”把已勾选的人员导出为 Excel 表格，导出前可选择需要的字段。"),
        QStringLiteral("年龄按当前月份重新计算。"),
        QStringLiteral("旧 DOC 会先在临时目录转为 DOCX，自动检测本机 WPS／Microsoft Word "
                       "的转换接口，也可使用已安装的 LibreOffice。DOCX 和 LRMX 直接本地转换。"),
        QStringLiteral("右上方更多菜单可设置模板、打开输出目录，以及查看软件版本。"),
    };
    // Built by hand rather than with QMessageBox::information, whose button would read "OK":
    // no translation catalogue is loaded.
    QMessageBox box(QMessageBox::Information, QStringLiteral("使用说明"),
                    paragraphs.join(QStringLiteral("\n\n")), QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("usageNotes"));
    // exec blocks until the box is closed.
    box.button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
    box.exec();
}

void MainWindow::showAbout()
{
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("aboutSoftware"));
    dialog.setWindowTitle(QStringLiteral("关于软件"));
    dialog.setMinimumWidth(380);
    auto *column = new QVBoxLayout(&dialog);
    column->setContentsMargins(32, 28, 32, 24);
    column->setSpacing(14);
    auto *name = new QLabel(titleText);
    name->setObjectName(QStringLiteral("pageTitle"));
    name->setAlignment(Qt::AlignCenter);
    column->addWidget(name);
    // The version is the application version that main sets at start-up.
    auto *version = new QLabel(QStringLiteral("软件版本：v") + QApplication::applicationVersion());
    version->setObjectName(QStringLiteral("sectionTitle"));
    version->setAlignment(Qt::AlignCenter);
    column->addWidget(version);
    column->addSpacing(6);
    auto *ok = new QPushButton(QStringLiteral("确定"));
    ok->setObjectName(QStringLiteral("primary"));
    ok->setFixedSize(100, 38);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    column->addWidget(ok, 0, Qt::AlignHCenter);
    dialog.exec();
}

// ---------------------------------------------------------------------------------------------
// Geometry, window moves and closing

void MainWindow::placeWindowTools()
{
    QWidget *central = centralWidget();
    windowTools->adjustSize();
    // Sits 10 px from the right edge and 8 px from the top; qMax keeps x at 0 when central is
    // narrower than the strip.
    windowTools->move(qMax(0, central->width() - windowTools->width() - 10), 8);
    windowTools->raise();
}

void MainWindow::placeHeaderCheckBox()
{
    QHeaderView *head = table->horizontalHeader();
    QStyleOptionButton option;
    option.initFrom(headerCheck);
    const QSize indicator = headerCheck->style()
                                ->subElementRect(QStyle::SE_CheckBoxIndicator, &option, headerCheck)
                                .size();
    // The box takes the larger of its indicator and its size hint, and is centred in the check
    // column. Example: a 34 px section and a 16 px box give an offset of (34 − 16) / 2 = 9.
    const QSize size = indicator.expandedTo(headerCheck->sizeHint());
    const int x = head->sectionViewportPosition(CheckColumn);
    const int width = head->sectionSize(CheckColumn);
    headerCheck->setGeometry(x + (width - size.width()) / 2,
                             (head->viewport()->height() - size.height()) / 2, size.width(),
                             size.height());
    // Hidden whenever the check column is scrolled even partly out of the header, so it never
    // floats over another column.
    headerCheck->setVisible(x >= 0 && x + width <= head->viewport()->width());
}

void MainWindow::layoutEmptyState()
{
    const QRect area = table->viewport()->rect();
    emptyState->setGeometry(area);
    // The image height is the viewport height minus 210, clamped to 70 to 200. Example: a 600 px
    // viewport gives 390, capped to 200; a 250 px viewport gives 40, raised to 70.
    const int height = qBound(70, area.height() - 210, 200);
    emptyImage->setFixedSize(340, height);
    QPixmap picture(QStringLiteral(":/assets/offline-empty.png"));
    if (!picture.isNull()) {
        const qreal ratio = devicePixelRatioF();
        // Scaling to device pixels and then tagging the pixmap with the same ratio keeps the
        // picture sharp on high-density screens.
        picture = picture.scaled(QSize(340, height) * ratio, Qt::KeepAspectRatio,
                                 Qt::SmoothTransformation);
        picture.setDevicePixelRatio(ratio);
        emptyImage->setPixmap(picture);
    }
    emptyState->raise();
}

void MainWindow::fitStretchColumn()
{
    // resizeSection emits sectionResized, which calls onSectionResized and then this method again;
    // the flag stops that loop.
    if (fittingStretch)
        return;
    fittingStretch = true;
    QHeaderView *head = table->horizontalHeader();
    const int others = head->length() - head->sectionSize(StretchColumn);
    // The stretch column takes whatever width the other columns leave. Example: a 1700 px viewport
    // with 1302 px of other columns gives it 398 px. When the rest is smaller than stretchMinimum,
    // the minimum wins and the table scrolls sideways.
    head->resizeSection(StretchColumn, qMax(stretchMinimum, table->viewport()->width() - others));
    fittingStretch = false;
}

void MainWindow::onSectionResized(int section, int, int newSize)
{
    // Any section resize can move the check column, so the header box is placed again first.
    placeHeaderCheckBox();
    if (fittingStretch)
        return;
    // Only a user drag of the stretch column raises or lowers its minimum, never below
    // stretchFloor; any other resize just makes it fill the remaining width again.
    if (section == StretchColumn)
        stretchMinimum = qMax(stretchFloor, newSize);
    fitStretchColumn();
}

void MainWindow::refreshMaximizeButton()
{
    const bool large = isMaximized() || isFullScreen();
    maximizeButton->setIcon(windowGlyph(large ? RestoreGlyph : MaximizeGlyph));
    const QString name = large ? QStringLiteral("还原") : QStringLiteral("最大化");
    maximizeButton->setAccessibleName(name);
    maximizeButton->setToolTip(name);
}

void MainWindow::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::WindowStateChange)
        refreshMaximizeButton();
    else if (event->type() == QEvent::ActivationChange && !isActiveWindow())
        endWindowMove();
    QMainWindow::changeEvent(event);
}

void MainWindow::showEvent(QShowEvent *event)
{
    // Placement waits until after the base show, when the widgets have their real sizes.
    QMainWindow::showEvent(event);
    placeWindowTools();
    fitStretchColumn();
    placeHeaderCheckBox();
    layoutEmptyState();
}

bool MainWindow::startsWindowMove(QObject *watched, const QPoint &globalPos) const
{
    if (isFullScreen())
        return false;
    const QPoint local = mapFromGlobal(globalPos);
    // The draggable band runs from the top of the window down to the bottom edge of the header
    // frame.
    const int bandBottom = header->mapTo(this, QPoint(0, header->height())).y();
    if (local.y() < 0 || local.y() > bandBottom)
        return false;
    // The walk goes up from the widget under the press to the window, so a press inside a button,
    // line edit or combo, or inside their children, stays with that control.
    for (QObject *object = watched; object && object != this; object = object->parent()) {
        if (qobject_cast<QAbstractButton *>(object) || qobject_cast<QLineEdit *>(object) ||
            qobject_cast<QComboBox *>(object))
            return false;
    }
    return true;
}

void MainWindow::endWindowMove()
{
    movingWindow = false;
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    // A viewport resize changes the empty state's area, the width left for the stretch column and
    // which rows are visible.
    if (watched == table->viewport() && type == QEvent::Resize) {
        layoutEmptyState();
        fitStretchColumn();
        ensureActionButtons();
    } else if (watched == table && type == QEvent::KeyPress &&
               static_cast<QKeyEvent *>(event)->key() == Qt::Key_Space) {
        toggleCurrentRow();
        // Returning true keeps the table from also handling Space itself.
        return true;
    } else if ((watched == sourcePath || watched == outputPath) &&
               type == QEvent::MouseButtonRelease) {
        auto *field = static_cast<QLineEdit *>(watched);
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // Opening on release, and only when it lands inside the field, acts like a click: a press
        // that is dragged off and let go elsewhere opens nothing.
        if (mouse->button() == Qt::LeftButton && field->isEnabled() &&
            field->rect().contains(mouse->pos()))
            openDirectory(field->text().trimmed(), field == sourcePath);
    } else if (watched == centralWidget() && type == QEvent::Resize) {
        placeWindowTools();
    } else if (type == QEvent::MouseButtonPress) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton && startsWindowMove(watched, mouse->globalPos())) {
            // A move run by the platform is preferred. Only when it is not available does the
            // window track the mouse itself, and only when not maximized.
            if (windowHandle() && windowHandle()->startSystemMove())
                return true;
            if (!isMaximized()) {
                movingWindow = true;
                // The offset between the cursor and the frame's top-left corner is kept, so that
                // during the drag the window follows the cursor without jumping.
                moveOffset = mouse->globalPos() - frameGeometry().topLeft();
                return true;
            }
        }
    } else if (type == QEvent::MouseMove && movingWindow) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->buttons() & Qt::LeftButton) {
            move(mouse->globalPos() - moveOffset);
            return true;
        }
    } else if (type == QEvent::MouseButtonRelease || type == QEvent::UngrabMouse ||
               type == QEvent::Hide) {
        // Release, ungrab and hide all end a manual move, so a later mouse move without the button
        // held does not drag the window.
        endWindowMove();
    }
    return QMainWindow::eventFilter(watched, event);
}

} // namespace cadre
