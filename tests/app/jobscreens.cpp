// Takes the screenshots of the window's jobs in docs/screens/: a real read of a mixed folder
// made on the spot (forms to export, forms to review, a broken file and a .doc that the stand-in
// office cannot convert), the LibreOffice guidance, an export under way and its notice, the
// settings dialog and the about box. Run under a virtual display of the window's size:
//
//   xvfb-run -s "-screen 0 1480x840x24" build/formbridge-job-screens docs/screens

#include "app/main_window.h"
#include "jobfixtures.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

using namespace jobfixtures;

namespace {

// Runs a local event loop for ms milliseconds, so queued paints, layouts and timers are processed
// before the next step. A plain sleep would freeze the window instead.
void settle(int ms = 300)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Polls condition in 20 ms slices of the event loop until it turns false. There is no time limit,
// so a dialog that never shows up keeps the program waiting for ever.
void waitWhile(const std::function<bool()> &condition)
{
    while (condition())
        settle(20);
}

// The virtual display has no window manager: a dialog is laid over the window with the frame
// and shade that a desktop would give it.
bool shoot(const QString &path, QWidget *dialog = nullptr)
{
    // Waits first so the last change has been painted before the screen is read.
    settle();
    // Window id 0 grabs the whole screen, which under the virtual display is just the maximised
    // window.
    QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
    if (dialog) {
        QPainter painter(&shot);
        // A translucent dark tint over the whole shot plays the shade behind a modal dialog.
        painter.fillRect(shot.rect(), QColor(16, 40, 77, 60));
        const QRect frame(dialog->geometry().adjusted(-1, -1, 1, 1));
        // Eight rectangles of alpha 6 pile up into a soft shadow. Each is one pixel wider than the
        // last and shifted 3 pixels down, so the ring next to the frame lies under all eight and
        // the outermost under one.
        for (int i = 8; i > 0; --i)
            painter.fillRect(frame.adjusted(-i, -i + 3, i, i + 3), QColor(16, 40, 77, 6));
        // frame is the dialog's geometry grown by one pixel, so this leaves a one-pixel border
        // once the dialog is drawn inside it.
        painter.fillRect(frame, QColor(QStringLiteral("#c9d7ea")));
        // The dialog renders itself into a pixmap placed at its own geometry; as a top-level
        // window, that geometry is already in screen coordinates.
        painter.drawPixmap(dialog->geometry().topLeft(), dialog->grab());
    }
    const bool ok = shot.save(path);
    std::printf("%s %s\n", ok ? "wrote" : "cannot write", qPrintable(path));
    // Flushed at once, so each line appears even when the output goes to a pipe and the run later
    // hangs in waitWhile.
    std::fflush(stdout);
    return ok;
}

// Returns the first visible top-level widget with that object name, or null. A box that has been
// closed but still exists is hidden, so it is not returned.
QWidget *visibleTopLevel(const QString &objectName)
{
    const QList<QWidget *> windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (window->objectName() == objectName && window->isVisible())
            return window;
    }
    return nullptr;
}

void triggerMenu(QWidget *window, const QString &text)
{
    // Triggers every tools-menu action whose text matches. trigger() runs the handler at once, so
    // an action that opens a modal dialog only returns once the dialog is closed. That is why main
    // queues the shot of each dialog before calling this.
    const QList<QAction *> actions = window->findChild<QMenu *>(QStringLiteral("toolsMenu"))->actions();
    for (QAction *action : actions) {
        if (action->text() == text)
            action->trigger();
    }
}

