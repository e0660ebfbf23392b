/*
 * Tests the event log through initEventLog and logEvent. Each test runs in a fresh temporary
 * directory whose data/logs folder takes the dated client-*.jsonl files. The checks cover five
 * behaviours: logging before initialisation writes nothing; a record keeps only allowed fields
 * plus its event name and UTC time, in a file of mode 0600; a full day file rotates into its
 * -previous file; dated files older than six days are removed at initialisation; and concurrent
 * writers leave whole lines. recordsIn reads the JSON lines back so each test can count and
 * compare records.
 */
#include "app/event_log.h"

#include <QtConcurrent>
#include <QtTest>

#include <sys/stat.h>

namespace {

// Builds a day file name such as client-<yyyy-MM-dd>.jsonl, or, with suffix "-previous.jsonl", the
// rotated file of that day.
QString dayFile(const QDate &day, const QString &suffix = ".jsonl")
{
    return "client-" + day.toString("yyyy-MM-dd") + suffix;
}

// Returns one object per non-empty line, and an empty list for a missing file. A line that is not
// a JSON object comes back as {"broken": line}, so a torn line is still counted and fails the
// comparisons rather than vanishing.
QList<QJsonObject> recordsIn(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QJsonObject> records;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        const QJsonDocument doc = QJsonDocument::fromJson(line);
        records << (doc.isObject() ? doc.object() : QJsonObject{{"broken", QString(line)}});
    }
    return records;
}

} // namespace

class TstEventLog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void writesAllowedFieldsOnly();
    void rotatesFullDayFile();
    void removesFilesOlderThanSixDays();
    void concurrentWritersKeepLinesWhole();

private:
    QString todayPath() const { return m_logs + "/" + dayFile(QDate::currentDate()); }

    // Replaced in init, so each test gets its own directory and the previous one is removed along
    // with its object.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_logs;
};

void TstEventLog::initTestCase()
{
    // Before initialisation there is nowhere to write: nothing happens, nothing is created.
    QVERIFY(!cadre::logEvent("application.started"));
}

void TstEventLog::init()
{
    // The log folder sits under data, the folder each test passes to initEventLog.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_logs = m_dir->filePath("data/logs");
}

void TstEventLog::writesAllowedFieldsOnly()
{
    // path, name and a forged event key sit among the allowed fields. The expected keys show that
    // path and name are dropped and that event holds the logged name, not "forged".
    cadre::initEventLog(m_dir->filePath("data"));
    const QJsonObject fields{{"total", 12},       {"reason", "completed"},
                             {"elapsedMs", 1500}, {"path", "/home/user/张三.docx"},
                             {"event", "forged"}, {"name", "张三"}};
    QVERIFY(cadre::logEvent("read.finished", fields));

    const QList<QJsonObject> records = recordsIn(todayPath());
    QCOMPARE(records.size(), 1);
    const QJsonObject record = records.first();
    // QJsonObject keeps its keys sorted, so the expected list is alphabetical.
    QCOMPARE(record.keys(),
             QStringList({"elapsedMs", "event", "reason", "time", "total"}));
    QCOMPARE(record.value("event").toString(), QString("read.finished"));
    QCOMPARE(record.value("total").toInt(), 12);
    // The time is ISO 8601 with milliseconds, in UTC as the trailing Z shows, and within a minute
    // of now.
    const QDateTime time = QDateTime::fromString(record.value("time").toString(), Qt::ISODateWithMs);
    QVERIFY(record.value("time").toString().endsWith('Z'));
    QVERIFY(qAbs(time.secsTo(QDateTime::currentDateTimeUtc())) < 60);

    // POSIX stat reads the permission bits; 0600 is read and write for the owner only.
    struct stat st;
    QCOMPARE(::stat(QFile::encodeName(todayPath()).constData(), &st), 0);
    QCOMPARE(st.st_mode & 0777, mode_t(0600));
}

void TstEventLog::rotatesFullDayFile()
{
    cadre::initEventLog(m_dir->filePath("data"));
    // An older rotation is put in place first, to show that rotation replaces the -previous file
    // rather than appending to it.
    const QString previous = m_logs + "/" + dayFile(QDate::currentDate(), "-previous.jsonl");
    QFile old(previous);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("older rotation\n");
    old.close();

    QVERIFY(cadre::logEvent("first"));
    QFile day(todayPath());
    QVERIFY(day.open(QIODevice::Append));
    // 2 MiB is 2,097,152 bytes, and padding to 2,097,151 leaves the file just under, so "second"
    // is appended to it. Only "third", finding the file at or over the limit, moves it aside and
    // starts a new one.
    QVERIFY(day.resize(2 * 1024 * 1024 - 1)); // one byte short: no rotation yet
    day.close();
    QVERIFY(cadre::logEvent("second"));
    QVERIFY(QFileInfo(todayPath()).size() >= 2 * 1024 * 1024);
    QVERIFY(cadre::logEvent("third"));

    const QList<QJsonObject> current = recordsIn(todayPath());
    QCOMPARE(current.size(), 1);
    QCOMPARE(current.first().value("event").toString(), QString("third"));
    QFile rotated(previous);
    QVERIFY(rotated.open(QIODevice::ReadOnly));
    const QByteArray content = rotated.readAll();
    // The rotated file begins with the "first" record, holds "second" after the padding and has
    // none of the older rotation.
    QVERIFY(content.startsWith("{"));
    QVERIFY(content.contains("\"second\""));
    QVERIFY(!content.contains("older rotation"));
}

void TstEventLog::removesFilesOlderThanSixDays()
{
    QVERIFY(QDir().mkpath(m_logs));
    const QDate today = QDate::currentDate();
    const QStringList kept{dayFile(today), dayFile(today.addDays(-6)),
                           dayFile(today.addDays(-6), "-previous.jsonl"), "client-notadate.jsonl",
                           dayFile(today.addDays(-30), ".txt")};
    const QStringList removed{dayFile(today.addDays(-7)),
                              dayFile(today.addDays(-7), "-previous.jsonl"),
                              dayFile(today.addDays(-400))};
    for (const QString &name : kept + removed) {
        QFile file(m_logs + "/" + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    cadre::initEventLog(m_dir->filePath("data"));
    QStringList expected = kept;
    expected.sort();
    // entryList sorted by name is compared with the sorted list of kept files, so any extra or
    // missing file fails the test.
    QCOMPARE(QDir(m_logs).entryList(QDir::Files, QDir::Name), expected);
}

void TstEventLog::concurrentWritersKeepLinesWhole()
{
    cadre::initEventLog(m_dir->filePath("data"));
    QList<int> writers{0, 1, 2, 3, 4, 5, 6, 7};
    // Eight writers of 200 records give 1600 lines. writer * 1000 + i makes each index unique,
    // e.g. writer 3's record 17 is 3017, and a torn line would read back as -1. So 1600 distinct
    // indexes means every line was written whole. 1600 short records stay well below the 2 MiB
    // rotation size.
    QtConcurrent::blockingMap(writers, [](int writer) {
        for (int i = 0; i < 200; ++i)
            cadre::logEvent("task.cancel_requested", {{"index", writer * 1000 + i}});
    });
    const QList<QJsonObject> records = recordsIn(todayPath());
    QCOMPARE(records.size(), 1600);
    QSet<int> indexes;
    for (const QJsonObject &record : records)
        indexes.insert(record.value("index").toInt(-1));
    QCOMPARE(indexes.size(), 1600);
}

// No widgets are needed, so the test runs with a core application.
QTEST_GUILESS_MAIN(TstEventLog)
#include "tst_event_log.moc"
