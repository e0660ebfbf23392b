// The operations that start background jobs. The window's side of each is here: the checks that
// need no job, the log events and the settings they write; the jobs themselves hang off these.

#include "app/main_window.h"

#include "app/event_log.h"

#include <QComboBox>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>

namespace cadre {

namespace {

QJsonObject clickFields(bool busy)
{
    return {{QStringLiteral("reason"), busy ? QStringLiteral("busy") : QStringLiteral("accepted")}};
}

} // namespace

void MainWindow::readFiles()
{
    logEvent(QStringLiteral("read.clicked"), clickFields(busy));
    if (busy)
        return;
    if (sourcePath->text().trimmed().isEmpty()) {
        chooseSourceDirectory();
        return;
    }
    QSettings().setValue(QStringLiteral("lastDirection"), directionCombo->currentIndex());
}

void MainWindow::exportFiles()
{
    QJsonObject fields = clickFields(busy);
    fields.insert(QStringLiteral("selected"), checkedRows.size());
    logEvent(QStringLiteral("export.clicked"), fields);
    if (busy)
        return;
    if (exportRows().isEmpty())
        showStatus(QStringLiteral("请先勾选需要导出的有效文件。"), QStringLiteral("warning"));
}

void MainWindow::exportExcel()
{
    if (busy)
        return;
    if (exportRows().isEmpty())
        showStatus(QStringLiteral("请先勾选需要导出的有效文件。"), QStringLiteral("warning"));
}

void MainWindow::cancelJob()
{
    if (cancelFlag)
        cancelFlag->store(true);
    cancelButton->setEnabled(false);
    if (readInProgress) {
        readTitle->setText(QStringLiteral("正在取消读取"));
        readText->setText(QStringLiteral("正在安全结束当前操作，请稍候…"));
    }
    showStatus(QStringLiteral("正在安全结束当前操作…"));
    logEvent(QStringLiteral("task.cancel_requested"));
}

QString MainWindow::preparePreviewDocument(int index, bool, QWidget *, QString *message)
{
    if (busy || index < 0 || index >= int(entries.size())) {
        if (message)
            *message = QStringLiteral("当前正在处理文件，请稍后重试。");
        return {};
    }
    if (message)
        *message = QStringLiteral("未生成文档，请重试。");
    return {};
}

void MainWindow::openPreview(int) {}

void MainWindow::openSettings() {}

} // namespace cadre
