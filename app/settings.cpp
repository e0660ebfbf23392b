// The settings dialog and the hand-over of finished files to other programs: a Word processor,
// the appointment-form editor, the desktop's associations, and the LibreOffice download page.

#include "app/main_window.h"

#include "app/styledcombobox.h"
#include "convert/converterresolver.h"
#include "convert/libreofficedownload.h"
#include "preview/previewdialog.h"

#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace cadre {

namespace {

// The Qt resource path is the default when no templatePath is stored, and it is saved as typed if
// the user keeps it.
const QString builtInTemplatePath = QStringLiteral(":/assets/cadre-template.docx");

// The label has no parent until it is added to a layout, which then owns it.
QLabel *wrappedLabel(const QString &text)
{
    auto *label = new QLabel(text);
    label->setWordWrap(true);
    return label;
}

// A line edit with a "选择" button beside it; choose returns the new text or empty.
QWidget *pathRow(QLineEdit *field, const std::function<QString()> &choose)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(field, 1);
    auto *button = new QPushButton(QStringLiteral("选择"));
    // The field is the connection's context, so the lambda goes with the field. An empty result,
    // as from a cancelled file dialog, leaves the text untouched.
    QObject::connect(button, &QPushButton::clicked, field, [field, choose] {
        const QString chosen = choose();
        if (!chosen.isEmpty())
            field->setText(chosen);
    });
    layout->addWidget(button);
    return row;
}

} // namespace

// Every widget hangs off the stack-allocated dialog and dies with it on return. Settings are read
// once to fill the fields and written only after Save.
void MainWindow::openSettings()
{
    QSettings settings;
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("conversionSettings"));
    dialog.setWindowTitle(QStringLiteral("转换设置"));
    dialog.resize(720, 420);
    auto *column = new QVBoxLayout(&dialog);
    auto *form = new QFormLayout;
    column->addLayout(form);

    // Without a stored officePath, the field starts from findSoffice().
    auto *office = new QLineEdit(
        settings.value(QStringLiteral("officePath"), findSoffice()).toString());
    office->setObjectName(QStringLiteral("officePath"));
    // The chooser lambdas capture the dialog by reference and are only called from inside its
    // exec() below.
    form->addRow(QStringLiteral("备用 LibreOffice"), pathRow(office, [&dialog] {
                     return QFileDialog::getOpenFileName(
                         &dialog, QStringLiteral("选择 soffice 程序"));
                 }));
    form->addRow(wrappedLabel(QStringLiteral("DOC 自动检测本机 WPS／Word；此处仅用于指定备用 "
                                             "LibreOffice。转换文件存放在临时目录。")));

    auto *templatePath = new QLineEdit(
        settings.value(QStringLiteral("templatePath"), builtInTemplatePath).toString());
    templatePath->setObjectName(QStringLiteral("templatePath"));
    form->addRow(QStringLiteral("3.0 Word 模板"), pathRow(templatePath, [&dialog] {
                     return QFileDialog::getOpenFileName(&dialog, QStringLiteral("选择 Word 模板"),
                                                         QString(),
                                                         QStringLiteral("Word (*.docx)"));
                 }));
    form->addRow(QStringLiteral("4.0 Word 模板"),
                 new QLabel(QStringLiteral("按源文件自动使用内置 4.0 模板")));

    auto *photo = new StyledComboBox;
    photo->setObjectName(QStringLiteral("photoMode"));
    photo->setAccessibleName(QStringLiteral("照片设置"));
    photo->setFixedHeight(40);
    photo->addItem(QStringLiteral("保持比例"), QStringLiteral("keep"));
    photo->addItem(QStringLiteral("填充"), QStringLiteral("fill"));
    // Only a stored "keep" selects index 0; a missing or other value selects fill.
    photo->setCurrentIndex(
        settings.value(QStringLiteral("photoMode")).toString() == QLatin1String("keep") ? 0 : 1);
    form->addRow(QStringLiteral("照片设置"), photo);
    form->addRow(wrappedLabel(QStringLiteral("保持比例：完整显示照片，空余处留白。\n填充：等比铺满"
                                             "照片框，裁切超出边缘，不拉伸人像。")));

    // programRow returns its line edit so the value can be read after exec(). label is captured by
    // copy because the string passed in is a temporary that is gone when the button is clicked.
    // The file dialog opens at the field's current text.
    const auto programRow = [&](const QString &label, const QString &key) {
        auto *field = new QLineEdit(settings.value(key).toString());
        field->setObjectName(key);
        field->setPlaceholderText(QStringLiteral("留空使用系统默认关联程序"));
        form->addRow(label, pathRow(field, [&dialog, field, label] {
                         return QFileDialog::getOpenFileName(
                             &dialog, QStringLiteral("选择") + label, field->text());
                     }));
        return field;
    };
    QLineEdit *wordViewer =
        programRow(QStringLiteral("Word / WPS 程序"), QStringLiteral("wordViewerPath"));
    QLineEdit *lrmxEditor =
        programRow(QStringLiteral("任免编辑器程序"), QStringLiteral("lrmxEditorPath"));

    column->addWidget(wrappedLabel(
        QStringLiteral("默认使用随程序提供的 20240906 模板。自定义模板需要保留字段占位符。")));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    column->addWidget(buttons);

    // Cancel, Esc or closing the window writes nothing.
    if (dialog.exec() != QDialog::Accepted)
        return;
    settings.setValue(QStringLiteral("officePath"), office->text());
    settings.setValue(QStringLiteral("templatePath"), templatePath->text());
    settings.setValue(QStringLiteral("photoMode"), photo->currentData().toString());
    // Only the two program paths are trimmed; launchDocument trims again when it reads them.
    settings.setValue(QStringLiteral("wordViewerPath"), wordViewer->text().trimmed());
    settings.setValue(QStringLiteral("lrmxEditorPath"), lrmxEditor->text().trimmed());
}

