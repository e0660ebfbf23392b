#pragma once

#include "jobs/batchtypes.h"

#include <QDate>
#include <QFutureWatcher>
#include <QJsonObject>
#include <QMainWindow>
#include <QPoint>
#include <QPointer>
#include <QSet>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QFrame;
class QIcon;
class QLabel;
class QLineEdit;
class QMenu;
class QMessageBox;
class QMimeData;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTableWidget;
class QTableWidgetItem;
class QTimer;
class QWidget;

namespace cadre {

class LoadingSpinner;

// Shown as the window title and the header's page title, and in the about box.
QString productTitle();

// The one window of formbridge: the batch (direction, folders, entries and their ticks), its
// record list and the controls that start the background jobs.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // Enters or leaves the busy state of a job: enables, pages and shows the controls for it.
    void setBusy(bool flag);
    // Summary, button captions and enabled states, header check box: after any change.
    void updateActionState();
    // Rebuilds the whole table from the entries, then filters and refreshes the states.
    void populateRecordTable();
    // Hides the rows that the search text and the filter leave out; ticks stay.
    void applyFilter();
    // A row exists, holds a record and neither failed nor was skipped.
    bool isExportable(int row) const;
    // The ticked exportable rows in ascending order: what an export takes.
    QList<int> exportRows() const;

    // The notice bar above the list; kind "success", "warning", "error" or "info".
    void showNotice(const QString &text, const QString &kind);
    void clearNotice();
    // "info" goes to the status line; the other kinds open the reusable message box.
    void showStatus(const QString &text, const QString &kind = QStringLiteral("info"),
                    bool offerDownload = false);
    // Opens a folder on the desktop, or warns why it cannot.
    void openDirectory(const QString &path, bool isSource);

    const std::vector<BatchEntry> &batchEntries() const { return entries; }
    // Adopts the entries of a finished read: every exportable entry is ticked.
    void setEntries(std::vector<BatchEntry> newEntries);
    // The calendar the age column counts with; the system date unless replaced.
    void setToday(std::function<QDate()> clock);

    // The options a job starts with: the two folder fields, the direction and the settings.
    BatchOptions collectOptions() const;
    // Asks for the Excel list's file name: (parent, title, proposed path, filter) -> the chosen
    // path, empty when cancelled. QFileDialog::getSaveFileName unless replaced.
    using SaveFileChooser = std::function<QString(QWidget *, const QString &, const QString &,
                                                  const QString &)>;
    void setSaveFileChooser(SaveFileChooser chooser);

    // Opens path with the configured Word or LRMX program ("wordViewerPath", "lrmxEditorPath"),
    // or with the desktop's association when none is set; true when something was started.
    bool launchDocument(const QString &path, bool asWord);
    // Generates the row's document for the preview and opens it, telling the outcome in status.
    void openGeneratedDocument(int row, bool asWord, QLabel *status);
    // The notice's "打开文件": the last Excel list, or a warning why it cannot be opened.
    void openLastExportedFile();
    // Remembers the written workbook, offers its folder and file, and tells the user.
    void showExcelExportResult(const QString &file, int count);

public slots:
    // The job-starting operations, filled in by the job flow.
    void readFiles();
    void exportFiles();
    void exportExcel();
    void cancelJob();
    QString preparePreviewDocument(int index, bool wantWord, QWidget *parent, QString *message);
    void openPreview(int row);
    // Run on the GUI thread for each progress report of the running job.
    void onReadProgress(cadre::ReadPhase phase, int done, int total);
    void onExportProgress(int done, int total);
    // The job watcher's finished slot: merges the result and tells the user.
    void onJobFinished();
    // Recomputes the age column when the calendar date changed since the last time.
    void refreshAges();

protected:
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    // The batch and the state of the job flow.
    std::vector<BatchEntry> entries;
    QSet<int> checkedRows;
    int direction = 0;
    bool busy = false;
    bool exporting = false;
    bool excelExporting = false;
    bool hasRead = false;
    bool readInProgress = false;
    QString lastOutputDirectory;
    QString lastExportedFile;
    std::shared_ptr<std::atomic<bool>> cancelFlag;
    qint64 jobStartedMs = 0;
    QString lastReadSource;
    int lastReadDirection = -1;
    QFutureWatcher<JobResult> *jobWatcher = nullptr;

private:
    // The common start of every job: flags already set by the caller.
    void startJob(std::function<JobResult(std::shared_ptr<std::atomic<bool>>)> body,
                  const QString &event, const QJsonObject &fields);
    bool sourceOrDirectionChanged(const BatchOptions &options) const;
    // The ticked rows an export may take, or none after a warning when the list no longer
    // belongs to the chosen folder and direction or nothing exportable is ticked.
    QList<int> rowsToExport(const BatchOptions &options);
    // The 3.0 Word template's bytes ("templatePath", else the built-in one); false with the
    // failure's text in *error.
    bool readWordTemplate(QByteArray *bytes, QString *error) const;
    QString defaultOutputFolder(const QString &inputDir);
    void finishExcelJob(const JobResult &result);
    void finishBatchJob(const JobResult &result);
    void writeReport(int exportedNow);
    void offerLibreOffice(QMessageBox *box);
    void showOutputFolderButton();
    void buildInterface();
    QWidget *buildHeader();
    QWidget *buildWindowTools(QWidget *parent);
    QWidget *buildDirectionRow();
    QWidget *buildDirectoryBox(bool isSource);
    QWidget *buildFileCard();
    QWidget *buildListToolbar();
    QWidget *buildNoticeBar();
    QWidget *buildReadProgressPage();
    QWidget *buildBottomBar();
    void buildTable();
    void buildEmptyState();
    void chainTabOrder();
    void applyStyle();
    void restoreSettings();

