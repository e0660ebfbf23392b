// Takes the screenshots in docs/screens/ of the window with entries made in code. Run under a
// virtual display whose screen is the window's size:
//
//   xvfb-run -s "-screen 0 1480x840x24" build/formbridge-screens docs/screens
//   QT_SCALE_FACTOR=2 xvfb-run -s "-screen 0 2960x1680x24" build/formbridge-screens docs/screens 2x

#include "app/main_window.h"
#include "sampleentries.h"

#include <QApplication>
#include <QDir>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableWidget>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

// Subclasses the window only to reach readInProgress and setBusy from inside the class. This lets
// a read be staged for the screenshot without running one.
class ShownWindow : public cadre::MainWindow
{
public:
    // Puts the window in the reading state with fixed progress values. Since no job runs, nothing
    // changes them before the shot is taken.
    void showReading()
    {
        readInProgress = true;
        setBusy(true);
        findChild<QLabel *>(QStringLiteral("readProgressText"))
            ->setText(QStringLiteral("正在解析第 18/42 份，请稍候…"));
        auto *bar = findChild<QProgressBar *>(QStringLiteral("readProgressBar"));
        bar->setRange(0, 42);
        bar->setValue(17);
    }
};

// Lets the event loop run for ms milliseconds so the last change is painted.
void settle(int ms = 300)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Grabs the whole virtual screen, which the maximised window fills, and saves it to path.
bool shoot(const QString &path)
{
    settle();
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
    const bool ok = shot.save(path);
    std::printf("%s %s\n", ok ? "wrote" : "cannot write", qPrintable(path));
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (app.arguments().size() < 2) {
        std::fprintf(stderr, "usage: formbridge-screens FOLDER [SUFFIX]\n");
        return 2;
    }
    // Only the config home is redirected, so settings start empty and the user's are left alone.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QApplication::setStyle(QStringLiteral("Fusion"));
    QApplication::setOrganizationName(QStringLiteral("Corvela"));
    QApplication::setApplicationName(QStringLiteral("FormBridgeV2"));
    QApplication::setApplicationVersion(QStringLiteral("2.1.0"));
    QFont font = QApplication::font();
    font.setPointSize(11);
    QApplication::setFont(font);

    const QDir folder(app.arguments().at(1));
    // An optional second argument is added to every name, e.g. "2x" gives window-list-2x.png for
    // the double-scale run.
    const QString suffix =
        app.arguments().size() > 2 ? QLatin1Char('-') + app.arguments().at(2) : QString();
    const auto name = [&](const char *base) {
        return folder.filePath(QStringLiteral("window-") + QLatin1String(base) + suffix +
                               QStringLiteral(".png"));
    };
    bool ok = true;

    ShownWindow window;
    window.showMaximized();
    // The first shot is the window before any entries are set.
    ok &= shoot(name("empty"));

    window.findChild<QLineEdit *>(QStringLiteral("sourcePath"))
        ->setText(QStringLiteral("/home/renshi/任免审批表/2026年第四批"));
    // Entries are set directly, without a read job, so the list is the same on every run.
    window.setEntries(sample::office());
    ok &= shoot(name("list"));

    // The search text is the start of the second unit folder's name in sample::office.
    window.findChild<QLineEdit *>(QStringLiteral("search"))->setText(QStringLiteral("财政"));
    // A notice of kind warning is laid over the filtered list for the same shot.
    window.showNotice(
        QStringLiteral("转换完成。本次成功导出 12 份；列表共 1 份失败、4 份跳过 / 取消。"),
        QStringLiteral("warning"));
    ok &= shoot(name("list-search"));
    // The notes and the preview buttons lie right of the fold at this width.
    auto *table = window.findChild<QTableWidget *>(QStringLiteral("recordTable"));
    // Scrolled to the far right for the second shot, then back. The search and notice are then
    // cleared so later shots show the plain list.
    table->horizontalScrollBar()->setValue(table->horizontalScrollBar()->maximum());
    ok &= shoot(name("list-search-right"));
    table->horizontalScrollBar()->setValue(0);
    window.findChild<QLineEdit *>(QStringLiteral("search"))->clear();
    window.clearNotice();

    // Queued before the direction button is clicked, because the click shows the confirmation box
    // and does not return until the box is answered. The lambda runs inside that box's event loop
    // and looks the box up as a child of the window.
    QTimer::singleShot(0, [&] {
        auto *box = window.findChild<QMessageBox *>(QStringLiteral("directionChangeConfirmation"));
        if (!box) {
            ok = false;
            return;
        }
        // Gives the box time to be shown and painted before the screen is read.
        settle();
        // The virtual display has no window manager: the box is laid over the window with the
        // frame and shade that a desktop would give it.
        QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
        {
            QPainter painter(&shot);
            painter.fillRect(shot.rect(), QColor(16, 40, 77, 60));
            // The box renders itself; its geometry is in screen coordinates because it is a
            // top-level window.
            const QPixmap content = box->grab();
            const QRect frame(box->geometry().adjusted(-1, -1, 1, 1));
            painter.setRenderHint(QPainter::Antialiasing);
            for (int i = 8; i > 0; --i)
                painter.fillRect(frame.adjusted(-i, -i + 3, i, i + 3), QColor(16, 40, 77, 6));
            painter.fillRect(frame, QColor(QStringLiteral("#c9d7ea")));
            painter.drawPixmap(box->geometry().topLeft(), content);
        }
        const QString path = name("direction-confirmation");
        ok &= shot.save(path);
        std::printf("wrote %s\n", qPrintable(path));
        // Rejecting the box closes it without switching, which lets click() below return.
        box->reject();
    });
    const QList<QPushButton *> directions =
        window.findChildren<QPushButton *>(QStringLiteral("direction"));
    // Clicking the second direction button brings up the confirmation caught above.
    directions.at(1)->click();

    for (QPushButton *button : window.findChildren<QPushButton *>(QStringLiteral("iconButton"))) {
        // The tool button is found by its accessible name, since it shows an icon rather than
        // text.
        if (button->accessibleName() == QStringLiteral("更多工具"))
            button->click();
    }
    // The menu is open while shot, then hidden so it does not cover the next shots.
    ok &= shoot(name("tools-menu"));
    if (auto *menu = window.findChild<QMenu *>(QStringLiteral("toolsMenu")))
        menu->hide();
    auto *filter = window.findChild<QComboBox *>(QStringLiteral("filter"));
    // The popup opens without blocking, so it can be shot and closed in line.
    filter->showPopup();
    ok &= shoot(name("filter-popup"));
    filter->hidePopup();

    // Left for last because it leaves the window marked busy.
    window.showReading();
    ok &= shoot(name("reading"));
    return ok ? 0 : 1;
}