// An empty program setting hands the document to the desktop association. A set one must name an
// existing executable file, or false is returned without starting anything. true means only that a
// launch was requested.
bool MainWindow::launchDocument(const QString &path, bool asWord)
{
    const QString program =
        QSettings()
            .value(asWord ? QStringLiteral("wordViewerPath") : QStringLiteral("lrmxEditorPath"))
            .toString()
            .trimmed();
    // Absolute, so that a document under a folder typed as "-x" cannot pass for an option.
    const QString document = QFileInfo(path).absoluteFilePath();
    if (program.isEmpty())
        return QDesktopServices::openUrl(QUrl::fromLocalFile(document));
    const QFileInfo info(program);
    if (!info.isFile() || !info.isExecutable())
        return false;
    return QProcess::startDetached(program, {document});
}

// preparePreviewDocument produces the file and reports failures through message. Its dialogs are
// parented to the status label's window or, without a label, to the main window.
void MainWindow::openGeneratedDocument(int row, bool asWord, QLabel *status)
{
    QString message;
    const QString path = preparePreviewDocument(row, asWord, status ? status->window() : this,
                                                &message);
    // Without a status label the document is prepared but not launched.
    if (!status)
        return;
    if (path.isEmpty()) {
        status->setText(message);
        return;
    }
    const QString app = asWord ? QStringLiteral("Word 软件") : QStringLiteral("任免编辑器");
    if (launchDocument(path, asWord))
        status->setText(QStringLiteral("已请求使用") + app + QStringLiteral("打开：") + path);
    else
        status->setText(QStringLiteral("无法启动%1，请安装软件并设置文件关联，或在右上角更多菜单"
                                       "的设置中指定程序。文档已保留：%2")
                            .arg(app, path));
}

void MainWindow::openPreview(int row)
{
    // Out-of-range rows are ignored, and so is every call while busy is set.
    if (row < 0 || row >= int(entries.size()) || busy)
        return;
    // The lambdas capture this and read table and entries at call time, so the dialog sees the
    // rows as they stand when it asks.
    const PreviewNavigation navigation = previewNavigation(
        table->rowCount(), [this](int r) { return table->isRowHidden(r); }, row);
    PreviewSource source;
    source.entry = [this](int r) { return entries.at(size_t(r)); };
    source.openDocument = [this](int r, bool asWord, QLabel *status) {
        openGeneratedDocument(r, asWord, status);
    };
    runPreviewDialog(this, navigation, source);
}

void MainWindow::openLastExportedFile()
{
    const QFileInfo file(lastExportedFile);
    // Existence and readability are checked first so a moved or deleted file gets its own message
    // instead of a bare open failure.
    if (lastExportedFile.isEmpty() || !file.isFile() || !file.isReadable()) {
        showStatus(QStringLiteral("导出的文件不存在或无法读取，可能已被移动或删除，请检查文件所在"
                                  "目录。"),
                   QStringLiteral("warning"));
        return;
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(lastExportedFile)))
        showStatus(QStringLiteral("无法打开文件，请检查是否安装 Excel / WPS 并关联 .xlsx 文件。文件"
                                  "已保留：") +
                       lastExportedFile,
                   QStringLiteral("warning"));
}

void MainWindow::showExcelExportResult(const QString &file, int count)
{
    const QFileInfo info(file);
    // Absolute paths keep later openings independent of the working directory.
    lastExportedFile = info.absoluteFilePath();
    lastOutputDirectory = info.absolutePath();
    openFolderButton->setText(QStringLiteral("打开文件所在目录"));
    openFolderButton->show();
    openFileButton->show();

    // The box is window-modal and opened with open(), so this returns at once. WA_DeleteOnClose
    // frees the box when it closes.
    auto *box = new QMessageBox(QMessageBox::Information, QStringLiteral("导出成功"),
                                QStringLiteral("Excel 清单导出成功，共 %1 条记录。").arg(count),
                                QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("excelExportSuccess"));
    box->button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
    box->setInformativeText(QStringLiteral("文件：") + info.fileName());
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->open();
}

// The counterpart of showExcelExportResult: the folder button relabelled for the output directory
// and the file button hidden.
void MainWindow::showOutputFolderButton()
{
    openFolderButton->setText(QStringLiteral("打开输出目录"));
    openFolderButton->show();
    openFileButton->hide();
}

void MainWindow::offerLibreOffice(QMessageBox *box)
{
    // The download label, URL and guidance text all come from the detected platform.
    const DownloadInfo download = libreOfficeDownloadFor(detectPlatform());
    box->setInformativeText(libreOfficeGuidanceText(download));
    auto *button = new QPushButton(download.label);
    button->setObjectName(QStringLiteral("libreOfficeDownload"));
    button->setProperty("downloadUrl", download.url);
    button->setProperty("downloadButton", true);
    box->addButton(button, QMessageBox::ActionRole);
    // With a second button the box no longer finds its escape button by itself, and would
    // refuse Esc and the title bar's close.
    box->setEscapeButton(box->button(QMessageBox::Ok));
    // The URL is copied into the lambdas so they do not depend on download after this returns.
    const QString url = download.url;
    connect(button, &QPushButton::clicked, this, [this, url] {
        // On success nothing more is done; only a failed open reports the link in the status area.
        if (QDesktopServices::openUrl(QUrl(url)))
            return;
        // Not from inside the click: the box that holds the button is closing.
        QTimer::singleShot(0, this, [this, url] {
            showStatus(QStringLiteral("无法打开浏览器，请将以下链接复制到联网电脑下载：\n") + url,
                       QStringLiteral("warning"));
        });
    });
}

} // namespace cadre