    QPushButton *barButton(const QString &text);
    void fillRow(int row, const QIcon (&fileIcons)[2]);
    void ensureActionButtons();
    QWidget *actionButtons(int row);
    QString ageText(int row) const;
    void setCountLabels();
    void refreshDirectionButtons();
    void refreshMaximizeButton();
    void placeWindowTools();
    void placeHeaderCheckBox();
    void layoutEmptyState();
    void fitStretchColumn();
    void onSectionResized(int section, int oldSize, int newSize);
    void onItemChanged(QTableWidgetItem *item);
    void onCheckAll(int state);
    void onDirectionChanged(int index);
    void toggleCurrentRow();
    void clearList();
    void chooseSourceDirectory();
    void chooseOutputDirectory();
    void openOutputDirectory();
    void showUsageNotes();
    void showAbout();
    void openSettings();
    bool acceptsDrop(const QMimeData *mime) const;
    bool startsWindowMove(QObject *watched, const QPoint &globalPos) const;
    void endWindowMove();

    QFrame *header = nullptr;
    QFrame *windowTools = nullptr;
    QPushButton *moreButton = nullptr;
    QMenu *toolsMenu = nullptr;
    QPushButton *minimizeButton = nullptr;
    QPushButton *maximizeButton = nullptr;
    QPushButton *closeButton = nullptr;
    QPushButton *directionButtons[2] = {nullptr, nullptr};
    QLabel *directionChecks[2] = {nullptr, nullptr};
    QComboBox *directionCombo = nullptr;
    QLineEdit *sourcePath = nullptr;
    QLineEdit *outputPath = nullptr;
    QPushButton *sourceChoose = nullptr;
    QPushButton *outputChoose = nullptr;
    QLabel *countLabels[4] = {nullptr, nullptr, nullptr, nullptr};
    QLineEdit *searchEdit = nullptr;
    QComboBox *filterCombo = nullptr;
    QPushButton *excelButton = nullptr;
    QFrame *notice = nullptr;
    QLabel *noticeText = nullptr;
    QPushButton *openFolderButton = nullptr;
    QPushButton *openFileButton = nullptr;
    QStackedWidget *pages = nullptr;
    QTableWidget *table = nullptr;
    QCheckBox *headerCheck = nullptr;
    QWidget *emptyState = nullptr;
    QLabel *emptyImage = nullptr;
    QPushButton *emptyChoose = nullptr;
    QWidget *readPage = nullptr;
    LoadingSpinner *readSpinner = nullptr;
    QLabel *readTitle = nullptr;
    QLabel *readText = nullptr;
    QProgressBar *readBar = nullptr;
    QProgressBar *exportBar = nullptr;
    QLabel *summary = nullptr;
    QPushButton *cancelButton = nullptr;
    QPushButton *readButton = nullptr;
    QPushButton *exportButton = nullptr;
    QPointer<QMessageBox> operationNotice;
    QTimer *ageTimer = nullptr;

    std::function<QDate()> today;
    SaveFileChooser saveFileChooser;
    QDate lastAgeDate;
    int stretchMinimum = 220;
    bool fittingStretch = false;
    bool movingWindow = false;
    QPoint moveOffset;
};

} // namespace cadre
