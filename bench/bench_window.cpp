// The main window with 10,000 entries: populateRecordTable (the table rebuilt whole, as after a
// read) and one keystroke of search filtering, against a bare QTableWidget filled with the same
// 10,000 × 14 plain text items in the same run. Both are shown offscreen and every timing
// includes the layout and paint that follow, as a user waits for them.

#include "app/main_window.h"
#include "tests/app/sampleentries.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTableWidget>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int entryCount = 10000;
constexpr int columnCount = 14;
constexpr int rounds = 5;

std::vector<cadre::BatchEntry> bigBatch()
{
    const std::vector<cadre::BatchEntry> office = sample::office();
    std::vector<cadre::BatchEntry> batch;
    batch.reserve(entryCount);
    for (int i = 0; i < entryCount; ++i) {
        cadre::BatchEntry entry = office.at(size_t(i) % office.size());
        entry.relativePath = QStringLiteral("第%1批/").arg(i / 100) + entry.relativePath;
        batch.push_back(entry);
    }
    return batch;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

template <typename F> double timed(F &&step)
{
    QElapsedTimer timer;
    timer.start();
    step();
    QApplication::processEvents();
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    const std::vector<cadre::BatchEntry> batch = bigBatch();

    // Baseline: the same cell count as plain items, which is the least a table of them costs.
    QTableWidget bare(0, columnCount);
    bare.resize(1480, 600);
    bare.show();
    std::vector<double> bareFill;
    for (int round = 0; round < rounds; ++round) {
        bare.setRowCount(0);
        QApplication::processEvents();
        bareFill.push_back(timed([&] {
            bare.setRowCount(entryCount);
            for (int row = 0; row < entryCount; ++row) {
                const cadre::BatchEntry &entry = batch[size_t(row)];
                for (int column = 0; column < columnCount; ++column)
                    bare.setItem(row, column, new QTableWidgetItem(entry.relativePath));
            }
        }));
    }

    cadre::MainWindow window;
    window.resize(1480, 840);
    window.show();
    window.setEntries(batch);
    QApplication::processEvents();
    std::vector<double> populate;
    for (int round = 0; round < rounds; ++round)
        populate.push_back(timed([&] { window.populateRecordTable(); }));

    // One keystroke: an input method commits a surname, which hides most rows; then it is
    // deleted again, which shows them all.
    auto *search = window.findChild<QLineEdit *>(QStringLiteral("search"));
    std::vector<double> narrow;
    std::vector<double> widen;
    for (int round = 0; round < rounds; ++round) {
        narrow.push_back(timed([&] { search->insert(QStringLiteral("张")); }));
        widen.push_back(timed([&] { search->backspace(); }));
    }

    const double baseline = median(bareFill);
    std::printf("window with %d entries (median of %d rounds, including layout and paint)\n",
                entryCount, rounds);
    std::printf("  bare QTableWidget, %d x %d items:   %8.1f ms\n", entryCount, columnCount,
                baseline);
    std::printf("  populateRecordTable:                  %8.1f ms  ratio %.2f\n", median(populate),
                median(populate) / baseline);
    std::printf("  search keystroke hiding most rows:    %8.1f ms  ratio %.2f\n", median(narrow),
                median(narrow) / baseline);
    std::printf("  search keystroke showing all rows:    %8.1f ms  ratio %.2f\n", median(widen),
                median(widen) / baseline);
    return 0;
}
