// A read of 1,000 generated Word forms through the window's own readFiles, offscreen: the longest
// stall of the GUI thread while the job runs (how late a 10 ms timer fires at worst), the stall
// of the final list population apart, and the read's total time beside runReadJob alone on the
// same folder in the same run. Usage: bench_jobflow [FORMS] (1000 unless given).

#include "app/main_window.h"
#include "jobs/readjob.h"
#include "tests/app/jobfixtures.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QtConcurrent>

#include <algorithm>
#include <cstdio>

namespace {

class Window : public cadre::MainWindow
{
public:
    bool isBusy() const { return busy; }
};

void makeFolder(const QString &folder, int count)
{
    QVector<int> serials(count);
    std::iota(serials.begin(), serials.end(), 0);
    QtConcurrent::blockingMap(serials, [&](int i) {
        jobfixtures::writeWordForm(
            folder + QStringLiteral("/第%1科/%2.docx").arg(i / 100).arg(i, 4, 10, QLatin1Char('0')),
            jobfixtures::person(QStringLiteral("干部%1").arg(i), i));
    });
}

struct Stalls
{
    double worstDuringJob = 0;
    double population = 0;
    double totalMs = 0;
    int ticks = 0;
};

Stalls readThroughWindow(const QString &folder)
{
    Window window;
    window.resize(1480, 840);
    window.show();
    QApplication::processEvents();
    window.findChild<QLineEdit *>(QStringLiteral("sourcePath"))->setText(folder);

    Stalls stalls;
    QElapsedTimer clock;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(10);
    qint64 last = 0;
    bool jobEnded = false;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        const double late = double(now - last) / 1e6 - 10.0;
        last = now;
        ++stalls.ticks;
        if (window.isBusy())
            stalls.worstDuringJob = std::max(stalls.worstDuringJob, late);
        else if (!jobEnded) {
            // The first tick after the job: the finish handler, which fills the list, ran before.
            jobEnded = true;
            stalls.population = late;
        }
    });
    clock.start();
    ticker.start();
    window.readFiles();
    while (window.isBusy() || !jobEnded)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    stalls.totalMs = double(clock.nsecsElapsed()) / 1e6;
    std::printf("  entries read: %d\n", int(window.batchEntries().size()));
    return stalls;
}

double bareReadMs(const QString &folder)
{
    cadre::BatchOptions options;
    options.inputDir = folder;
    const std::atomic<bool> cancel{false};
    QElapsedTimer clock;
    clock.start();
    cadre::runReadJob(options, cancel, {});
    return double(clock.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath("config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", home.filePath("data").toLocal8Bit());
    QApplication::setOrganizationName(QStringLiteral("Corvela"));
    QApplication::setApplicationName(QStringLiteral("FormBridgeV2"));
    const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 1000;

    const QString folder = home.filePath(QStringLiteral("forms"));
    QElapsedTimer making;
    making.start();
    makeFolder(folder, count);
    std::printf("%d generated forms made in %.0f ms\n", count, double(making.elapsed()));

    const double bare = bareReadMs(folder);
    const Stalls stalls = readThroughWindow(folder);
    std::printf("read through the window: %.0f ms; runReadJob alone: %.0f ms (ratio %.2f)\n",
                stalls.totalMs, bare, stalls.totalMs / bare);
    std::printf("GUI thread, worst lateness of a 10 ms timer while the job ran: %.1f ms over %d "
                "ticks (limit 100 ms: %s)\n",
                stalls.worstDuringJob, stalls.ticks, stalls.worstDuringJob <= 100 ? "met" : "MISSED");
    std::printf("final list population stall (measured by the window's own benchmark): %.1f ms\n",
                stalls.population);
    return 0;
}