// Twelve names for the generated people. main cycles through them with i % names.size() for the
// sixty LRMX files.
const QStringList names = {
    QStringLiteral("张伟"), QStringLiteral("王芳"), QStringLiteral("李娜"), QStringLiteral("刘洋"),
    QStringLiteral("陈静"), QStringLiteral("杨帆"), QStringLiteral("赵磊"), QStringLiteral("黄敏"),
    QStringLiteral("周杰"), QStringLiteral("吴婷"), QStringLiteral("徐强"), QStringLiteral("孙丽"),
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // The output folder is the one required argument; without it the program prints its usage and
    // exits with 2.
    if (app.arguments().size() < 2) {
        std::fprintf(stderr, "usage: formbridge-job-screens FOLDER\n");
        return 2;
    }
    // The config and data homes point into a temporary directory before anything reads settings.
    // The run therefore starts from empty settings and never touches the user's own.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath("config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", home.filePath("data").toLocal8Bit());
    // The Fusion style and an 11 point font keep the shots the same whatever the host's theme.
    QApplication::setStyle(QStringLiteral("Fusion"));
    // These names place the QSettings file that the window reads, so the officePath set below
    // reaches it.
    QApplication::setOrganizationName(QStringLiteral("Corvela"));
    QApplication::setApplicationName(QStringLiteral("FormBridgeV2"));
    QApplication::setApplicationVersion(QStringLiteral("2.1.0"));
    QFont font = QApplication::font();
    font.setPointSize(11);
    QApplication::setFont(font);
    const QDir out(app.arguments().at(1));
    // Builds out/window-job-<base>.png; e.g. name("about") gives window-job-about.png.
    const auto name = [&](const char *base) {
        return out.filePath(QStringLiteral("window-job-") + QLatin1String(base) +
                            QStringLiteral(".png"));
    };
    // Cleared by any shot that cannot be saved, or by a missed mid-export frame; it decides the
    // exit code.
    bool ok = true;

    // The folder: generated forms, some with a date to review, a broken one and a .doc.
    const QString folder = home.filePath(QStringLiteral("任免审批表/2026年第四批"));
    for (int i = 0; i < names.size(); ++i) {
        cadre::CadreRecord record = person(names.at(i), i);
        // i = 2, 6 and 10 get a RuDangShiJian written in words rather than as a year and month,
        // which gives the forms to review.
        if (i % 4 == 2)
            record.fields.insert(QStringLiteral("RuDangShiJian"), QStringLiteral("八十年代"));
        // The first six people go to one unit folder and the other six to a second, so the list
        // shows two relative folders.
        const QString unit = i < 6 ? QStringLiteral("发改委/") : QStringLiteral("财政局/");
        writeWordForm(folder + QLatin1Char('/') + unit + names.at(i) + QStringLiteral(".docx"),
                      record);
    }
    writeBroken(folder + QStringLiteral("/财政局/损坏的表.docx"));
    // A .doc whose content is plain text, which the soffice script below cannot convert.
    writeFile(folder + QStringLiteral("/发改委/旧版任免表.doc"), "an old form");
    // officePath points at a script that exits with 1. The .doc conversion therefore fails, and
    // the read's notice carries the LibreOffice guidance that is shot as read-guidance.
    QSettings().setValue(QStringLiteral("officePath"),
                         writeScript(home.filePath(QStringLiteral("bin/soffice")),
                                     QStringLiteral("exit 1")));

    cadre::MainWindow window;
    window.showMaximized();
    // Gives the maximised window time to lay out before the read starts.
    settle();
    window.findChild<QLineEdit *>(QStringLiteral("sourcePath"))->setText(folder);
    // readFiles returns while the read still runs; the notice box named operationNotice appears
    // when it ends.
    window.readFiles();
    waitWhile([&] { return !visibleTopLevel(QStringLiteral("operationNotice")); });
    auto *summary = qobject_cast<QMessageBox *>(visibleTopLevel(QStringLiteral("operationNotice")));
    // Shot first with the notice laid over the window, then again without it once it is closed.
    ok &= shoot(name("read-guidance"), summary);
    summary->close();
    ok &= shoot(name("read-mixed"));

    // An export of many people to Word, caught half way.
    const QString lrmxFolder = home.filePath(QStringLiteral("任免审批表/LRMX"));
    // File names carry a two-digit index, e.g. i = 7 gives 07-<eighth name>.lrmx. Sixty rows keep
    // the export going long enough for it to be caught half way.
    for (int i = 0; i < 60; ++i)
        writeLrmxFile(lrmxFolder + QStringLiteral("/%1-%2.lrmx").arg(i, 2, 10, QLatin1Char('0')).arg(names.at(i % names.size())),
                      person(names.at(i % names.size()), i));
    // Queued before the direction change, because setCurrentIndex shows a confirmation and does
    // not return until it is answered. This lambda then runs inside that box's loop, waits for the
    // box to appear and clicks the confirming button.
    QTimer::singleShot(0, [] {
        waitWhile([] { return !visibleTopLevel(QStringLiteral("directionChangeConfirmation")); });
        auto *box = qobject_cast<QMessageBox *>(
            visibleTopLevel(QStringLiteral("directionChangeConfirmation")));
        // Clicks every button whose text matches, not only the first.
        const QList<QAbstractButton *> buttons = box->buttons();
        for (QAbstractButton *button : buttons) {
            if (button->text() == QStringLiteral("确认切换"))
                button->click();
        }
    });
    // Index 1 selects the LRMX-to-Word direction.
    window.findChild<QComboBox *>(QStringLiteral("directionSelector"))->setCurrentIndex(1);
    window.findChild<QLineEdit *>(QStringLiteral("sourcePath"))->setText(lrmxFolder);
    window.readFiles();
    waitWhile([&] { return !visibleTopLevel(QStringLiteral("operationNotice")); });
    // Closes the read's notice so it is not in the way of the export frames.
    visibleTopLevel(QStringLiteral("operationNotice"))->close();
    settle();
    auto *bar = window.findChild<QProgressBar *>(QStringLiteral("exportProgress"));
    bool caught = false;
    QObject::connect(bar, &QProgressBar::valueChanged, [&](int value) {
        // Takes only the first value from 30 up to 99. With values 25, 33 and 66, the frame is
        // taken at 33; a value of 100 means the export has already ended.
        if (caught || value < 30 || value >= 100)
            return;
        caught = true;
        // Rendered from the widgets: the screen may not have caught up with this moment.
        ok &= window.grab().save(name("exporting"));
        std::printf("wrote %s\n", qPrintable(name("exporting")));
    });
    window.exportFiles();
    // The read button is enabled again once the export job has ended.
    waitWhile([&] { return !window.findChild<QPushButton *>(QStringLiteral("readButton"))->isEnabled(); });
    // caught stays false when the bar never reports a value in that range, e.g. when it jumps from
    // below 30 to 100, and the run then fails.
    ok &= caught;
    ok &= shoot(name("exported"));

    // Same pattern as the direction box: the settings dialog is modal, so its shot is queued
    // before the menu action that opens it, and reject() lets triggerMenu return. ok is captured
    // by reference; main is still running because triggerMenu blocks until the dialog closes.
    QTimer::singleShot(0, [&] {
        waitWhile([] { return !visibleTopLevel(QStringLiteral("conversionSettings")); });
        QWidget *dialog = visibleTopLevel(QStringLiteral("conversionSettings"));
        ok &= shoot(name("settings"), dialog);
        qobject_cast<QDialog *>(dialog)->reject();
    });
    triggerMenu(&window, QStringLiteral("转换设置"));

    // The about box is caught the same way as the settings dialog.
    QTimer::singleShot(0, [&] {
        waitWhile([] { return !visibleTopLevel(QStringLiteral("aboutSoftware")); });
        QWidget *dialog = visibleTopLevel(QStringLiteral("aboutSoftware"));
        ok &= shoot(name("about"), dialog);
        qobject_cast<QDialog *>(dialog)->reject();
    });
    triggerMenu(&window, QStringLiteral("关于软件"));
    // Exits with 0 only if every shot was written and the export frame was caught.
    return ok ? 0 : 1;
}
