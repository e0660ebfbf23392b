#include <QtTest>

namespace {

struct Run
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

Run runCli(const QStringList &args)
{
    QProcess process;
    process.start(QStringLiteral(FORMBRIDGE_CLI), args);
    process.waitForFinished(30000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput(), process.readAllStandardError()};
}

QJsonObject jsonOf(const Run &run)
{
    return QJsonDocument::fromJson(run.out).object();
}

} // namespace

class TstCli : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void inspectsLrmx();
    void reportsUnreadableFiles_data();
    void reportsUnreadableFiles();
    void usageErrors_data();
    void usageErrors();
    void helpAndVersion();

private:
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir->filePath(name);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
        return path;
    }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TstCli::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TstCli::inspectsLrmx()
{
    const QString path = write("张三.lrmx",
                               "<Person><XingMing>张三</XingMing><ChuShengNianYue>八十年代</ChuShengNianYue>"
                               "<DaoLingNianYue/><JiaTingChengYuan><Item><ChengWei>妻子</ChengWei></Item>"
                               "</JiaTingChengYuan></Person>");
    const Run run = runCli({"inspect", path, "--today", "2026-12-12"});
    QCOMPARE(run.exitCode, 0);
    const QJsonObject json = jsonOf(run);
    QCOMPARE(json.value("file").toString(), path);
    QCOMPARE(json.value("extended").toInt(), 1);
    QCOMPARE(json.value("version").toString(), QString("4.0"));
    QCOMPARE(json.value("fields").toObject().size(), 35);
    QCOMPARE(json.value("fields").toObject().value("XingMing").toString(), QString("张三"));
    const QJsonArray family = json.value("family").toArray();
    QCOMPARE(family.size(), 1);
    QCOMPARE(family.at(0).toObject().keys(),
             QStringList({"ChengWei", "ChuShengRiQi", "GongZuoDanWeiJiZhiWu", "XingMing", "ZhengZhiMianMao"}));
    QCOMPARE(json.value("warnings").toArray().toVariantList(),
             QVariantList{"ChuShengNianYue 日期无法识别，保留原值"});
    QVERIFY(json.value("familyAgeHints").toObject().isEmpty());
}

void TstCli::reportsUnreadableFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");
    QTest::newRow("wrong root") << "a.lrmx" << QByteArray("<Root/>") << "LRMX 根节点应为 Person";
    QTest::newRow("not XML") << "b.LRMX" << QByteArray("PK\x03\x04") << "XML 格式错误：Start tag expected.";
    QTest::newRow("unknown type") << "c.txt" << QByteArray("x") << "不支持的文件类型：c.txt";
}

void TstCli::reportsUnreadableFiles()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    const QString path = write(name, bytes);
    const Run run = runCli({"inspect", path});
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(jsonOf(run), QJsonObject({{"file", path}, {"error", error}}));
}

void TstCli::usageErrors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("nothing") << QStringList{};
    QTest::newRow("unknown command") << QStringList{"convert-all"};
    QTest::newRow("no file") << QStringList{"inspect"};
    QTest::newRow("two files") << QStringList{"inspect", "a.lrmx", "b.lrmx"};
    QTest::newRow("bad date") << QStringList{"inspect", "a.lrmx", "--today", "2026-13-01"};
    QTest::newRow("date missing") << QStringList{"inspect", "a.lrmx", "--today"};
}

void TstCli::usageErrors()
{
    QFETCH(QStringList, args);
    const Run run = runCli(args);
    QCOMPARE(run.exitCode, 2);
    QVERIFY(run.out.isEmpty());
    QVERIFY(run.err.contains("Usage:"));
}

void TstCli::helpAndVersion()
{
    const Run help = runCli({"--help"});
    QCOMPARE(help.exitCode, 0);
    QVERIFY(help.out.contains("formbridge-cli inspect FILE"));
    const Run version = runCli({"--version"});
    QCOMPARE(version.exitCode, 0);
    QCOMPARE(version.out, QByteArray("formbridge-cli 2.1.0\n"));
}

QTEST_GUILESS_MAIN(TstCli)
#include "tst_cli.moc"
